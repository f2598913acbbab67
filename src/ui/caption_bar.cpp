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
  closeButton = std::make_unique<BtnWnd>(hwnd, 995, 4, 2, kCloseBitmap, true);
  minimizeButton = std::make_unique<BtnWnd>(hwnd, 974, 4, 2, kMinimizeBitmap, true);
  Redraw(true);
}

CaptionBar::~CaptionBar() {
  closeButton.reset();
  minimizeButton.reset();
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
      const int w = lamp->width() / 2;
      Painter p(back);
      p.copy(*lamp, Rect::xywh(expansion ? w : 0, 0, w, lamp->height()), kExpansionAt);
    }
  if (refresh) Refresh();
}

void CaptionBar::OnLButtonDown(int, int, unsigned) {
  ws().send(parent, Msg::NcLButtonDown, HitCaption, 0);
  ws().setFocus(parent);
}

std::intptr_t CaptionBar::OnAppMessage(Win, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  if (msg == WM_BUTTON_NOTIFY) {
    if (static_cast<Win>(lparam) == CloseButton()) ws().post(parent, UM_CLOSE, 0, 0);
    else if (static_cast<Win>(lparam) == MinimizeButton()) ws().post(parent, UM_MINIMIZE, 0, 0);
    return 0;
  }
  return ws().send(parent, msg, wparam, lparam);
}

ProgressBar::ProgressBar(Win parentWin, int x, int y, int bitmapId, double minV, double maxV, int left, int w,
                         bool visible)
    : parent(parentWin), minValue(minV), maxValue(maxV) {
  if (bitmapId != 0) strip = picture(bitmapId);
  if (strip) {
    width = strip->width();
    height = strip->height();
  }
  barLeft = std::clamp(left, 0, width);
  barWidth = std::clamp(w, 0, width - barLeft);
  WindowSpec desc;
  desc.parent = parentWin;
  desc.rect = Rect::xywh(x, y, width, height / 2);
  desc.className = "LEPROGRESSBAR";
  hwnd = ws().create(desc, this);
  if (hwnd) ws().show(hwnd, visible);
}

ProgressBar::~ProgressBar() {
  if (hwnd && ws().isWindow(hwnd)) ws().destroy(hwnd);
}

void ProgressBar::SetPos(double v) {
  if (v == value) return;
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
    if (maxValue != minValue) {
      const int filled = std::clamp(static_cast<int>(barWidth * (value - minValue) / (maxValue - minValue)), 0, barWidth);
      // At the minimum one column of the filled picture still shows.
      p.copy(*strip, Rect::xywh(barLeft, half, filled + 1, half), {barLeft, 0});
    }
  }
  if (refresh && hwnd) {
    ws().invalidate(hwnd);
    ws().updateNow(hwnd);
  }
}

std::intptr_t ProgressBar::onMessage(Win self, const Event& e) {
  if (e.id == Msg::Create) {
    hwnd = self;
    back = Surface(width, std::max(1, height / 2));
    Draw(true);
    return 0;
  }
  if (e.id == Msg::Paint) {
    const auto* ctx = reinterpret_cast<const PaintContext*>(e.l);
    if (back.valid()) ctx->painter->copy(back, ctx->invalid, ctx->invalid.topLeft());
    return 0;
  }
  return kDefault;
}

}  // namespace t5::ui
