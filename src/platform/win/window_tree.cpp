// The tree: creating and destroying windows, their geometry, visibility,
// enable state, z-order and hit testing.

#include <algorithm>
#include <cassert>
#include <utility>

#include "window_state.h"

namespace t5::plat {
namespace {

WindowSystem* g_current = nullptr;

}  // namespace

WindowSystem::State::State(WindowSystem& owner, std::unique_ptr<Backend> b)
    : sys(owner), backend(std::move(b)), uiThread(std::this_thread::get_id()) {
  backend->setSink(this);
}

WindowSystem::State::~State() { backend->setSink(nullptr); }

WindowSystem::WindowSystem(std::unique_ptr<Backend> backend)
    : s_(std::make_unique<State>(*this, std::move(backend))) {
  g_current = this;
}

WindowSystem::~WindowSystem() {
  s_->quit = true;
  s_->failCrossSends();
  {
    // Other threads still inside post() or sendFrom() finish their wake-up
    // while the backend lives; what they post from now on is dropped.
    std::unique_lock l(s_->queueLock);
    s_->gone = true;
    s_->callersLeft.wait(l, [this] { return s_->callers.load() == 0; });
  }
  for (Win t : s_->topLevels) s_->backend->destroyNative(t);
  s_->topLevels.clear();
  // Nothing is sent any more: lent handlers may be gone by now. Owned ones
  // are deleted with the records; their destructors find no windows left.
  auto windows = std::move(s_->windows);
  auto dead = std::move(s_->dead);
  windows.clear();
  dead.clear();
  if (g_current == this) g_current = nullptr;
}

WindowSystem* WindowSystem::current() { return g_current; }

WindowSystem& ws() {
  assert(g_current);
  return *g_current;
}

Backend& WindowSystem::backend() { return *s_->backend; }

bool WindowSystem::isUiThread() const { return std::this_thread::get_id() == s_->uiThread; }

WindowSystem::State::Record* WindowSystem::State::find(Win w) const {
  const auto it = windows.find(w);
  return it == windows.end() ? nullptr : it->second.get();
}

WindowSystem::State::Record* WindowSystem::State::live(Win w) const {
  Record* r = find(w);
  return r && !r->destroying ? r : nullptr;
}

Win WindowSystem::create(const WindowSpec& desc, Handler* handler) {
  if (desc.child && !s_->live(desc.parent)) return 0;
  auto rec = std::make_unique<State::Record>();
  const Win id = s_->nextId++;
  rec->id = id;
  rec->parent = desc.parent;
  rec->child = desc.child;
  rec->handler = handler;
  rec->rect = desc.rect;
  rec->dblClicks = desc.dblClicks;
  rec->popup = desc.popup;
  rec->topmost = desc.topmost;
  rec->title = desc.title;
  rec->className = desc.className;
  State::Record* raw = rec.get();
  s_->windows[id] = std::move(rec);
  if (desc.child) {
    s_->find(desc.parent)->children.push_back(id);
  } else {
    s_->topLevels.push_back(id);
    raw->frame = Surface(std::max(1, desc.rect.width()), std::max(1, desc.rect.height()));
    // A pop-up belongs to its owner's top-level window (a dialog opened by a
    // panel): it stays above all of it and is modal for all of it.
    const Win owner = s_->live(desc.parent) ? topLevelOf(desc.parent) : 0;
    raw->parent = owner;
    s_->backend->createNative(id, TopLevelSpec{desc.rect, desc.title, desc.taskbar, desc.topmost, desc.popup, owner});
    // A new window opens above the others, below the topmost ones.
    if (!desc.topmost) raise(id);
  }
  send(id, Msg::Create);
  // Creation may already have resized the window; the first size it hears is the one it has.
  if (State::Record* r = s_->live(id)) send(id, Msg::Size, r->rect.width(), r->rect.height());
  if (desc.visible && isWindow(id)) show(id, true);
  return isWindow(id) ? id : 0;
}

void WindowSystem::adopt(Win w, std::unique_ptr<Handler> handler) {
  State::Record* r = s_->live(w);
  if (!r || r->handler != handler.get()) return;  // the handler goes with this call
  r->owned = std::move(handler);
}

void WindowSystem::State::destroyTree(Record* r) {
  if (r->destroying) return;
  r->destroying = true;
  // Children and owned windows are still there while the window hears of its end.
  Event e;
  e.id = Msg::Destroy;
  deliver(r->id, e);
  for (Win c : std::vector<Win>(r->children))
    if (Record* k = find(c)) destroyTree(k);
  for (Win t : std::vector<Win>(topLevels))
    if (Record* o = find(t); o && o->parent == r->id) destroyTree(o);
  unlink(r);
}

// Takes a destroyed window out of the tree and out of every reference to it;
// the record itself waits in `dead` until no call into its handler runs.
void WindowSystem::State::unlink(Record* r) {
  const Win d = r->id;
  if (r->child) {
    if (Record* p = find(r->parent)) {
      std::erase(p->children, d);
      // What the child covered shows its parent again.
      if (r->shown && sys.isVisible(r->parent)) sys.invalidate(r->parent, &r->rect);
    }
  } else {
    std::erase(topLevels, d);
    backend->destroyNative(d);
  }
  if (focus == d) focus = 0;
  if (capture == d) {
    capture = 0;
    backend->grabPointer(0);
  }
  if (active == d) {
    active = 0;
    activeLost = true;
    activeLostOwner = r->parent;
  }
  if (hoverWin == d) hoverWin = 0;
  if (moving == d) moving = 0;
  if (lastClick.w == d) lastClick = {};
  std::erase_if(timers, [d](const Timer& t) { return t.w == d; });
  modalResults.erase(d);
  for (auto& [id, x] : windows)
    if (x->savedFocus == d) x->savedFocus = 0;
  auto it = windows.find(d);
  dead.push_back(std::move(it->second));
  windows.erase(it);
}

void WindowSystem::State::reap() {
  for (;;) {
    std::vector<std::unique_ptr<Record>> done;
    for (auto& r : dead)
      if (r->calls == 0) done.push_back(std::move(r));
    std::erase(dead, nullptr);
    if (done.empty()) return;
    // Owned handlers go now; their destructors may use the window system.
    done.clear();
  }
}

void WindowSystem::destroy(Win w) {
  State::Record* r = s_->find(w);
  if (!r) return;
  ++s_->destroyDepth;
  s_->destroyTree(r);
  if (--s_->destroyDepth != 0) return;
  s_->reap();
  if (s_->activeLost) {
    s_->activeLost = false;
    s_->activateInstead(std::exchange(s_->activeLostOwner, 0));
  }
}

bool WindowSystem::isWindow(Win w) const { return s_->live(w) != nullptr; }

Win WindowSystem::parentOf(Win w) const {
  const State::Record* x = s_->find(w);
  return x ? x->parent : 0;
}

bool WindowSystem::isChild(Win w) const {
  const State::Record* x = s_->find(w);
  return x && x->child;
}

Win WindowSystem::topLevelOf(Win w) const {
  const State::Record* x = s_->find(w);
  while (x && x->child) x = s_->find(x->parent);
  return x ? x->id : 0;
}

std::vector<Win> WindowSystem::children(Win w) const {
  const State::Record* x = s_->find(w);
  return x ? x->children : std::vector<Win>{};
}

std::string WindowSystem::className(Win w) const {
  const State::Record* x = s_->find(w);
  return x ? x->className : std::string{};
}

Handler* WindowSystem::handler(Win w) const {
  const State::Record* x = s_->find(w);
  return x ? x->handler : nullptr;
}

void WindowSystem::setRect(Win w, const Rect& r) {
  State::Record* x = s_->find(w);
  if (!x) return;
  const bool resized = r.width() != x->rect.width() || r.height() != x->rect.height();
  if (x->child && isVisible(w)) invalidate(x->parent, &x->rect);
  x->rect = r;
  if (!x->child) {
    if (resized) x->frame = Surface(std::max(1, r.width()), std::max(1, r.height()));
    s_->backend->moveNative(w, r);
  }
  if (resized) send(w, Msg::Size, r.width(), r.height());
  invalidate(w);
}

Rect WindowSystem::rect(Win w) const {
  const State::Record* x = s_->find(w);
  return x ? x->rect : Rect{};
}

Point WindowSystem::clientSize(Win w) const {
  const Rect r = rect(w);
  return {r.width(), r.height()};
}

Point WindowSystem::toScreen(Win w, Point client) const {
  const State::Record* x = s_->find(w);
  while (x) {
    client = client + x->rect.topLeft();
    if (!x->child) break;
    x = s_->find(x->parent);
  }
  return client;
}

Point WindowSystem::toClient(Win w, Point screen) const { return screen - toScreen(w, {0, 0}); }

Rect WindowSystem::screenRect(Win w) const {
  const Point o = toScreen(w, {0, 0});
  const Rect r = rect(w);
  return Rect::xywh(o.x, o.y, r.width(), r.height());
}

Rect WindowSystem::State::clientRectIn(Win w, Win topLevel) const {
  const Point a = sys.toScreen(w, {0, 0});
  const Point b = sys.toScreen(topLevel, {0, 0});
  const Rect r = sys.rect(w);
  return Rect::xywh(a.x - b.x, a.y - b.y, r.width(), r.height());
}

void WindowSystem::show(Win w, bool shown) {
  State::Record* x = s_->live(w);
  if (!x || x->shown == shown) return;
  x->shown = shown;
  send(w, Msg::ShowWindow, shown ? 1 : 0);
  if (!(x = s_->live(w))) return;
  if (!x->child) s_->backend->showNative(w, shown);
  if (x->child) invalidate(x->parent, &x->rect);
  else invalidate(w);
  if (!shown) {
    // Focus and capture never stay on hidden windows.
    if (s_->focus && !isVisible(s_->focus)) setFocus(0);
    if (s_->capture && !isVisible(s_->capture)) releaseCapture();
    // Looked up again: the messages above may have destroyed it.
    if (State::Record* y = s_->live(w); y && !y->child && s_->active == w) {
      s_->active = 0;
      s_->activateInstead(y->parent);
    }
  }
}

bool WindowSystem::isVisible(Win w) const {
  const State::Record* x = s_->find(w);
  while (x) {
    if (!x->shown) return false;
    if (!x->child) return true;
    x = s_->find(x->parent);
  }
  return false;
}

void WindowSystem::enable(Win w, bool enabled) {
  State::Record* x = s_->live(w);
  if (!x || x->enabled == enabled) return;
  x->enabled = enabled;
  if (!enabled && s_->capture && !acceptsInput(s_->capture)) releaseCapture();
  send(w, Msg::Enable, enabled ? 1 : 0);
}

bool WindowSystem::isEnabled(Win w) const {
  const State::Record* x = s_->find(w);
  return x && x->enabled;
}

bool WindowSystem::acceptsInput(Win w) const {
  const State::Record* x = s_->find(w);
  while (x) {
    if (!x->enabled || x->destroying) return false;
    if (!x->child) return true;
    x = s_->find(x->parent);
  }
  return false;
}

void WindowSystem::raise(Win w) {
  State::Record* x = s_->live(w);
  if (!x) return;
  if (x->child) {
    State::Record* p = s_->find(x->parent);
    if (!p || p->children.back() == w) return;
    std::erase(p->children, w);
    p->children.push_back(w);
    invalidate(w);
    return;
  }
  s_->restack(w, false);
}

// Puts a top-level window above the others, then the windows it owns (and
// theirs) in their order, then every topmost window; the screen follows for
// the windows that moved.
void WindowSystem::State::restack(Win top, bool activateNative) {
  std::vector<Win> lifted{top};
  for (std::size_t i = 0; i < lifted.size(); ++i)
    for (Win t : topLevels)
      if (Record* o = find(t); o && o->parent == lifted[i] && std::find(lifted.begin(), lifted.end(), t) == lifted.end())
        lifted.push_back(t);
  std::stable_sort(lifted.begin() + 1, lifted.end(), [this](Win a, Win b) {
    return std::find(topLevels.begin(), topLevels.end(), a) < std::find(topLevels.begin(), topLevels.end(), b);
  });
  for (Win t : lifted) std::erase(topLevels, t);
  topLevels.insert(topLevels.end(), lifted.begin(), lifted.end());
  std::vector<Win> topmost;
  for (Win t : topLevels)
    if (find(t)->topmost) topmost.push_back(t);
  for (Win t : topmost) std::erase(topLevels, t);
  topLevels.insert(topLevels.end(), topmost.begin(), topmost.end());
  const auto from = std::find(topLevels.begin(), topLevels.end(), top);
  for (auto it = from; it != topLevels.end(); ++it)
    if (Record* r = find(*it); r && r->shown) backend->raiseNative(*it, activateNative && *it == top);
}

void WindowSystem::setExcluded(Win w, std::vector<Rect> clientRects) {
  if (State::Record* x = s_->find(w)) {
    x->excluded = std::move(clientRects);
    invalidate(w);
  }
}

void WindowSystem::setTitle(Win w, std::string title) {
  if (State::Record* x = s_->find(w)) x->title = std::move(title);
}

std::string WindowSystem::title(Win w) const {
  const State::Record* x = s_->find(w);
  return x ? x->title : std::string{};
}

// The deepest visible window of one top-level window at a screen point, 0
// when the point is outside it or in an excluded part of it.
Win WindowSystem::State::hitIn(const Record* t, Point screen) const {
  if (!t || !t->shown || t->destroying || !t->rect.contains(screen)) return 0;
  Win hit = t->id;
  Point local = screen - t->rect.topLeft();
  if (std::any_of(t->excluded.begin(), t->excluded.end(), [&](const Rect& r) { return r.contains(local); })) return 0;
  for (bool descended = true; descended;) {
    descended = false;
    const Record* cur = find(hit);
    for (auto c = cur->children.rbegin(); c != cur->children.rend(); ++c) {
      const Record* k = find(*c);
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

Win WindowSystem::windowAt(Point screen) const {
  for (auto it = s_->topLevels.rbegin(); it != s_->topLevels.rend(); ++it)
    if (const Win hit = s_->hitIn(s_->find(*it), screen)) return hit;
  return 0;
}

}  // namespace t5::plat
