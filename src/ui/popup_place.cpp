#include "popup_place.h"

namespace t5::ui {

using namespace t5::plat;

Point PopupCascade::next() {
  static constexpr Point kOffsets[] = {{0, 0}, {15, 15}, {30, 30}};
  const Point p = kOffsets[index_];
  index_ = (index_ + 1) % 3;
  return p;
}

PopupCascade& popupCascade() {
  static PopupCascade cascade;
  return cascade;
}

Point NextCascadeOffset() { return popupCascade().next(); }

void PlacePopup(Win w, PopupCascade& cascade) {
  if (!w || !ws().isWindow(w)) return;
  // The usable part of the owner's monitor: never across two monitors, never under a panel.
  const Rect desk = ws().workArea(ws().parentOf(w));
  const Point size = ws().clientSize(w);
  const Rect r = ws().rect(w);
  const Point off = cascade.next();
  const int x = desk.l + desk.width() / 2 - size.x / 2 + off.x;
  const int y = desk.t + desk.height() / 2 - size.y / 2 + off.y;
  ws().setRect(w, Rect::xywh(x, y, r.width(), r.height()));
}

}  // namespace t5::ui
