#include "btn_wnd.h"

#include "platform/gfx/painter.h"
#include "resources.h"

namespace t5::ui {

using namespace t5::plat;

BtnWnd::BtnWnd(Win parentWin, int x, int y, int frames, int bitmap, bool visible)
    : bitmapId(bitmap), parent(parentWin), frameCount(frames < 1 ? 1 : frames) {
  strip = picture(bitmap);
  const int width = strip ? strip->width() : 20;
  const int height = strip ? strip->height() : 20;
  frameWidth = width / frameCount;
  rect = {0, 0, frameWidth, height};
  WindowSpec desc;
  desc.parent = parentWin;
  desc.rect = Rect::xywh(x, y, frameWidth, height);
  desc.className = "MYBTNWND";
  desc.dblClicks = true;
  hwnd = ws().create(desc, this);
  if (hwnd) ws().show(hwnd, visible);
}

BtnWnd::~BtnWnd() {
  if (hwnd && ws().isWindow(hwnd)) ws().destroy(hwnd);
}

void BtnWnd::notify(std::uint32_t msg, std::intptr_t w, std::intptr_t l) { ws().post(parent, msg, w, l); }

void BtnWnd::Draw(bool refresh) {
  if (!back.valid()) return;
  Painter p(back);
  p.fill(rect, rgb(0, 0, 0));
  if (strip) {
    if (state >= 0 && state < frameCount) {
      p.copy(*strip, Rect::xywh(frameWidth * state, 0, frameWidth, rect.height()), {0, 0});
    } else {
      // The strip has no picture for this state (a two-frame button that is
      // disabled): the first frame under a grey veil reads as disabled.
      p.copy(*strip, Rect::xywh(0, 0, frameWidth, rect.height()), {0, 0});
      p.fill(rect, argb(150, 96, 96, 96));
    }
  }
  if (refresh && hwnd) {
    ws().invalidate(hwnd);
    ws().updateNow(hwnd);
  }
}

void BtnWnd::Enable(bool enable) {
  ws().enable(hwnd, enable);
  state = enable ? 0 : 2;
  Draw(true);
}

void BtnWnd::SetState(int s) {
  if (s == state) return;
  state = s;
  Draw(true);
}

void BtnWnd::Cancel() {
  if (repeatTimer != -1) {
    ws().killTimer(hwnd, static_cast<std::uint32_t>(repeatTimer));
    repeatTimer = -1;
  }
  if (pressed) {
    pressed = false;
    ws().releaseCapture();
    state = 0;
    Draw(true);
  }
}

void BtnWnd::OnLButtonDown(int, int, unsigned) {
  ws().setCapture(hwnd);
  pressed = true;
  state = 1;
  Draw(true);
  if (autoRepeat) {
    ws().setTimer(hwnd, kRepeatTimer, kRepeatMs);
    repeatTimer = static_cast<int>(kRepeatTimer);
  }
}

void BtnWnd::OnMouseMove(int x, int y, unsigned) {
  if (autoRepeat || !pressed) return;
  const int inside = rect.contains({x, y}) ? 1 : 0;
  if (state != inside) {
    state = inside;
    Draw(true);
  }
}

void BtnWnd::OnLButtonUp(int x, int y, unsigned) {
  if (repeatTimer != -1) {
    ws().killTimer(hwnd, static_cast<std::uint32_t>(repeatTimer));
    repeatTimer = -1;
  }
  if (!pressed) return;
  pressed = false;
  ws().releaseCapture();
  state = 0;
  Draw(true);
  if (rect.contains({x, y})) notify(WM_BUTTON_NOTIFY, 0, static_cast<std::intptr_t>(hwnd));
}

std::intptr_t BtnWnd::onMessage(Win self, const Event& e) {
  switch (e.id) {
    case Msg::Create:
      hwnd = self;
      back = Surface(rect.width(), rect.height());
      Draw(true);
      return 0;
    case Msg::Size:
      return 0;
    case Msg::SetFocus:
      ws().raise(self);
      return 0;
    case Msg::Paint: {
      const auto* ctx = reinterpret_cast<const PaintContext*>(e.l);
      if (back.valid()) ctx->painter->copy(back, ctx->invalid, ctx->invalid.topLeft());
      return 0;
    }
    case Msg::Timer:
      if (static_cast<int>(e.w) == repeatTimer && autoRepeat)
        notify(WM_BUTTON_NOTIFY, 0, static_cast<std::intptr_t>(hwnd));
      return 0;
    case Msg::MouseMove:
      OnMouseMove(e.pt.x, e.pt.y, e.mods);
      return 0;
    case Msg::LButtonDown:
      if (ws().focus() != self && ws().isEnabled(self)) {
        ws().setFocus(self);
        ws().raise(self);
      }
      OnLButtonDown(e.pt.x, e.pt.y, e.mods);
      return 0;
    case Msg::LButtonUp:
      OnLButtonUp(e.pt.x, e.pt.y, e.mods);
      return 0;
    default:
      return kDefault;  // a double click is left alone: one click, not two
  }
}

ChkWnd::ChkWnd(Win parentWin, int x, int y, int frames, int bitmap, bool visible)
    : BtnWnd(parentWin, x, y, frames, bitmap, visible) {}

void ChkWnd::SetDragState(bool active, int s) {
  if (!dragMode) return;
  dragActive = active;
  dragState = active ? s : -1;
}

void ChkWnd::OnLButtonDown(int, int, unsigned) {
  state = toggled(state);
  Draw(true);
  notify(WM_BUTTON_NOTIFY, state, static_cast<std::intptr_t>(hwnd));
  if (dragMode && !dragActive) notify(WM_CHECK_DRAG, 1, state);
}

void ChkWnd::OnLButtonUp(int, int, unsigned) {
  if (dragMode && dragActive) notify(WM_CHECK_DRAG, 0, 0);
}

void ChkWnd::OnMouseMove(int, int, unsigned keys) {
  if (!dragMode || !dragActive) return;
  if (keys & Mod::LButton) {
    if ((dragState == 0 || dragState == 1) && dragState != state) {
      SetState(dragState);
      notify(WM_BUTTON_NOTIFY, state, static_cast<std::intptr_t>(hwnd));
    }
  } else {
    dragActive = false;
  }
}

}  // namespace t5::ui
