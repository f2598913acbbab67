/*
 * Implements the Wnd base. CreateWnd makes the window hidden and shows it afterwards when asked.
 * onMessage records the handle and keeps the back buffer matched to the client size before it
 * hands every message to the virtual OnMessage. The default OnMessage paints by copying the
 * invalid part of the buffer.
 */
#include "wnd.h"

#include "platform/gfx/painter.h"

namespace t5::ui {

using namespace t5::plat;

Wnd::~Wnd() {
  // Only reached from the window system once the window is gone, or at its
  // end (when nothing may be sent any more).
}

bool Wnd::CreateWnd(WindowSpec spec) {
  spec.parent = parent;
  const bool visible = spec.visible;
  // The window is shown only after create returns, so the object's Create handling has run before
  // it appears.
  spec.visible = false;
  const Win w = ws().create(spec, this);
  if (!w) return false;
  if (visible) ws().show(w, true);
  return ws().isWindow(w);
}

void Wnd::Destroy() {
  if (hwnd && ws().isWindow(hwnd)) ws().destroy(hwnd);
}

void Wnd::Refresh() {
  if (!hwnd || !ws().isWindow(hwnd)) return;
  ws().invalidate(hwnd);
  ws().updateNow(hwnd);
}

void Wnd::Notify(std::uint32_t msg, int value, std::intptr_t lparam, bool send) {
  if (send) ws().send(parent, msg, NotifyParam(id, value), lparam);
  else ws().post(parent, msg, NotifyParam(id, value), lparam);
}

std::intptr_t Wnd::onMessage(Win self, const Event& e) {
  switch (e.id) {
    case Msg::Create: {
      hwnd = self;
      const Point size = ws().clientSize(self);
      // The buffer is at least 1×1, so a window with a zero-sized client area still has a valid
      // one.
      back = Surface(std::max(1, size.x), std::max(1, size.y));
      break;
    }
    case Msg::Size: {
      // Size brings the width in wParam and the height in lParam; a 0×24 client area gets a 1×24
      // buffer, which is reallocated only when the size changes.
      const int w = std::max(1, static_cast<int>(e.w)), h = std::max(1, static_cast<int>(e.l));
      if (!back.valid() || back.width() != w || back.height() != h) back = Surface(w, h);
      break;
    }
    default:
      break;
  }
  return OnMessage(e);
}

std::intptr_t Wnd::OnMessage(const Event& e) {
  if (e.id == Msg::Paint) {
    const auto* ctx = reinterpret_cast<const PaintContext*>(e.l);
    if (back.valid()) ctx->painter->copy(back, ctx->invalid, ctx->invalid.topLeft());
    return 0;
  }
  return kDefault;
}

}  // namespace t5::ui
