/*
 * A vertical fader window that keeps its thumb position pos and its value in step through posOf
 * and valueOf, a linear map where trackBottom is minValue and trackTop is maxValue. Every state
 * change redraws the back surface through Draw. The input handlers and SetFromPixel note the value
 * before a change and call changed, which tells the parent only when the value really moved. A
 * drag holds mouse capture from a press on the thumb until the button is released or the capture
 * is lost.
 */
#include "slider.h"

#include <algorithm>

#include "platform/gfx/painter.h"

namespace t5::ui {

using namespace t5::plat;

Slider::Slider(Win parentWin, int sliderId, Rect rect, const SliderLook& l, int tl, int tt, int tr, int tb,
               float minV, float maxV)
    : Wnd(parentWin),
      value((minV + maxV) / 2),
      maxValue(maxV),
      minValue(minV),
      defaultValue((minV + maxV) / 2),
      look(l),
      trackLeft(tl),
      trackTop(tt),
      trackRight(tr),
      trackBottom(tb) {
  id = sliderId;
  // Kept at one or more, because the default thumb frame width divides by it.
  if (look.frameCount < 1) look.frameCount = 1;
  if (look.thumb) {
    // With no source rect given, frame 0 is the strip's width divided by the frame count: a 60 px
    // strip of 3 frames gives frames 20 px wide.
    if (look.thumbSrc.empty()) look.thumbSrc = Rect{0, 0, look.thumb->width() / look.frameCount, look.thumb->height()};
    frameWidth = look.thumbSrc.width();
    frameHeight = look.thumbSrc.height();
  }
  // The starting value is the midpoint of the range, so the thumb starts halfway between trackTop
  // and trackBottom.
  pos = posOf(value);
  WindowSpec desc;
  desc.rect = rect;
  desc.className = "SLIDERFX";
  desc.dblClicks = true;
  desc.visible = true;
  CreateWnd(desc);
}

int Slider::posOf(float v) const {
  if (maxValue == minValue) return trackBottom;
  // Example: range 0–10 on a track from 20 to 120; v = 5 gives 120 − 5·100/10 = 70, truncated
  // towards zero.
  return trackBottom - static_cast<int>((v - minValue) * static_cast<float>(trackBottom - trackTop) / (maxValue - minValue));
}

float Slider::valueOf(int p) const {
  if (trackBottom == trackTop) return minValue;
  // The inverse of posOf: p = 70 on that track gives 0 − (70 − 120)·10/100 = 5.
  return minValue - static_cast<float>(p - trackBottom) * (maxValue - minValue) / static_cast<float>(trackBottom - trackTop);
}

Rect Slider::thumbRect() const {
  // thumbSrc.l − thumbSrc.r is minus the frame width, so the thumb is centred between trackLeft
  // and trackRight, plus one pixel, and centred vertically on pos.
  const int x = (trackLeft + trackRight + look.thumbSrc.l - look.thumbSrc.r) / 2 + 1;
  return Rect::xywh(x, pos - frameHeight / 2, frameWidth, frameHeight);
}

void Slider::Draw(bool refresh) {
  if (!back.valid()) return;
  Painter p(back);
  p.fill(back.rect(), rgb(0, 0, 0));
  if (look.background) p.copy(*look.background, back.rect().offset(look.backgroundOrigin), {0, 0});
  // A disabled slider shows only its background, with no thumb.
  if (look.thumb && ws().isEnabled(hwnd)) {
    const Rect dst = thumbRect();
    const bool focused = look.focusLook && ws().focus() == hwnd;
    if (focused && look.thumbFocus) {
      p.drawImage(*look.thumbFocus, look.thumbFocus->rect(), dst);
    } else {
      // Without a separate focus picture, focus is shown as frame 1 of the strip; otherwise the
      // frame chosen by SetFrame is drawn.
      const int frame = focused ? 1 : frameIndex;
      p.drawImage(*look.thumb, look.thumbSrc.offset(frameWidth * frame, 0), dst);
    }
  }
  if (refresh) Refresh();
}

void Slider::SetValue(float v) {
  if (v == value) return;
  value = v;
  pos = posOf(v);
  // A value outside the range snaps both pos and value to the end it passed. No notification is
  // sent here.
  if (pos < trackTop) {
    pos = trackTop;
    value = maxValue;
  } else if (pos > trackBottom) {
    pos = trackBottom;
    value = minValue;
  }
  Draw(true);
}

float Slider::MoveBy(int pixels) {
  if (pixels == 0) return value;
  // Positive pixels move the thumb down and so lower the value.
  pos = std::clamp(pos + pixels, trackTop, trackBottom);
  value = valueOf(pos);
  Draw(true);
  return value;
}

void Slider::SetFromPixel(int, int y) {
  // Only y counts; x is ignored.
  if (y == pos) return;
  const float before = value;
  pos = std::clamp(y, trackTop, trackBottom);
  value = valueOf(pos);
  Draw(true);
  changed(before);
}

void Slider::SetFrame(int index) {
  if (index < 0 || index >= look.frameCount || index == frameIndex) return;
  frameIndex = index;
  Draw(true);
}

void Slider::Enable(bool enable) {
  ws().enable(hwnd, enable);
  Draw(true);
}

void Slider::changed(float before) {
  // A step against an end, or onto the value already there, is no change:
  // the parent hears nothing and has nothing to send.
  if (value == before) return;
  float difference = value - before;
  // The float lives on this stack frame, so the parent may read it only during the sent
  // notification.
  Notify(WM_SLIDER_CHANGED, 0, reinterpret_cast<std::intptr_t>(&difference), true);
}

void Slider::takeFocus() {
  if (ws().focus() != hwnd) ws().setFocus(hwnd);
}

std::intptr_t Slider::OnMessage(const Event& e) {
  const Win self = hwnd;
  const int x = e.pt.x, y = e.pt.y;
  switch (e.id) {
    case Msg::Create:
      Draw(true);
      return 0;
    case Msg::CaptureLost:
      dragging = false;
      lastX = lastY = 0;
      return 0;
    case Msg::LButtonDown: {
      takeFocus();
      const Rect t = thumbRect();
      // The hit area spans frameHeight rows around pos: for a height of 9, rows pos − 4 to pos +
      // 5.
      const Rect hit{t.l, pos - frameHeight / 2, t.r, pos + frameHeight - frameHeight / 2};
      if (!dragging && hit.contains({x, y})) {
        ws().setCapture(self);
        dragging = true;
        lastX = x;
        lastY = y;
      }
      return 0;
    }
    case Msg::MouseMove:
      if (dragging) {
        if (y != lastY) {
          const float before = value;
          // Moves by the pointer's delta, not to its y, so the point where the thumb was grabbed
          // stays under the pointer.
          MoveBy(y - lastY);
          lastX = x;
          lastY = y;
          changed(before);
        }
      } else if (followMode) {
        SetFromPixel(x, y);
      }
      return 0;
    case Msg::LButtonUp:
      if (dragging) {
        dragging = false;
        lastX = lastY = 0;
        if (ws().capture() == self) ws().releaseCapture();
      }
      return 0;
    case Msg::LButtonDblClk: {
      const float before = value;
      SetValue(defaultValue);
      changed(before);
      return 0;
    }
    // A second press soon after the first is a press of its own: a new stroke.
    case Msg::RButtonDown:
    case Msg::RButtonDblClk:
      takeFocus();
      if (jumpMode) {
        SetFromPixel(x, y);
        Notify(WM_SLIDER_PAINT, 1, 0);
      }
      return 0;
    case Msg::RButtonUp:
      if (jumpMode) {
        SetFromPixel(x, y);
        Notify(WM_SLIDER_PAINT, 0, 0);
      }
      return 0;
    case Msg::MouseWheel: {
      const int step = (e.mods & Mod::Shift) ? 8 : (e.mods & Mod::Ctrl) ? 4 : 1;
      const float before = value;
      // A notch of 120 moves 1, 4 (Ctrl) or 8 (Shift) pixels, upwards for a positive delta; a
      // delta under 120 with step 1 truncates to 0 and changes nothing.
      MoveBy(-(e.wheel * step) / 120);
      changed(before);
      return 0;
    }
    case Msg::KeyDown: {
      const float before = value;
      const bool shift = e.mods & Mod::Shift;
      switch (e.w) {
        case Key::PageUp: MoveBy(-5); break;
        case Key::PageDown: MoveBy(5); break;
        case Key::Home: SetValue(maxValue); break;
        case Key::End: SetValue(minValue); break;
        case Key::Up: MoveBy(shift ? -3 : -1); break;
        case Key::Down: MoveBy(shift ? 3 : 1); break;
        // Left and Right return early, so they never reach changed.
        case Key::Left: Notify(WM_SLIDER_NEIGHBOUR, 0, -1, true); return 0;
        case Key::Right: Notify(WM_SLIDER_NEIGHBOUR, 0, 1, true); return 0;
        default: return 0;
      }
      changed(before);
      return 0;
    }
    case Msg::SetFocus:
    case Msg::KillFocus:
      Draw(true);
      return 0;
    default:
      return Wnd::OnMessage(e);
  }
}

}  // namespace t5::ui
