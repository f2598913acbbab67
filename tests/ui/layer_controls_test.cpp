#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "control_fixture.h"
#include "ui/dialog_shell.h"
#include "ui/edit_box.h"
#include "ui/menu.h"
#include "ui/tooltip.h"

namespace t5::ui {
namespace {

using namespace t5::plat;
using test::ControlTest;

// The value editor's rules: digits, a point and (in fine-delay mode) signs;
// text that is not a whole number is put back.
TEST_F(ControlTest, EditBoxFiltersAndPutsBackInvalidText) {
  EditStyle style;
  style.allowed = U"0123456789.";
  EditBox& e = *make<EditBox>(top, Rect::xywh(10, 10, 60, 16), style, true);
  e.SetId(3);
  int enters = 0, escapes = 0, lost = 0, others = 0;
  parent.react = [&](const Event& m) -> std::intptr_t {
    if (m.id != WM_EDIT_NOTIFY) return kDefault;
    if (NotifyId(m.w) != 3 || static_cast<Win>(m.l) != e.GetHwnd()) ++others;
    switch (NotifyValue(m.w)) {
      case EditChanged: {
        const std::string t = e.text();
        char* end = nullptr;
        std::strtod(t.c_str(), &end);
        if (!t.empty() && *end != '\0') e.revert();
        break;
      }
      case EditEnter: ++enters; break;
      case EditEscape: ++escapes; break;
      case EditKillFocus: ++lost; break;
      default: ++others;
    }
    return 0;
  };
  sys.setFocus(e.GetHwnd());
  hb->type("12a.5.");
  run();
  EXPECT_EQ(e.text(), "12.5");  // 'a' filtered, the second point put back
  EXPECT_EQ(e.selection(), (std::pair<int, int>{4, 4}));
  hb->key(Key::Backspace, true);
  hb->setModifiers(Mod::Shift);
  hb->key(Key::Left, true);
  hb->key(Key::Left, true);
  hb->setModifiers(0);
  run();
  EXPECT_EQ(e.text(), "12.");
  EXPECT_EQ(e.selection(), (std::pair<int, int>{1, 3}));
  hb->type("7");
  run();
  EXPECT_EQ(e.text(), "17");
  hb->setModifiers(Mod::Ctrl);
  hb->key('V', true);  // nothing is ever pasted
  hb->setModifiers(0);
  hb->key(Key::Enter, true);
  hb->key(Key::Escape, true);
  run();
  EXPECT_EQ(e.text(), "17");
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(escapes, 1);
  sys.setFocus(top);
  EXPECT_EQ(lost, 1);
  EXPECT_EQ(others, 0);
  // Italian text is kept whole: characters, not bytes, count against the limit.
  style.allowed.clear();
  style.maxLength = 4;
  EditBox& limited = *make<EditBox>(top, Rect::xywh(10, 40, 60, 16), style, true);
  limited.setText("perché sì");
  EXPECT_EQ(limited.text(), "perc");
  sys.setFocus(limited.GetHwnd());
  limited.setText("");
  hb->type("città");
  run();
  EXPECT_EQ(limited.text(), "citt");
  limited.setText("sì");
  hb->type("è");
  run();
  EXPECT_EQ(limited.text(), "sìè");
}

TEST_F(ControlTest, EditBoxDigitsOnlyLimitAndMouseSelection) {
  EditStyle style;
  style.digitsOnly = true;
  style.maxLength = 5;
  style.align = TextFlag::Right;
  EditBox& e = *make<EditBox>(top, Rect::xywh(10, 10, 74, 14), style, true);
  sys.setFocus(e.GetHwnd());
  hb->type("6x0000000");
  run();
  EXPECT_EQ(e.text(), "60000");
  hb->advance(1000);
  hb->mouseMove(at(e.GetHwnd(), 1, 7));
  hb->button(1, true);
  hb->button(1, false);
  hb->advance(100);
  hb->button(1, true);  // double click selects everything
  hb->button(1, false);
  run();
  EXPECT_EQ(e.selection(), (std::pair<int, int>{0, 5}));
  hb->type("2000");
  run();
  EXPECT_EQ(e.text(), "2000");
}

// A text wider than the field scrolls so that the caret stays in view, and
// a click lands on the character shown under the pointer.
TEST_F(ControlTest, EditBoxKeepsTheCaretOfALongTextInView) {
  EditStyle style;
  EditBox& e = *make<EditBox>(top, Rect::xywh(10, 10, 100, 20), style, true);
  sys.setFocus(e.GetHwnd());
  // The columns the caret takes: the blink hides it for a moment.
  const auto caretColumns = [&] {
    const Surface shown = e.BackBuffer().clone();
    hb->advance(530);
    run();
    std::set<int> columns;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (e.BackBuffer().pixel(x, y) != shown.pixel(x, y)) columns.insert(x);
    hb->advance(530);
    run();
    return columns;
  };
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  hb->type(alphabet + alphabet);
  run();
  const Surface before = e.BackBuffer().clone();
  hb->type("W");
  run();
  bool changed = false;
  for (int y = 0; y < before.height(); ++y)
    for (int x = 0; x < before.width(); ++x) changed = changed || e.BackBuffer().pixel(x, y) != before.pixel(x, y);
  EXPECT_TRUE(changed) << "a character typed at the end of a long text is seen";

  const struct {
    int key;
    int lowest, highest;  // where the caret must be seen
  } steps[] = {{Key::End, 90, 99}, {Key::Home, 0, 4}, {Key::Right, 4, 20}, {Key::End, 90, 99}, {Key::Left, 80, 99}};
  for (const auto& step : steps) {
    hb->key(step.key, true);
    run();
    const std::set<int> columns = caretColumns();
    ASSERT_FALSE(columns.empty()) << "key " << step.key << ": the caret is out of view";
    EXPECT_GE(*columns.begin(), step.lowest) << "key " << step.key;
    EXPECT_LE(*columns.rbegin(), step.highest) << "key " << step.key;
  }

  // Scrolled to the end of 3000 characters, a click in the middle of the
  // field puts the caret under the pointer, near the end of the text.
  e.setText(std::string(3000, 'x'));
  hb->advance(1000);
  hb->click(at(e.GetHwnd(), 50, 10));
  run();
  EXPECT_GT(e.selection().first, 2950);
  EXPECT_EQ(e.selection().first, e.selection().second);
  const std::set<int> columns = caretColumns();
  ASSERT_FALSE(columns.empty());
  EXPECT_LE(std::abs(*columns.begin() - 50), 5);
}

class MenuTest : public ControlTest {
 protected:
  // Runs a menu, feeding the script one step per idle turn of its loop.
  int track(Menu& m, std::vector<std::function<void()>> steps, Point where = {200, 150}) {
    std::size_t next = 0;
    hb->onIdle = [&] {
      if (next >= steps.size()) return false;
      steps[next++]();
      return true;
    };
    const int r = trackPopupMenu(m, top, where);
    hb->onIdle = nullptr;
    run();
    return r;
  }
};

TEST_F(MenuTest, KeyboardChoosesSkippingSeparatorsAndGrayedItems) {
  Menu m = Menu::load(167);
  m.byId(40266)->grayed = true;  // FINALIZE
  const int chosen = track(m, {[&] { hb->key(Key::Down, true); },
                                [&] { hb->key(Key::Down, true); },
                                [&] { hb->key(Key::Down, true); },   // over the separator and FINALIZE to Synchronize
                                [&] { hb->key(Key::Right, true); },  // opens it on its first item
                                [&] { hb->key(Key::Up, true); },     // round to the last
                                [&] { hb->key(Key::Down, true); },   // and back to the first
                                [&] { hb->key(Key::Enter, true); }});
  EXPECT_EQ(chosen, 40268);
  ASSERT_FALSE(parent.got.empty());
  EXPECT_EQ(parent.got.back().id, Msg::Command);
  EXPECT_EQ(parent.got.back().w, 40268);
  // The owner heard every highlight, and the closing.
  int selects = 0;
  bool closing = false;
  for (const auto& r : parent.got)
    if (r.id == Msg::MenuSelect) {
      ++selects;
      closing = closing || (r.w >> 16) == MenuFlag::Closing;
    }
  EXPECT_GE(selects, 6);
  EXPECT_TRUE(closing);
  for (const auto& r : parent.got)
    if (r.id == Msg::MenuSelect) EXPECT_NE(r.w & 0xFFFF, 40266) << "the grayed item was highlighted";
}

// A menu leaves the keyboard where it found it, or with its owner when
// that is gone or there was none: never with nothing.
TEST_F(MenuTest, TheKeyboardGoesBackToWhereItWasOrToTheOwner) {
  sys.activate(top);
  test::RecordingParent fieldH;
  WindowSpec spec;
  spec.parent = top;
  spec.rect = Rect::xywh(10, 10, 50, 20);
  spec.visible = true;
  const Win field = sys.create(spec, &fieldH);
  for (bool fieldGoes : {false, true}) {
    SCOPED_TRACE(fieldGoes);
    sys.setFocus(fieldGoes ? 0 : field);
    Menu m = Menu::load(167);
    track(m, {[&] { hb->key(Key::Escape, true); }});
    EXPECT_EQ(sys.focus(), fieldGoes ? top : field);
  }
  sys.destroy(field);
}

TEST_F(MenuTest, KeysFindNothingInAMenuWithoutChoosableItems) {
  Menu m = Menu::load(168);
  Menu* types = m.popup(3);
  for (MenuItem& i : types->items()) i.grayed = true;
  types->at(1)->grayed = false;
  types->at(1)->disabled = true;  // checked and unselectable, as the input type is shown
  const int chosen = track(m, {[&] { hb->key(Key::Down, true); },   // the wizard
                               [&] { hb->key(Key::Down, true); },   // Working Mode
                               [&] { hb->key(Key::Down, true); },   // Current Input Type
                               [&] { hb->key(Key::Right, true); },  // opens it with no highlight
                               [&] { hb->key(Key::Down, true); },
                               [&] { hb->key(Key::Enter, true); },
                               [&] { hb->key(Key::Left, true); },   // back to Current Input Type
                               [&] { hb->key(Key::Up, true); },     // Working Mode
                               [&] { hb->key(Key::Right, true); },
                               [&] { hb->key(Key::Down, true); },   // Expert
                               [&] { hb->key(Key::Enter, true); }});
  EXPECT_EQ(chosen, 40147);
  for (const auto& r : parent.got)
    if (r.id == Msg::MenuSelect) EXPECT_FALSE((r.w & 0xFFFF) >= 40291 && (r.w & 0xFFFF) <= 40294);
}

TEST_F(MenuTest, MouseChoosesAndAClickOutsideDismisses) {
  Menu m = Menu::load(124);
  m.check(40015, true);
  Rect item;
  const int chosen = track(m, {[&] {
                                 item = menuItemScreenRect(m, 2);
                                 hb->mouseMove({item.l + 10, item.t + 5});
                               },
                               [&] { hb->button(1, true); },
                               [&] { hb->button(1, false); }});
  EXPECT_FALSE(item.empty());
  EXPECT_EQ(chosen, 40015);
  EXPECT_TRUE(openMenuWindows().empty());

  Menu again = Menu::load(124);
  const int none = track(again, {[&] { hb->mouseMove({5, 5}); }, [&] { hb->button(1, true); }});
  EXPECT_EQ(none, 0);
  EXPECT_EQ(parent.got.back().id, Msg::MenuSelect);
  EXPECT_EQ(parent.got.back().w >> 16, MenuFlag::Closing);
}

// A context menu opened by a press near the screen's corner opens beside the
// point, not slid under it: the release of that press chooses nothing.
TEST_F(MenuTest, TheReleaseOfTheOpeningPressChoosesNothing) {
  for (int button : {1, 2}) {
    SCOPED_TRACE(button);
    Menu m = Menu::load(124);
    Rect shown;
    test::RecordingParent near;
    near.react = [&](const Event& e) -> std::intptr_t {
      if (e.id != (button == 1 ? Msg::LButtonDown : Msg::RButtonDown)) return kDefault;
      return track(m, {[&] {
                         shown = sys.rect(openMenuWindows().at(0));
                         hb->button(button, false);
                       },
                       [&] { hb->key(Key::Escape, true); }},
                   sys.cursorPos());
    };
    WindowSpec s;
    s.child = false;
    s.rect = Rect::xywh(1500, 950, 420, 130);
    s.visible = true;
    const Win corner = sys.create(s, &near);
    hb->mouseMove({1900, 1070});
    hb->button(button, true);
    run();
    EXPECT_EQ(shown.r, 1900);
    EXPECT_EQ(shown.b, 1070);
    EXPECT_EQ(parent.count(Msg::Command), 0);
    sys.destroy(corner);
  }
}

TEST_F(MenuTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheOwner) {
  Menu m = Menu::load(196);
  m.setOwnerDrawAll(true);
  parent.react = [](const Event& e) -> std::intptr_t {
    if (e.id == Msg::MeasureItem) {
      auto* info = reinterpret_cast<MeasureItemInfo*>(e.l);
      info->width = 150;
      info->height = 18;
      return 1;
    }
    if (e.id == Msg::DrawItem) {
      auto* info = reinterpret_cast<DrawItemInfo*>(e.l);
      info->painter->fill(info->rect, info->selected ? rgb(255, 0, 0) : rgb(0, 0, 255));
      return 1;
    }
    return kDefault;
  };
  Rect r;
  track(m, {[&] {
              r = menuItemScreenRect(m, 0);
              hb->key(Key::Down, true);
            },
            [&] {
              const Win w = openMenuWindows().front();
              sys.updateNow(w);
              EXPECT_EQ(sys.frameOf(w)->pixel(20, 5), rgb(255, 0, 0));
              EXPECT_EQ(sys.frameOf(w)->pixel(20, 30), rgb(0, 0, 255));
              hb->key(Key::Escape, true);
            }});
  EXPECT_EQ(r.height(), 18);
  EXPECT_EQ(r.width(), 150 + 18);  // every item as wide as the widest, which has a cascade arrow
  EXPECT_EQ(parent.count(Msg::MeasureItem), 6);  // separators are not measured
  EXPECT_GE(parent.count(Msg::DrawItem), 6);
}

TEST(MenuResources, FrequencyMenuGroupsTheTable) {
  Menu m = Menu::load(126);
  ASSERT_EQ(m.count(), 5);
  int rows = 0;
  for (int i = 0; i < 5; ++i) rows += m.popup(i)->count();
  EXPECT_EQ(rows, 68);
  EXPECT_EQ(m.textOf(40070), "3500");
  EXPECT_EQ(m.popup(2)->items().front().text, "550");
  EXPECT_EQ(Menu::load(123).textOf(40020), "24 dB");
  EXPECT_EQ(Menu::load(999).count(), 0);
}

TEST_F(ControlTest, TooltipShowsAfterTheDelayAndHides) {
  Tooltip tip(top, false);
  tip.setDelays(1500, 30000, 1000);
  tip.setMaxWidth(300);
  tip.setColors(rgb(212, 208, 200), rgb(255, 255, 255));
  WindowSpec s;
  s.parent = top;
  s.rect = Rect::xywh(10, 10, 100, 50);
  s.visible = true;
  test::RecordingParent h1, h2;
  const Win a = sys.create(s, &h1);
  s.rect = Rect::xywh(200, 10, 100, 50);
  const Win b = sys.create(s, &h2);
  ASSERT_TRUE(tip.addTool(a, 1, Rect{}, "Crossover type: the filter of this output."));
  ASSERT_TRUE(tip.addTool(b, 2, Rect{0, 0, 50, 50}, "Left half of b"));
  hb->mouseMove(at(a, 20, 20));
  run();
  hb->advance(1499);
  run();
  EXPECT_FALSE(tip.visible());
  hb->advance(1);
  run();
  EXPECT_TRUE(tip.visible());
  EXPECT_EQ(tip.shownText(), "Crossover type: the filter of this output.");
  hb->advance(30000);
  run();
  EXPECT_FALSE(tip.visible());  // auto-pop
  // Soon after one tip the next comes with the re-show delay.
  hb->mouseMove(at(b, 10, 10));
  run();
  hb->advance(1000);
  run();
  EXPECT_TRUE(tip.visible());
  EXPECT_EQ(tip.shownText(), "Left half of b");
  hb->button(1, true);
  run();
  EXPECT_FALSE(tip.visible());  // a click hides it
  hb->button(1, false);
  hb->mouseMove(at(b, 80, 10));  // outside the tool rectangle
  hb->advance(5000);
  run();
  EXPECT_FALSE(tip.visible());
  tip.activate(false);
  hb->mouseMove(at(a, 30, 30));
  hb->advance(5000);
  run();
  EXPECT_FALSE(tip.visible());

  Tooltip tracking(top, true);
  tracking.setTrackText("Opens a setup file.");
  tracking.trackAt({400, 300});
  tracking.trackShow(true);
  EXPECT_TRUE(tracking.visible());
  EXPECT_EQ(sys.rect(tracking.window()).topLeft(), (Point{400, 300}));
  tracking.trackShow(false);
  EXPECT_FALSE(tracking.visible());
}

// The show delay ends after the pointer left the tool for another program
// (also past a window's edge, where the last move reported stays inside),
// the tool's window was hidden or destroyed, or a modal box disabled it: no
// tip for what is not there or cannot be used.
TEST_F(ControlTest, TooltipShowsOnlyForAToolStillUnderThePointer) {
  enum What { PointerLeft, LeftByTheEdge, Hidden, Destroyed, Disabled };
  for (What what : {PointerLeft, LeftByTheEdge, Hidden, Destroyed, Disabled}) {
    SCOPED_TRACE(what);
    Tooltip tip(top, false);
    tip.setDelays(500, 5000, 100);
    WindowSpec s;
    s.parent = top;
    s.rect = Rect::xywh(10, 10, 100, 50);
    s.visible = true;
    test::RecordingParent h;
    const Win a = sys.create(s, &h);
    ASSERT_TRUE(tip.addTool(a, 1, Rect{}, "Gain of this output"));
    hb->mouseMove(at(a, 20, 20));
    run();
    if (what == PointerLeft) hb->mouseMove({5, 5});  // outside every window of the program
    if (what == LeftByTheEdge) {
      hb->mouseMove(at(a, 20, 0));  // the edge, as the desktop reports a pointer leaving by it
      hb->leave();
    }
    if (what == Disabled) sys.enable(top, false);  // what a modal box does to its owner
    if (what == Hidden) sys.show(a, false);
    if (what == Destroyed) sys.destroy(a);
    run();
    hb->advance(600);
    run();
    EXPECT_FALSE(tip.visible()) << tip.shownText();
    EXPECT_EQ(tip.toolCount(), what == Destroyed ? 0 : 1);
    sys.enable(top, true);
    if (what == Disabled) {
      // A tip already shown goes when the box disables its control.
      hb->mouseMove(at(a, 30, 20));
      run();
      hb->advance(600);
      run();
      ASSERT_TRUE(tip.visible());
      sys.enable(top, false);
      EXPECT_FALSE(tip.visible());
      sys.enable(top, true);
    }
    if (sys.isWindow(a)) sys.destroy(a);
  }
}

// On an L-shaped desktop (a smaller monitor to the right) a menu and a tip
// near the second monitor's bottom stay on that monitor, not on the union.
TEST_F(MenuTest, MenusAndTipsStayOnThePointsMonitor) {
  hb->setMonitors({{Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}},
                   {Rect{1920, 0, 3200, 1024}, Rect{1920, 0, 3200, 1024}}});
  Menu m = Menu::load(124);
  Rect menu;
  track(m, {[&] {
              menu = sys.rect(openMenuWindows().at(0));
              hb->key(Key::Escape, true);
            }},
        {3000, 1000});
  EXPECT_LE(menu.b, 1024);
  EXPECT_GE(menu.l, 1920);

  Tooltip tip(top, true);
  tip.setTrackText("A tip long enough to wrap into a few lines at the width a tip has");
  tip.trackAt({3150, 1010});
  tip.trackShow(true);
  const Rect t = sys.rect(tip.window());
  EXPECT_LE(t.b, 1024);
  EXPECT_LE(t.r, 3200);
}

TEST_F(ControlTest, DialogShellIsModalCentredAndOnlyEndedByItsButtons) {
  DialogShell& dialog = *make<DialogShell>(top, 152, true);
  const Rect desk = sys.desktopRect();
  const Rect r = sys.rect(dialog.GetHwnd());
  EXPECT_EQ(r.width(), 300);
  EXPECT_EQ(r.l, desk.l + (desk.width() - 300) / 2);
  ImageButton& ok = dialog.AddImageButton(1001, 20, 180, 146);
  int step = 0;
  hb->onIdle = [&] {
    ++step;
    if (step == 1) {
      EXPECT_FALSE(sys.isEnabled(top));
      EXPECT_EQ(sys.focus(), dialog.FocusSinkWindow());
      hb->key(Key::Escape, true);  // does nothing
      sys.send(dialog.GetHwnd(), Msg::Close);  // Alt+F4 does nothing
    } else if (step == 2) {
      EXPECT_TRUE(sys.isWindow(dialog.GetHwnd()));
      hb->click(at(ok.GetHwnd(), 5, 5));
    }
    return step < 10;
  };
  // The image click reaches the dialog; here it ends the dialog with its id.
  const int hook = sys.addHook([&](Win w, const Event& e) {
    if (w == dialog.GetHwnd() && e.id == WM_IMAGE_CLICKED) dialog.EndModal(NotifyId(e.w));
  });
  EXPECT_EQ(dialog.RunModal(), 1001);
  sys.removeHook(hook);
  EXPECT_TRUE(sys.isEnabled(top));
  hb->onIdle = nullptr;
}

}  // namespace
}  // namespace t5::ui
