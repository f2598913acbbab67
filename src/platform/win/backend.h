#pragma once

// What a display backend provides to the window system: native top-level
// windows kept in the window system's stacking order, presenting their
// frames, a clock, waiting for input, a pointer grab, cursors and screen
// geometry. Input comes back through the InputSink, on the thread that
// calls pump().

#include <cstdint>
#include <string>

#include "messages.h"
#include "platform/gfx/surface.h"

namespace t5::plat {

struct TopLevelSpec {
  Rect rect;           // screen coordinates
  std::string title;
  bool taskbar = true;
  bool topmost = false;
  bool popup = false;  // menus and tooltips: no taskbar entry, no focus
  Win owner = 0;       // kept above its owner by the desktop too
};

class InputSink {
 public:
  virtual ~InputSink() = default;
  // window: the native top-level window the event came for, 0 when the
  // backend cannot tell (the window system then hit-tests every window).
  virtual void inputMouseMove(Win window, Point screen, std::uint32_t mods) = 0;
  virtual void inputButton(Win window, int button, bool down, Point screen, std::uint32_t mods) = 0;  // 1 left, 2 right, 3 middle
  virtual void inputWheel(int delta, Point screen, std::uint32_t mods) = 0;
  virtual void inputKey(int key, bool down, std::uint32_t mods) = 0;
  virtual void inputText(std::uint32_t codepoint) = 0;
  virtual void inputCloseRequest(Win topLevel) = 0;
  virtual void inputExposed(Win topLevel) = 0;
  // The desktop gave the keyboard focus to one of our windows, or (0) to
  // another program.
  virtual void inputFocus(Win topLevel) = 0;
  // The pointer left the native window (for another program, or for
  // another window of ours, whose moves follow). The last move reported
  // may have been held inside the window's edge.
  virtual void inputLeave(Win topLevel) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  void setSink(InputSink* sink) { sink_ = sink; }

  virtual void createNative(Win w, const TopLevelSpec& desc) = 0;
  virtual void destroyNative(Win w) = 0;
  virtual void showNative(Win w, bool shown) = 0;
  virtual void moveNative(Win w, const Rect& screen) = 0;
  // Puts w above every other native window; activate also asks the desktop
  // to give it the keyboard focus.
  virtual void raiseNative(Win w, bool activate) = 0;
  virtual void minimizeNative(Win w) = 0;
  virtual void present(Win w, const Surface& frame, const Rect& dirty) = 0;
  virtual void setCursor(Cursor c) = 0;
  // While a window holds the capture: pointer events outside every window
  // of the program still come (for w). 0 ends it.
  virtual void grabPointer(Win w) = 0;
  virtual std::uint64_t nowMs() = 0;
  // Waits at most timeoutMs for input or a wake-up and delivers input to the
  // sink. Returns false when no input can ever come (a headless backend with
  // nothing scripted), so that loops do not wait forever.
  virtual bool pump(int timeoutMs) = 0;
  virtual void wake() = 0;  // any thread
  virtual Point globalMouse(std::uint32_t& buttons) = 0;
  virtual Rect desktopRect() = 0;
  virtual Rect monitorRect(Point screen) = 0;
  // The usable part (without panels and docks) of the monitor containing
  // the point, or of the primary monitor when no monitor contains it.
  virtual Rect workArea(Point screen) = 0;
  virtual bool headless() const { return false; }

 protected:
  InputSink* sink_ = nullptr;
};

}  // namespace t5::plat
