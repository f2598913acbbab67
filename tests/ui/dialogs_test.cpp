/*
 * Exercises the help tips and help service, the tip font, the message boxes and their table, popup
 * placement, remembered questions and the delays dialog, all on the headless backend. DialogTest
 * adds visible child windows under `top` and `settle`, which advances the fake clock between
 * message runs so that timers fire. Modal loops (`Run`, `askWithPreference`, `runDelaysCommand`)
 * are driven by scripts put in `hb->onIdle`, one step per idle turn. Each test clears `onIdle`
 * before it ends so that no script outlives the objects it captures.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "control_fixture.h"
#include "ui/delays_dlg.h"
#include "ui/help_areas.h"
#include "ui/help_tips.h"
#include "ui/message_table.h"
#include "ui/popup_place.h"

namespace t5::ui {
namespace {

using namespace t5::plat;
using test::ControlTest;

// Counts the boxes open right now and the most that were open at once; each box built with this
// counter must raise `open` once and lower it once when it goes.
struct Counter : OpenBoxCounter {
  int open = 0, peak = 0;
  void BoxOpened() override { peak = std::max(peak, ++open); }
  void BoxClosed() override { --open; }
};

// English (index 0) has texts for both delay areas and area 7. Italian (index 1) has no text for
// ShutdownDelay, which the language-change test relies on. Neither language has a text for area 9.
lang::LanguageCatalogue twoLanguages() {
  lang::LanguageCatalogue cat;
  lang::LanguageRecord en, it;
  en.name = "english";
  en.areas = {{help::StartupDelay, "Start-up delay"}, {help::ShutdownDelay, "Shutdown delay"}, {7, "Delays"}};
  it.name = "italiano";
  it.areas = {{help::StartupDelay, "Ritardo all'accensione"}, {7, "Ritardi"}};
  cat.add(en);
  cat.add(it);
  return cat;
}

class DialogTest : public ControlTest {
 protected:
  // Visible 100x40 child of `top` at (x, y), whose messages go to the `idle` recorder.
  Win child(int x, int y) {
    WindowSpec s;
    s.parent = top;
    s.rect = Rect::xywh(x, y, 100, 40);
    s.visible = true;
    return sys.create(s, &idle);
  }
  // The first run dispatches what is pending, `advance` moves the fake clock so that due timers
  // fire, and the second run dispatches them. Calling settle(1499) and then settle(1) therefore
  // lands exactly on a 1500 ms deadline.
  void settle(std::uint64_t ms) {
    run();
    hb->advance(ms);
    run();
  }
  test::RecordingParent idle;
};

TEST_F(DialogTest, HelpTipsFollowAreasLanguageAndSwitch) {
  const lang::LanguageCatalogue cat = twoLanguages();
  HelpTips tips(top, 300, 30000, 1500, 1000, &cat);
  HelpService service(&tips, &cat, 0);
  const Win a = child(10, 10), b = child(200, 10), c = child(400, 10);
  // An empty rectangle makes the tool cover all of `a`; `b` is covered only in its left 50 of 100
  // pixels.
  const HelpTarget ab[] = {{a, {}}, {b, {0, 0, 50, 40}}};
  EXPECT_TRUE(service.RegisterHelpArea(ab, 7));
  // The same area cannot be registered twice while it is held.
  EXPECT_FALSE(service.RegisterHelpArea(ab, 7));  // held already
  // Adding a tool for a window and area that are already registered is refused, and so is a null
  // text below.
  EXPECT_FALSE(tips.Add(a, 7, {}, cat.AreaText(0, 7)));
  EXPECT_FALSE(tips.Add(a, 8, {}, nullptr));
  const HelpTarget cc[] = {{c, {}}};
  EXPECT_FALSE(service.RegisterHelpArea(cc, 9));  // the language has no text for it
  // Two tools: `a` and `b` for area 7; the refused area 9 added none for `c`.
  EXPECT_EQ(tips.ToolCount(), 2);

  hb->mouseMove(at(a, 20, 20));
  settle(1499);
  EXPECT_FALSE(tips.tooltip().visible());
  settle(1);
  EXPECT_TRUE(tips.tooltip().visible());
  EXPECT_EQ(tips.tooltip().shownText(), "Delays");
  hb->mouseMove(at(c, 20, 20));
  // Over `c`, which has no tool, the tip is gone even after 3000 ms.
  settle(3000);
  EXPECT_FALSE(tips.tooltip().visible());  // no tool there

  // Help off hides at once; on again works without registering anew.
  hb->mouseMove(at(a, 30, 20));
  settle(1500);
  ASSERT_TRUE(tips.tooltip().visible());
  // Turning help off hides the visible tip at once, with no timer needed.
  tips.SetActive(false);
  EXPECT_FALSE(tips.tooltip().visible());
  hb->mouseMove(at(a, 40, 20));
  settle(3000);
  EXPECT_FALSE(tips.tooltip().visible());
  tips.SetActive(true);
  hb->mouseMove(at(a, 50, 20));
  settle(1500);
  EXPECT_TRUE(tips.tooltip().visible());

  // A language change re-registers every area with the new texts.
  service.SetLanguage(1);
  // Once the service is switched to Italian, the callback gives the targets for each area. Area 7
  // goes to `a`, StartupDelay gets no target and ShutdownDelay has no Italian text, so only one
  // tool remains.
  service.RefreshHelp([&](int area) {
    if (area == 7) return std::vector<HelpTarget>{{a, {}}};
    if (area == help::StartupDelay) return std::vector<HelpTarget>{};
    return std::vector<HelpTarget>{{c, {}}};
  });
  EXPECT_EQ(tips.ToolCount(), 1);
  // Leaving all tools for 2000 ms lets the next hover wait the full show delay again.
  hb->mouseMove({0, 0});
  settle(2000);
  hb->mouseMove(at(a, 20, 20));
  settle(1500);
  EXPECT_EQ(tips.tooltip().shownText(), "Ritardi");
  // Unregistering the area also removes its tools.
  service.UnregisterHelpArea(7);
  EXPECT_FALSE(tips.HasArea(7));
  EXPECT_EQ(tips.ToolCount(), 0);
}

// Sizes are clamped into 10..20 (8 becomes 10, 30 becomes 20). A family that is empty or cannot be
// found keeps the tip's default family, and bold passes through unchanged.
TEST_F(DialogTest, HelpFontIsClampedAndFallsBack) {
  const lang::LanguageCatalogue cat = twoLanguages();
  HelpTips tips(top, 300, 30000, 1500, 1000, &cat);
  const std::string base = tips.tooltip().font().family;
  struct Case {
    HelpFont in;
    float px;
    std::string family;
  };
  const Case cases[] = {{{8, false, true, 0x0000FF, ""}, 10, base},
                        {{30, true, false, 0, "No Such Face At All"}, 20, base},
                        {{14, false, false, 0, "DejaVu Sans"}, 14, "DejaVu Sans"}};
  for (const Case& c : cases) {
    tips.SetFont(c.in);
    EXPECT_EQ(tips.tooltip().font().px, c.px);
    EXPECT_EQ(tips.tooltip().font().family, c.family);
    EXPECT_EQ(tips.tooltip().font().bold, c.in.bold);
  }
  tips.SetFont(HelpFont{12, false, false, 0x0000FF, ""});
  // The colour 0x0000FF holds red in its low byte, so it is shown as rgb(255, 0, 0).
  EXPECT_EQ(tips.tooltip().textColor(), rgb(255, 0, 0));  // red in the low byte
  EXPECT_EQ(languageFont(&cat, 0, lang::LanguageCatalogue::Which::Help).colour, kDefaultHelpTextColour);
}

// Clicks button n of the box once the modal loop runs, optionally after
// trying the keys that must not close it.
void clickWhenIdle(plat::HeadlessBackend* hb, MsgBox& box, std::size_t n, bool tryKeys = false) {
  // `step` is copied into the mutable closure, so the counter lives in the lambda after this
  // function returns and before the modal loop starts. `box` is taken by reference and must
  // outlive the loop.
  int step = 0;
  hb->onIdle = [&box, hb, n, tryKeys, step]() mutable {
    ++step;
    // On the first turn Enter, Escape and a Close message are tried; the box must stay open so
    // that the click on the second turn still finds it.
    if (step == 1 && tryKeys) {
      hb->key(Key::Enter, true);
      hb->key(Key::Escape, true);
      ws().send(box.GetHwnd(), Msg::Close);
    } else if (step == 2) {
      hb->click(ws().toScreen(box.Buttons()[n]->GetHwnd(), {5, 5}));
    }
    return step < 50;
  };
}

// A line the text breaks itself never ends, once wrapped in its box, with a
// short word alone before the break ("in" above "Rescue mode.").
TEST_F(DialogTest, MessageLinesLeaveNoShortWordAloneBeforeABreak) {
  // A 4x4 surface only gives the painter a target; it is used here to measure text, not to draw
  // it.
  plat::Surface surface(4, 4);
  plat::Painter p(surface);
  for (const MessageEntry& e : messageTable()) {
    const MsgBoxSpec box = messageSpec(e.id, "x");
    const plat::Font font = msgBoxFont(box.textSize);
    const int width = box.textRect.width();
    const int lineHeight = p.measure("x", font).height;
    // The wrapped height divided by one line's height gives the number of lines the text takes at
    // the box width.
    const auto lines = [&](std::string_view t) { return p.measure(t, font, width).height / lineHeight; };
    std::string_view text = box.text;
    // Only segments that end in '\n' are checked; the text after the last newline is never taken
    // as a line.
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n')) {
      const std::string_view line = text.substr(0, at);
      text.remove_prefix(at + 1);
      const std::size_t space = line.rfind(' ');
      // A line is checked only when it has a space and its last word has at most 3 characters:
      // "in" (2) is checked, "mode." (5) is skipped.
      if (space == std::string_view::npos || line.size() - space - 1 > 3) continue;
      // Greedy wrapping: the last word sits alone when the line without it takes one line less.
      EXPECT_EQ(lines(line), lines(line.substr(0, space))) << "'" << line << "'";
    }
  }
}

// A text too long for its box at the table's size (the file dialog's
// reasons, which name both dialogs that failed) is drawn smaller until it
// fits above the buttons; the table's own texts keep their size.
TEST_F(DialogTest, ALongMessageShrinksUntilItFitsItsBox) {
  plat::Surface surface(4, 4);
  plat::Painter p(surface);
  struct Case {
    std::string text;
    bool shrinks;
  };
  const Case cases[] = {
      {"The file dialog failed.", false},
      {"No file dialog is available (no file-chooser portal: The name org.freedesktop.portal.Desktop was not "
       "provided by any .service files; zenity: not found).",
       true},
      {std::string(150, 'w'), true},  // no space to break at
  };
  for (const Case& c : cases) {
    Owned<MsgBox> box = makeOwned<MsgBox>(top, nullptr, messageSpec(Message::FileProblem, c.text));
    const MsgBoxSpec& shown = box->Params();
    // A text shrinks exactly when its drawn size ends up below the size the table gives.
    EXPECT_EQ(box->TextPoints() < shown.textSize, c.shrinks) << c.text;
    EXPECT_LE(p.measure(shown.text, msgBoxFont(box->TextPoints()), shown.textRect.width()).height,
              shown.textRect.height())
        << c.text;
    EXPECT_LT(shown.textRect.b, sys.rect(box->Buttons().front()->GetHwnd()).t) << "the text stays above the buttons";
  }
  // Every table text, filled with a typical argument, keeps the table size.
  for (const MessageEntry& e : messageTable()) {
    Owned<MsgBox> box = makeOwned<MsgBox>(top, nullptr, messageSpec(e.id, "Front Left"));
    EXPECT_EQ(box->TextPoints(), box->Params().textSize) << box->Params().text;
  }
}

TEST_F(DialogTest, MessageBoxButtonsOrderAndResults) {
  struct Case {
    unsigned mask;
    std::size_t click;
    unsigned result;
  };
  // Clicking OK gives 1, Cancel 8, Yes 2 and No 4. With Back and Next, the first button gives
  // 0x10.
  const Case cases[] = {{MB_OK | MB_CANCEL, 0, 1}, {MB_OK | MB_CANCEL, 1, 8}, {MB_YES | MB_NO, 0, 2},
                        {MB_YES | MB_NO, 1, 4},    {MB_OK, 0, 1},             {MB_BACK | MB_NEXT, 0, 0x10}};
  Counter counter;
  for (const Case& c : cases) {
    MsgBoxSpec desc = presetSpec(MsgPreset::Warning);
    desc.text = "Question?";
    desc.buttons = c.mask;
    Owned<MsgBox> owned = makeOwned<MsgBox>(top, &counter, desc);
    MsgBox& box = *owned;
    EXPECT_EQ(counter.open, 1);
    // There is one button per bit set in the mask.
    ASSERT_EQ(box.Buttons().size(), static_cast<std::size_t>(std::popcount(c.mask)));
    // Side by side without gaps, centred, in the band of 85 at the bottom.
    const Rect first = sys.rect(box.Buttons().front()->GetHwnd());
    const Rect last = sys.rect(box.Buttons().back()->GetHwnd());
    const int width = first.width() * static_cast<int>(box.Buttons().size());
    EXPECT_EQ(sys.clientSize(box.GetHwnd()), (Point{300, 220}));
    // With two buttons of width w, the row is 2w wide and starts at 150 - w.
    EXPECT_EQ(first.l, 300 / 2 - width / 2);  // children: client coordinates
    EXPECT_EQ(last.r - first.l, width);
    // The 85-pixel band starts at 220 - 85 = 135 with its centre at 177; the button is centred
    // there and lowered 5 more.
    EXPECT_EQ(first.t, 85 / 2 + (220 - 85) - first.height() / 2 + 5);
    // The key tries are made only for OK|Cancel, the case where Enter and Escape could plausibly
    // close the box.
    clickWhenIdle(hb, box, c.click, c.mask == (MB_OK | MB_CANCEL));
    EXPECT_EQ(box.Run(), c.result);
    EXPECT_EQ(counter.open, 0);
    // After Run returns, the owner is enabled again.
    EXPECT_TRUE(sys.isEnabled(top));
  }
  hb->onIdle = nullptr;
}

TEST_F(DialogTest, CheckBoxIsReadWhenTheBoxCloses) {
  Owned<MsgBox> owned = makeOwned<MsgBox>(top, nullptr, messageSpec(Message::EraseCrossover, "Front Left"));
  MsgBox& box = *owned;
  EXPECT_EQ(box.Params().text, "This action will erase previous 'Front Left' Crossover Settings. Press 'Ok' to Continue.");
  ASSERT_NE(box.CheckBox(), nullptr);
  EXPECT_EQ(box.CheckBox()->GetState(), 0);
  EXPECT_EQ(sys.rect(box.CheckBox()->GetHwnd()).topLeft(), (Point{8, 200}));
  int step = 0;
  hb->onIdle = [&] {
    ++step;
    // The box is ticked first and then closed with Cancel; the tick must still be read, whichever
    // button ended the box.
    if (step == 1) hb->click(at(box.CheckBox()->GetHwnd(), 4, 4));
    if (step == 2) hb->click(at(box.Buttons()[1]->GetHwnd(), 5, 5));  // Cancel
    return step < 50;
  };
  EXPECT_EQ(box.Run(), static_cast<unsigned>(MB_CANCEL));
  EXPECT_EQ(box.IsChecked(), 1);
  hb->onIdle = nullptr;
  Owned<MsgBox> plain = makeOwned<MsgBox>(top, nullptr, messageSpec(Message::InvalidFile));
  EXPECT_EQ(plain->CheckBox(), nullptr);
}

TEST_F(DialogTest, PopupsCascadeFromTheCentre) {
  // The cascade is reset so that the first box sits exactly at the desktop centre.
  popupCascade().reset();
  const Rect desk = sys.desktopRect();
  const int offsets[] = {0, 15, 30, 0};
  for (int expected : offsets) {
    Owned<MsgBox> box = makeOwned<MsgBox>(top, nullptr, messageSpec(Message::RunOffline));
    const Rect r = sys.rect(box->GetHwnd());
    // The box is 300x220, so 150 and 110 are half its size. Offsets step by 15 for the first three
    // boxes, and the fourth box is back at 0.
    EXPECT_EQ(r.l, desk.l + desk.width() / 2 - 150 + expected);
    EXPECT_EQ(r.t, desk.t + desk.height() / 2 - 110 + expected);
    EXPECT_EQ(r.width(), 300);
  }
}

TEST_F(DialogTest, EveryMessageIsInTheTableOnce) {
  std::set<int> seen;
  for (const MessageEntry& e : messageTable()) {
    // `insert` returns false in `second` for an id already seen, which would mean a duplicate
    // entry.
    EXPECT_TRUE(seen.insert(static_cast<int>(e.id)).second);
    const MsgBoxSpec s = messageSpec(e.id);
    EXPECT_NE(s.buttons, 0u);
    EXPECT_LE(s.text.size(), kMaxBoxText);
  }
  // Together with the duplicate check, this means the ids fill 0..RestoreUnsaved with no gaps.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(Message::RestoreUnsaved) + 1);
  const MsgBoxSpec fw = messageSpec(Message::FirmwareUpdateWarning);
  EXPECT_EQ(fw.bgBitmap, 297);
  EXPECT_EQ(fw.bandHeight, 60);
  EXPECT_EQ(messageSpec(Message::ListeningPointChanged).textRect.t, 55);
  EXPECT_EQ(messageSpec(Message::FirmwareOutdated).textSize, 10);
}

TEST_F(DialogTest, AskedQuestionsAreRememberedWhenTicked) {
  namespace fs = std::filesystem;
  std::string templ = (fs::temp_directory_path() / "t5ask.XXXXXX").string();
  // `mkdtemp` rewrites the XXXXXX in place, so it needs the writable buffer of `templ`.
  const fs::path dir = ::mkdtemp(templ.data());
  platform::Preferences prefs((dir / "preferences").string());
  int boxes = 0;
  auto answer = [&](bool tick) {
    int step = 0;
    hb->onIdle = [&, tick, step]() mutable {
      auto* box = dynamic_cast<MsgBox*>(sys.handler(sys.activeTopLevel()));
      // `step` is counted only once a MsgBox is the active top-level window, so the click comes on
      // the first turn the box exists.
      if (box && ++step == 1) {
        ++boxes;
        if (tick) box->CheckBox()->SetState(1);
        hb->click(ws().toScreen(box->Buttons()[0]->GetHwnd(), {5, 5}));
      }
      return step < 50;
    };
    const bool go = askWithPreference(prefs, platform::AskValue::EqLink, top, nullptr, Message::EraseEqualization,
                                      "Front");
    hb->onIdle = nullptr;
    return go;
  };
  EXPECT_TRUE(answer(false));
  // An unticked answer is not stored (-1 is read back); a ticked one stores 1, and the third call
  // returns true without showing a box.
  EXPECT_EQ(prefs.ReadAsk(platform::AskValue::EqLink), -1);
  EXPECT_TRUE(answer(true));
  EXPECT_EQ(prefs.ReadAsk(platform::AskValue::EqLink), 1);
  EXPECT_TRUE(answer(false));
  EXPECT_EQ(boxes, 2);  // the third time nobody was asked
  fs::remove_all(dir);
}

struct MainWindow : test::RecordingParent {
  std::uint16_t delays[2] = {1000, 2000};
  std::intptr_t onMessage(Win w, const Event& e) override {
    if (e.id == UM_GET_DELAYS) {
      // `e.l` points to two 16-bit slots, filled with the startup delay and then the shutdown
      // delay.
      auto* out = reinterpret_cast<std::uint16_t*>(e.l);
      out[0] = delays[0];
      out[1] = delays[1];
      return 0;
    }
    return test::RecordingParent::onMessage(w, e);
  }
};

TEST_F(DialogTest, DelaysFieldsClampRestoreAndOnlyOkPosts) {
  const lang::LanguageCatalogue cat = twoLanguages();
  HelpTips tips(top, 300, 30000, 1500, 1000, &cat);
  HelpService service(&tips, &cat, 0);
  {
    // Building the dialog registers both delay help areas; destroying it at the end of this block
    // unregisters them.
    Owned<DelaysDlg> owned = makeOwned<DelaysDlg>(std::uint16_t{1000}, std::uint16_t{2000}, top, nullptr, &service);
    DelaysDlg& d = *owned;
    EXPECT_TRUE(tips.HasArea(help::StartupDelay));
    EXPECT_TRUE(tips.HasArea(help::ShutdownDelay));
    EditBox& start = d.StartupEdit();
    EXPECT_EQ(start.text(), "1000");
    sys.setFocus(start.GetHwnd());
    start.selectAll();
    // The field takes at most five digits, so the sixth is dropped.
    hb->type("650001");  // the sixth digit does not fit
    run();
    EXPECT_EQ(start.text(), "65000");
    hb->key(Key::Enter, true);
    run();
    // Enter takes the value and clamps 65000 down to 60000.
    EXPECT_EQ(start.text(), "60000");
    EXPECT_EQ(d.GetStartupMs(), 60000);
    start.selectAll();
    hb->type("123");
    // Escape throws away the typed "123" and shows the last value that was taken.
    hb->key(Key::Escape, true);
    run();
    EXPECT_EQ(start.text(), "60000");
    // Leaving the field takes its value too.
    start.selectAll();
    hb->type("42");
    run();
    // Moving the focus to the other field commits "42".
    sys.setFocus(d.ShutdownEdit().GetHwnd());
    run();
    EXPECT_EQ(d.GetStartupMs(), 42);
    EXPECT_EQ(sys.rect(start.GetHwnd()).topLeft(), (Point{180, 81}));
  }
  EXPECT_FALSE(tips.HasArea(help::StartupDelay));

  MainWindow main;
  WindowSpec s;
  s.child = false;
  s.rect = Rect::xywh(0, 0, 400, 300);
  s.visible = true;
  const Win mainWin = sys.create(s, &main);
  auto runCommand = [&](std::size_t button, const char* typed) {
    int step = 0;
    hb->onIdle = [&, button, typed, step]() mutable {
      ++step;
      auto* d = dynamic_cast<DelaysDlg*>(sys.handler(sys.activeTopLevel()));
      if (!d) return step < 50;
      if (step == 2) {
        sys.setFocus(d->ShutdownEdit().GetHwnd());
        d->ShutdownEdit().selectAll();
        hb->type(typed);
      }
      if (step == 3) hb->click(ws().toScreen(d->Buttons()[button]->GetHwnd(), {5, 5}));
      return step < 50;
    };
    runDelaysCommand(mainWin, nullptr, nullptr);
    hb->onIdle = nullptr;
    run();
  };
  runCommand(1, "3000");  // Cancel, after an edit
  EXPECT_EQ(main.count(UM_SET_DELAYS), 0);
  runCommand(0, "2000");  // Ok without a change
  EXPECT_EQ(main.count(UM_SET_DELAYS), 0);
  runCommand(0, "3000");  // Ok, typed without Enter
  ASSERT_EQ(main.count(UM_SET_DELAYS), 1);
  // The message packs the shutdown delay in the high 16 bits and the startup delay in the low 16:
  // (3000 << 16) | 1000. Cancel, or Ok with no change, posts nothing.
  EXPECT_EQ(main.got.back().l, (3000 << 16) | 1000);
}

}  // namespace
}  // namespace t5::ui
