// Painting: invalidated parts of each top-level window are recomposed from
// its windows in z-order (each window paints itself, its children over it)
// and presented.

#include <algorithm>

#include "window_state.h"

namespace t5::plat {

// The optional clientRect is in w's client coordinates and is shifted by where that client area
// sits in the top-level window; without it the whole client area is marked. The result is clipped
// to the top-level's own size before joining its dirty area.
void WindowSystem::invalidate(Win w, const Rect* clientRect) {
  const Win top = topLevelOf(w);
  State::Record* t = s_->find(top);
  if (!t) return;
  const Rect area = s_->clientRectIn(w, top);
  const Rect r = clientRect ? clientRect->offset(area.topLeft()) : area;
  t->dirty = t->dirty.unite(r.intersect(Rect{0, 0, t->rect.width(), t->rect.height()}));
}

void WindowSystem::State::paintTree(Win w, Painter& p, Point origin, const Rect& clip, const Rect& dirty) {
  Record* x = live(w);
  if (!x || !x->shown) return;
  // Children get this area as their clip, so nothing of a child paints outside its parent.
  const Rect area = Rect::xywh(origin.x, origin.y, x->rect.width(), x->rect.height()).intersect(clip);
  const Rect todo = area.intersect(dirty);
  if (todo.empty()) return;
  p.save();
  std::vector<Rect> holes;
  for (const Rect& h : x->excluded) holes.push_back(h.offset(origin));
  p.clipExcluding(todo, holes);
  p.translate(origin);
  PaintContext ctx{&p, todo.offset(-origin.x, -origin.y)};
  sys.send(w, Msg::Paint, 0, reinterpret_cast<std::intptr_t>(&ctx));
  p.restore();
  // The Paint handler may have destroyed w, so its record is looked up again before the children
  // are read.
  if (!(x = live(w))) return;
  // A copy, so handlers that add or remove children do not disturb the walk.
  for (Win c : std::vector<Win>(x->children)) {
    const Record* k = live(c);
    if (!k) continue;
    // Excluded parts of the parent show what lies below, not its children.
    paintTree(c, p, origin + k->rect.topLeft(), area, dirty);
  }
}

void WindowSystem::State::compose(Win topLevel) {
  Record* t = live(topLevel);
  if (!t || t->dirty.empty()) return;
  // Dirty is taken and cleared before painting, so invalidations made by Paint handlers wait for a
  // later compose; with no valid frame the area is dropped unpainted.
  const Rect dirty = t->dirty;
  t->dirty = {};
  if (!t->frame.valid()) return;
  {
    Painter p(t->frame);
    p.save();
    p.clip(dirty);
    p.fill(dirty, 0xFF000000u);
    p.restore();
    paintTree(topLevel, p, {0, 0}, Rect{0, 0, t->rect.width(), t->rect.height()}, dirty);
  }
  // Painting may have destroyed or hidden the window, hence the fresh lookup.
  if ((t = live(topLevel)) && t->shown) backend->present(topLevel, t->frame, dirty);
}

void WindowSystem::State::paintDirty() {
  for (Win t : std::vector<Win>(topLevels))
    if (Record* x = live(t); x && !x->dirty.empty()) compose(t);
}

void WindowSystem::updateNow(Win w) {
  if (const Win top = topLevelOf(w)) s_->compose(top);
}

const Surface* WindowSystem::frameOf(Win topLevel) const {
  const State::Record* t = s_->find(topLevel);
  return t ? &t->frame : nullptr;
}

}  // namespace t5::plat
