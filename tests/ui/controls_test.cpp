/*
 * Tests the button, check, radio, slider, caption bar and progress bar controls by driving the
 * headless backend's mouse, keys, wheel and clock, then checking control state, mouse capture,
 * painted pixels and the messages RecordingParent recorded. The clock is advanced by a second
 * between separate clicks so that they are not taken as a double click.
 */
#include <gtest/gtest.h>

#include "control_fixture.h"
#include "ui/btn_wnd.h"
#include "ui/caption_bar.h"
#include "ui/resources.h"
#include "ui/slider.h"

namespace t5::ui {
namespace {

using namespace t5::plat;
using test::ControlTest;

// A press inside sets state 1 and captures the mouse; leaving drops the state to 0, and a release
// outside sends no WM_BUTTON_NOTIFY and releases capture.
TEST_F(ControlTest, ButtonClicksOnReleaseInsideOnly) {
  BtnWnd& b = *make<BtnWnd>(top, 10, 10, 3, 146, true);
  const Win w = b.GetHwnd();
  hb->mouseMove(at(w, 5, 5));
  hb->button(1, true);
  run();
  EXPECT_EQ(b.GetState(), 1);
  EXPECT_EQ(sys.capture(), w);
  hb->mouseMove(at(w, 200, 5));  // outside: the pressed picture goes
  run();
  EXPECT_EQ(b.GetState(), 0);
  hb->button(1, false);
  run();
  EXPECT_EQ(parent.count(WM_BUTTON_NOTIFY), 0);
  EXPECT_EQ(sys.capture(), 0u);

  hb->advance(1000);
  hb->click(at(w, 5, 5));
  run();
  ASSERT_EQ(parent.count(WM_BUTTON_NOTIFY), 1);
  EXPECT_EQ(parent.got.back().w, 0);
  // A completed click reports w 0 and the button's own window in l.
  EXPECT_EQ(static_cast<Win>(parent.got.back().l), w);

  // A fast double click is one click: the second press is a double click the button ignores.
  hb->advance(1000);
  hb->click(at(w, 5, 5));
  // Only 100 ms after the last click, the second press counts as a double click, so the total
  // rises by one, not two.
  hb->advance(100);
  hb->click(at(w, 6, 5));
  run();
  EXPECT_EQ(parent.count(WM_BUTTON_NOTIFY), 2);
}

TEST_F(ControlTest, AutoRepeatTicksEveryQuarterSecondAndOnceMoreOnRelease) {
  BtnWnd& b = *make<BtnWnd>(top, 10, 10, 3, 146, true);
  b.SetAutoRepeat(true);
  hb->mouseMove(at(b.GetHwnd(), 5, 5));
  hb->button(1, true);
  run();
  // Holding for 21 steps of 50 ms (1050 ms) should give four repeats at 250 ms intervals; the
  // release adds a fifth notification.
  for (int i = 0; i < 21; ++i) {
    hb->advance(50);
    run();
  }
  EXPECT_EQ(parent.count(WM_BUTTON_NOTIFY), 4);  // 250, 500, 750, 1000 ms
  hb->button(1, false);
  run();
  EXPECT_EQ(parent.count(WM_BUTTON_NOTIFY), 5);
  // Cancel takes the press away: no ticks, no click.
  hb->advance(1000);
  hb->button(1, true);
  run();
  // Cancel during the press means the later release, 600 ms on, sends nothing and leaves state 0.
  b.Cancel();
  hb->advance(600);
  hb->button(1, false);
  run();
  EXPECT_EQ(parent.count(WM_BUTTON_NOTIFY), 5);
  EXPECT_EQ(b.GetState(), 0);
}

TEST_F(ControlTest, DisabledLooksWithAndWithoutADisabledFrame) {
  BtnWnd& three = *make<BtnWnd>(top, 10, 10, 3, 146, true);
  three.Enable(false);
  EXPECT_EQ(three.GetState(), 2);
  // Disabling this two-frame strip must still change the drawn pixel at (40, 75), which lies
  // inside the check, compared with its enabled look.
  ChkWnd& two = *make<ChkWnd>(top, 10, 60, 2, 146, true);  // a strip without a disabled frame
  const Argb normal = [&] {
    sys.updateNow(top);
    return sys.frameOf(top)->pixel(40, 75);
  }();
  two.Enable(false);
  sys.updateNow(top);
  EXPECT_NE(sys.frameOf(top)->pixel(40, 75), normal);  // a veil, not garbage from past the strip
  hb->click(at(two.GetHwnd(), 5, 5));
  run();
  EXPECT_EQ(parent.count(WM_BUTTON_NOTIFY), 0);
}

TEST_F(ControlTest, CheckButtonsToggleAndDragPaint) {
  std::vector<ChkWnd*> row;
  for (int i = 0; i < 3; ++i) {
    row.push_back(make<ChkWnd>(top, 10 + 130 * i, 10, 2, 146, true));
    row.back()->SetDragMode(true);
  }
  // Passes each WM_CHECK_DRAG to every check in the row, with w 1 starting the drag and l giving
  // the state to paint.
  parent.react = [&](const Event& e) -> std::intptr_t {
    if (e.id == WM_CHECK_DRAG)
      for (auto& c : row) c->SetDragState(e.w == 1, static_cast<int>(e.l));
    return kDefault;
  };
  hb->mouseMove(at(row[0]->GetHwnd(), 5, 5));
  hb->button(1, true);
  hb->mouseMove(at(row[1]->GetHwnd(), 5, 5));
  hb->mouseMove(at(row[2]->GetHwnd(), 5, 5));
  hb->button(1, false);
  run();
  for (auto& c : row) EXPECT_EQ(c->GetState(), 1);
  // The notification of the toggle comes before the drag starts.
  ASSERT_GE(parent.got.size(), 2u);
  // Expected order: the first check's toggle notification (w 1), then the drag start with w 1 and
  // l 1, three notifications in all, and a final drag message with w 0.
  EXPECT_EQ(parent.got[0].id, WM_BUTTON_NOTIFY);
  EXPECT_EQ(parent.got[0].w, 1);
  EXPECT_EQ(parent.got[1].id, WM_CHECK_DRAG);
  EXPECT_EQ(parent.got[1].w, 1);
  EXPECT_EQ(parent.got[1].l, 1);
  EXPECT_EQ(parent.count(WM_BUTTON_NOTIFY), 3);
  EXPECT_EQ(parent.got.back().id, WM_CHECK_DRAG);
  EXPECT_EQ(parent.got.back().w, 0);
  for (auto& c : row) EXPECT_FALSE(c->DragActive());

  // A move without the button held leaves a gesture without painting.
  row[1]->SetDragState(true, 0);
  hb->mouseMove(at(row[1]->GetHwnd(), 8, 8));
  run();
  EXPECT_FALSE(row[1]->DragActive());
  EXPECT_EQ(row[1]->GetState(), 1);

  // Not in drag mode: a click toggles and never starts a drag.
  ChkWnd& plain = *make<ChkWnd>(top, 10, 200, 2, 146, true);
  parent.got.clear();
  hb->advance(1000);
  hb->click(at(plain.GetHwnd(), 5, 5));
  hb->advance(1000);
  hb->click(at(plain.GetHwnd(), 5, 5));
  run();
  EXPECT_EQ(plain.GetState(), 0);
  EXPECT_EQ(parent.count(WM_CHECK_DRAG), 0);
  EXPECT_EQ(parent.count(WM_BUTTON_NOTIFY), 2);

  // Clicking a checked radio check again must leave it checked.
  RadioChkWnd& radio = *make<RadioChkWnd>(top, 10, 300, 2, 146, true);
  hb->advance(1000);
  hb->click(at(radio.GetHwnd(), 5, 5));
  hb->advance(1000);
  hb->click(at(radio.GetHwnd(), 5, 5));
  run();
  EXPECT_EQ(radio.GetState(), 1);
}

class SliderTest : public ControlTest {
 protected:
  Surface background{40, 120};
  Slider* slider = nullptr;
  // Fills the 40 by 120 background grey (80, 80, 80) and builds slider id 7 at (50, 50) with a
  // two-frame thumb picture and the given value range.
  void make(float lo, float hi) {
    Painter(background).fill(background.rect(), rgb(80, 80, 80));
    SliderLook look;
    look.background = &background;
    look.thumb = pngPicture(303);
    look.frameCount = 2;
    look.focusLook = true;
    slider = ui::make<Slider>(top, 7, Rect::xywh(50, 50, 40, 120), look, 6, 10, 34, 110, lo, hi);
  }
};

// Pixel positions run opposite to values here: value 12 sits at position 10, and a 10-pixel drag
// up from 60 reports 2.4, i.e. 24 units over 100 pixels; dragging far above stops at 12.
TEST_F(SliderTest, DragReportsDifferencesAndStopsAtTheEnds) {
  make(-12, 12);
  const Win w = slider->GetHwnd();
  EXPECT_EQ(slider->GetPos(), 60);
  hb->mouseMove(at(w, 20, 60));
  hb->button(1, true);
  hb->mouseMove(at(w, 20, 50));
  run();
  ASSERT_EQ(parent.count(WM_SLIDER_CHANGED), 1);
  EXPECT_EQ(NotifyId(parent.got.back().w), 7);
  EXPECT_NEAR(parent.got.back().difference, 2.4f, 1e-5);
  hb->mouseMove(at(w, 20, -300));  // far above the track
  hb->button(1, false);
  run();
  EXPECT_EQ(slider->GetValue(), 12.0f);
  EXPECT_EQ(slider->GetPos(), 10);
}

// With range -40..0 the slider starts at position 60; Shift with a wheel step moves it 8 pixels up
// to 52, and PageDown moves it 5 pixels down to 57.
TEST_F(SliderTest, WheelKeysAndDoubleClick) {
  make(-40, 0);
  const Win w = slider->GetHwnd();
  sys.setFocus(w);
  hb->setModifiers(Mod::Shift);
  hb->mouseMove(at(w, 20, 20));
  hb->wheel(120);
  run();
  EXPECT_EQ(slider->GetPos(), 52);  // eight pixels up
  hb->setModifiers(0);
  hb->key(Key::PageDown, true);
  run();
  EXPECT_EQ(slider->GetPos(), 57);
  hb->key(Key::Home, true);
  run();
  EXPECT_EQ(slider->GetValue(), 0.0f);
  hb->key(Key::Left, true);
  run();
  // Left at the top sends WM_SLIDER_NEIGHBOUR with l -1 rather than moving the value.
  EXPECT_EQ(parent.got.back().id, WM_SLIDER_NEIGHBOUR);
  EXPECT_EQ(parent.got.back().l, -1);
  slider->SetDefault(-3.0f);
  hb->advance(1000);
  hb->click(at(w, 20, 100));
  hb->advance(50);
  hb->click(at(w, 20, 100));
  run();
  EXPECT_EQ(slider->GetValue(), -3.0f);
  // The double click from 0 to the default -3 reports a difference of -3.
  EXPECT_NEAR(parent.got.back().difference, -3.0f, 1e-6);
  // Already at the default, or at an end, nothing changes and nothing is sent.
  const std::size_t atDefault = parent.got.size();
  hb->advance(1000);
  hb->click(at(w, 20, 100));
  hb->advance(50);
  hb->click(at(w, 20, 100));
  run();
  hb->key(Key::End, true);
  run();
  const std::size_t atEnd = parent.got.size();
  EXPECT_GT(atEnd, atDefault);  // End moved it
  // At the bottom end, further End, Down, PageDown and a wheel step down must add no message.
  for (const int k : {Key::End, Key::Down, Key::PageDown}) hb->key(k, true);
  hb->wheel(-120);
  run();
  EXPECT_EQ(parent.got.size(), atEnd);
  const std::size_t before = parent.got.size();
  // 99 is clamped to the range's top, 0.
  slider->SetValue(99.0f);  // the program's own changes send nothing
  EXPECT_EQ(slider->GetValue(), 0.0f);
  EXPECT_EQ(parent.got.size(), before);
}

TEST_F(SliderTest, PaintStrokeAndDisabledLook) {
  make(-12, 12);
  slider->SetJumpMode(true);
  const Win w = slider->GetHwnd();
  hb->mouseMove(at(w, 20, 30));
  // In jump mode a right press jumps the thumb to the pointer's row 30 and sends one
  // WM_SLIDER_PAINT; follow mode then lets it track the pointer to row 90.
  hb->button(2, true);
  run();
  EXPECT_EQ(slider->GetPos(), 30);
  EXPECT_EQ(parent.count(WM_SLIDER_PAINT), 1);
  slider->SetFollowMode(true);
  hb->mouseMove(at(w, 20, 90));
  run();
  EXPECT_EQ(slider->GetPos(), 90);
  hb->button(2, false);
  run();
  EXPECT_EQ(parent.got.back().id, WM_SLIDER_PAINT);
  EXPECT_EQ(NotifyValue(parent.got.back().w), 0);

  sys.updateNow(top);
  // The slider sits at (50, 50) in the top window, so (70, 140) is the thumb at client row 90;
  // disabled, that pixel must show the plain grey background.
  const Argb withThumb = sys.frameOf(top)->pixel(50 + 20, 50 + 90);
  slider->Enable(false);
  sys.updateNow(top);
  EXPECT_NE(sys.frameOf(top)->pixel(50 + 20, 50 + 90), withThumb);
  EXPECT_EQ(sys.frameOf(top)->pixel(50 + 20, 50 + 90), rgb(80, 80, 80));  // background only
}

TEST_F(ControlTest, CaptionBarButtonsMovingAndForwarding) {
  CaptionBar& bar = *make<CaptionBar>(top, 0, 0);
  EXPECT_EQ(sys.clientSize(bar.GetHwnd()), (Point{1024, 28}));
  hb->click(at(bar.CloseButton(), 5, 5));
  hb->advance(1000);
  hb->click(at(bar.MinimizeButton(), 5, 5));
  run();
  ASSERT_EQ(parent.count(UM_CLOSE), 1);
  EXPECT_EQ(parent.count(UM_MINIMIZE), 1);
  hb->advance(1000);
  hb->click(at(bar.GetHwnd(), 300, 10));
  run();
  EXPECT_EQ(parent.count(Msg::NcLButtonDown), 1);
  EXPECT_EQ(sys.focus(), top);
  // An unknown message sent to the bar reaches the parent, and the parent's reply comes back from
  // send: 5 + 6 = 11.
  parent.react = [](const Event& e) -> std::intptr_t { return e.id == 0x8077 ? e.w + e.l : kDefault; };
  EXPECT_EQ(sys.send(bar.GetHwnd(), 0x8077, 5, 6), 11);
  EXPECT_EQ(parent.got.back().id, 0x8077u);
}

TEST_F(ControlTest, ProgressBarFillsThePartOfTheValue) {
  // The wizard's bar: its fill runs from column 6 over 181 columns.
  ProgressBar& bar = *make<ProgressBar>(top, 10, 10, 199, 0.0, 20.0, 6, 181, true);
  const Win w = bar.GetHwnd();
  EXPECT_EQ(sys.clientSize(w), (Point{239, 20}));
  const Surface& strip = *picture(199);
  // Columns showing the lower (filled) half where it differs from the upper.
  const auto filledColumns = [&] {
    sys.updateNow(top);
    int n = 0;
    for (int x = 0; x < 239; ++x) {
      const Argb empty = strip.pixel(x, 10), full = strip.pixel(x, 30);
      n += empty != full && sys.frameOf(top)->pixel(10 + x, 10 + 10) == full ? 1 : 0;
    }
    return n;
  };
  bar.SetPos(0);
  EXPECT_LE(filledColumns(), 2);
  bar.SetPos(10);
  EXPECT_NEAR(filledColumns(), 90, 3);
  // SetPos clamps 100 to the range's top, 20, which fills all 181 columns.
  bar.SetPos(100);  // above the range: full
  EXPECT_EQ(bar.GetPos(), 20);
  EXPECT_NEAR(filledColumns(), 181, 2);
}

}  // namespace
}  // namespace t5::ui
