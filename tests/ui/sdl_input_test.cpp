// The desktop backend under real X input (xdotool on a virtual X server):
// what the user sees is what the clicks reach. An owned dialog stays above
// its owner when the owner is clicked, a click on the owner that the
// desktop raised reaches the owner (not the dialog the layer last had on
// top), and a click outside the program closes an open menu.

#include <SDL.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/sdl_backend.h"
#include "platform/win/window_system.h"
#include "ui/menu.h"
#include "ui/tooltip.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace t5::ui {
namespace {

using namespace t5::plat;

// Runs xdotool with the given arguments (no shell) and waits for it.
bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Painted : Handler {
  Argb colour;
  std::atomic<int> presses{0};
  std::vector<int> keys;
  Point lastPress{};
  std::function<void(const Event&)> react;
  explicit Painted(Argb c) : colour(c) {}
  std::intptr_t onMessage(Win self, const Event& e) override {
    if (e.id == Msg::Paint) {
      const Point size = ws().clientSize(self);
      reinterpret_cast<PaintContext*>(e.l)->painter->fill({0, 0, size.x, size.y}, colour);
      return 0;
    }
    if (e.id == Msg::LButtonDown) {
      ++presses;
      lastPress = e.pt;
    }
    if (e.id == Msg::KeyDown) keys.push_back(static_cast<int>(e.w));
    if (react) react(e);
    return kDefault;
  }
};

class SdlInput : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto backend = SdlBackend::open(error);
    ASSERT_NE(backend, nullptr) << "no display: " << error;
    sdl = backend.get();
    sys = std::make_unique<WindowSystem>(std::move(backend));
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    ASSERT_TRUE(xdotool({"version"})) << "xdotool is needed (scripts/setup installs it)";
  }
  void TearDown() override {
    sys.reset();
    if (x) XCloseDisplay(x);
  }
  // Serves the loop until the condition holds or a few seconds passed.
  bool serveUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end) sys->processOnce(10);
    return done();
  }
  void settle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < end) sys->processOnce(10);
  }
  // What the screen shows at a point.
  Argb screenPixel(Point p) {
    XImage* image = XGetImage(x, DefaultRootWindow(x), p.x, p.y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const unsigned long v = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return rgb(static_cast<int>(v >> 16 & 255), static_cast<int>(v >> 8 & 255), static_cast<int>(v & 255));
  }
  Win topLevel(Handler* h, Rect r, Win owner) {
    WindowSpec s;
    s.child = false;
    s.parent = owner;
    s.rect = r;
    s.visible = true;
    return sys->create(s, h);
  }

  SdlBackend* sdl = nullptr;
  std::unique_ptr<WindowSystem> sys;
  Display* x = nullptr;
};

TEST_F(SdlInput, OwnedWindowsStayOnTopAndClicksReachWhatIsSeen) {
  Painted mainH(rgb(0, 0, 255)), dialogH(rgb(255, 0, 0));
  const Win main = topLevel(&mainH, Rect::xywh(100, 100, 400, 300), 0);
  const Win dialog = topLevel(&dialogH, Rect::xywh(300, 200, 150, 100), main);
  sys->activate(dialog);
  settle();
  const Point overlap{350, 250};
  ASSERT_EQ(screenPixel(overlap), rgb(255, 0, 0));

  // The user clicks the owner beside its dialog: the dialog stays on top.
  ASSERT_TRUE(xdotool({"mousemove", "150", "150", "click", "1"}));
  ASSERT_TRUE(serveUntil([&] { return mainH.presses == 1; }));
  settle();
  EXPECT_EQ(sys->activeTopLevel(), main);
  EXPECT_EQ(screenPixel(overlap), rgb(255, 0, 0));

  // The desktop raises the owner over its dialog (as a window manager may);
  // a click where the owner now shows reaches the owner, and the dialog
  // comes back on top.
  ASSERT_TRUE(xdotool({"windowraise", std::to_string(sdl->nativeId(main))}));
  settle();
  ASSERT_EQ(screenPixel(overlap), rgb(0, 0, 255));
  ASSERT_TRUE(xdotool({"mousemove", "350", "250", "click", "1"}));
  ASSERT_TRUE(serveUntil([&] { return mainH.presses == 2 || dialogH.presses > 0; }));
  EXPECT_EQ(mainH.presses, 2);
  EXPECT_EQ(dialogH.presses, 0);
  EXPECT_EQ(mainH.lastPress, (Point{250, 150}));
  settle();
  EXPECT_EQ(screenPixel(overlap), rgb(255, 0, 0));
}

// A press held as long as a hand holds it, and a tap with no time between
// press and release (a touchpad), both close the menu.
TEST_F(SdlInput, AClickOutsideTheProgramClosesAnOpenMenu) {
  Painted mainH(rgb(0, 0, 255));
  const Win main = topLevel(&mainH, Rect::xywh(100, 100, 400, 300), 0);
  std::atomic<bool> menuOpen{false};
  bool gaveUp = false;
  mainH.react = [&](const Event& e) {
    if (e.id == Msg::Timer) menuOpen = !openMenuWindows().empty();
    if (e.id == Msg::App + 1) {  // the watchdog: closes the menu the hard way
      gaveUp = true;
      for (Win w : openMenuWindows()) sys->send(w, Msg::KeyDown, Key::Escape);
    }
  };
  settle();
  sys->setTimer(main, 1, 20);
  const std::vector<std::string> held{"mousemove", "900", "700", "mousedown", "1", "sleep", "0.1", "mouseup", "1"};
  const std::vector<std::string> tapped{"mousemove", "900", "700", "mousedown", "1", "mouseup", "1"};
  for (const auto& click : {held, tapped}) {
    SCOPED_TRACE(click.size());
    gaveUp = false;
    menuOpen = false;
    std::atomic<bool> menuReturned{false};
    std::jthread user([&](std::stop_token stop) {
      // Waits for the menu to be on screen, then clicks far away from every window.
      for (int i = 0; i < 100 && !stop.stop_requested() && !menuOpen; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      xdotool(click);
      for (int i = 0; i < 150 && !menuReturned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!menuReturned) sys->post(main, Msg::App + 1);
    });
    Menu m = Menu::load(124);
    const int chosen = trackPopupMenu(m, main, {150, 150});
    menuReturned = true;
    user.join();
    EXPECT_EQ(chosen, 0);
    EXPECT_FALSE(gaveUp) << "the click outside did not close the menu";
    EXPECT_TRUE(openMenuWindows().empty());
    settle();
  }
}

// Without a window manager (a kiosk session, this virtual server) the
// desktop gives the keyboard to whatever window is shown. A tip never keeps
// it, and a menu leaves it with its owner: the next key reaches the program,
// not nowhere.
TEST_F(SdlInput, KeysStillReachTheProgramAfterATipAndAMenu) {
  Painted mainH(rgb(0, 0, 255));
  const Win main = topLevel(&mainH, Rect::xywh(100, 100, 400, 300), 0);
  sys->activate(main);
  settle();
  ASSERT_TRUE(xdotool({"key", "a"}));
  ASSERT_TRUE(serveUntil([&] { return !mainH.keys.empty(); })) << "no key before anything was shown";

  Tooltip tip(main, true);
  tip.setTrackText("Opens a setup file.");
  tip.trackAt({150, 150});
  tip.trackShow(true);
  settle();
  tip.trackShow(false);
  settle();
  mainH.keys.clear();
  ASSERT_TRUE(xdotool({"key", "b"}));
  EXPECT_TRUE(serveUntil([&] { return !mainH.keys.empty(); })) << "the key after a tip was lost";

  std::atomic<bool> menuReturned{false};
  std::jthread user([&](std::stop_token stop) {
    for (int i = 0; i < 100 && !stop.stop_requested() && openMenuWindows().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdotool({"key", "Escape"});
    for (int i = 0; i < 150 && !menuReturned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  Menu m = Menu::load(124);
  EXPECT_EQ(trackPopupMenu(m, main, {150, 150}), 0);
  menuReturned = true;
  user.join();
  ASSERT_TRUE(openMenuWindows().empty()) << "Escape did not reach the menu";
  settle();
  mainH.keys.clear();
  ASSERT_TRUE(xdotool({"key", "c"}));
  EXPECT_TRUE(serveUntil([&] { return !mainH.keys.empty(); })) << "the key after a menu was lost";
  EXPECT_EQ(sys->focus(), main);
}

// The click that gives the program the focus (as a click-to-focus window
// manager passes it on, right behind the focus) is a click like any other.
// Dropped, it is dropped every time; a busy machine may lose one now and
// then for other reasons, so one of three tries must reach the window.
TEST_F(SdlInput, TheClickThatBringsTheProgramForwardIsNotLost) {
  Painted mainH(rgb(0, 0, 255));
  const Win main = topLevel(&mainH, Rect::xywh(100, 100, 400, 300), 0);
  sys->activate(main);
  // Another program's window has the keyboard.
  const Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 700, 500, 100, 100, 0, 0, 0);
  XMapWindow(x, other);
  XSync(x, False);
  settle();
  bool reached = false;
  for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
    XSetInputFocus(x, other, RevertToParent, CurrentTime);
    XSync(x, False);
    settle();
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(x, &focused, &revert);
    ASSERT_EQ(focused, other) << "the other window did not take the keyboard";
    // The focus comes back to the program with the press, as one batch.
    const int before = mainH.presses;
    ASSERT_TRUE(xdotool({"mousemove", "200", "200", "windowfocus", std::to_string(sdl->nativeId(main)), "click", "1"}));
    reached = serveUntil([&] { return mainH.presses > before; });
  }
  EXPECT_TRUE(reached) << "the activating click was dropped";
  XDestroyWindow(x, other);
  XSync(x, False);
}

}  // namespace
}  // namespace t5::ui
