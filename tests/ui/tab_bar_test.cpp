#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "control_fixture.h"
#include "support/temp_dir.h"
#include "ui/message_table.h"
#include "ui/messages.h"
#include "ui/resources.h"
#include "ui/tab_bar_ctrl.h"

namespace t5::ui {
namespace {

using namespace t5::plat;
using test::ControlTest;

lang::LanguageCatalogue threeLanguages() {
  lang::LanguageCatalogue cat;
  lang::LanguageRecord de, en, it;
  de.name = "deutsch";
  en.name = "english";
  en.menuTexts = {{9, "Reset Settings"}, {32, "Restore Factory Defaults"}, {37, "Download Language Pack"}};
  en.menuHelp = {{0, "Opens a setup file."}, {3, "Copies the setup between program and unit."}, {37, "More languages."}};
  it.name = "italiano";
  it.menuTexts = {{0, "Carica Setup.."}, {9, "Ripristina"}, {32, "Ripristina Fabbrica"}, {37, ""}};
  cat.add(de);
  cat.add(en);
  cat.add(it);
  return cat;
}

// One character per entry: '|' separator, 'g' grayed, 'd' disabled without
// graying, '.' normal; a check mark makes it 'G', 'D' or 'x'. Pop-ups follow
// their entry in brackets.
std::string states(const Menu& m) {
  std::string s;
  for (const MenuItem& i : m.items()) {
    if (i.separator) {
      s += '|';
      continue;
    }
    s += i.grayed ? (i.checked ? 'G' : 'g') : i.disabled ? (i.checked ? 'D' : 'd') : (i.checked ? 'x' : '.');
    if (i.popup) s += "[" + states(*i.popup) + "]";
  }
  return s;
}

class TabBarTest : public ControlTest {
 protected:
  ::t5::test::TempDir dir;
  platform::Preferences prefs{(dir.path / "preferences").string()};
  lang::LanguageCatalogue languages = threeLanguages();
  std::optional<WizardMenuState> wizard = WizardMenuState{2, {1, 1, 0}, false};

  TabBarCtrl* bar(bool device, bool rescue, bool withLanguages = true) {
    MenuBarContext c;
    c.prefs = &prefs;
    c.languages = withLanguages ? &languages : nullptr;
    c.wizard = [this] { return wizard; };
    return make<TabBarCtrl>(top, 0, 28, device, rescue, c);
  }
  // Opens a menu of the bar and feeds the script one step per idle turn.
  int track(TabBarCtrl* b, int menu, std::vector<std::function<void()>> steps) {
    std::size_t next = 0;
    hb->onIdle = [&] {
      if (next >= steps.size()) return false;
      steps[next++]();
      return true;
    };
    const int r = b->OpenMenu(menu);
    hb->onIdle = nullptr;
    run();
    return r;
  }
  std::vector<test::Received> appMessages() const {
    std::vector<test::Received> out;
    for (const auto& r : parent.got)
      if (r.id >= Msg::App) out.push_back(r);
    return out;
  }
};

TEST_F(TabBarTest, GrayAndCheckRulesOfTheThreeModes) {
  struct Case {
    const char* mode;
    bool device, rescue, withLanguages;
    int menu;
    const char* expected;
  };
  const Case cases[] = {
      {"connected", true, false, true, 167, "..|..[..]|.x..|..|.."},
      {"offline", false, false, true, 167, "..|gg[..]|.xgg|..|.."},
      {"rescue", true, true, true, 167, "gg|gg[..]|.x..|gg|.."},
      {"connected", true, false, true, 168, ".|.[x.].[ggDg]|.|.[xg]|.[x.[.|.x.]..]"},
      {"offline", false, false, true, 168, ".|.[x.].[ggDg]|.|.[xg]|.[x.[.|.x.]..]"},
      {"rescue", true, true, true, 168, "g|g[x.]g[....]|g|g[..]|.[x.[.|.x.]..]"},
      {"no languages", true, false, false, 168, ".|.[x.].[ggDg]|.|.[xg]|g[..[.]..]"},
      {"connected", true, false, true, 196, "..|..|.[..]."},
      {"rescue", true, true, true, 196, "..|..|.[..]."},
  };
  for (const Case& c : cases) {
    TabBarCtrl* b = bar(c.device, c.rescue, c.withLanguages);
    EXPECT_EQ(states(b->BuildMenu(c.menu)), c.expected) << c.mode << " " << c.menu;
    b->Destroy();
  }
}

TEST_F(TabBarTest, StateFollowsTheProgram) {
  TabBarCtrl* b = bar(true, false);
  b->SetWorkingMode(0);
  wizard = WizardMenuState{0, {0, 1, 1}, true};
  prefs.WriteCheckOnStartup(0);
  EXPECT_EQ(states(b->BuildMenu(168)).substr(0, 20), ".|.[.x].[Dggg]|.|.[.");
  EXPECT_EQ(states(*b->BuildMenu(168).popup(7)), ".x");  // Optical with the expansion, Aux off
  EXPECT_EQ(states(b->BuildMenu(167)), "..|..[..]|....|..|..");
  wizard.reset();  // no wizard: the input type and sources are left as they are
  EXPECT_EQ(states(*b->BuildMenu(168).popup(3)), "....");
  b->SetDeviceMode(false);  // fallen back to offline work
  EXPECT_EQ(states(b->BuildMenu(167)), "..|gg[..]|..gg|..|..");
}

TEST_F(TabBarTest, TextsAndHelpComeFromTheLanguage) {
  TabBarCtrl* b = bar(true, false);
  ASSERT_EQ(b->LanguageIndex(), 1);  // no stored language: English, and it is stored
  EXPECT_EQ(prefs.ReadHelpLanguage(), "english");
  Menu file = b->BuildMenu(167);
  EXPECT_EQ(file.at(0)->text, "Load Setup..");
  EXPECT_EQ(file.at(12)->text, "Restore Factory Defaults");
  ASSERT_NE(file.at(0)->data, nullptr);
  EXPECT_EQ(*static_cast<const std::string*>(file.at(0)->data), "Opens a setup file.");
  EXPECT_EQ(file.at(1)->data, nullptr);
  for (const MenuItem& i : file.items()) EXPECT_TRUE(i.separator || i.ownerDraw);
  Menu help = *b->BuildMenu(168).popup(9);
  Menu list = *help.popup(1);
  EXPECT_EQ(list.at(0)->text, "Download Language Pack");
  EXPECT_EQ(list.at(0)->id, 40312);
  EXPECT_EQ(list.at(2)->text, "italiano");
  EXPECT_EQ(list.at(2)->id, 60002);
  EXPECT_EQ(list.at(4)->text, "deutsch");
  EXPECT_EQ(list.at(4)->id, 60000);
  EXPECT_EQ(help.at(1)->data, nullptr);  // the Languages entry has no tip

  prefs.WriteHelpLanguage("ITALIANO");
  TabBarCtrl* it = bar(false, false);
  EXPECT_EQ(it->LanguageIndex(), 2);
  file = it->BuildMenu(167);
  EXPECT_EQ(file.at(0)->text, "Carica Setup..");
  EXPECT_EQ(file.at(12)->text, "Ripristina");
  EXPECT_EQ(it->BuildMenu(168).popup(9)->popup(1)->at(0)->text, "Download Lanuage Pack");  // empty text: the menu's own

  prefs.WriteHelpActive(0);
  TabBarCtrl* quiet = bar(true, false);
  EXPECT_EQ(quiet->BuildMenu(167).at(0)->data, nullptr);
  TabBarCtrl* none = bar(true, false, false);
  EXPECT_EQ(none->LanguageIndex(), -1);
  EXPECT_FALSE(none->HelpActive());
  EXPECT_EQ(none->BuildMenu(167).at(12)->text, "Restore Factory Defaults");
}

TEST_F(TabBarTest, LanguageWithoutEnglishOrMatchIsTheFirstAndNothingIsStored) {
  lang::LanguageCatalogue two;
  lang::LanguageRecord a, b;
  a.name = "francais";
  b.name = "deutsch";
  two.add(a);
  two.add(b);
  prefs.WriteHelpLanguage("klingon");
  MenuBarContext c;
  c.prefs = &prefs;
  c.languages = &two;
  TabBarCtrl* t = make<TabBarCtrl>(top, 0, 28, true, false, c);
  EXPECT_EQ(t->LanguageIndex(), 0);
  EXPECT_EQ(prefs.ReadHelpLanguage(), "klingon");
}

TEST_F(TabBarTest, KeyboardWalksPastGrayedItemsAndAClickOpensTheMenu) {
  TabBarCtrl* b = bar(false, false);
  int step = 0;
  hb->onIdle = [&] {
    switch (step++) {
      case 0: hb->key(Key::Down, true); break;  // Load Setup
      case 1: hb->key(Key::Down, true); break;  // Save Setup
      case 2: hb->key(Key::Down, true); break;  // past FINALIZE and Synchronize, grayed offline
      case 3: hb->key(Key::Down, true); break;  // Check for Update on Startup
      case 4: hb->key(Key::Enter, true); break;
      default: return false;
    }
    return true;
  };
  hb->click(at(b->MenuButton(167), 10, 10));
  run();
  hb->onIdle = nullptr;
  run();
  const auto got = appMessages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].id, UM_ONLINE);
  EXPECT_EQ(got[0].w, 40308);
  // The menu opened 2 pixels under the button's bottom-left corner.
  EXPECT_EQ(b->LastMenu(), 167);
}

TEST_F(TabBarTest, CommandsBecomeApplicationMessages) {
  TabBarCtrl* b = bar(true, false);
  b->SetBank(1);
  struct Case {
    int menu, command;
    std::uint32_t msg;
    std::intptr_t w, l;
  };
  const Case cases[] = {
      {167, 40129, UM_SETUP_FILE, 1, 0},   {167, 40130, UM_SETUP_FILE, 0, 0},
      {167, 40266, UM_SYNC_WRITE, 1, 1},   {167, 40268, UM_SYNC_WRITE, 1, 0},
      {167, 40269, UM_SYNC_READ, 1, 0},    {167, 40270, UM_ONLINE, 40270, 0},
      {167, 40309, UM_ONLINE, 40309, 0},   {167, 40271, UM_FIRMWARE_UPDATE, 1, 0},
      {167, 40280, UM_RESET_SETTINGS, 0, 0}, {167, 40131, UM_CREDITS, 0, 0},
      {167, 40132, UM_CLOSE, 0, 0},        {168, 40133, UM_WIZARD, 1, 0},
      {168, 40146, UM_WORKING_MODE, 1, 0}, {168, 40147, UM_WORKING_MODE, 0, 0},
      {168, 40297, UM_EXTERNAL_SOURCE, 0, 0}, {168, 40299, UM_EXTERNAL_SOURCE, 2, 0},
      {168, 40310, UM_WEB_LINK, 40310, 0}, {168, 40311, UM_WEB_LINK, 40311, 0},
      {168, 40312, UM_WEB_LINK, 40312, 0}, {196, 40135, UM_PRESET_FILE, 1, -1},
      {196, 40136, UM_PRESET_FILE, 0, -1}, {196, 40137, UM_PRESET_FILE, 1, 1},
      {196, 40138, UM_PRESET_FILE, 0, 1},  {196, 40141, UM_PRESET_COPY, 0, 1},
      {196, 40140, UM_PRESET_COPY, -1, 1},
  };
  for (const Case& c : cases) {
    track(b, c.menu, {[&] { hb->key(Key::Escape, true); }});
    parent.got.clear();
    sys.send(b->GetHwnd(), Msg::Command, c.command, 0);
    run();
    const auto got = appMessages();
    ASSERT_EQ(got.size(), 1u) << c.command;
    EXPECT_EQ(got[0].id, c.msg) << c.command;
    EXPECT_EQ(got[0].w, c.w) << c.command;
    EXPECT_EQ(got[0].l, c.l) << c.command;
  }
  // Nothing for: a command of another menu, B copied onto B, a command with a
  // high word or an lParam, and the input type items, which only inform.
  track(b, 196, {[&] { hb->key(Key::Escape, true); }});
  parent.got.clear();
  for (std::intptr_t w : {std::intptr_t{40129}, std::intptr_t{40142}, std::intptr_t{40291}, std::intptr_t{0x10000 | 40135}})
    sys.send(b->GetHwnd(), Msg::Command, w, 0);
  sys.send(b->GetHwnd(), Msg::Command, 40135, 5);
  run();
  EXPECT_TRUE(appMessages().empty());
}

// A job's dialog or a message box disables the main window while a menu is
// open (a read the worker asked for, a box's loop): the menu goes at once,
// before the loop that disabled it returns, and keys meant for it choose nothing.
TEST_F(TabBarTest, AnOpenMenuClosesWhenItsWindowIsDisabled) {
  TabBarCtrl* b = bar(true, false);
  std::size_t openBefore = 0;
  bool visibleAfter = true;
  const int r = track(b, 167, {
                                  [&] { hb->key(Key::Down, true); },  // Load Setup
                                  [&] {
                                    openBefore = openMenuWindows().size();
                                    sys.enable(top, false);
                                    visibleAfter = false;
                                    for (Win w : openMenuWindows()) visibleAfter = visibleAfter || sys.isVisible(w);
                                  },
                                  [&] { hb->key(Key::Enter, true); },
                                  [&] { hb->key(Key::Enter, true); },
                              });
  EXPECT_EQ(r, 0);
  EXPECT_GE(openBefore, 1u);
  EXPECT_FALSE(visibleAfter);
  EXPECT_TRUE(openMenuWindows().empty());
  sys.enable(top, true);
  run();
  EXPECT_TRUE(appMessages().empty());
}

TEST_F(TabBarTest, ResetDefaultAnswerAskesEveryStoredQuestionAgain) {
  using platform::AskValue;
  const AskValue all[] = {AskValue::EqLink,     AskValue::XoLink, AskValue::MinFDS,   AskValue::DelayRif,
                          AskValue::StdSwtLink, AskValue::Reset,  AskValue::FineDelay};
  for (AskValue v : all) prefs.WriteAsk(v, v == AskValue::Reset ? 0 : 1);
  TabBarCtrl* b = bar(true, false);
  track(b, 167, {[&] { hb->key(Key::Escape, true); }});
  sys.send(b->GetHwnd(), Msg::Command, 40279, 0);
  run();
  for (AskValue v : all) EXPECT_EQ(prefs.ReadAsk(v), -1) << platform::askValueName(v);
  EXPECT_TRUE(appMessages().empty());
}

TEST_F(TabBarTest, HelpSwitchAndLanguageChoice) {
  TabBarCtrl* b = bar(true, false);
  track(b, 168, {[&] { hb->key(Key::Escape, true); }});
  sys.send(b->GetHwnd(), Msg::Command, 40301, 0);
  EXPECT_FALSE(b->HelpActive());
  EXPECT_EQ(prefs.ReadHelpActive(), 0);
  EXPECT_EQ(parent.count(UM_HELP_ACTIVE), 1);

  sys.send(b->GetHwnd(), Msg::Command, 60001, 0);  // the language already in use
  sys.send(b->GetHwnd(), Msg::Command, 60003, 0);  // no such language
  EXPECT_EQ(parent.count(UM_LANGUAGE_CHANGED), 0);
  sys.send(b->GetHwnd(), Msg::Command, 60002, 0);
  EXPECT_EQ(b->LanguageIndex(), 2);
  EXPECT_EQ(prefs.ReadHelpLanguage(), "italiano");
  EXPECT_EQ(parent.count(UM_LANGUAGE_CHANGED), 1);
}

TEST_F(TabBarTest, PresetIndicatorAndRescueMode) {
  TabBarCtrl* b = bar(true, false);
  const Point bCentre = at(b->GetHwnd(), 228, 8), aCentre = at(b->GetHwnd(), 193, 8);
  hb->click(bCentre);
  run();
  hb->click(bCentre);  // lit already
  run();
  hb->click(at(b->GetHwnd(), 211, 8));  // between the letters
  run();
  ASSERT_EQ(parent.count(UM_SELECT_PRESET), 1);
  EXPECT_EQ(appMessages()[0].w, 1);
  EXPECT_EQ(appMessages()[0].l, 1);
  EXPECT_EQ(b->Bank(), 1);
  // The lit row of the indicator follows.
  const Surface* strip = picture(189);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(b->BackBuffer().pixel(193, 8), strip->pixel(193 - 111, 22 + 8));
  hb->click(aCentre);
  run();
  EXPECT_EQ(b->Bank(), 0);
  EXPECT_EQ(b->BackBuffer().pixel(193, 8), strip->pixel(193 - 111, 8));

  parent.got.clear();
  TabBarCtrl* rescue = bar(true, true);
  hb->click(at(rescue->GetHwnd(), 228, 8));
  run();
  EXPECT_EQ(rescue->Bank(), 0);
  bool opened = false;
  hb->onIdle = [&] {
    opened = opened || !openMenuWindows().empty();
    return false;
  };
  EXPECT_EQ(rescue->OpenMenu(196), 0);
  hb->click(at(rescue->MenuButton(196), 10, 10));
  run();
  hb->onIdle = nullptr;
  EXPECT_FALSE(opened);
  EXPECT_TRUE(appMessages().empty());
}

TEST_F(TabBarTest, MenuTipsAppearAfterTwoSecondsBesideTheItem) {
  TabBarCtrl* b = bar(true, false);
  Tooltip* tip = b->MenuTooltip();
  ASSERT_NE(tip, nullptr);
  Rect load, sync, last;
  track(b, 167,
        {[&] { hb->key(Key::Down, true); },  // Load Setup, with a tip
         [&] { hb->advance(1999); },
         [&] { EXPECT_FALSE(tip->visible()); hb->advance(1); },
         [&] {
           EXPECT_TRUE(tip->visible());
           EXPECT_EQ(tip->shownText(), "Opens a setup file.");
           const std::vector<Win> open = openMenuWindows();
           load = sys.screenRect(open[0]);
           EXPECT_EQ(sys.screenRect(tip->window()).l, load.r - 2 + 10);  // the item ends inside the frame
           hb->advance(30000);
         },
         [&] { EXPECT_FALSE(tip->visible()); hb->key(Key::Down, true); },  // Save Setup: no tip
         [&] { hb->advance(2500); },
         [&] { EXPECT_FALSE(tip->visible()); hb->key(Key::Down, true); },  // FINALIZE: none either
         [&] { hb->key(Key::Down, true); },                                  // Synchronize, a cascade
         [&] { hb->advance(2000); },
         [&] {
           EXPECT_TRUE(tip->visible());
           EXPECT_EQ(tip->shownText(), "Copies the setup between program and unit.");
           // Under the menu, so that it never covers the cascade.
           EXPECT_GE(sys.screenRect(tip->window()).t, load.b - 2 + 10 - 1);
           hb->key(Key::Down, true);  // another item hides it at once
         },
         [&] { EXPECT_FALSE(tip->visible()); hb->key(Key::Escape, true); }});
  EXPECT_FALSE(tip->visible());
}

// A box that opens under an open menu (a job's notice) closes the menu at
// once, not only hides it: the tip waiting for the item never shows over
// the box, and no menu window is left for the box's loop.
TEST_F(TabBarTest, AMenuDismissedByABoxIsClosedAndItsTipStaysAway) {
  TabBarCtrl* b = bar(true, false);
  Tooltip* tip = b->MenuTooltip();
  ASSERT_NE(tip, nullptr);
  bool boxEnded = false;
  track(b, 167,
        {[&] { hb->key(Key::Down, true); },  // Load Setup: its tip is due in two seconds
         [&] { hb->advance(1000); },
         [&] { boxEnded = showMessage(top, nullptr, Message::InvalidFile).result == MB_OK; },
         // In the box's loop:
         [&] {
           EXPECT_TRUE(openMenuWindows().empty());
           hb->advance(2500);
         },
         [&] {
           EXPECT_FALSE(tip->visible());
           auto* box = dynamic_cast<MsgBox*>(sys.handler(sys.activeTopLevel()));
           ASSERT_NE(box, nullptr);
           hb->click(ws().toScreen(box->Buttons()[0]->GetHwnd(), {5, 5}));
         }});
  EXPECT_TRUE(boxEnded);
  EXPECT_FALSE(tip->visible());
  EXPECT_TRUE(openMenuWindows().empty());
}

}  // namespace
}  // namespace t5::ui
