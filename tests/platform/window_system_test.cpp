#include "platform/win/window_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/headless_backend.h"

namespace t5::plat {
namespace {

struct Recorder : Handler {
  std::vector<std::string> log;
  std::vector<Event> events;
  std::function<std::intptr_t(Win, const Event&)> react;
  bool recordMoves = true;
  std::intptr_t onMessage(Win self, const Event& e) override {
    if (e.id != Msg::Paint && e.id != Msg::SetCursor && (recordMoves || e.id != Msg::MouseMove)) {
      log.push_back(std::to_string(e.id) + ":" + std::to_string(e.w));
      events.push_back(e);
    }
    if (react) return react(self, e);
    return kDefault;
  }
  int count(std::uint32_t id) const {
    int n = 0;
    for (const Event& e : events) n += e.id == id ? 1 : 0;
    return n;
  }
  const Event* last(std::uint32_t id) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->id == id) return &*it;
    return nullptr;
  }
};

class WindowSystemTest : public testing::Test {
 protected:
  HeadlessBackend* hb = new HeadlessBackend();
  WindowSystem sys{std::unique_ptr<Backend>(hb)};

  Win topLevel(Handler* h, Rect r = Rect::xywh(100, 100, 400, 300)) {
    WindowSpec s;
    s.child = false;
    s.rect = r;
    s.visible = true;
    return sys.create(s, h);
  }
  Win child(Win parent, Handler* h, Rect r, bool dbl = true) {
    WindowSpec s;
    s.parent = parent;
    s.rect = r;
    s.visible = true;
    s.dblClicks = dbl;
    return sys.create(s, h);
  }
};

TEST_F(WindowSystemTest, PostsKeepTheirOrderAndDeadWindowsGetNothing) {
  Recorder a, b;
  const Win wa = topLevel(&a), wb = topLevel(&b);
  a.log.clear();
  sys.post(wa, Msg::App + 1, 1);
  sys.post(wb, Msg::App + 9);
  sys.post(wa, Msg::App + 2, 2);
  sys.post(wa, Msg::App + 3, 3);
  sys.destroy(wb);
  b.log.clear();
  sys.processPending();
  EXPECT_EQ(a.log, (std::vector<std::string>{"32769:1", "32770:2", "32771:3"}));
  EXPECT_TRUE(b.log.empty());
  EXPECT_FALSE(sys.isWindow(wb));
}

TEST_F(WindowSystemTest, SendsAreSynchronousAndReentrant) {
  Recorder a, b;
  const Win wa = topLevel(&a), wb = topLevel(&b);
  std::vector<int> order;
  a.react = [&](Win, const Event& e) -> std::intptr_t {
    if (e.id == Msg::App + 1) {
      order.push_back(1);
      const std::intptr_t r = sys.send(wb, Msg::App + 2);
      order.push_back(3);
      return r + 1;
    }
    if (e.id == Msg::App + 3) {
      order.push_back(2);
      return 40;
    }
    return kDefault;
  };
  b.react = [&](Win, const Event& e) -> std::intptr_t {
    return e.id == Msg::App + 2 ? sys.send(wa, Msg::App + 3) + 1 : kDefault;
  };
  EXPECT_EQ(sys.send(wa, Msg::App + 1), 42);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(WindowSystemTest, CrossThreadSendIsServedInsideAModalLoop) {
  Recorder mainH, dialogH;
  const Win main = topLevel(&mainH);
  const Win dialog = topLevel(&dialogH, Rect::xywh(200, 200, 100, 100));
  sys.show(dialog, false);
  std::atomic<std::intptr_t> answer{0};
  std::atomic<bool> done{false};
  mainH.react = [&](Win, const Event& e) -> std::intptr_t {
    if (e.id == Msg::App + 5) {
      EXPECT_TRUE(sys.isUiThread());
      return 77;
    }
    return kDefault;
  };
  std::thread worker;
  hb->onIdle = [&] {
    if (!worker.joinable())
      worker = std::thread([&] {
        answer = sys.send(main, Msg::App + 5);
        done = true;
      });
    if (done) {
      sys.endModal(dialog, 9);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  };
  EXPECT_EQ(sys.runModal(dialog, main), 9);
  worker.join();
  EXPECT_EQ(answer, 77);
  EXPECT_TRUE(sys.isEnabled(main));  // the owner is enabled again
}

TEST_F(WindowSystemTest, NestedModalLoopsEndInOrder) {
  Recorder mainH, d1H, d2H;
  const Win main = topLevel(&mainH);
  const Win d1 = topLevel(&d1H, Rect::xywh(10, 10, 50, 50));
  const Win d2 = topLevel(&d2H, Rect::xywh(20, 20, 50, 50));
  std::vector<std::string> steps;
  int idle = 0;
  hb->onIdle = [&] {
    ++idle;
    if (idle == 1) {
      EXPECT_FALSE(sys.isEnabled(main));
      steps.push_back("inner");
      const std::intptr_t r = sys.runModal(d2, d1);
      steps.push_back("inner ended " + std::to_string(r));
      EXPECT_TRUE(sys.isEnabled(d1));
      sys.endModal(d1, 1);
    } else if (idle == 2) {
      sys.endModal(d2, 2);
    }
    return true;
  };
  EXPECT_EQ(sys.runModal(d1, main), 1);
  EXPECT_EQ(steps, (std::vector<std::string>{"inner", "inner ended 2"}));
}

TEST_F(WindowSystemTest, TimersFollowTheClockAndCoalesce) {
  Recorder h;
  const Win w = topLevel(&h);
  sys.setTimer(w, 1000, 250);
  hb->advance(249);
  sys.processPending();
  EXPECT_EQ(h.count(Msg::Timer), 0);
  hb->advance(1);
  sys.processPending();
  EXPECT_EQ(h.count(Msg::Timer), 1);
  hb->advance(1000);  // four periods late: one tick
  sys.processPending();
  EXPECT_EQ(h.count(Msg::Timer), 2);
  sys.killTimer(w, 1000);
  hb->advance(1000);
  sys.processPending();
  EXPECT_EQ(h.count(Msg::Timer), 2);
}

TEST_F(WindowSystemTest, QuitEndsTheLoopWithItsCode) {
  Recorder h;
  const Win w = topLevel(&h);
  h.react = [&](Win, const Event& e) -> std::intptr_t {
    if (e.id == Msg::Timer) sys.quit(3);
    return kDefault;
  };
  sys.setTimer(w, 1, 100);
  EXPECT_EQ(sys.run(), 3);
}

TEST_F(WindowSystemTest, CaptureWithoutImplicitGrab) {
  Recorder p, a, b;
  const Win top = topLevel(&p);
  const Win wa = child(top, &a, Rect::xywh(0, 0, 100, 100));
  const Win wb = child(top, &b, Rect::xywh(200, 0, 100, 100));
  // A press in a and a drag over b: b sees the moves, with the button held.
  hb->mouseMove({110, 110});
  hb->button(1, true);
  hb->mouseMove({310, 120});
  sys.processPending();
  ASSERT_NE(b.last(Msg::MouseMove), nullptr);
  EXPECT_EQ(b.last(Msg::MouseMove)->pt, (Point{10, 20}));
  EXPECT_TRUE(b.last(Msg::MouseMove)->mods & Mod::LButton);
  hb->button(1, false);
  sys.processPending();
  EXPECT_EQ(b.count(Msg::LButtonUp), 1);
  // With capture, a gets everything, in its own coordinates.
  sys.setCapture(wa);
  hb->mouseMove({320, 130});
  hb->button(1, true);
  sys.processPending();
  EXPECT_EQ(a.last(Msg::MouseMove)->pt, (Point{220, 30}));
  EXPECT_EQ(a.count(Msg::LButtonDown), 2);
  (void)wb;
}

TEST_F(WindowSystemTest, DisabledAncestorsBlockInput) {
  Recorder p, panel, button;
  const Win top = topLevel(&p);
  const Win pw = child(top, &panel, Rect::xywh(0, 0, 200, 200));
  child(pw, &button, Rect::xywh(10, 10, 50, 50));
  sys.enable(pw, false);
  hb->click({120, 120});
  sys.processPending();
  EXPECT_EQ(button.count(Msg::LButtonDown), 0);
  EXPECT_EQ(panel.count(Msg::LButtonDown), 0);
  sys.enable(pw, true);
  hb->advance(1000);
  hb->click({120, 120});
  sys.processPending();
  EXPECT_EQ(button.count(Msg::LButtonDown), 1);
  EXPECT_EQ(panel.count(Msg::Enable), 2);  // only the window itself hears of it
  EXPECT_EQ(button.count(Msg::Enable), 0);
}

TEST_F(WindowSystemTest, DoubleClicksOnlyWhereTheWindowWantsThem) {
  Recorder p, yes, no;
  const Win top = topLevel(&p);
  child(top, &yes, Rect::xywh(0, 0, 100, 100), true);
  child(top, &no, Rect::xywh(200, 0, 100, 100), false);
  for (Point at : {Point{150, 150}, Point{350, 150}}) {
    hb->click(at);
    hb->advance(200);
    hb->click({at.x + 2, at.y + 1});
    hb->advance(1000);
    hb->click(at);  // too late to pair
  }
  sys.processPending();
  EXPECT_EQ(yes.count(Msg::LButtonDown), 2);
  EXPECT_EQ(yes.count(Msg::LButtonDblClk), 1);
  EXPECT_EQ(no.count(Msg::LButtonDown), 3);
  EXPECT_EQ(no.count(Msg::LButtonDblClk), 0);
}

TEST_F(WindowSystemTest, WheelGoesToTheFocusAndBubblesUp) {
  Recorder p, a, b;
  const Win top = topLevel(&p);
  const Win wa = child(top, &a, Rect::xywh(0, 0, 100, 100));
  child(top, &b, Rect::xywh(200, 0, 100, 100));
  sys.setFocus(wa);
  hb->mouseMove({320, 120});
  hb->wheel(-120);
  sys.processPending();
  ASSERT_NE(a.last(Msg::MouseWheel), nullptr);
  EXPECT_EQ(a.last(Msg::MouseWheel)->wheel, -120);
  EXPECT_EQ(a.last(Msg::MouseWheel)->pt, (Point{220, 20}));
  EXPECT_EQ(b.count(Msg::MouseWheel), 0);
  EXPECT_EQ(p.count(Msg::MouseWheel), 1);  // a left it unhandled
  EXPECT_EQ(p.last(Msg::MouseWheel)->pt, (Point{220, 20}));
}

TEST_F(WindowSystemTest, LeaveWhenEnteringAChildAndHoverAfterResting) {
  Recorder panel, slider;
  const Win top = topLevel(&panel);
  child(top, &slider, Rect::xywh(50, 50, 20, 100));
  const Win pw = top;
  hb->mouseMove({110, 110});
  sys.processPending();
  sys.trackMouse(pw, true, true, 400);
  hb->advance(399);
  sys.processPending();
  EXPECT_EQ(panel.count(Msg::MouseHover), 0);
  hb->advance(1);
  sys.processPending();
  EXPECT_EQ(panel.count(Msg::MouseHover), 1);
  hb->mouseMove({160, 160});  // into the slider
  sys.processPending();
  EXPECT_EQ(panel.count(Msg::MouseLeave), 1);
  hb->mouseMove({110, 110});
  sys.processPending();
  EXPECT_EQ(panel.count(Msg::MouseLeave), 1);  // tracking ended with the leave
}

TEST_F(WindowSystemTest, ExcludedRectanglesLetSiblingsShowThrough) {
  Recorder p, tab, panel;
  const Win top = topLevel(&p, Rect::xywh(0, 0, 400, 300));
  child(top, &tab, Rect::xywh(0, 0, 100, 30));
  const Win pw = child(top, &panel, Rect::xywh(0, 0, 400, 300));
  sys.setExcluded(pw, {Rect{0, 0, 100, 30}});
  EXPECT_EQ(sys.windowAt({10, 10}), sys.children(top)[0]);
  EXPECT_EQ(sys.windowAt({150, 10}), pw);
  // Painting respects the hole: the tab's colour stays visible there.
  tab.react = [](Win, const Event& e) -> std::intptr_t {
    if (e.id == Msg::Paint) reinterpret_cast<PaintContext*>(e.l)->painter->fill({0, 0, 100, 30}, rgb(255, 0, 0));
    return kDefault;
  };
  panel.react = [](Win, const Event& e) -> std::intptr_t {
    if (e.id == Msg::Paint) reinterpret_cast<PaintContext*>(e.l)->painter->fill({0, 0, 400, 300}, rgb(0, 0, 255));
    return kDefault;
  };
  sys.invalidate(top);
  sys.updateNow(top);
  const Surface* frame = sys.frameOf(top);
  EXPECT_EQ(frame->pixel(50, 15), rgb(255, 0, 0));
  EXPECT_EQ(frame->pixel(150, 15), rgb(0, 0, 255));
  EXPECT_EQ(frame->pixel(50, 50), rgb(0, 0, 255));
}

TEST_F(WindowSystemTest, FocusMovesWithNotifications) {
  Recorder p, a, b;
  const Win top = topLevel(&p);
  const Win wa = child(top, &a, Rect::xywh(0, 0, 100, 100));
  const Win wb = child(top, &b, Rect::xywh(200, 0, 100, 100));
  sys.setFocus(wa);
  sys.setFocus(wb);
  EXPECT_EQ(a.count(Msg::KillFocus), 1);
  EXPECT_EQ(b.count(Msg::SetFocus), 1);
  EXPECT_EQ(static_cast<Win>(b.last(Msg::SetFocus)->w), wa);
  hb->key(Key::Up, true);
  sys.processPending();
  EXPECT_EQ(b.last(Msg::KeyDown)->w, Key::Up);
  sys.show(wb, false);
  EXPECT_EQ(sys.focus(), 0u);  // a hidden window keeps no focus
}

}  // namespace
}  // namespace t5::plat
