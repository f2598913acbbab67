/*
 * Keeps a tree of windows in memory, keyed by integer ids: top-level windows have a native
 * counterpart in the backend, while child windows exist only here. Messages go straight to each
 * window's handler on the UI thread. Other threads' sends, posts and the backend's input callbacks
 * are queued under queueLock_. processPending drains cross-thread sends first, then posts, then
 * input, and runs timers only when all three are empty. Painting is lazy: invalidate gathers a
 * dirty rectangle per top-level window, and paintDirty composes each such window into its
 * off-screen frame and hands that frame to the backend. focus_, capture_, active_ and hoverWin_
 * are shared by routing and destruction, and destroy clears each of them that points at a removed
 * window.
 */
#include "window_system.h"

#include <algorithm>
#include <cassert>

namespace t5::plat {
namespace {

// The instance set by the constructor; the destructor clears it only if it still points at that
// instance.
WindowSystem* g_current = nullptr;

}  // namespace

// One record per window in windows_. For a top-level window (child false), parent holds its owner.
// dirty and frame are used only for top-level windows.
struct WindowSystem::Window {
  Win id = 0;
  Win parent = 0;
  bool child = true;
  Handler* handler = nullptr;
  Rect rect;
  bool shown = false;
  bool enabled = true;
  bool dblClicks = true;
  bool popup = false;
  bool topmost = false;
  std::string title;
  std::string className;
  std::vector<Win> children;  // bottom to top
  std::vector<Rect> excluded;
  bool trackLeave = false;
  bool trackHover = false;
  int hoverMs = 400;
  std::uint64_t hoverSince = 0;
  Point hoverPoint{};
  // Set by destroyTree before Destroy is sent, so isWindow already reports false while handlers
  // react.
  bool destroying = false;
  // Top-level windows only.
  Rect dirty;
  Surface frame;
};

WindowSystem* WindowSystem::current() { return g_current; }

WindowSystem& ws() {
  assert(g_current);
  return *g_current;
}

// The constructing thread becomes the UI thread that send and sendEvent compare against, so
// construct on the thread that will run the loops.
WindowSystem::WindowSystem(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {
  uiThread_ = std::this_thread::get_id();
  backend_->setSink(this);
  g_current = this;
}

WindowSystem::~WindowSystem() {
  // Whatever is left goes silently: the objects behind the handlers may be gone by now.
  for (Win t : topLevels_) backend_->destroyNative(t);
  topLevels_.clear();
  windows_.clear();
  if (g_current == this) g_current = nullptr;
  // Senders still waiting on another thread get 0, so their result.get() returns instead of
  // blocking.
  std::scoped_lock l(queueLock_);
  for (auto& s : crossSends_) s->result.set_value(0);
}

WindowSystem::Window* WindowSystem::find(Win w) const {
  const auto it = windows_.find(w);
  return it == windows_.end() ? nullptr : it->second.get();
}

// Returns 0 when a child's parent is unknown, or when a Create, Size or ShowWindow handler
// destroyed the new window. Example: a handler that calls destroy on Create makes isWindow false,
// so no Size is sent and the result is 0.
Win WindowSystem::create(const WindowSpec& desc, Handler* handler) {
  if (desc.child && !find(desc.parent)) return 0;
  auto win = std::make_unique<Window>();
  const Win id = nextId_++;
  win->id = id;
  win->parent = desc.parent;
  win->child = desc.child;
  win->handler = handler;
  win->rect = desc.rect;
  win->dblClicks = desc.dblClicks;
  win->popup = desc.popup;
  win->topmost = desc.topmost;
  win->title = desc.title;
  win->className = desc.className;
  Window* raw = win.get();
  windows_[id] = std::move(win);
  if (desc.child) {
    find(desc.parent)->children.push_back(id);
  } else {
    topLevels_.push_back(id);
    // At least 1x1, so an empty or inverted rect still yields a surface.
    raw->frame = Surface(std::max(1, desc.rect.width()), std::max(1, desc.rect.height()));
    backend_->createNative(id, TopLevelSpec{desc.rect, desc.title, desc.taskbar, desc.topmost, desc.popup});
  }
  // Sent after the record is linked in, so the handler can already query its rect, parent and
  // siblings.
  send(id, Msg::Create);
  // Creation may already have resized the window; the first size it hears is the one it has.
  if (isWindow(id)) send(id, Msg::Size, find(id)->rect.width(), find(id)->rect.height());
  if (desc.visible && isWindow(id)) show(id, true);
  return isWindow(id) ? id : 0;
}

// Marking before Destroy makes a re-entrant destroyTree on the same window return at once, so no
// window hears Destroy twice. The lists are copied because handlers may change them.
void WindowSystem::destroyTree(Win w) {
  Window* win = find(w);
  if (!win || win->destroying) return;
  win->destroying = true;
  send(w, Msg::Destroy);
  // Children first, then windows owned by this one.
  for (Win c : std::vector<Win>(win->children)) destroyTree(c);
  for (Win t : std::vector<Win>(topLevels_))
    if (Window* o = find(t); o && o->parent == w) destroyTree(t);
}

// Works in two phases: mark and notify the whole subtree, then unlink every marked record. The
// collection scans all of windows_, so windows marked by nested destroy calls from handlers are
// unlinked here too.
void WindowSystem::destroy(Win w) {
  Window* win = find(w);
  if (!win) return;
  destroyTree(w);
  // Collect everything that was marked, then unlink and free it.
  std::vector<Win> dead;
  for (const auto& [id, x] : windows_)
    if (x->destroying) dead.push_back(id);
  for (Win d : dead) {
    Window* x = find(d);
    if (x->child) {
      if (Window* p = find(x->parent)) std::erase(p->children, d);
    } else {
      std::erase(topLevels_, d);
      backend_->destroyNative(d);
    }
    if (focus_ == d) focus_ = 0;
    if (capture_ == d) capture_ = 0;
    if (active_ == d) active_ = 0;
    if (hoverWin_ == d) hoverWin_ = 0;
    std::erase_if(timers_, [d](const Timer& t) { return t.w == d; });
  }
  // Records are erased only after all unlinking, so find(x->parent) still resolves parents that
  // are dying in the same pass.
  for (Win d : dead) windows_.erase(d);
}

bool WindowSystem::isWindow(Win w) const {
  const Window* x = find(w);
  return x && !x->destroying;
}

Win WindowSystem::parentOf(Win w) const {
  const Window* x = find(w);
  return x ? x->parent : 0;
}

bool WindowSystem::isChild(Win w) const {
  const Window* x = find(w);
  return x && x->child;
}

// Follows parent links only while the window is a child, so an owned top-level window is its own
// top-level. Unknown ids give 0.
Win WindowSystem::topLevelOf(Win w) const {
  const Window* x = find(w);
  while (x && x->child) x = find(x->parent);
  return x ? x->id : 0;
}

std::vector<Win> WindowSystem::children(Win w) const {
  const Window* x = find(w);
  return x ? x->children : std::vector<Win>{};
}

std::string WindowSystem::className(Win w) const {
  const Window* x = find(w);
  return x ? x->className : std::string{};
}

Handler* WindowSystem::handler(Win w) const {
  const Window* x = find(w);
  return x ? x->handler : nullptr;
}

// The old area is invalidated in the parent before the move, so the vacated pixels repaint. Size
// is sent only when the size changes, so a pure move sends nothing to the handler.
void WindowSystem::setRect(Win w, const Rect& r) {
  Window* x = find(w);
  if (!x) return;
  const bool resized = r.width() != x->rect.width() || r.height() != x->rect.height();
  if (x->child && isVisible(w)) invalidate(x->parent, &x->rect);
  x->rect = r;
  if (!x->child) {
    // A new surface replaces the frame only on resize; the invalidate below repaints it.
    if (resized) x->frame = Surface(std::max(1, r.width()), std::max(1, r.height()));
    backend_->moveNative(w, r);
  }
  if (resized) send(w, Msg::Size, r.width(), r.height());
  invalidate(w);
}

Rect WindowSystem::rect(Win w) const {
  const Window* x = find(w);
  return x ? x->rect : Rect{};
}

Point WindowSystem::clientSize(Win w) const {
  const Rect r = rect(w);
  return {r.width(), r.height()};
}

// Adds each rect's origin up to and including the top-level window, whose rect is in screen
// coordinates. Example: a child at (10,20) in a top-level window at (100,50) maps client (1,1) to
// (111,71).
Point WindowSystem::toScreen(Win w, Point client) const {
  const Window* x = find(w);
  while (x) {
    client = client + x->rect.topLeft();
    if (!x->child) break;
    x = find(x->parent);
  }
  return client;
}

Point WindowSystem::toClient(Win w, Point screen) const { return screen - toScreen(w, {0, 0}); }

Rect WindowSystem::screenRect(Win w) const {
  const Point o = toScreen(w, {0, 0});
  const Rect r = rect(w);
  return Rect::xywh(o.x, o.y, r.width(), r.height());
}

// w's rect expressed in topLevel's client coordinates, from the difference of their screen
// origins.
Rect WindowSystem::clientRectIn(Win w, Win topLevel) const {
  const Point a = toScreen(w, {0, 0});
  const Point b = toScreen(topLevel, {0, 0});
  const Rect r = rect(w);
  return Rect::xywh(a.x - b.x, a.y - b.y, r.width(), r.height());
}

void WindowSystem::show(Win w, bool shown) {
  Window* x = find(w);
  if (!x || x->shown == shown) return;
  x->shown = shown;
  // ShowWindow goes out before the native window changes. A child's pixels live in its parent's
  // frame, so the parent area is invalidated instead.
  send(w, Msg::ShowWindow, shown ? 1 : 0);
  if (!x->child) backend_->showNative(w, shown);
  if (x->child) invalidate(x->parent, &x->rect);
  else invalidate(w);
  if (!shown) {
    // Focus and capture never stay on hidden windows.
    for (Win f = focus_; f; f = isChild(f) ? parentOf(f) : 0)
      if (f == w) {
        setFocus(0);
        break;
      }
    // Capture also goes when hiding an ancestor has left the capturing window invisible.
    if (capture_ && (capture_ == w || !isVisible(capture_))) releaseCapture();
  }
}

// Every window up to the top-level window must be shown. Unknown ids and broken parent chains give
// false.
bool WindowSystem::isVisible(Win w) const {
  const Window* x = find(w);
  while (x) {
    if (!x->shown) return false;
    if (!x->child) return true;
    x = find(x->parent);
  }
  return false;
}

void WindowSystem::enable(Win w, bool enabled) {
  Window* x = find(w);
  if (!x || x->enabled == enabled) return;
  x->enabled = enabled;
  if (!enabled) {
    // A capture left under a disabled window is released before Enable is sent.
    if (capture_ && !acceptsInput(capture_)) releaseCapture();
  }
  send(w, Msg::Enable, enabled ? 1 : 0);
}

bool WindowSystem::isEnabled(Win w) const {
  const Window* x = find(w);
  return x && x->enabled;
}

// Every window up to the top-level window must be enabled and not destroying. The owner of a
// top-level window is not consulted.
bool WindowSystem::acceptsInput(Win w) const {
  const Window* x = find(w);
  while (x) {
    if (!x->enabled || x->destroying) return false;
    if (!x->child) return true;
    x = find(x->parent);
  }
  return false;
}

// For a child, only the sibling order changes. A top-level window goes to the end, then the
// windows it directly owns, then topmost windows. Example: [A,B,T topmost,D owned by A] with A
// raised becomes [B,T,D,A], then [B,T,A,D], then [B,A,D,T].
void WindowSystem::raise(Win w) {
  Window* x = find(w);
  if (!x) return;
  if (x->child) {
    Window* p = find(x->parent);
    if (!p || p->children.back() == w) return;
    std::erase(p->children, w);
    p->children.push_back(w);
    invalidate(w);
  } else {
    std::erase(topLevels_, w);
    topLevels_.push_back(w);
    // Owned windows stay above their owner; topmost windows above everything.
    for (Win t : std::vector<Win>(topLevels_))
      if (Window* o = find(t); o && o->parent == w) {
        std::erase(topLevels_, t);
        topLevels_.push_back(t);
      }
    for (Win t : std::vector<Win>(topLevels_))
      if (Window* o = find(t); o && o->topmost) {
        std::erase(topLevels_, t);
        topLevels_.push_back(t);
      }
    backend_->raiseNative(w);
  }
}

void WindowSystem::setExcluded(Win w, std::vector<Rect> clientRects) {
  if (Window* x = find(w)) {
    x->excluded = std::move(clientRects);
    invalidate(w);
  }
}

void WindowSystem::setTitle(Win w, std::string title) {
  if (Window* x = find(w)) x->title = std::move(title);
}

std::string WindowSystem::title(Win w) const {
  const Window* x = find(w);
  return x ? x->title : std::string{};
}

// focus_ changes before KillFocus, so the old window's handler already sees the new focus.
// SetFocus is sent only if no handler moved the focus in between. Each message's w carries the
// other window.
void WindowSystem::setFocus(Win w) {
  if (w && !isWindow(w)) return;
  if (w == focus_) return;
  const Win old = focus_;
  focus_ = w;
  if (old && isWindow(old)) send(old, Msg::KillFocus, static_cast<std::intptr_t>(w));
  if (w && isWindow(w) && focus_ == w) send(w, Msg::SetFocus, static_cast<std::intptr_t>(old));
}

// Resolves a child to its top-level window and raises it. No message is sent and focus is
// untouched.
void WindowSystem::activate(Win topLevel) {
  const Win t = topLevelOf(topLevel);
  if (!t) return;
  active_ = t;
  raise(t);
}

void WindowSystem::minimize(Win topLevel) { backend_->minimizeNative(topLevelOf(topLevel)); }

void WindowSystem::setCapture(Win w) {
  if (isWindow(w)) capture_ = w;
}

void WindowSystem::releaseCapture() { capture_ = 0; }

// Restarts the hover wait from now at the last pointer position. Both flags are one-shot: a leave
// or a hover delivery clears them.
void WindowSystem::trackMouse(Win w, bool leave, bool hover, int hoverMs) {
  Window* x = find(w);
  if (!x) return;
  x->trackLeave = leave;
  x->trackHover = hover;
  x->hoverMs = hoverMs;
  x->hoverSince = backend_->nowMs();
  x->hoverPoint = lastMouse_;
}

void WindowSystem::setCursor(Cursor c) {
  if (c == cursor_) return;
  cursor_ = c;
  backend_->setCursor(c);
}

Point WindowSystem::cursorPos() { return lastMouse_; }

Rect WindowSystem::monitorRect(Win w) { return backend_->monitorRect(screenRect(w).topLeft()); }

// Tries top-level windows from the top down. A hidden or destroying window, or a point inside one
// of its excluded rects, passes the point to the next lower window. Inside a window, the point
// descends to the topmost child containing it, and a child's excluded rect lets it fall to lower
// siblings or stay with the parent. local is always relative to the current window's origin.
Win WindowSystem::windowAt(Point screen) const {
  for (auto it = topLevels_.rbegin(); it != topLevels_.rend(); ++it) {
    const Window* t = find(*it);
    if (!t || !t->shown || t->destroying || !t->rect.contains(screen)) continue;
    Win hit = t->id;
    Point local = screen - t->rect.topLeft();
    if (std::any_of(t->excluded.begin(), t->excluded.end(), [&](const Rect& r) { return r.contains(local); }))
      continue;
    bool descended = true;
    while (descended) {
      descended = false;
      const Window* cur = find(hit);
      for (auto c = cur->children.rbegin(); c != cur->children.rend(); ++c) {
        const Window* k = find(*c);
        if (!k || !k->shown || k->destroying || !k->rect.contains(local)) continue;
        const Point inner = local - k->rect.topLeft();
        if (std::any_of(k->excluded.begin(), k->excluded.end(), [&](const Rect& r) { return r.contains(inner); }))
          continue;
        hit = k->id;
        local = inner;
        descended = true;
        break;
      }
    }
    return hit;
  }
  return 0;
}

// --- messages ---

void WindowSystem::notifyHooks(Win w, const Event& e) {
  if (hooks_.empty()) return;
  // The copy lets a hook add or remove hooks while the loop runs.
  const auto copy = hooks_;
  for (const auto& [id, hook] : copy) hook(w, e);
}

std::intptr_t WindowSystem::sendEvent(Win w, const Event& e) {
  // Off the UI thread, the message is marshalled through send, and only id, w and l travel with
  // it.
  if (!isUiThread()) return send(w, e.id, e.w, e.l);
  Window* x = find(w);
  // A destroying window receives only Destroy. If the handler returns kDefault, defaultProc runs,
  // unless the handler destroyed the window.
  if (!x || (x->destroying && e.id != Msg::Destroy)) return 0;
  notifyHooks(w, e);
  std::intptr_t r = kDefault;
  if (x->handler) r = x->handler->onMessage(w, e);
  if (r == kDefault) r = isWindow(w) || e.id == Msg::Destroy ? defaultProc(w, e) : 0;
  return r;
}

std::intptr_t WindowSystem::send(Win w, std::uint32_t id, std::intptr_t wp, std::intptr_t lp) {
  if (isUiThread()) {
    Event e;
    e.id = id;
    e.w = wp;
    e.l = lp;
    return sendEvent(w, e);
  }
  // Off the UI thread, the request is queued and the backend woken. The caller blocks until
  // processPending answers (0 for a dead window) or the destructor does.
  auto request = std::make_shared<CrossSend>();
  request->w = w;
  request->id = id;
  request->wp = wp;
  request->lp = lp;
  std::future<std::intptr_t> result = request->result.get_future();
  {
    std::scoped_lock l(queueLock_);
    crossSends_.push_back(request);
  }
  backend_->wake();
  return result.get();
}

void WindowSystem::post(Win w, std::uint32_t id, std::intptr_t wp, std::intptr_t lp) {
  {
    std::scoped_lock l(queueLock_);
    posted_.push_back({w, id, wp, lp});
  }
  // The UI thread needs no wake, because its loop drains posted_ before it waits.
  if (!isUiThread()) backend_->wake();
}

// Close destroys the window. A caption press starts a blocking move loop. SetCursor returns 1,
// which dispatchInput reads as the cursor having been set.
std::intptr_t WindowSystem::defaultProc(Win w, const Event& e) {
  switch (e.id) {
    case Msg::Close:
      destroy(w);
      return 0;
    case Msg::NcLButtonDown:
      if (e.w == HitCaption) beginMove(topLevelOf(w));
      return 0;
    case Msg::SysCommand:
      if (e.w == SysMinimize) minimize(w);
      return 0;
    case Msg::SetCursor:
      setCursor(Cursor::Arrow);
      return 1;
    case Msg::MouseWheel: {
      // Unhandled wheel turns go to the parent.
      if (!isChild(w)) return 0;
      const Win p = parentOf(w);
      Event up = e;
      // Moves the point into the parent's client coordinates by adding the child's origin.
      up.pt = e.pt + rect(w).topLeft();
      return sendEvent(p, up);
    }
    default:
      return 0;
  }
}

void WindowSystem::setTimer(Win w, std::uint32_t id, unsigned periodMs) {
  if (!isWindow(w)) return;
  // A timer with the same window and id is replaced. The period is at least 1 ms: setTimer(w,7,0)
  // gives period 1, due at now+1.
  killTimer(w, id);
  timers_.push_back({w, id, std::max(1u, periodMs), backend_->nowMs() + std::max(1u, periodMs)});
}

void WindowSystem::killTimer(Win w, std::uint32_t id) {
  std::erase_if(timers_, [&](const Timer& t) { return t.w == w && t.id == id; });
}

// Hover deadlines count too, so processOnce wakes to deliver MouseHover even without timers.
// UINT64_MAX means nothing is pending.
std::uint64_t WindowSystem::nextTimerDue() const {
  std::uint64_t due = UINT64_MAX;
  for (const Timer& t : timers_) due = std::min(due, t.due);
  for (const auto& [id, x] : windows_)
    if (x->trackHover) due = std::min(due, x->hoverSince + static_cast<std::uint64_t>(x->hoverMs));
  return due;
}

bool WindowSystem::fireTimers() {
  const std::uint64_t now = backend_->nowMs();
  bool fired = false;
  // Each due timer fires once per round, however long it was late.
  std::vector<std::pair<Win, std::uint32_t>> due;
  for (Timer& t : timers_)
    if (t.due <= now) {
      due.emplace_back(t.w, t.id);
      // Rescheduled from now, not from the old due time. Example: due 100, period 50, now 230
      // fires once, and the next due is 280.
      t.due = now + t.period;
    }
  for (auto [w, id] : due) {
    if (std::none_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.w == w && t.id == id; }))
      continue;  // killed by an earlier timer's handler
    send(w, Msg::Timer, id);
    fired = true;
  }
  // Hover runs every round but does not count as a timer having fired.
  checkHover();
  return fired;
}

void WindowSystem::checkHover() {
  const std::uint64_t now = backend_->nowMs();
  std::vector<Win> ids;
  // Ids are copied first because a hover handler may create or destroy windows. Only the window
  // under the pointer at the last move gets the hover, once, with trackHover cleared before
  // delivery.
  for (const auto& [id, x] : windows_) ids.push_back(id);
  for (Win id : ids) {
    Window* x = find(id);
    if (!x) continue;
    if (!x->trackHover || x->destroying || hoverWin_ != id) continue;
    if (now < x->hoverSince + static_cast<std::uint64_t>(x->hoverMs)) continue;
    x->trackHover = false;
    deliverMouse(id, Msg::MouseHover, lastMouse_, lastMods_);
  }
}

// --- input ---

void WindowSystem::inputMouseMove(Point screen, std::uint32_t mods) {
  // These callbacks only queue under queueLock_, so the backend may call them from any thread.
  // They are handled later by dispatchInput inside processPending.
  std::scoped_lock l(queueLock_);
  input_.push_back({InputEvent::Move, screen, 0, false, mods});
}
void WindowSystem::inputButton(int button, bool down, Point screen, std::uint32_t mods) {
  InputEvent e{InputEvent::Button, screen, button, down, mods};
  // Stamped on arrival for the double-click timing.
  e.time = backend_->nowMs();
  std::scoped_lock l(queueLock_);
  input_.push_back(e);
}
void WindowSystem::inputWheel(int delta, Point screen, std::uint32_t mods) {
  std::scoped_lock l(queueLock_);
  input_.push_back({InputEvent::Wheel, screen, delta, false, mods});
}
void WindowSystem::inputKey(int key, bool down, std::uint32_t mods) {
  std::scoped_lock l(queueLock_);
  input_.push_back({InputEvent::Key, {}, key, down, mods});
}
void WindowSystem::inputText(std::uint32_t codepoint) {
  std::scoped_lock l(queueLock_);
  InputEvent e{InputEvent::Text, {}, 0, false, 0};
  e.codepoint = codepoint;
  input_.push_back(e);
}
void WindowSystem::inputCloseRequest(Win topLevel) {
  std::scoped_lock l(queueLock_);
  InputEvent e{InputEvent::Close, {}, 0, false, 0};
  e.w = topLevel;
  input_.push_back(e);
}
void WindowSystem::inputExposed(Win topLevel) {
  std::scoped_lock l(queueLock_);
  InputEvent e{InputEvent::Expose, {}, 0, false, 0};
  e.w = topLevel;
  input_.push_back(e);
}

void WindowSystem::deliverMouse(Win target, std::uint32_t id, Point screen, std::uint32_t mods, int wheel) {
  Event e;
  e.id = id;
  e.pt = toClient(target, screen);
  e.mods = mods;
  e.wheel = wheel;
  e.w = mods;
  // w carries the modifiers. l packs client x into the low 16 bits and y above it. Example: pt
  // (-1,2) gives 0xFFFF | 0x20000 = 0x2FFFF.
  e.l = static_cast<std::intptr_t>((e.pt.y & 0xFFFF) << 16 | (e.pt.x & 0xFFFF));
  sendEvent(target, e);
}

void WindowSystem::updateHover(Win target, Point screen) {
  // When the window under the pointer changes, the old one gets MouseLeave once, if it asked, and
  // loses both tracking flags.
  if (hoverWin_ != target) {
    const Win old = hoverWin_;
    hoverWin_ = target;
    if (Window* o = find(old); o && o->trackLeave) {
      o->trackLeave = false;
      o->trackHover = false;
      send(old, Msg::MouseLeave);
    }
  }
  if (Window* t = find(target); t && t->trackHover) {
    const Point d = screen - t->hoverPoint;
    // The hover wait restarts only when the pointer strays more than 4 px on an axis: (3,4) keeps
    // it, (5,0) restarts it.
    if (std::abs(d.x) > 4 || std::abs(d.y) > 4) {
      t->hoverPoint = screen;
      t->hoverSince = backend_->nowMs();
    }
  }
}

void WindowSystem::dispatchInput(const InputEvent& in) {
  switch (in.kind) {
    case InputEvent::Move: {
      lastMouse_ = in.screen;
      lastMods_ = in.mods;
      const Win under = windowAt(in.screen);
      // Capture decides the target, but hover follows the window really under the pointer.
      const Win target = capture_ ? capture_ : under;
      updateHover(under, in.screen);
      if (!target || !acceptsInput(target)) return;
      // An answer of 0 means no handler set a cursor, so the arrow returns. isWindow is checked
      // again because the SetCursor handler may have destroyed the target.
      if (send(target, Msg::SetCursor) == 0) setCursor(Cursor::Arrow);
      if (isWindow(target)) deliverMouse(target, Msg::MouseMove, in.screen, in.mods);
      return;
    }
    case InputEvent::Button: {
      lastMouse_ = in.screen;
      lastMods_ = in.mods;
      const Win target = capture_ ? capture_ : windowAt(in.screen);
      if (!target || !acceptsInput(target)) return;
      const bool left = in.a == 1;
      const bool right = in.a == 2;
      // Only button 1 (left) and button 2 (right) produce messages. Other buttons are dropped.
      if (!left && !right) return;
      std::uint32_t id = left ? (in.down ? Msg::LButtonDown : Msg::LButtonUp)
                              : (in.down ? Msg::RButtonDown : Msg::RButtonUp);
      if (in.down) {
        const std::uint64_t now = in.time;
        const Window* t = find(target);
        const Point d = in.screen - lastClick_.pt;
        // A press is a double click only on the same window and button, within kDoubleClickMs,
        // within kDoubleClickDistance on each axis, and if the window accepts double clicks.
        // Clearing lastClick_ after a double makes a third press start a new pair.
        const bool dbl = t && t->dblClicks && lastClick_.w == target && lastClick_.button == in.a &&
                         now - lastClick_.time <= kDoubleClickMs && std::abs(d.x) <= kDoubleClickDistance &&
                         std::abs(d.y) <= kDoubleClickDistance;
        if (dbl) {
          id = left ? Msg::LButtonDblClk : Msg::RButtonDblClk;
          lastClick_ = {};
        } else {
          lastClick_ = {target, in.a, now, in.screen};
        }
        const Win top = topLevelOf(target);
        // A press in an inactive, non-popup top-level window activates and raises it before the
        // button message is delivered.
        if (top && top != active_ && !find(top)->popup) activate(top);
      }
      deliverMouse(target, id, in.screen, in.mods);
      return;
    }
    case InputEvent::Wheel: {
      // The wheel goes to the focus window first and to the window under the pointer otherwise.
      // Unhandled turns then climb through defaultProc.
      const Win target = focus_ ? focus_ : windowAt(in.screen);
      if (!target || !acceptsInput(target)) return;
      deliverMouse(target, Msg::MouseWheel, in.screen, in.mods, in.a);
      return;
    }
    case InputEvent::Key: {
      if (!focus_ || !acceptsInput(focus_)) return;
      Event e;
      e.id = in.down ? Msg::KeyDown : Msg::KeyUp;
      e.w = in.a;
      e.mods = in.mods;
      sendEvent(focus_, e);
      return;
    }
    case InputEvent::Text: {
      if (!focus_ || !acceptsInput(focus_)) return;
      send(focus_, Msg::Char, static_cast<std::intptr_t>(in.codepoint));
      return;
    }
    case InputEvent::Close:
      // The native close becomes a Close message, so a handler may refuse it. Otherwise
      // defaultProc destroys the window.
      if (isWindow(in.w) && acceptsInput(in.w)) send(in.w, Msg::Close);
      return;
    case InputEvent::Expose:
      // An expose repaints the whole frame.
      invalidate(in.w);
      return;
  }
}

void WindowSystem::beginMove(Win topLevel) {
  if (!isWindow(topLevel) || isChild(topLevel)) return;
  moveLoop(topLevel);
}

// Runs its own nested loop and returns at once if the left button is not down. Each step offsets
// the window by the pointer's travel from the start, pumps the backend for up to 10 ms, discards
// queued input and paints. Posts and cross-thread sends stay queued until it ends. A headless
// backend with nothing to pump ends it.
void WindowSystem::moveLoop(Win topLevel) {
  std::uint32_t buttons = 0;
  const Point start = backend_->globalMouse(buttons);
  if (!(buttons & Mod::LButton)) return;
  const Rect origin = rect(topLevel);
  while (isWindow(topLevel) && !quit_) {
    const Point now = backend_->globalMouse(buttons);
    const Point d = now - start;
    const Rect target = origin.offset(d);
    if (target != rect(topLevel)) setRect(topLevel, target);
    if (!(buttons & Mod::LButton)) break;
    if (!backend_->pump(10) && backend_->headless()) break;
    std::deque<InputEvent> drop;
    {
      std::scoped_lock l(queueLock_);
      drop.swap(input_);  // the move owns the mouse; its events end here
    }
    paintDirty();
  }
  // Prevents the press that began the move from pairing with the next press into a double click.
  lastClick_ = {};
}

// --- loops ---

bool WindowSystem::processPending() {
  // Each round takes one item, and the lock is held only while popping, so handlers may post and
  // send. The 10000-round cap bounds a call while handlers keep posting. Dirty windows are painted
  // once, at the end.
  bool any = false;
  for (int round = 0; round < 10000; ++round) {
    std::shared_ptr<CrossSend> cross;
    Posted post{};
    InputEvent input{};
    int kind = 0;
    {
      std::scoped_lock l(queueLock_);
      if (!crossSends_.empty()) {
        cross = crossSends_.front();
        crossSends_.pop_front();
        kind = 1;
      } else if (!posted_.empty()) {
        post = posted_.front();
        posted_.pop_front();
        kind = 2;
      } else if (!input_.empty()) {
        input = input_.front();
        input_.pop_front();
        kind = 3;
      }
    }
    if (kind == 0) {
      if (fireTimers()) {
        any = true;
        continue;
      }
      break;
    }
    any = true;
    if (kind == 1) {
      // A dead target answers 0, so the sender is still released.
      cross->result.set_value(isWindow(cross->w) ? send(cross->w, cross->id, cross->wp, cross->lp) : 0);
    } else if (kind == 2) {
      if (isWindow(post.w)) send(post.w, post.id, post.wp, post.lp);  // messages to dead windows are dropped
    } else {
      dispatchInput(input);
    }
    // After quit, anything still queued stays queued.
    if (quit_) break;
  }
  paintDirty();
  return any;
}

bool WindowSystem::processOnce(int waitMs) {
  // When nothing was pending, it waits in the backend until waitMs or the next timer or hover
  // deadline, whichever comes first. Example: waitMs 100 with a deadline 30 ms away waits 30, and
  // a deadline already past waits 0.
  if (processPending()) return true;
  const std::uint64_t now = backend_->nowMs();
  const std::uint64_t due = nextTimerDue();
  int wait = waitMs;
  if (due != UINT64_MAX) wait = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(waitMs), due > now ? due - now : 0));
  const bool alive = backend_->pump(wait);
  const bool did = processPending();
  return did || alive;
}

int WindowSystem::run() {
  while (!quit_) {
    // A headless backend with nothing left to do ends the loop.
    if (!processOnce(100) && backend_->headless()) break;
  }
  return exitCode_;
}

void WindowSystem::quit(int code) {
  quit_ = true;
  exitCode_ = code;
  // The wake lets a blocked pump return so the loop sees quit_.
  backend_->wake();
}

// The owner is disabled only if it was enabled, and only then re-enabled and activated afterwards.
// The result is endModal's value, or -1 if the dialog died, quit was called or a headless backend
// went idle. The dialog is hidden, not destroyed. Each nested call waits on its own dialog's key.
std::intptr_t WindowSystem::runModal(Win dialog, Win owner) {
  if (!isWindow(dialog)) return -1;
  const bool ownerWasEnabled = owner && isEnabled(owner);
  if (ownerWasEnabled) enable(owner, false);
  show(dialog, true);
  activate(dialog);
  // A result stored by an endModal before this call is discarded.
  modalResults_.erase(dialog);
  ++modalDepth_;
  std::intptr_t result = -1;
  while (!quit_ && isWindow(dialog)) {
    if (auto it = modalResults_.find(dialog); it != modalResults_.end()) {
      result = it->second;
      modalResults_.erase(it);
      break;
    }
    if (!processOnce(100) && backend_->headless()) break;  // nothing can end it: give up
  }
  --modalDepth_;
  if (ownerWasEnabled && isWindow(owner)) {
    enable(owner, true);
    activate(owner);
  }
  if (isWindow(dialog)) show(dialog, false);
  return result;
}

void WindowSystem::endModal(Win dialog, std::intptr_t result) {
  // runModal reads the result on its next iteration, and the wake keeps that iteration from
  // waiting out the pump.
  modalResults_[dialog] = result;
  backend_->wake();
}

// --- painting ---

void WindowSystem::invalidate(Win w, const Rect* clientRect) {
  // The dirty area is kept per top-level window in its client coordinates. A child's area is
  // offset by its position and clipped to the frame. Example: a child at (10,20) invalidating a
  // 5x5 area at its origin adds x 10..15, y 20..25.
  const Win top = topLevelOf(w);
  Window* t = find(top);
  if (!t) return;
  Rect r = clientRect ? clientRect->offset(clientRectIn(w, top).topLeft()) : clientRectIn(w, top);
  if (isChild(w) && !clientRect) r = clientRectIn(w, top);
  t->dirty = t->dirty.unite(r.intersect(Rect{0, 0, t->rect.width(), t->rect.height()}));
}

// area is the window's rect in frame coordinates, clipped to the parent's area. Only its overlap
// with dirty is drawn, minus the excluded rects. The Paint l points at a PaintContext holding that
// overlap in client coordinates. save and restore keep the clip and translation from reaching
// siblings.
void WindowSystem::paintTree(Win w, Painter& p, Point origin, const Rect& clip, const Rect& dirty) {
  Window* x = find(w);
  if (!x || !x->shown || x->destroying) return;
  const Rect area = Rect::xywh(origin.x, origin.y, x->rect.width(), x->rect.height()).intersect(clip);
  const Rect todo = area.intersect(dirty);
  if (todo.empty()) return;
  p.save();
  std::vector<Rect> holes;
  for (const Rect& h : x->excluded) holes.push_back(h.offset(origin));
  p.clipExcluding(todo, holes);
  p.translate(origin);
  PaintContext ctx{&p, todo.offset(-origin.x, -origin.y)};
  send(w, Msg::Paint, 0, reinterpret_cast<std::intptr_t>(&ctx));
  p.restore();
  // Children paint after their parent, bottom to top, so upper siblings cover lower ones, and each
  // child is clipped to its parent's area.
  for (Win c : std::vector<Win>(x->children)) {
    const Window* k = find(c);
    if (!k) continue;
    // Excluded parts of the parent show what lies below, not its children.
    paintTree(c, p, origin + k->rect.topLeft(), area, dirty);
  }
}

void WindowSystem::compose(Win topLevel) {
  Window* t = find(topLevel);
  if (!t || t->dirty.empty()) return;
  // dirty is cleared before painting, so invalidates made by Paint handlers gather for the next
  // compose.
  const Rect dirty = t->dirty;
  t->dirty = {};
  if (!t->frame.valid()) return;
  {
    Painter p(t->frame);
    p.save();
    p.clip(dirty);
    // The dirty area is filled with opaque black first, so uncovered pixels do not keep stale
    // content.
    p.fill(dirty, 0xFF000000u);
    p.restore();
    paintTree(topLevel, p, {0, 0}, Rect{0, 0, t->rect.width(), t->rect.height()}, dirty);
  }
  if (t->shown) backend_->present(topLevel, t->frame, dirty);
}

void WindowSystem::paintDirty() {
  // The list is copied because paint handlers may restack or destroy windows.
  for (Win t : std::vector<Win>(topLevels_))
    if (Window* x = find(t); x && !x->dirty.empty()) compose(t);
}

// Composes at once instead of waiting for the end of processPending.
void WindowSystem::updateNow(Win w) {
  const Win top = topLevelOf(w);
  if (top) compose(top);
}

const Surface* WindowSystem::frameOf(Win topLevel) const {
  const Window* t = find(topLevel);
  // The pointer refers into the record and is valid only while the window exists.
  return t ? &t->frame : nullptr;
}

// Hook ids start at 1 and are never reused. removeHook with an unknown id does nothing.
int WindowSystem::addHook(std::function<void(Win, const Event&)> hook) {
  hooks_[nextHook_] = std::move(hook);
  return nextHook_++;
}

void WindowSystem::removeHook(int id) { hooks_.erase(id); }

}  // namespace t5::plat
