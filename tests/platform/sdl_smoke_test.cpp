// The SDL2 backend on a real (virtual) display: a window is shown and
// painted, a click reaches its handler, timers run on the real clock and a
// post from another thread wakes the loop, also while windows come and go.
// Run under Xvfb.

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win/sdl_backend.h"
#include "platform/win/window_system.h"

namespace t5::plat {
namespace {

struct Painted : Handler {
  int clicks = 0, timers = 0, posts = 0;
  std::intptr_t onMessage(Win, const Event& e) override {
    if (e.id == Msg::Paint) {
      auto* ctx = reinterpret_cast<PaintContext*>(e.l);
      ctx->painter->fill({0, 0, 200, 100}, rgb(240, 138, 36));
      ctx->painter->fill({0, 100, 200, 150}, rgb(29, 32, 35));
      return 0;
    }
    if (e.id == Msg::LButtonDown) ++clicks;
    if (e.id == Msg::Timer) ++timers;
    if (e.id == Msg::App + 1) ++posts;
    return kDefault;
  }
};

TEST(SdlBackend, ShowsPaintsAndDispatches) {
  std::string error;
  auto backend = SdlBackend::open(error);
  ASSERT_NE(backend, nullptr) << "no display: " << error;
  SdlBackend* sdl = backend.get();
  WindowSystem sys(std::move(backend));
  Painted h;
  WindowSpec desc;
  desc.child = false;
  desc.rect = Rect::xywh(50, 50, 200, 150);
  desc.visible = true;
  desc.title = "T5DSP smoke";
  const Win w = sys.create(desc, &h);
  ASSERT_NE(w, 0u);
  for (int i = 0; i < 20; ++i) sys.processOnce(10);
  sys.invalidate(w);
  sys.updateNow(w);
  EXPECT_EQ(sdl->presentedPixel(w, 10, 10), rgb(240, 138, 36));
  EXPECT_EQ(sdl->presentedPixel(w, 10, 120), rgb(29, 32, 35));

  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.state = SDL_PRESSED;
  click.button.x = 20;
  click.button.y = 20;
  click.button.windowID = 0;
  for (std::uint32_t id = 1; id < 100 && !click.button.windowID; ++id)
    if (SDL_GetWindowFromID(id)) click.button.windowID = id;
  SDL_PushEvent(&click);
  sys.setTimer(w, 7, 20);
  std::thread poster([&] { sys.post(w, Msg::App + 1); });
  for (int i = 0; i < 100 && (h.clicks == 0 || h.timers == 0 || h.posts == 0); ++i) sys.processOnce(20);
  poster.join();
  EXPECT_EQ(h.clicks, 1);
  EXPECT_GE(h.timers, 1);
  EXPECT_EQ(h.posts, 1);
}

// Windows shown and destroyed one after the other while another thread
// posts as fast as it can, as a worker does while dialogs open and close.
// A wake-up aimed at a window being destroyed would end the program with
// an X error. Every post is delivered, and promptly.
TEST(SdlBackend, PostsFromAnotherThreadWhileWindowsComeAndGo) {
  std::string error;
  auto backend = SdlBackend::open(error);
  ASSERT_NE(backend, nullptr) << "no display: " << error;
  WindowSystem sys(std::move(backend));
  struct Counter : Handler {
    std::atomic<int> posts{0};
    std::intptr_t onMessage(Win, const Event& e) override {
      if (e.id == Msg::App + 2) ++posts;
      return kDefault;
    }
  } counter;
  WindowSpec hidden;
  hidden.child = false;
  hidden.rect = Rect::xywh(0, 0, 10, 10);
  const Win sink = sys.create(hidden, &counter);
  std::atomic<bool> done{false};
  std::atomic<int> sent{0};
  std::thread poster([&] {
    while (!done) {
      sys.post(sink, Msg::App + 2);
      ++sent;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  Painted h;
  for (int round = 0; round < 150; ++round) {
    WindowSpec desc;
    desc.child = false;
    desc.rect = Rect::xywh(40 + round % 7 * 10, 40, 120, 80);
    desc.visible = true;
    desc.title = "T5DSP churn";
    const Win w = sys.create(desc, &h);
    ASSERT_NE(w, 0u);
    for (int i = 0; i < 3; ++i) sys.processOnce(5);
    sys.destroy(w);
    sys.processOnce(1);
  }
  done = true;
  poster.join();
  // The last posts arrive without waiting for the loop's time-out.
  const auto start = std::chrono::steady_clock::now();
  while (counter.posts < sent && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    sys.processOnce(1000);
  EXPECT_EQ(counter.posts.load(), sent.load());
}

}  // namespace
}  // namespace t5::plat
