#pragma once

// The window system: a tree of windows with opaque handles, one message queue
// on the user-interface thread, timers, input routing, modal loops and
// painting by composition. One instance exists per program; ws() reaches it.
//
// Threads. Everything here belongs to the user-interface thread (the one that
// built the WindowSystem), except post(), postData() and send()/sendFrom(),
// which any thread may call. Another thread never runs a handler: its posts
// are queued and its sends are carried over and answered by whatever loop
// the user-interface thread is in (run, a modal loop, a menu, a window move).
// Stop and join every other thread that may call these before destroying
// the window system. As a safety net, a call that has already reached the
// queue when the destructor starts ends safely (its post is dropped with its
// payload freed, its send is not delivered, and the destructor waits for it
// to leave before the backend goes); a call only just entering, or one
// begun after the destructor, is not covered.
//
// Windows and their handlers. A window's messages go to its Handler. The
// handler is either lent (create() with a raw pointer: its owner keeps it
// alive at least as long as the window, or destroys the window first) or
// owned by the tree (adopt()): the window system deletes it once the window
// is destroyed and no call into it is still running. A handler is never
// called after its window was destroyed.
//
// Destruction. destroy(w) sends Destroy to w while its children are still
// alive, then destroys its children (top of the z-order last) and the
// top-level windows it owns, each the same way; a Destroy handler may
// destroy other windows, itself included. A destroyed child's area is
// repainted in its parent. Messages posted to a dead window are dropped (with
// their postData payload), sends to it return 0, and its timers stop.
//
// Capture. A window that holds the mouse capture hears CaptureLost when it
// loses it for any reason: releaseCapture(), another window taking it, the
// window or an ancestor being hidden or disabled, a modal loop starting,
// or the program losing the user's focus. Whoever starts a press or drag on
// capture ends it on CaptureLost.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "messages.h"
#include "platform/gfx/painter.h"

namespace t5::plat {

struct WindowSpec {
  // Child windows: the parent. Top-level windows: the owner or 0; a child
  // given as owner stands for its top-level window.
  Win parent = 0;
  bool child = true;
  Rect rect;             // children: parent client coordinates; top-level: screen
  bool visible = false;
  bool dblClicks = true;
  bool taskbar = false;  // top-level: own taskbar entry
  bool topmost = false;  // tooltips
  bool popup = false;    // menus and tooltips: never activated, never take the focus
  std::string title;
  std::string className;
};

// Given with Msg::Paint: a painter already translated to the window's client
// origin and clipped to its visible part, and the part to repaint.
struct PaintContext {
  Painter* painter;
  Rect invalid;  // client coordinates
};

class WindowSystem {
 public:
  explicit WindowSystem(std::unique_ptr<Backend> backend);
  // Stops every loop, answers pending cross-thread sends as not delivered and
  // frees every window without sending it anything more; owned handlers are
  // deleted.
  ~WindowSystem();
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;

  static WindowSystem* current();
  Backend& backend();

  // --- the tree ---
  // Sends Create and Size before it returns; 0 when the parent of a child is
  // not a window or the window was destroyed while being created.
  Win create(const WindowSpec& spec, Handler* handler);
  // Hands the window's handler to the tree, which deletes it after the
  // window is gone. When w is no longer a window the handler is deleted at
  // once. The handler must be the one the window was created with.
  void adopt(Win w, std::unique_ptr<Handler> handler);
  void destroy(Win w);
  bool isWindow(Win w) const;
  Win parentOf(Win w) const;    // the parent of a child, the owner of a top-level
  Win topLevelOf(Win w) const;
  bool isChild(Win w) const;
  std::vector<Win> children(Win w) const;  // bottom to top
  std::string className(Win w) const;
  Handler* handler(Win w) const;  // null for a dead window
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
  // Children: to the top of their siblings. Top-level windows: above the
  // others, the windows they own above them, topmost windows above all; the
  // screen's order follows.
  void raise(Win w);
  // Parts of the window that are not there: hits and painting go through.
  void setExcluded(Win w, std::vector<Rect> clientRects);
  void setTitle(Win w, std::string title);
  std::string title(Win w) const;
  Win windowAt(Point screen) const;  // deepest visible window, ignoring enable state

  // --- focus, activation, capture, hover, cursor ---
  void setFocus(Win w);
  Win focus() const;
  // Makes a top-level window the active one and raises it. The window that
  // had the focus inside it when it was last left gets it back (or the
  // window itself takes it). A window disabled while it owns a shown,
  // enabled window (its modal dialog) hands the activation to that one, as
  // does the desktop's focus when it lands on it. When the active window is
  // hidden or destroyed, its owner, or else the top-most window that takes
  // input, becomes active.
  void activate(Win topLevel);
  Win activeTopLevel() const;  // 0 while the user works in another program
  void minimize(Win topLevel);
  void setCapture(Win w);
  void releaseCapture();
  Win capture() const;
  // Asks for MouseLeave when the pointer leaves w and for one MouseHover
  // after it rests hoverMs inside; both requests end when either arrives.
  void trackMouse(Win w, bool leave, bool hover, int hoverMs = 400);
  void setCursor(Cursor c);
  Cursor cursor() const;
  Point cursorPos() const;  // screen, at the last mouse event
  // False once the pointer left our windows, until it moves over one again.
  bool pointerInside() const;
  std::uint32_t modifiers() const;  // Mod flags at the last input event
  // Follows the mouse with a top-level window until the left button is up.
  void beginMove(Win topLevel);
  Rect desktopRect();
  Rect monitorRect(Win w);
  // Where a pop-up of w goes: the usable part of w's monitor (the primary
  // monitor's when w is 0).
  Rect workArea(Win w);
  // The usable part of the monitor containing a screen point (menus and
  // tooltips open there), the primary monitor's when none contains it.
  Rect workAreaAt(Point screen);

  // --- messages ---
  void post(Win w, std::uint32_t id, std::intptr_t wp = 0, std::intptr_t lp = 0);  // any thread
  // Posts with a payload that the queue owns: the handler sees it as lp and
  // may read it during the call; it is freed afterwards, or unsent when the
  // window died first.
  template <class T>
  void postData(Win w, std::uint32_t id, std::intptr_t wp, std::unique_ptr<T> data) {  // any thread
    T* raw = data.release();
    postOwned(w, id, wp, raw, [](void* p) { delete static_cast<T*>(p); });
  }
  // On the user-interface thread: calls the handler now. From another
  // thread: waits for the answer; 0 when it was not delivered.
  std::intptr_t send(Win w, std::uint32_t id, std::intptr_t wp = 0, std::intptr_t lp = 0);
  // From another thread: the answer, or nothing when the target is not (or
  // no longer) a window, the window system is quitting or gone, or stop was
  // requested before the user-interface thread took the message up. Once
  // the handler runs, the call returns only with its answer, stop or not:
  // what lp points to stays in use until then.
  std::optional<std::intptr_t> sendFrom(std::stop_token stop, Win w, std::uint32_t id, std::intptr_t wp = 0,
                                        std::intptr_t lp = 0);
  // What a message gets when its handler asks for the default (kDefault).
  std::intptr_t defaultProc(Win w, const Event& e);
  void setTimer(Win w, std::uint32_t id, unsigned periodMs);
  void killTimer(Win w, std::uint32_t id);
  std::uint64_t now();

  // --- loops ---
  // Every loop serves cross-thread sends, posts, input, due timers and
  // painting, in that order of priority.
  int run();  // until quit
  void quit(int code);
  bool quitting() const;
  // Disables the owner's top-level window (dropping any capture and ending
  // a window move), shows and activates the dialog and serves the queue
  // until endModal; the owner is then enabled and activated again. -1 when
  // the dialog died or the program quit.
  std::intptr_t runModal(Win dialog, Win owner);
  void endModal(Win dialog, std::intptr_t result);
  // Nested modal loops: runModal counts itself; a loop of another kind (a
  // desktop file dialog's wait) brackets itself with enterModal/leaveModal.
  // While a loop runs for a window, a close posted to that window (a signal,
  // a deferred close) is held back and posted again once its last loop has
  // ended, so the window is never destroyed under the frames of a loop that
  // still uses it. A close sent directly is not held: its handler decides.
  void enterModal(Win owner);
  void leaveModal(Win owner);
  // Posts now when no modal loop runs for w's top level, else once its last
  // one has ended (a job that must not start under a box or a file dialog).
  void postAfterModal(Win w, std::uint32_t id, std::intptr_t wp = 0, std::intptr_t lp = 0);
  // A close posted to w's top level is being held back for a loop: a loop
  // that waits for something slow ends early when this turns true.
  bool closeHeld(Win w) const;
  int modalDepth() const;                // every nested modal loop running now
  bool inModalLoop(Win window) const;    // one runs for window's top level
  // Serves everything that is ready now.
  bool processPending();
  // One round; waits at most waitMs when nothing is ready. False when the
  // headless backend has nothing scripted and nothing was served.
  bool processOnce(int waitMs);
  bool isUiThread() const;

  // --- painting ---
  void invalidate(Win w, const Rect* clientRect = nullptr);
  void updateNow(Win w);
  const Surface* frameOf(Win topLevel) const;  // the last composed frame

  // Sees every message delivered to any window before its handler (tooltips).
  int addHook(std::function<void(Win, const Event&)> hook);
  void removeHook(int id);

  static constexpr int kDoubleClickMs = 500;
  static constexpr int kDoubleClickDistance = 4;

  struct State;  // the parts, one file each: tree, queue, input, loops, composition

 private:
  void postOwned(Win w, std::uint32_t id, std::intptr_t wp, void* data, void (*free)(void*));
  std::unique_ptr<State> s_;
};

// The current window system, for the code above the layer.
WindowSystem& ws();

}  // namespace t5::plat
