#include "platform/win/window_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

// A close posted to a window while a modal loop runs for it (a signal's
// close, during a box or a file dialog) waits until its last loop ended: the
// window is never destroyed under the loop's frames. Other posts go through.
TEST_F(WindowSystemTest, APostedCloseWaitsForTheModalLoopsOfItsWindow) {
  Recorder mainH, d1H, d2H;
  const Win main = topLevel(&mainH);
  const Win d1 = topLevel(&d1H, Rect::xywh(10, 10, 50, 50));
  const Win d2 = topLevel(&d2H, Rect::xywh(20, 20, 50, 50));
  int idle = 0;
  std::vector<int> closesSeen;
  hb->onIdle = [&] {
    ++idle;
    if (idle == 1) {
      EXPECT_EQ(sys.modalDepth(), 1);
      sys.post(main, Msg::Close);
      sys.post(main, Msg::App + 3);
      sys.enterModal(main);  // a file dialog's wait inside the box
      sys.processPending();
      closesSeen.push_back(mainH.count(Msg::Close));
      sys.leaveModal(main);  // the box still runs: the close is still held
      sys.processPending();
      closesSeen.push_back(mainH.count(Msg::Close));
      EXPECT_EQ(sys.runModal(d2, 0), 2);  // a loop for another window holds nothing of main's
    } else if (idle == 2) {
      sys.endModal(d2, 2);
    } else {
      sys.endModal(d1, 1);
    }
    return true;
  };
  EXPECT_EQ(sys.runModal(d1, main), 1);
  hb->onIdle = nullptr;
  EXPECT_EQ(closesSeen, (std::vector<int>{0, 0}));
  EXPECT_EQ(mainH.count(Msg::App + 3), 1);
  EXPECT_EQ(sys.modalDepth(), 0);
  EXPECT_TRUE(sys.isWindow(main));
  sys.processPending();
  EXPECT_FALSE(sys.isWindow(main));  // the held close arrived after the loop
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

// Destroy handlers that destroy their children, siblings, parents and
// themselves: every window hears Destroy once, parents before children, and
// nothing is touched after it was freed (ASan).
TEST_F(WindowSystemTest, DestroyHandlersMayDestroyOtherWindows) {
  Recorder topH, panelH, siblingH, aH, bH;
  const Win top = topLevel(&topH);
  const Win panel = child(top, &panelH, Rect::xywh(0, 0, 200, 200));
  const Win sibling = child(top, &siblingH, Rect::xywh(200, 0, 50, 50));
  const Win a = child(panel, &aH, Rect::xywh(0, 0, 50, 50));
  const Win b = child(panel, &bH, Rect::xywh(50, 0, 50, 50));
  std::vector<Win> order;
  for (auto [h, w] : {std::pair{&panelH, panel}, {&siblingH, sibling}, {&aH, a}, {&bH, b}}) {
    const Win self = w;
    h->react = [&, self](Win, const Event& e) -> std::intptr_t {
      if (e.id != Msg::Destroy) return kDefault;
      order.push_back(self);
      if (self == panel) {
        sys.destroy(a);        // a child
        sys.destroy(sibling);  // a sibling
      }
      if (self == a) {
        sys.destroy(b);      // a sibling inside the dying parent
        sys.destroy(panel);  // the parent, already on its way
        sys.destroy(a);      // itself
      }
      return kDefault;
    };
  }
  sys.destroy(panel);
  EXPECT_EQ(order, (std::vector<Win>{panel, a, b, sibling}));
  for (Win w : {panel, sibling, a, b}) EXPECT_FALSE(sys.isWindow(w));
  EXPECT_TRUE(sys.children(top).empty());
  for (Recorder* h : {&panelH, &siblingH, &aH, &bH}) EXPECT_EQ(h->count(Msg::Destroy), 1);
}

// A handler the tree owns is deleted after its window is gone, never while
// one of its own calls runs, and nothing reaches it afterwards.
TEST_F(WindowSystemTest, OwnedHandlersGoWithTheirWindow) {
  struct Owned : Handler {
    int* alive;
    Win* self;
    explicit Owned(int* a, Win* s) : alive(a), self(s) { ++*alive; }
    ~Owned() override { --*alive; }
    std::intptr_t onMessage(Win w, const Event& e) override {
      if (e.id == Msg::Close) {
        ws().destroy(w);
        EXPECT_EQ(*alive, 1);  // still here while this call runs
        return 0;
      }
      return kDefault;
    }
  };
  Recorder topH;
  const Win top = topLevel(&topH);
  int alive = 0;
  Win w = 0;
  auto h = std::make_unique<Owned>(&alive, &w);
  WindowSpec s;
  s.parent = top;
  s.rect = Rect::xywh(0, 0, 10, 10);
  w = sys.create(s, h.get());
  sys.adopt(w, std::move(h));
  sys.send(w, Msg::Close);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(sys.handler(w), nullptr);
  sys.post(w, Msg::App + 1);
  sys.processPending();  // dropped, not delivered to freed memory

  // A subtree's owned handlers go with its root.
  const Win panel = child(top, &topH, Rect::xywh(0, 0, 100, 100));
  s.parent = panel;
  for (int i = 0; i < 3; ++i) {
    auto k = std::make_unique<Owned>(&alive, &w);
    const Win made = sys.create(s, k.get());
    sys.adopt(made, std::move(k));
  }
  EXPECT_EQ(alive, 3);
  sys.destroy(panel);
  EXPECT_EQ(alive, 0);
}

TEST_F(WindowSystemTest, DestroyingAVisibleChildRepaintsItsParent) {
  Recorder topH, childH;
  const auto painter = [](Argb colour) {
    return [colour](Win, const Event& e) -> std::intptr_t {
      if (e.id == Msg::Paint) reinterpret_cast<PaintContext*>(e.l)->painter->fill({0, 0, 400, 300}, colour);
      return kDefault;
    };
  };
  topH.react = painter(rgb(0, 0, 255));
  childH.react = painter(rgb(255, 0, 0));
  const Win top = topLevel(&topH, Rect::xywh(0, 0, 400, 300));
  const Win c = child(top, &childH, Rect::xywh(10, 10, 50, 50));
  sys.processPending();
  ASSERT_EQ(sys.frameOf(top)->pixel(20, 20), rgb(255, 0, 0));
  sys.destroy(c);
  sys.processPending();
  EXPECT_EQ(sys.frameOf(top)->pixel(20, 20), rgb(0, 0, 255));
}

// Whatever takes the capture away tells the window that held it.
TEST_F(WindowSystemTest, CaptureLossIsAnnounced) {
  struct Case {
    const char* name;
    std::function<void(Win top, Win panel, Win holder, Win other)> takeAway;
  };
  const Case cases[] = {
      {"release", [&](Win, Win, Win, Win) { sys.releaseCapture(); }},
      {"another window", [&](Win, Win, Win, Win other) { sys.setCapture(other); }},
      {"hidden", [&](Win, Win, Win holder, Win) { sys.show(holder, false); }},
      {"parent hidden", [&](Win, Win panel, Win, Win) { sys.show(panel, false); }},
      {"parent disabled", [&](Win, Win panel, Win, Win) { sys.enable(panel, false); }},
      {"desktop focus elsewhere", [&](Win, Win, Win, Win) {
         hb->focusTo(0);
         sys.processPending();
       }},
      {"modal loop", [&](Win top, Win, Win, Win) {
         Recorder dialogH;
         const Win dialog = topLevel(&dialogH, Rect::xywh(0, 0, 50, 50));
         hb->onIdle = [&] {
           sys.endModal(dialog, 1);
           return true;
         };
         sys.runModal(dialog, top);
         hb->onIdle = nullptr;
         sys.destroy(dialog);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder topH, panelH, holderH, otherH;
    const Win top = topLevel(&topH);
    const Win panel = child(top, &panelH, Rect::xywh(0, 0, 200, 200));
    const Win holder = child(panel, &holderH, Rect::xywh(0, 0, 50, 50));
    const Win other = child(top, &otherH, Rect::xywh(300, 0, 50, 50));
    sys.activate(top);
    sys.setCapture(holder);
    EXPECT_EQ(hb->grabbed, holder);  // the desktop's pointer follows
    c.takeAway(top, panel, holder, other);
    EXPECT_NE(sys.capture(), holder);
    ASSERT_EQ(holderH.count(Msg::CaptureLost), 1);
    sys.destroy(top);
  }
}

// A worker blocked in a send is let go when the answer cannot come.
TEST_F(WindowSystemTest, CrossThreadSendsFailWhenTheyCannotBeDelivered) {
  struct Case {
    const char* name;
    std::function<void(Win w, std::jthread& worker)> release;
  };
  const Case cases[] = {
      {"stop requested", [](Win, std::jthread& worker) { worker.request_stop(); }},
      {"target destroyed", [&](Win w, std::jthread&) {
         sys.destroy(w);
         sys.processPending();
       }},
      {"quitting", [&](Win, std::jthread&) { sys.quit(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder h;
    const Win w = topLevel(&h);
    std::atomic<int> outcome{0};  // 1 delivered, 2 not delivered
    std::atomic<bool> waiting{false};
    std::jthread worker([&](std::stop_token stop) {
      waiting = true;
      outcome = sys.sendFrom(stop, w, Msg::App + 1) ? 1 : 2;
    });
    while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    c.release(w, worker);
    worker.join();  // returns: the worker is not stuck
    EXPECT_EQ(outcome, 2);
    EXPECT_EQ(h.count(Msg::App + 1), 0);
  }
  // Once quitting, a send fails at once.
  std::optional<std::intptr_t> late = 5;
  std::thread([&] { late = sys.sendFrom({}, 1, Msg::App + 1); }).join();
  EXPECT_FALSE(late.has_value());
}

// A stop only withdraws a send not yet taken up: once the handler runs it
// may read the sender's data (lp) until it returns, so the sender waits.
TEST_F(WindowSystemTest, AStopDuringTheHandlerStillWaitsForTheAnswer) {
  Recorder h;
  const Win w = topLevel(&h);
  std::atomic<bool> returned{false};
  bool returnedWhileRunning = false;
  std::optional<std::intptr_t> outcome;
  std::jthread worker;
  h.react = [&](Win, const Event& e) -> std::intptr_t {
    if (e.id != Msg::App + 1) return kDefault;
    const int value = *reinterpret_cast<const int*>(e.l);
    worker.request_stop();  // as the program does when the worker's window closes
    for (int i = 0; i < 50 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    returnedWhileRunning = returned;
    return value;
  };
  worker = std::jthread([&](std::stop_token stop) {
    const int data = 7;
    outcome = sys.sendFrom(stop, w, Msg::App + 1, 0, reinterpret_cast<std::intptr_t>(&data));
    returned = true;
  });
  for (int i = 0; i < 5000 && h.count(Msg::App + 1) == 0; ++i) {
    sys.processPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_FALSE(returnedWhileRunning);
  EXPECT_EQ(outcome, std::optional<std::intptr_t>(7));
}

TEST_F(WindowSystemTest, PostedPayloadsAreFreedDeliveredOrNot) {
  struct Payload {
    Payload(int* f, int v) : freed(f), value(v) {}
    ~Payload() { ++*freed; }
    int* freed;
    int value;
  };
  Recorder h, gone;
  const Win w = topLevel(&h);
  const Win dead = topLevel(&gone);
  int freed = 0, seen = 0;
  h.react = [&](Win, const Event& e) -> std::intptr_t {
    if (e.id == Msg::App + 1) seen = reinterpret_cast<const Payload*>(e.l)->value;
    return kDefault;
  };
  std::thread worker([&] {
    sys.postData(w, Msg::App + 1, 0, std::make_unique<Payload>(&freed, 42));
    sys.postData(dead, Msg::App + 1, 0, std::make_unique<Payload>(&freed, 7));
  });
  worker.join();
  sys.destroy(dead);
  sys.processPending();
  EXPECT_EQ(seen, 42);
  EXPECT_EQ(gone.count(Msg::App + 1), 0);
  EXPECT_EQ(freed, 2);
}

// A hover request of a window the pointer is not over must not make the
// loop spin: it waits for its full time.
TEST_F(WindowSystemTest, IdleLoopWaitsWhileHoverIsTrackedElsewhere) {
  Recorder p, a, b;
  const Win top = topLevel(&p);
  const Win wa = child(top, &a, Rect::xywh(0, 0, 100, 100));
  child(top, &b, Rect::xywh(200, 0, 100, 100));
  hb->mouseMove({110, 110});
  sys.processPending();
  sys.trackMouse(wa, false, true, 400);
  hb->mouseMove({310, 110});  // over b
  sys.processPending();
  hb->advance(1000);
  const std::uint64_t before = sys.now();
  sys.processOnce(100);
  EXPECT_EQ(sys.now() - before, 100u);
  EXPECT_EQ(a.count(Msg::MouseHover), 0);
}

// A loop kept busy by a window that always has more to do still asks the
// backend for the user's input every round.
TEST_F(WindowSystemTest, BusyLoopsStillAskForInput) {
  Recorder h;
  const Win w = topLevel(&h);
  h.recordMoves = false;
  h.react = [&](Win, const Event& e) -> std::intptr_t {
    if (e.id == Msg::App + 1) sys.post(w, Msg::App + 1);
    return kDefault;
  };
  int asked = 0;
  hb->onIdle = [&] {
    ++asked;
    return true;
  };
  sys.post(w, Msg::App + 1);
  for (int i = 0; i < 3; ++i) sys.processOnce(100);
  hb->onIdle = nullptr;
  EXPECT_EQ(asked, 3);
}

// The desktop's focus: another program makes nothing of ours active; our
// window again makes it active and gives back its focused child; a window
// disabled by a modal dialog hands the activation to the dialog.
TEST_F(WindowSystemTest, DesktopFocusFollowsAndReturns) {
  Recorder mainH, fieldH, dialogH;
  const Win main = topLevel(&mainH);
  const Win field = child(main, &fieldH, Rect::xywh(0, 0, 50, 50));
  sys.activate(main);
  sys.setFocus(field);
  hb->focusTo(0);
  sys.processPending();
  EXPECT_EQ(sys.activeTopLevel(), 0u);
  hb->focusTo(main);
  sys.processPending();
  EXPECT_EQ(sys.activeTopLevel(), main);
  EXPECT_EQ(sys.focus(), field);

  WindowSpec d;
  d.child = false;
  d.parent = main;
  d.rect = Rect::xywh(150, 150, 50, 50);
  const Win ownedDialog = sys.create(d, &dialogH);  // owned by main
  int step = 0;
  hb->onIdle = [&] {
    ++step;
    if (step == 1) {
      hb->raised.clear();
      hb->focusTo(main);  // the desktop raised the disabled main window
    } else if (step == 2) {
      EXPECT_EQ(sys.activeTopLevel(), ownedDialog);
      EXPECT_EQ(hb->raised.empty() ? 0u : hb->raised.back(), ownedDialog);  // and the dialog came back on top
      sys.endModal(ownedDialog, 1);
    }
    return true;
  };
  EXPECT_EQ(sys.runModal(ownedDialog, main), 1);
  hb->onIdle = nullptr;
  EXPECT_EQ(sys.activeTopLevel(), main);
  EXPECT_EQ(sys.focus(), field);  // back where it was before the dialog
}


// A dialog that opened while its owner was disabled and hidden (a job's
// dialog under the closing wizard): activating the owner once it shows, and
// the desktop focusing the owner it has just mapped, both leave the keyboard
// with the dialog.
TEST_F(WindowSystemTest, ADisabledOwnerHandsItsActivationToItsDialog) {
  Recorder mainH, dialogH;
  const Win main = topLevel(&mainH);
  WindowSpec d;
  d.child = false;
  d.parent = main;
  d.rect = Rect::xywh(150, 150, 50, 50);
  const Win dialog = sys.create(d, &dialogH);
  sys.show(main, false);
  sys.enable(main, false);
  sys.show(dialog, true);
  sys.activate(dialog);
  sys.show(main, true);
  sys.activate(main);
  EXPECT_EQ(sys.activeTopLevel(), dialog);
  hb->raised.clear();
  hb->focusTo(main);
  sys.processPending();
  EXPECT_EQ(sys.activeTopLevel(), dialog);
  EXPECT_EQ(hb->raised.empty() ? 0u : hb->raised.back(), dialog) << "the dialog asks the desktop for the keyboard again";
  sys.enable(main, true);
  sys.activate(main);
  EXPECT_EQ(sys.activeTopLevel(), main);
}

// A backend whose wake-up takes a while, as a display connection can: time
// for the window system to be destroyed while another thread is inside it.
struct SlowWakeTrace {
  static inline std::atomic<int> inWake{0};
  static inline std::atomic<bool> diedDuringWake{false};
  static inline std::atomic<int> payloadsFreed{0};
};

struct SlowWakeBackend : HeadlessBackend {
  void wake() override {
    ++SlowWakeTrace::inWake;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    --SlowWakeTrace::inWake;
  }
  ~SlowWakeBackend() override {
    if (SlowWakeTrace::inWake.load() > 0) SlowWakeTrace::diedDuringWake = true;
  }
};

struct Counted {
  ~Counted() { ++SlowWakeTrace::payloadsFreed; }
};

TEST(WindowSystemThreads, DestructionWaitsForPostsAndSendsUnderWay) {
  const struct {
    const char* name;
    std::function<void(WindowSystem&, Win)> call;
  } cases[] = {
      {"post", [](WindowSystem& s, Win w) { s.post(w, Msg::App + 1); }},
      {"postData", [](WindowSystem& s, Win w) { s.postData(w, Msg::App + 1, 0, std::make_unique<Counted>()); }},
      {"sendFrom", [](WindowSystem& s, Win w) { EXPECT_FALSE(s.sendFrom({}, w, Msg::App + 1).has_value()); }},
  };
  for (const auto& c : cases) {
    SlowWakeTrace::diedDuringWake = false;
    SlowWakeTrace::payloadsFreed = 0;
    auto sys = std::make_unique<WindowSystem>(std::make_unique<SlowWakeBackend>());
    WindowSpec shape;
    shape.child = false;
    shape.rect = Rect::xywh(0, 0, 100, 100);
    Recorder h;
    const Win w = sys->create(shape, &h);
    WindowSystem& shared = *sys;
    std::thread other([&] { c.call(shared, w); });
    while (SlowWakeTrace::inWake.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sys.reset();  // while the other thread is still waking the backend
    other.join();
    EXPECT_FALSE(SlowWakeTrace::diedDuringWake.load()) << c.name << ": the backend went while being woken";
    if (std::string(c.name) == "postData") EXPECT_EQ(SlowWakeTrace::payloadsFreed.load(), 1);
    EXPECT_EQ(h.count(Msg::App + 1), 0) << c.name;
  }
}

}  // namespace
}  // namespace t5::plat
