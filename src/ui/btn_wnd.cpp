/*
 * Draws and drives picture buttons whose states are frames of one horizontal strip: 0 up, 1
 * pressed, 2 disabled. OnMessage routes mouse, timer and capture events to three virtual handlers.
 * ChkWnd overrides those handlers to toggle on a press and to paint one state across neighbouring
 * buttons while dragging. The pressed flag and repeatTimer are the state that both a release and
 * Cancel unwind.
 */
#include "btn_wnd.h"

#include "platform/gfx/painter.h"
#include "resources.h"

namespace t5::ui {

using namespace t5::plat;

BtnWnd::BtnWnd(Win parentWin, int x, int y, int frames, int bitmap, bool visible)
    : Wnd(parentWin), bitmapId(bitmap), frameCount(frames < 1 ? 1 : frames) {
  strip = picture(bitmap);
  // Without its picture the button is 20 by 20 pixels.
  const int width = strip ? strip->width() : 20;
  const int height = strip ? strip->height() : 20;
  // For example, a 41-pixel strip of 2 frames gives 20-pixel frames; the leftover column is never
  // shown.
  frameWidth = width / frameCount;
  rect = {0, 0, frameWidth, height};
  WindowSpec desc;
  desc.rect = Rect::xywh(x, y, frameWidth, height);
  desc.className = "MYBTNWND";
  desc.dblClicks = true;
  desc.visible = visible;
  CreateWnd(desc);
}

void BtnWnd::Draw(bool refresh) {
  if (!back.valid()) return;
  Painter p(back);
  p.fill(rect, rgb(0, 0, 0));
  if (strip) {
    // Frame n starts at column frameWidth * n, so only states below frameCount have a picture of
    // their own.
    if (state >= 0 && state < frameCount) {
      p.copy(*strip, Rect::xywh(frameWidth * state, 0, frameWidth, rect.height()), {0, 0});
    } else {
      // The strip has no picture for this state (a two-frame button that is
      // disabled): the first frame under a grey veil reads as disabled.
      p.copy(*strip, Rect::xywh(0, 0, frameWidth, rect.height()), {0, 0});
      p.fill(rect, argb(150, 96, 96, 96));
    }
  }
  if (refresh) Refresh();
}

void BtnWnd::Enable(bool enable) {
  ws().enable(hwnd, enable);
  // A disabled button is state 2: a three-frame strip shows its third frame, a shorter strip its
  // first frame veiled.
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
    // Capture is released only if this button still holds it.
    if (ws().capture() == hwnd) ws().releaseCapture();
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
    // The timer id is kept so that a release, Cancel and the Timer message can recognise the
    // running repeat.
    repeatTimer = static_cast<int>(kRepeatTimer);
  }
}

void BtnWnd::OnMouseMove(int x, int y, unsigned) {
  // An auto-repeat button stays pressed while held, even off the button. Other buttons show
  // pressed (1) only while the pointer is inside and up (0) outside.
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
  if (ws().capture() == hwnd) ws().releaseCapture();
  state = 0;
  Draw(true);
  // Only a release inside the button counts as a click, so dragging out and letting go cancels it.
  if (rect.contains({x, y})) Notify(WM_BUTTON_NOTIFY, 0);
}

std::intptr_t BtnWnd::OnMessage(const Event& e) {
  const Win self = hwnd;
  switch (e.id) {
    case Msg::Create:
      Draw(true);
      return 0;
    case Msg::Size:
      return 0;
    case Msg::SetFocus:
      ws().raise(self);
      return 0;
    case Msg::Timer:
      // Each tick of the kRepeatMs timer sends one more click while the button is held.
      if (static_cast<int>(e.w) == repeatTimer && autoRepeat) Notify(WM_BUTTON_NOTIFY, 0);
      return 0;
    case Msg::CaptureLost:
      Cancel();
      return 0;
    case Msg::MouseMove:
      OnMouseMove(e.pt.x, e.pt.y, e.mods);
      return 0;
    case Msg::LButtonDown:
      // Pressing takes the focus and raises the button only when it is enabled.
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
      return Wnd::OnMessage(e);  // a double click is left alone: one click, not two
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
  // A check button toggles on the press itself and does not call the base handler, so it takes no
  // capture and never auto-repeats.
  state = toggled(state);
  Draw(true);
  Notify(WM_BUTTON_NOTIFY, state);
  // Only a press made while no gesture is marked active announces a new one, with the state to
  // paint.
  if (dragMode && !dragActive) Notify(WM_CHECK_DRAG, 1, state);
}

void ChkWnd::OnLButtonUp(int, int, unsigned) {
  if (dragMode && dragActive) Notify(WM_CHECK_DRAG, 0, 0);
}

void ChkWnd::OnMouseMove(int, int, unsigned keys) {
  if (!dragMode || !dragActive) return;
  if (keys & Mod::LButton) {
    // dragState -1 (no gesture) paints nothing; a button already in the painted state neither
    // changes nor notifies.
    if ((dragState == 0 || dragState == 1) && dragState != state) {
      SetState(dragState);
      Notify(WM_BUTTON_NOTIFY, state);
    }
  } else {
    // A move without the left button means the button was released elsewhere, which ends the
    // gesture for this button.
    dragActive = false;
  }
}

}  // namespace t5::ui
