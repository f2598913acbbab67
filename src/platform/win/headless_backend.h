#pragma once

// A backend without a display: top-level windows are frames in memory on a
// virtual desktop, time is a clock that tests advance, and input is injected
// by calls. Every test and the gallery use it.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend.h"

namespace t5::plat {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(Rect desktop = {0, 0, 1920, 1080});

  // Backend
  void createNative(Win w, const TopLevelSpec& desc) override;
  void destroyNative(Win w) override;
  void showNative(Win w, bool shown) override;
  void moveNative(Win w, const Rect& screen) override;
  void raiseNative(Win w, bool activate) override;
  void minimizeNative(Win w) override;
  void present(Win w, const Surface& frame, const Rect& dirty) override;
  void setCursor(Cursor c) override { cursor = c; }
  void grabPointer(Win w) override { grabbed = w; }
  std::uint64_t nowMs() override { return clock_; }
  bool pump(int timeoutMs) override;
  void wake() override {}
  Point globalMouse(std::uint32_t& buttons) override;
  Rect desktopRect() override { return desktop_; }
  Rect monitorRect(Point p) override;
  Rect workArea(Point p) override;
  bool headless() const override { return true; }

  // Test controls: each injects input; the window system dispatches it on its
  // next round (WindowSystem::processPending).
  void advance(std::uint64_t ms) { clock_ += ms; }
  void mouseMove(Point screen);
  void button(int button, bool down);
  void click(Point screen, int button = 1);
  void wheel(int delta);
  void key(int key, bool down);
  void type(std::string_view utf8);
  void setModifiers(std::uint32_t mods) { keyMods_ = mods; }
  // The desktop moves the keyboard focus to one of our windows, or to
  // another program (0).
  void focusTo(Win w);
  // The pointer leaves the program (or the native window w).
  void leave(Win w = 0);
  // Monitors with their usable areas; the first is the primary one. The
  // desktop is their union.
  struct Monitor {
    Rect bounds;
    Rect work;
  };
  void setMonitors(std::vector<Monitor> monitors);
  // Called by pump() when a loop waits (a modal loop in a test): the script
  // acts, returns false when it has nothing more to do.
  std::function<bool()> onIdle;

  Cursor cursor = Cursor::Arrow;
  Win grabbed = 0;
  std::vector<Win> raised;  // every native raise, in order
  int presents = 0;
  std::map<Win, bool> minimized;

 private:
  std::uint32_t mods() const { return buttons_ | keyMods_; }
  Rect desktop_;
  std::vector<Monitor> monitors_;
  std::uint64_t clock_ = 1000;
  Point mouse_{};
  std::uint32_t buttons_ = 0;
  std::uint32_t keyMods_ = 0;
};

}  // namespace t5::plat
