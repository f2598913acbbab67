#include "ui/frame_wnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/win/headless_backend.h"
#include "ui/resources.h"

namespace t5::ui {
namespace {

using namespace t5::plat;

struct Dialog : FrameWnd {
  using FrameWnd::FrameWnd;
  int closeAnswer = 1;
  std::vector<std::uint32_t> app;
  int OnClose() override { return closeAnswer; }
  std::intptr_t OnAppMessage(Win, std::uint32_t msg, std::intptr_t, std::intptr_t) override {
    app.push_back(msg);
    return 5;
  }
  void drawText(const std::string& s) {
    Painter p(back);
    p.text(s, Rect{20, 60, 280, 120}, Font{"sans-serif", pt(12.5f), true}, rgb(255, 255, 255),
           TextFlag::Wrap | TextFlag::HCenter);
    Refresh();
  }
  const Rect& drag() const { return dragRect; }

 protected:
  ~Dialog() override = default;
};

class FrameWndTest : public testing::Test {
 protected:
  HeadlessBackend* hb = new HeadlessBackend();
  WindowSystem sys{std::unique_ptr<Backend>(hb)};
  Dialog& dialog(const char* title, Win parent, Rect r, int bitmap, Argb color, FrameStyle style) {
    return *make<Dialog>(title, parent, r, bitmap, color, style);
  }
};

TEST_F(FrameWndTest, TakesTheSizeOfItsPicture) {
  Dialog& d = dialog(nullptr, 0, Rect::xywh(50, 60, 50, 50), 152, 0, {WindowKind::Popup, true});
  EXPECT_EQ(sys.rect(d.GetHwnd()), Rect::xywh(50, 60, 300, 220));
  EXPECT_EQ(d.BackBuffer().width(), 300);
  // Without a picture the given rectangle stays.
  Dialog& bare = dialog(nullptr, 0, Rect::xywh(0, 0, 70, 40), 9999, 0, {WindowKind::Popup, true});
  EXPECT_EQ(sys.clientSize(bare.GetHwnd()), (Point{70, 40}));
}

TEST_F(FrameWndTest, TitleKeepsSixtyFourCharacters) {
  Dialog& d = dialog(std::string(100, 'x').c_str(), 0, Rect::xywh(0, 0, 50, 50), 152, 0, {WindowKind::Popup, false});
  EXPECT_EQ(d.Title().size(), 64u);
  d.SetTitle(std::string(70, 'y').c_str());
  EXPECT_EQ(d.Title(), std::string(64, 'y'));
  d.SetTitle(nullptr);
  EXPECT_EQ(d.Title(), "");
}

TEST_F(FrameWndTest, DraggingByTheStripAfterABackgroundIsSet) {
  Dialog& d = dialog(nullptr, 0, Rect::xywh(100, 100, 50, 50), 152, 0, {WindowKind::Popup, true});
  // No strip yet: a press at the top does nothing.
  hb->mouseMove({110, 105});
  hb->button(1, true);
  hb->mouseMove({160, 165});
  hb->button(1, false);
  sys.processPending();
  EXPECT_EQ(sys.rect(d.GetHwnd()).topLeft(), (Point{100, 100}));

  d.SetBackgroundBitmap(152, 0);
  EXPECT_EQ(d.drag(), (Rect{1, 1, 300, 30}));
  hb->advance(1000);
  hb->mouseMove({110, 105});
  hb->button(1, true);
  // The move loop follows the mouse until the button is released.
  int steps = 0;
  hb->onIdle = [&] {
    ++steps;
    if (steps == 1) hb->mouseMove({150, 145});
    if (steps == 2) hb->button(1, false);
    return steps < 3;
  };
  sys.processPending();
  EXPECT_EQ(sys.rect(d.GetHwnd()).topLeft(), (Point{140, 140}));
}

TEST_F(FrameWndTest, CloseCanBeRefusedAndAppMessagesNeverReachTheDefault) {
  Dialog* d = &dialog(nullptr, 0, Rect::xywh(0, 0, 50, 50), 152, 0, FrameStyle{WindowKind::Popup, true});
  const Win w = d->GetHwnd();
  d->closeAnswer = 0;
  sys.send(w, Msg::Close);
  EXPECT_TRUE(sys.isWindow(w));
  EXPECT_EQ(sys.send(w, Msg::App + 0x20, 1, 2), 5);
  EXPECT_EQ(d->app, (std::vector<std::uint32_t>{Msg::App + 0x20}));
  d->closeAnswer = 1;
  sys.send(w, Msg::Close);
  EXPECT_FALSE(sys.isWindow(w));
}

TEST_F(FrameWndTest, ClickingADisabledWindowTakesNoFocus) {
  Dialog& main = dialog(nullptr, 0, Rect::xywh(0, 0, 50, 50), 152, 0, {WindowKind::Popup, true});
  Dialog& panel = dialog(nullptr, main.GetHwnd(), Rect::xywh(10, 40, 50, 50), 271, 0, {WindowKind::Child, true});
  sys.enable(panel.GetHwnd(), false);
  hb->click({20, 50});
  sys.processPending();
  EXPECT_NE(sys.focus(), panel.GetHwnd());
  sys.enable(panel.GetHwnd(), true);
  hb->advance(1000);
  hb->click({20, 50});
  sys.processPending();
  EXPECT_EQ(sys.focus(), panel.GetHwnd());
}

// A small window composed of a background, an overlay, a frame of a strip
// and text, checked in a few places (and kept as a picture for review).
TEST_F(FrameWndTest, SnapshotOfAComposedWindow) {
  Dialog& d = dialog(nullptr, 0, Rect::xywh(0, 0, 50, 50), 152, rgb(9, 9, 9), {WindowKind::Popup, true});
  const Surface* strip = picture(146);
  ASSERT_NE(strip, nullptr);
  d.SetBackgroundBitmap(152, 264);
  {
    Painter p(const_cast<Surface&>(d.BackBuffer()));
    p.copy(*strip, Rect{80, 0, 160, 28}, Point{110, 180});  // the middle frame of three
  }
  d.drawText("Proceed with the update?");
  const Surface* frame = sys.frameOf(d.GetHwnd());
  ASSERT_NE(frame, nullptr);
  frame->writePng(T5DSP_TEST_OUTPUT_DIR "/snapshot-frame-wnd.png");
  const Surface& bg = *picture(152);
  EXPECT_EQ(frame->pixel(20, 10), bg.pixel(20, 10));                // the background
  EXPECT_EQ(frame->pixel(250, 150), bg.pixel(250, 150));
  EXPECT_EQ(frame->pixel(100, 10), picture(264)->pixel(20, 10));    // overlay at (80, 0)
  EXPECT_EQ(frame->pixel(150, 195), strip->pixel(80 + 40, 15));     // the strip's middle frame
  int bright = 0;
  for (int x = 20; x < 280; ++x)
    for (int y = 60; y < 90; ++y) bright += (frame->pixel(x, y) & 0xFF) > 0xF0 ? 1 : 0;
  EXPECT_GT(bright, 50);  // the text is there

  // Without the overlay the background shows again where it was, in the
  // back buffer the call leaves behind (it draws no more than that).
  d.SetBackgroundBitmap(152, 0);
  EXPECT_EQ(d.BackBuffer().pixel(100, 10), bg.pixel(100, 10));
  d.Refresh();
  EXPECT_EQ(sys.frameOf(d.GetHwnd())->pixel(100, 10), bg.pixel(100, 10));
}

TEST(Resources, MissingIdsGiveNothing) {
  EXPECT_EQ(picture(99999), nullptr);
  EXPECT_EQ(pngPicture(152), nullptr);  // a picture, not a PNG
  EXPECT_TRUE(resourceBytes(ResKind::Font, 1).empty());
  ASSERT_NE(picture(146), nullptr);
  EXPECT_EQ(picture(146)->width(), 240);
  // A PNG picture keeps its alpha: the knob's corners are transparent.
  const Surface* knob = pngPicture(303);
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->width() % 2, 0);  // two frames
  EXPECT_EQ(knob->pixel(0, 0) >> 24, 0u);
  EXPECT_GT(knob->pixel(knob->width() / 4, 7) >> 24, 200u);
}

}  // namespace
}  // namespace t5::ui
