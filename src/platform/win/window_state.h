#pragma once

// The window system's insides, shared by its parts: the tree
// (window_tree.cpp), the queue and timers (message_queue.cpp), input routing
// with focus and capture (input_routing.cpp), the loops (loops.cpp) and
// composition (compose.cpp). Only those files include this.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "window_system.h"

namespace t5::plat {

struct WindowSystem::State final : InputSink {
  explicit State(WindowSystem& owner, std::unique_ptr<Backend> b);
  ~State() override;

  struct Record {
    Win id = 0;
    Win parent = 0;  // parent of a child, owner of a top-level window
    bool child = true;
    Handler* handler = nullptr;
    std::unique_ptr<Handler> owned;  // the handler, when the tree holds it
    int calls = 0;                   // calls into the handler now running
    Rect rect;
    bool shown = false;
    bool enabled = true;
    bool dblClicks = true;
    bool popup = false;
    bool topmost = false;
    bool destroying = false;
    std::string title;
    std::string className;
    std::vector<Win> children;  // bottom to top
    std::vector<Rect> excluded;
    bool trackLeave = false;
    bool trackHover = false;
    int hoverMs = 400;
    std::uint64_t hoverSince = 0;
    Point hoverPoint{};
    // Top-level windows only.
    Win savedFocus = 0;  // where the focus was when the window was last left
    Rect dirty;
    Surface frame;
  };

  struct Posted {
    Win w = 0;
    std::uint32_t id = 0;
    std::intptr_t wp = 0, lp = 0;
    std::unique_ptr<void, void (*)(void*)> data{nullptr, nullptr};
  };

  struct CrossSend {
    Win w;
    std::uint32_t id;
    std::intptr_t wp, lp;
    std::mutex lock;
    std::condition_variable_any answered;
    enum class Stage { Waiting, Running, Done, Failed, Abandoned } stage = Stage::Waiting;
    std::intptr_t result = 0;
  };

  struct Timer {
    Win w;
    std::uint32_t id;
    unsigned period;
    std::uint64_t due;
  };

  struct InputEvent {
    enum Kind { Move, Button, Wheel, Key, Text, Close, Expose, Focus, Leave } kind;
    Point screen{};
    int a = 0;  // button, key or wheel delta
    bool down = false;
    std::uint32_t mods = 0;
    std::uint32_t codepoint = 0;
    Win w = 0;               // the native window it came for
    std::uint64_t time = 0;  // when it happened, for double clicks
  };

  // --- tree (window_tree.cpp) ---
  Record* find(Win w) const;  // live windows only
  Record* live(Win w) const;  // live and not being destroyed
  void destroyTree(Record* r);
  void unlink(Record* r);
  void reap();
  void restack(Win top, bool activateNative);
  Win hitIn(const Record* top, Point screen) const;
  Rect clientRectIn(Win w, Win topLevel) const;

  // --- messages and timers (message_queue.cpp) ---
  std::intptr_t deliver(Win w, const Event& e);
  void notifyHooks(Win w, const Event& e);
  void serveCrossSend(CrossSend& c);
  void enqueue(Posted p);   // any thread
  void leaveCall();         // another thread's post or send is done with the state
  void failCrossSends();
  bool fireTimers();
  std::uint64_t nextDue() const;

  // --- input, focus, capture (input_routing.cpp) ---
  void queueInput(InputEvent e);
  void dispatchInput(const InputEvent& e);
  void deliverMouse(Win target, std::uint32_t id, Point screen, std::uint32_t mods, int wheel = 0);
  void updateHover(Win target, Point screen);
  void checkHover();
  void changeCapture(Win to);
  void focusChanged(Win topLevel);
  void activateInstead(Win owner);
  // The top-most shown, enabled window t owns, when t itself is disabled (its modal dialog).
  Win enabledDialogOf(Win t) const;
  void inputMouseMove(Win window, Point screen, std::uint32_t mods) override;
  void inputButton(Win window, int button, bool down, Point screen, std::uint32_t mods) override;
  void inputWheel(int delta, Point screen, std::uint32_t mods) override;
  void inputKey(int key, bool down, std::uint32_t mods) override;
  void inputText(std::uint32_t codepoint) override;
  void inputCloseRequest(Win topLevel) override;
  void inputExposed(Win topLevel) override;
  void inputFocus(Win topLevel) override;
  void inputLeave(Win topLevel) override;

  // --- loops (loops.cpp) ---
  void moveLoop(Win topLevel);

  // --- composition (compose.cpp) ---
  void paintDirty();
  void compose(Win topLevel);
  void paintTree(Win w, Painter& p, Point origin, const Rect& clip, const Rect& dirty);

  WindowSystem& sys;
  std::unique_ptr<Backend> backend;
  std::thread::id uiThread;

  std::map<Win, std::unique_ptr<Record>> windows;
  std::vector<std::unique_ptr<Record>> dead;  // destroyed, freed once no call into them runs
  int destroyDepth = 0;
  std::vector<Win> topLevels;  // bottom to top
  Win nextId = 1;

  Win focus = 0, active = 0, capture = 0;
  Cursor cursor = Cursor::Arrow;
  Win hoverWin = 0;  // window under the pointer at the last move
  bool pointerInside = true;  // over one of our windows: a move came after the last leave
  Point lastMouse{};
  std::uint32_t lastMods = 0;
  struct Click {
    Win w = 0;
    int button = 0;
    std::uint64_t time = 0;
    Point pt;
  } lastClick;
  Win moving = 0;  // the top-level window a move loop follows
  // The active window was destroyed: its owner (or 0) is activated once the
  // destruction is over.
  bool activeLost = false;
  Win activeLostOwner = 0;

  // Filled by any thread, emptied by the user-interface thread.
  std::mutex queueLock;
  std::deque<Posted> posted;
  std::deque<std::shared_ptr<CrossSend>> crossSends;
  std::deque<InputEvent> input;
  bool closing = false;  // quitting or gone: cross-thread sends fail at once
  bool gone = false;     // being destroyed: posts are dropped and wake nobody
  // Other threads inside post() or sendFrom(), which wake the backend after
  // letting go of queueLock: the destructor waits until they have left
  // before the backend goes. Raised on entry, lowered under queueLock.
  std::atomic<int> callers{0};
  std::condition_variable callersLeft;

  std::vector<Timer> timers;
  std::map<Win, std::intptr_t> modalResults;
  // The top-level owners of the nested modal loops running now, innermost
  // last (one entry per loop), and the posted closes held back for them.
  struct ModalLoop {
    Win given;  // as enterModal got it, for leaveModal once the window is gone
    Win top;
  };
  std::vector<ModalLoop> modalOwners;
  struct HeldPost {
    Win w;
    std::uint32_t id;
    std::intptr_t wp, lp;
  };
  std::vector<HeldPost> heldCloses;
  bool quit = false;
  int exitCode = 0;
  std::map<int, std::function<void(Win, const Event&)>> hooks;
  int nextHook = 1;
};

}  // namespace t5::plat
