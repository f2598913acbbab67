#pragma once

// The desktop backend: one borderless SDL window per top-level window, its
// frame copied to the window surface when presented, SDL events turned into
// input for the window system. Each event names the SDL window it came for;
// owned windows are transient for their owner, so that the desktop keeps
// them above it; while a window holds the capture, presses outside the
// program are reported too (an open menu closes on them).
//
// Waking from another thread touches neither SDL nor X: it writes to an
// event counter that the user-interface thread's wait watches along with
// the display connection. (SDL's own cross-thread wake-up sends an X event
// to one of our windows, which the user-interface thread may be destroying
// at that moment; the server then ends the program with BadWindow.)

#include <cstdint>
#include <map>
#include <memory>

#include "backend.h"

struct SDL_Window;
struct _XDisplay;
struct SDL_Cursor;
union SDL_Event;

namespace t5::plat {

class SdlBackend : public Backend {
 public:
  // Null when no display can be opened; error() tells why.
  static std::unique_ptr<SdlBackend> open(std::string& error);
  ~SdlBackend() override;

  void createNative(Win w, const TopLevelSpec& desc) override;
  void destroyNative(Win w) override;
  void showNative(Win w, bool shown) override;
  void moveNative(Win w, const Rect& screen) override;
  void raiseNative(Win w, bool activate) override;
  void minimizeNative(Win w) override;
  void present(Win w, const Surface& frame, const Rect& dirty) override;
  void setCursor(Cursor c) override;
  void grabPointer(Win w) override;
  std::uint64_t nowMs() override;
  bool pump(int timeoutMs) override;
  void wake() override;
  Point globalMouse(std::uint32_t& buttons) override;
  Rect desktopRect() override;
  Rect monitorRect(Point screen) override;
  Rect workArea(Point screen) override;

  // Pictures for the cursors that are not the system's own.
  void setCursorPicture(Cursor c, const Surface& picture, Point hotSpot);
  // Reads back a presented pixel (for the smoke test).
  std::uint32_t presentedPixel(Win w, int x, int y);
  // The X11 window id of a top-level window, 0 elsewhere (for tests that
  // drive the desktop).
  unsigned long nativeId(Win w) const;

 private:
  SdlBackend() = default;
  void translate(const ::SDL_Event& e);
  Win windowOf(std::uint32_t sdlWindowId) const;
  std::uint32_t modifiers() const;
  std::uint32_t globalButtons(Point* at = nullptr) const;
  void watchButtons();
  void watchRawButtons(bool on);
  bool readRawButtons();
  void reportOutside(int button, bool down, Point at);
  bool translatePending();
  bool takeWake();
  void waitForInput(int timeoutMs);

  std::map<Win, SDL_Window*> windows_;
  std::map<Cursor, SDL_Cursor*> cursors_;
  int wakeFd_ = -1;                 // eventfd: any thread writes, the user-interface thread waits
  ::_XDisplay* display_ = nullptr;  // SDL's X connection, known once a window exists
  std::uint32_t buttons_ = 0;
  // Focus changes of one batch of events: only the last word counts.
  Win focusGained_ = 0;
  bool focusLost_ = false;
  Win grabWin_ = 0;
  std::uint32_t polledButtons_ = 0;
  ::_XDisplay* rawDisplay_ = nullptr;  // our own X connection for raw button events
  bool rawTried_ = false;
  int xiOpcode_ = 0;
};

}  // namespace t5::plat
