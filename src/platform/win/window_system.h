#pragma once

// The window system: a tree of window objects with opaque handles, a message
// queue on the user-interface thread (posts from any thread, synchronous and
// re-entrant sends, cross-thread sends served in every loop), timers, input
// routing (capture without implicit grabs, hover and leave tracking, double
// clicks per window, focus, disabled ancestors), nested modal loops, and
// painting by composing each top-level window from its windows in z-order.
// One instance exists per program; the free functions below reach it.

#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "messages.h"
#include "platform/gfx/painter.h"

namespace t5::plat {

struct WindowSpec {
  Win parent = 0;        // child windows: the parent; top-level windows: the owner or 0
  bool child = true;
  Rect rect;             // children: parent client coordinates; top-level: screen
  bool visible = false;
  bool dblClicks = true;
  bool taskbar = false;  // top-level: own taskbar entry
  bool topmost = false;  // tooltips
  bool popup = false;    // menus and tooltips
  std::string title;
  std::string className;
};

// Given with Msg::Paint: a painter already translated to the window's client
// origin and clipped to its visible part, and the part to repaint.
struct PaintContext {
  Painter* painter;
  Rect invalid;  // client coordinates
};

class WindowSystem : public InputSink {
 public:
  explicit WindowSystem(std::unique_ptr<Backend> backend);
  ~WindowSystem() override;
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  static WindowSystem* current();
  Backend& backend() { return *backend_; }

  // --- window tree ---
  Win create(const WindowSpec& desc, Handler* handler);
  void destroy(Win w);
  bool isWindow(Win w) const;
  Win parentOf(Win w) const;    // the parent of a child, the owner of a top-level
  Win topLevelOf(Win w) const;
  bool isChild(Win w) const;
  std::vector<Win> children(Win w) const;  // bottom to top
  std::string className(Win w) const;
  Handler* handler(Win w) const;
  void setRect(Win w, const Rect& r);
  Rect rect(Win w) const;       // as given: parent client or screen coordinates
  Rect screenRect(Win w) const;
  Point clientSize(Win w) const;
  Point toScreen(Win w, Point client) const;
  Point toClient(Win w, Point screen) const;
  void show(Win w, bool shown);
  bool isVisible(Win w) const;  // shown, and every ancestor shown
  void enable(Win w, bool enabled);
  bool isEnabled(Win w) const;
  bool acceptsInput(Win w) const;  // enabled along the whole chain of parents
  void raise(Win w);
  void setExcluded(Win w, std::vector<Rect> clientRects);
  void setTitle(Win w, std::string title);
  std::string title(Win w) const;

  // --- focus, activation, capture, hover, cursor ---
  void setFocus(Win w);
  Win focus() const { return focus_; }
  void activate(Win topLevel);
  Win activeTopLevel() const { return active_; }
  void minimize(Win topLevel);
  void setCapture(Win w);
  void releaseCapture();
  Win capture() const { return capture_; }
  void trackMouse(Win w, bool leave, bool hover, int hoverMs = 400);
  void setCursor(Cursor c);
  Cursor cursor() const { return cursor_; }
  Point cursorPos();  // screen
  Win windowAt(Point screen) const;  // deepest visible window, ignoring enable state
  void beginMove(Win topLevel);      // follows the mouse until its button is released
  Rect desktopRect() { return backend_->desktopRect(); }
  Rect monitorRect(Win w);

  // --- messages ---
  void post(Win w, std::uint32_t id, std::intptr_t wp = 0, std::intptr_t lp = 0);  // any thread
  std::intptr_t send(Win w, std::uint32_t id, std::intptr_t wp = 0, std::intptr_t lp = 0);  // any thread
  std::intptr_t sendEvent(Win w, const Event& e);
  std::intptr_t defaultProc(Win w, const Event& e);
  void setTimer(Win w, std::uint32_t id, unsigned periodMs);
  void killTimer(Win w, std::uint32_t id);
  std::uint64_t now() { return backend_->nowMs(); }

  // --- loops ---
  int run();  // until quit
  void quit(int code);
  bool quitting() const { return quit_; }
  // Disables the owner, shows the dialog and dispatches until endModal.
  std::intptr_t runModal(Win dialog, Win owner);
  void endModal(Win dialog, std::intptr_t result);
  // Dispatches everything that is ready now (tests and modal loops use it).
  bool processPending();
  // Runs one iteration; waits at most waitMs when nothing is ready.
  bool processOnce(int waitMs);
  bool isUiThread() const { return std::this_thread::get_id() == uiThread_; }

  // --- painting ---
  void invalidate(Win w, const Rect* clientRect = nullptr);
  void updateNow(Win w);
  const Surface* frameOf(Win topLevel) const;  // the last composed frame

  // Sees every event delivered to any window before its handler (tooltips).
  int addHook(std::function<void(Win, const Event&)> hook);
  void removeHook(int id);

  // InputSink
  void inputMouseMove(Point screen, std::uint32_t mods) override;
  void inputButton(int button, bool down, Point screen, std::uint32_t mods) override;
  void inputWheel(int delta, Point screen, std::uint32_t mods) override;
  void inputKey(int key, bool down, std::uint32_t mods) override;
  void inputText(std::uint32_t codepoint) override;
  void inputCloseRequest(Win topLevel) override;
  void inputExposed(Win topLevel) override;

  static constexpr int kDoubleClickMs = 500;
  static constexpr int kDoubleClickDistance = 4;

 private:
  struct Window;
  struct Posted {
    Win w;
    std::uint32_t id;
    std::intptr_t wp, lp;
  };
  struct CrossSend {
    Win w;
    std::uint32_t id;
    std::intptr_t wp, lp;
    std::promise<std::intptr_t> result;
  };
  struct Timer {
    Win w;
    std::uint32_t id;
    unsigned period;
    std::uint64_t due;
  };
  struct InputEvent {
    enum Kind { Move, Button, Wheel, Key, Text, Close, Expose } kind;
    Point screen;
    int a = 0;          // button, key or wheel delta
    bool down = false;
    std::uint32_t mods = 0;
    std::uint32_t codepoint = 0;
    Win w = 0;
    std::uint64_t time = 0;  // when it happened, for double clicks
  };

  Window* find(Win w) const;
  void destroyTree(Win w);
  void dispatchInput(const InputEvent& e);
  void deliverMouse(Win target, std::uint32_t id, Point screen, std::uint32_t mods, int wheel = 0);
  void updateHover(Win target, Point screen);
  void checkHover();
  bool fireTimers();
  void paintDirty();
  void compose(Win topLevel);
  void paintTree(Win w, Painter& p, Point origin, const Rect& clip, const Rect& dirty);
  Rect clientRectIn(Win w, Win topLevel) const;
  void moveLoop(Win topLevel);
  std::uint64_t nextTimerDue() const;
  void notifyHooks(Win w, const Event& e);

  std::unique_ptr<Backend> backend_;
  std::thread::id uiThread_;
  std::map<Win, std::unique_ptr<Window>> windows_;
  std::vector<Win> topLevels_;  // bottom to top
  Win nextId_ = 1;
  Win focus_ = 0, active_ = 0, capture_ = 0;
  Cursor cursor_ = Cursor::Arrow;
  Win hoverWin_ = 0;  // window under the pointer at the last move
  Point lastMouse_{};
  std::uint32_t lastMods_ = 0;
  struct Click {
    Win w = 0;
    int button = 0;
    std::uint64_t time = 0;
    Point pt;
  } lastClick_;
  std::mutex queueLock_;
  std::deque<Posted> posted_;
  std::deque<std::shared_ptr<CrossSend>> crossSends_;
  std::deque<InputEvent> input_;
  std::vector<Timer> timers_;
  std::map<Win, std::intptr_t> modalResults_;
  bool quit_ = false;
  int exitCode_ = 0;
  int modalDepth_ = 0;
  std::map<int, std::function<void(Win, const Event&)>> hooks_;
  int nextHook_ = 1;
};

// The current window system's services, for the code above the layer.
WindowSystem& ws();

}  // namespace t5::plat
