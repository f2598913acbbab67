/*
 * Builds the caption strip with its close and minimise buttons and the expansion lamp. A press on
 * the strip becomes a caption drag of the parent, and the buttons' click notices become UM_CLOSE
 * or UM_MINIMIZE posts. ProgressBar draws a strip split into an upper and a lower half; the lower
 * half is revealed from the left in proportion to the value between its limits.
 */
#include "caption_bar.h"

#include <algorithm>

#include "resources.h"

namespace t5::ui {

using namespace t5::plat;

namespace {
constexpr int kCaptionBitmap = 109;
constexpr int kCloseBitmap = 111;
constexpr int kMinimizeBitmap = 112;
}  // namespace

CaptionBar::CaptionBar(Win parentWin, int x, int y)
    : FrameWnd(nullptr, parentWin, Rect::xywh(x, y, 50, 50), kCaptionBitmap, 0, {WindowKind::Child, true}) {
  // Both buttons are two-frame children of the bar at fixed columns, so their notices arrive at
  // this bar's OnAppMessage.
  closeButton = make<BtnWnd>(hwnd, 995, 4, 2, kCloseBitmap, true);
  minimizeButton = make<BtnWnd>(hwnd, 974, 4, 2, kMinimizeBitmap, true);
  // The ids let NotifyId tell the two buttons apart.
  if (closeButton) closeButton->SetId(kClose);
  if (minimizeButton) minimizeButton->SetId(kMinimize);
  Redraw(true);
}

void CaptionBar::SetExpansion(bool present) {
  if (expansion == present) return;
  expansion = present;
  Redraw(true);
}

void CaptionBar::Redraw(bool refresh) {
  FrameWnd::Redraw(false);
  // The expansion indicator left of the buttons: lit while the unit's
  // optical input is there.
  if (back.valid())
    if (const Surface* lamp = picture(kExpansionPicture)) {
      // The lamp picture holds two frames side by side, off on the left and lit on the right.
      const int w = lamp->width() / 2;
      Painter p(back);
      p.copy(*lamp, Rect::xywh(expansion ? w : 0, 0, w, lamp->height()), kExpansionAt);
    }
  if (refresh) Refresh();
}

void CaptionBar::OnLButtonDown(int, int, unsigned) {
  // Sending the parent a non-client press on its caption makes the window system move it as if its
  // own title bar were dragged.
  ws().send(parent, Msg::NcLButtonDown, HitCaption, 0);
  ws().setFocus(parent);
}

std::intptr_t CaptionBar::OnAppMessage(Win, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  // Only notices whose lparam window is a child of this bar become commands.
  if (msg == WM_BUTTON_NOTIFY && ws().parentOf(static_cast<Win>(lparam)) == hwnd) {
    if (NotifyId(wparam) == kClose) ws().post(parent, UM_CLOSE, 0, 0);
    else if (NotifyId(wparam) == kMinimize) ws().post(parent, UM_MINIMIZE, 0, 0);
    return 0;
  }
  // Every other message is sent on synchronously, and the parent's answer is returned.
  return ws().send(parent, msg, wparam, lparam);
}

ProgressBar::ProgressBar(Win parentWin, int x, int y, int bitmapId, double minV, double maxV, int left, int w,
                         bool visible)
    : Wnd(parentWin), minValue(minV), maxValue(maxV) {
  if (bitmapId != 0) strip = picture(bitmapId);
  if (strip) {
    width = strip->width();
    height = strip->height();
  }
  // The fillable columns are kept inside the picture: for example, width 100 with left 120 and w
  // 50 gives barLeft 100 and barWidth 0.
  barLeft = std::clamp(left, 0, width);
  barWidth = std::clamp(w, 0, width - barLeft);
  WindowSpec desc;
  // The window is only half the picture's height; the lower half is the source of the filled bar.
  desc.rect = Rect::xywh(x, y, width, std::max(1, height / 2));
  desc.className = "LEPROGRESSBAR";
  desc.visible = visible;
  CreateWnd(desc);
}

void ProgressBar::SetPos(double v) {
  if (v == value) return;
  // Ordering the limits first lets a bar whose minimum exceeds its maximum still clamp correctly.
  value = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
  Draw(true);
}

void ProgressBar::Draw(bool refresh) {
  if (!back.valid()) return;
  Painter p(back);
  p.fill(back.rect(), rgb(0, 0, 0));
  const int half = height / 2;
  if (strip) {
    p.copy(*strip, Rect{0, 0, width, half}, {0, 0});
    // Equal limits would divide by zero, so only the empty bar is drawn.
    if (maxValue != minValue) {
      // For example, with barWidth 200, minimum 0, maximum 100 and value 25, 50 columns are filled
      // and 51 are copied.
      const int filled = std::clamp(static_cast<int>(barWidth * (value - minValue) / (maxValue - minValue)), 0, barWidth);
      // At the minimum one column of the filled picture still shows.
      p.copy(*strip, Rect::xywh(barLeft, half, filled + 1, half), {barLeft, 0});
    }
  }
  if (refresh) Refresh();
}

std::intptr_t ProgressBar::OnMessage(const Event& e) {
  if (e.id == Msg::Create) {
    Draw(true);
    return 0;
  }
  return Wnd::OnMessage(e);
}

}  // namespace t5::ui
