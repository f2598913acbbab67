#include "sdl_backend.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/extensions/XInput2.h>
#include <cairo.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/utf8.h"

namespace t5::plat {
namespace {

std::uint32_t buttonBit(int b) { return b == 1 ? Mod::LButton : b == 2 ? Mod::RButton : Mod::MButton; }

// The X11 display and window behind an SDL window, when it is one.
bool x11Of(SDL_Window* win, Display*& display, Window& xwin) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!win || !SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xwin = info.info.x11.window;
  return true;
}

}  // namespace

std::unique_ptr<SdlBackend> SdlBackend::open(std::string& error) {
  // A frame is copied into the window's own surface. An accelerated
  // framebuffer would have SDL replace each native window behind our back
  // on the first present, losing its grab and stacking.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // A press that arrives with the focus (the click that brings the program
  // forward under a click-to-focus window manager) is a click like any
  // other; SDL would drop it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlBackend> b(new SdlBackend());
  b->wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (b->wakeFd_ < 0) {
    error = std::string("cannot make an event counter: ") + std::strerror(errno);
    SDL_Quit();
    return nullptr;
  }
  SDL_StartTextInput();
  return b;
}

SdlBackend::~SdlBackend() {
  if (rawDisplay_) XCloseDisplay(rawDisplay_);
  for (auto& [w, win] : windows_) SDL_DestroyWindow(win);
  for (auto& [c, cur] : cursors_) SDL_FreeCursor(cur);
  SDL_Quit();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void SdlBackend::createNative(Win w, const TopLevelSpec& desc) {
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
  if (!desc.taskbar || desc.popup) flags |= SDL_WINDOW_SKIP_TASKBAR;
  if (desc.topmost) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
  if (desc.popup) flags |= desc.topmost ? SDL_WINDOW_TOOLTIP : SDL_WINDOW_POPUP_MENU;
  SDL_Window* win = SDL_CreateWindow(desc.title.c_str(), desc.rect.l, desc.rect.t, std::max(1, desc.rect.width()),
                                     std::max(1, desc.rect.height()), flags);
  if (!win) return;
  windows_[w] = win;
  Window xwin = 0;
  if (!display_) x11Of(win, display_, xwin);
  // The desktop keeps a window above the one that owns it.
  if (auto owner = windows_.find(desc.owner); desc.owner && owner != windows_.end())
    SDL_SetWindowModalFor(win, owner->second);
}

void SdlBackend::destroyNative(Win w) {
  if (w == grabWin_) grabWin_ = 0;
  if (auto it = windows_.find(w); it != windows_.end()) {
    SDL_DestroyWindow(it->second);
    windows_.erase(it);
  }
}

// Without a window manager SDL gives the X focus to every window it shows,
// with nowhere to revert to: once a tip or a menu hid again, every key went
// nowhere until the next click. A pop-up never keeps the focus: the window
// that had it gets it back at once (keys reach an open menu through the
// window system's own focus, whichever native window the desktop gives them).
void SdlBackend::showNative(Win w, bool shown) {
  const auto it = windows_.find(w);
  if (it == windows_.end()) return;
  if (!shown) {
    SDL_HideWindow(it->second);
    return;
  }
  Display* display = nullptr;
  Window xwin = 0, before = 0;
  int revert = 0;
  const bool popup = (SDL_GetWindowFlags(it->second) & (SDL_WINDOW_TOOLTIP | SDL_WINDOW_POPUP_MENU)) != 0;
  const bool x11 = popup && x11Of(it->second, display, xwin);
  if (x11) XGetInputFocus(display, &before, &revert);
  SDL_ShowWindow(it->second);
  if (!x11) return;
  Window now = 0;
  XGetInputFocus(display, &now, &revert);
  if (now != xwin || before == xwin) return;
  // The window that had the focus may go meanwhile: an error then only
  // means that there is nothing to give it back to.
  XSync(display, False);
  XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  XSetInputFocus(display, before, RevertToParent, CurrentTime);
  XSync(display, False);
  XSetErrorHandler(previous);
}

void SdlBackend::moveNative(Win w, const Rect& r) {
  if (auto it = windows_.find(w); it != windows_.end()) {
    SDL_SetWindowPosition(it->second, r.l, r.t);
    SDL_SetWindowSize(it->second, std::max(1, r.width()), std::max(1, r.height()));
  }
}

void SdlBackend::raiseNative(Win w, bool activate) {
  const auto it = windows_.find(w);
  if (it == windows_.end()) return;
  Display* display = nullptr;
  Window xwin = 0;
  // Restacking alone must not move the desktop's focus to every window raised.
  if (!activate && x11Of(it->second, display, xwin)) {
    XRaiseWindow(display, xwin);
    XFlush(display);
    return;
  }
  SDL_RaiseWindow(it->second);
  // The keyboard goes where the user now works, whether or not a window
  // manager follows the request above.
  if (activate && (SDL_GetWindowFlags(it->second) & SDL_WINDOW_SHOWN)) SDL_SetWindowInputFocus(it->second);
}

// SDL reports no pointer events outside our windows, and the desktop's
// pointer grabs are SDL's own to take and drop. While a capture wants the
// pointer (an open menu), the backend watches the buttons itself instead
// (see pump) and reports presses and releases outside every window.
void SdlBackend::grabPointer(Win w) {
  grabWin_ = windows_.count(w) ? w : 0;
  if (grabWin_) polledButtons_ = globalButtons();
  watchRawButtons(grabWin_ != 0);
}

// Polling the buttons misses a press shorter than the poll (a touchpad tap).
// The X server's raw button events reach every client that asks, whoever
// holds a grab, and wait in the queue until read. SDL reads its own
// connection and drops them, so they come on a connection of our own; where
// the input extension is missing, polling stays the only way.
void SdlBackend::watchRawButtons(bool on) {
  if (on && !rawDisplay_ && !rawTried_) {
    rawTried_ = true;
    Display* d = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 2, minor = 0;
    if (d && XQueryExtension(d, "XInputExtension", &xiOpcode_, &event, &error) &&
        XIQueryVersion(d, &major, &minor) == Success) {
      rawDisplay_ = d;
    } else if (d) {
      XCloseDisplay(d);
    }
  }
  if (!rawDisplay_) return;
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  if (on) {
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
  }
  XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
  XISelectEvents(rawDisplay_, DefaultRootWindow(rawDisplay_), &mask, 1);
  XSync(rawDisplay_, False);
  // What came before the capture is not ours to report.
  while (XPending(rawDisplay_)) {
    XEvent ev;
    XNextEvent(rawDisplay_, &ev);
  }
}

// Reads the raw button events queued since the last look: true when the
// connection answered (whether or not a press came).
bool SdlBackend::readRawButtons() {
  if (!rawDisplay_) return false;
  while (XPending(rawDisplay_)) {
    XEvent ev;
    XNextEvent(rawDisplay_, &ev);
    XGenericEventCookie* cookie = &ev.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != xiOpcode_ || !XGetEventData(rawDisplay_, cookie))
      continue;
    const bool down = cookie->evtype == XI_RawButtonPress;
    const int xButton = static_cast<const XIRawEvent*>(cookie->data)->detail;
    XFreeEventData(rawDisplay_, cookie);
    if (cookie->evtype != XI_RawButtonPress && cookie->evtype != XI_RawButtonRelease) continue;
    const int b = xButton == 1 ? 1 : xButton == 3 ? 2 : 0;
    if (!b) continue;
    // Raw events carry no position: a tap or click happens where the pointer is.
    Point at;
    polledButtons_ = globalButtons(&at);
    reportOutside(b, down, at);
  }
  return true;
}

// A press or release outside every shown window of ours (SDL reports the
// others itself).
void SdlBackend::reportOutside(int b, bool down, Point at) {
  if (!sink_) return;
  for (const auto& [id, win] : windows_) {
    int wx = 0, wy = 0, ww = 0, wh = 0;
    SDL_GetWindowPosition(win, &wx, &wy);
    SDL_GetWindowSize(win, &ww, &wh);
    if ((SDL_GetWindowFlags(win) & SDL_WINDOW_SHOWN) && Rect::xywh(wx, wy, ww, wh).contains(at)) return;
  }
  const std::uint32_t bit = buttonBit(b);
  if (down) buttons_ |= bit;
  else buttons_ &= ~bit;
  sink_->inputButton(0, b, down, at, modifiers());
}

// The pointer as the display has it now (SDL's global state is a cache that
// only some events refresh).
std::uint32_t SdlBackend::globalButtons(Point* at) const {
  int x = 0, y = 0;
  std::uint32_t b = 0;
  Display* display = nullptr;
  Window xwin = 0;
  if (!windows_.empty() && x11Of(windows_.begin()->second, display, xwin)) {
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask);
    if (mask & Button1Mask) b |= Mod::LButton;
    if (mask & Button3Mask) b |= Mod::RButton;
  } else {
    const Uint32 state = SDL_GetGlobalMouseState(&x, &y);
    if (state & SDL_BUTTON(SDL_BUTTON_LEFT)) b |= Mod::LButton;
    if (state & SDL_BUTTON(SDL_BUTTON_RIGHT)) b |= Mod::RButton;
  }
  if (at) *at = {x, y};
  return b;
}

void SdlBackend::watchButtons() {
  if (readRawButtons()) return;
  Point at;
  const std::uint32_t now = globalButtons(&at);
  const std::uint32_t changed = now ^ polledButtons_;
  polledButtons_ = now;
  if (!changed) return;
  for (int b : {1, 2})
    if (changed & buttonBit(b)) reportOutside(b, (now & buttonBit(b)) != 0, at);
}

unsigned long SdlBackend::nativeId(Win w) const {
  const auto it = windows_.find(w);
  Display* display = nullptr;
  Window xwin = 0;
  return it != windows_.end() && x11Of(it->second, display, xwin) ? xwin : 0;
}

void SdlBackend::minimizeNative(Win w) {
  if (auto it = windows_.find(w); it != windows_.end()) SDL_MinimizeWindow(it->second);
}

void SdlBackend::present(Win w, const Surface& frame, const Rect& dirty) {
  const auto it = windows_.find(w);
  if (it == windows_.end() || !frame.valid()) return;
  SDL_Surface* target = SDL_GetWindowSurface(it->second);
  if (!target) return;
  cairo_surface_flush(frame.cairo());
  // cairo's ARGB32 is SDL's ARGB8888 on this byte order; the blit converts to the window's format.
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
      cairo_image_surface_get_data(frame.cairo()), frame.width(), frame.height(), 32, frame.stride(),
      SDL_PIXELFORMAT_ARGB8888);
  if (!source) return;
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  const Rect d = dirty.intersect(frame.rect());
  SDL_Rect area{d.l, d.t, d.width(), d.height()};
  SDL_BlitSurface(source, &area, target, &area);
  SDL_FreeSurface(source);
  SDL_UpdateWindowSurfaceRects(it->second, &area, 1);
}

std::uint32_t SdlBackend::presentedPixel(Win w, int x, int y) {
  const auto it = windows_.find(w);
  if (it == windows_.end()) return 0;
  SDL_Surface* s = SDL_GetWindowSurface(it->second);
  if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return 0;
  SDL_LockSurface(s);
  Uint32 raw = 0;
  std::memcpy(&raw, static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
              static_cast<std::size_t>(s->format->BytesPerPixel));
  SDL_UnlockSurface(s);
  Uint8 r, g, b;
  SDL_GetRGB(raw, s->format, &r, &g, &b);
  return rgb(r, g, b);
}

void SdlBackend::setCursorPicture(Cursor c, const Surface& picture, Point hot) {
  if (!picture.valid()) return;
  cairo_surface_flush(picture.cairo());
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(picture.cairo()), picture.width(),
                                                      picture.height(), 32, picture.stride(), SDL_PIXELFORMAT_ARGB8888);
  if (!s) return;
  if (SDL_Cursor* cur = SDL_CreateColorCursor(s, hot.x, hot.y)) {
    if (auto it = cursors_.find(c); it != cursors_.end()) SDL_FreeCursor(it->second);
    cursors_[c] = cur;
  }
  SDL_FreeSurface(s);
}

void SdlBackend::setCursor(Cursor c) {
  auto it = cursors_.find(c);
  if (it == cursors_.end()) {
    SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
    switch (c) {
      case Cursor::Hand: id = SDL_SYSTEM_CURSOR_HAND; break;
      case Cursor::Ibeam: id = SDL_SYSTEM_CURSOR_IBEAM; break;
      case Cursor::Add: id = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
      case Cursor::Remove: id = SDL_SYSTEM_CURSOR_NO; break;
      case Cursor::Wait: id = SDL_SYSTEM_CURSOR_WAIT; break;
      default: break;
    }
    it = cursors_.emplace(c, SDL_CreateSystemCursor(id)).first;
  }
  if (it->second) SDL_SetCursor(it->second);
}

std::uint64_t SdlBackend::nowMs() { return SDL_GetTicks64(); }

// Any thread: never blocks (the counter is non-blocking; a full one wakes anyway).
void SdlBackend::wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

bool SdlBackend::takeWake() {
  std::uint64_t count = 0;
  return ::read(wakeFd_, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

// Translates every event SDL has or can read now; true when there was one.
bool SdlBackend::translatePending() {
  SDL_Event e;
  bool got = false;
  while (SDL_PollEvent(&e)) {
    translate(e);
    got = true;
  }
  return got;
}

// Waits for the display connection, a wake-up or the time-out. SDL's last
// poll left its own queue and the connection's queue empty; anything read
// from the connection since (a round trip of ours) is looked at first.
void SdlBackend::waitForInput(int timeoutMs) {
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
  if (display_ && XEventsQueued(display_, QueuedAlready) > 0) return;
  pollfd fds[3];
  nfds_t n = 0;
  fds[n++] = {wakeFd_, POLLIN, 0};
  if (display_) fds[n++] = {ConnectionNumber(display_), POLLIN, 0};
  if (grabWin_ && rawDisplay_) fds[n++] = {ConnectionNumber(rawDisplay_), POLLIN, 0};
  // Without the display's connection to watch, look again soon.
  if (!display_) timeoutMs = std::min(timeoutMs, 10);
  ::poll(fds, n, timeoutMs);
}

Win SdlBackend::windowOf(std::uint32_t id) const {
  for (const auto& [w, win] : windows_)
    if (SDL_GetWindowID(win) == id) return w;
  return 0;
}

std::uint32_t SdlBackend::modifiers() const {
  const SDL_Keymod k = SDL_GetModState();
  std::uint32_t m = buttons_;
  if (k & KMOD_SHIFT) m |= Mod::Shift;
  if (k & KMOD_CTRL) m |= Mod::Ctrl;
  return m;
}

namespace {

int keyCode(SDL_Keycode k) {
  switch (k) {
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_TAB: return Key::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return Key::Shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return Key::Control;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_END: return Key::End;
    case SDLK_HOME: return Key::Home;
    case SDLK_LEFT: return Key::Left;
    case SDLK_UP: return Key::Up;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_DOWN: return Key::Down;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_F4: return Key::F4;
    default:
      if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
      if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
      return 0;
  }
}

int buttonOf(Uint8 b) { return b == SDL_BUTTON_LEFT ? 1 : b == SDL_BUTTON_RIGHT ? 2 : 3; }


}  // namespace

void SdlBackend::translate(const SDL_Event& e) {
  if (!sink_) return;
  const auto screenOf = [this](std::uint32_t windowId, int x, int y) {
    Point p{x, y};
    if (const Win w = windowOf(windowId)) {
      int wx = 0, wy = 0;
      SDL_GetWindowPosition(windows_[w], &wx, &wy);
      p = p + Point{wx, wy};
    }
    return p;
  };
  switch (e.type) {
    case SDL_MOUSEMOTION:
      sink_->inputMouseMove(windowOf(e.motion.windowID), screenOf(e.motion.windowID, e.motion.x, e.motion.y),
                            modifiers());
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int b = buttonOf(e.button.button);
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (down) buttons_ |= buttonBit(b);
      else buttons_ &= ~buttonBit(b);
      sink_->inputButton(windowOf(e.button.windowID), b, down, screenOf(e.button.windowID, e.button.x, e.button.y),
                         modifiers());
      break;
    }
    case SDL_MOUSEWHEEL: {
      int x = 0, y = 0;
      SDL_GetGlobalMouseState(&x, &y);
      const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
      if (notches) sink_->inputWheel(notches * 120, {x, y}, modifiers());
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (const int k = keyCode(e.key.keysym.sym)) sink_->inputKey(k, e.type == SDL_KEYDOWN, modifiers());
      break;
    case SDL_TEXTINPUT: {
      const std::string_view text(e.text.text);
      for (std::size_t i = 0; i < text.size();) sink_->inputText(utf8::next(text, i));
      break;
    }
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) sink_->inputCloseRequest(windowOf(e.window.windowID));
      else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) sink_->inputExposed(windowOf(e.window.windowID));
      else if (e.window.event == SDL_WINDOWEVENT_LEAVE) sink_->inputLeave(windowOf(e.window.windowID));
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) focusGained_ = windowOf(e.window.windowID), focusLost_ = false;
      else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) focusLost_ = true, focusGained_ = 0;
      break;
    default:
      break;
  }
}

bool SdlBackend::pump(int timeoutMs) {
  const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(std::max(0, timeoutMs));
  for (;;) {
    const bool woken = takeWake();
    const bool got = translatePending();
    if (grabWin_) watchButtons();
    const Uint64 now = SDL_GetTicks64();
    if (got || woken || now >= end) break;
    // While the buttons are watched, in slices short enough to see a click.
    waitForInput(static_cast<int>(std::min<Uint64>(end - now, grabWin_ ? 4 : INT_MAX)));
  }
  // A focus that leaves one of our windows for another stays in the program.
  if (sink_ && focusGained_) sink_->inputFocus(focusGained_);
  else if (sink_ && focusLost_) sink_->inputFocus(0);
  focusGained_ = 0;
  focusLost_ = false;
  return true;
}

Point SdlBackend::globalMouse(std::uint32_t& buttons) {
  Point at;
  buttons = globalButtons(&at);
  return at;
}

Rect SdlBackend::desktopRect() {
  Rect all;
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0) all = all.unite(Rect::xywh(r.x, r.y, r.w, r.h));
  }
  return all.empty() ? Rect{0, 0, 1024, 768} : all;
}

Rect SdlBackend::monitorRect(Point p) {
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0 && Rect::xywh(r.x, r.y, r.w, r.h).contains(p))
      return Rect::xywh(r.x, r.y, r.w, r.h);
  }
  return desktopRect();
}

Rect SdlBackend::workArea(Point p) {
  int display = 0;
  for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) == 0 && Rect::xywh(r.x, r.y, r.w, r.h).contains(p)) {
      display = i;
      break;
    }
  }
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(display, &r) == 0) return Rect::xywh(r.x, r.y, r.w, r.h);
  return desktopRect();
}

}  // namespace t5::plat
