#include "dialog_shell.h"

#include "resources.h"

namespace t5::ui {

using namespace t5::plat;

ImageButton::ImageButton(Win parentWin, int controlId, int x, int y, int bitmapId, bool visible)
    : parent(parentWin), id(controlId) {
  image = picture(bitmapId);
  WindowSpec desc;
  desc.parent = parentWin;
  desc.rect = Rect::xywh(x, y, image ? image->width() : 40, image ? image->height() : 20);
  desc.className = "STATIC";
  hwnd = ws().create(desc, this);
  if (hwnd) ws().show(hwnd, visible);
}

ImageButton::~ImageButton() {
  if (hwnd && ws().isWindow(hwnd)) ws().destroy(hwnd);
}

void ImageButton::SetImage(int bitmapId) {
  image = picture(bitmapId);
  if (image) {
    const Rect r = ws().rect(hwnd);
    ws().setRect(hwnd, Rect::xywh(r.l, r.t, image->width(), image->height()));
  }
  ws().invalidate(hwnd);
}

void ImageButton::Enable(bool enable) {
  ws().enable(hwnd, enable);
  ws().invalidate(hwnd);
}

std::intptr_t ImageButton::onMessage(Win self, const Event& e) {
  switch (e.id) {
    case Msg::Paint: {
      const auto* ctx = reinterpret_cast<const PaintContext*>(e.l);
      const Point size = ws().clientSize(self);
      if (image) ctx->painter->copy(*image, image->rect(), {0, 0});
      // A disabled image button is drawn under a grey veil.
      if (!ws().isEnabled(self)) ctx->painter->fill(Rect{0, 0, size.x, size.y}, argb(150, 96, 96, 96));
      return 0;
    }
    case Msg::LButtonDown:
    case Msg::LButtonDblClk:
      ws().post(parent, WM_IMAGE_CLICKED, id, static_cast<std::intptr_t>(self));
      return 0;
    case Msg::SetCursor:
      ws().setCursor(Cursor::Hand);
      return 1;
    default:
      return kDefault;
  }
}

FocusSink::FocusSink(Win parent) {
  WindowSpec desc;
  desc.parent = parent;
  desc.rect = Rect::xywh(0, 0, 1, 1);
  desc.className = "BUTTON";
  hwnd = ws().create(desc, this);
}

FocusSink::~FocusSink() {
  if (hwnd && ws().isWindow(hwnd)) ws().destroy(hwnd);
}

DialogShell::DialogShell(Win ownerWin, int backgroundPicture, bool anywhere)
    : FrameWnd(nullptr, ownerWin, Rect::xywh(0, 0, 50, 50), backgroundPicture, 0, {WindowKind::Popup, false}),
      owner(ownerWin),
      dragAnywhere(anywhere) {
  sink = std::make_unique<FocusSink>(hwnd);
  CenterOnMonitor();
}

DialogShell::~DialogShell() {
  buttons.clear();
  sink.reset();
}

void DialogShell::CenterOnMonitor() {
  const Rect r = ws().rect(hwnd);
  const Rect monitor = owner ? ws().monitorRect(owner) : ws().monitorRect(hwnd);
  ws().setRect(hwnd, Rect::xywh(monitor.l + (monitor.width() - r.width()) / 2,
                                monitor.t + (monitor.height() - r.height()) / 2, r.width(), r.height()));
}

std::intptr_t DialogShell::RunModal() {
  Refresh();
  if (sink) ws().setFocus(sink->GetHwnd());
  return ws().runModal(hwnd, owner);
}

void DialogShell::EndModal(std::intptr_t result) { ws().endModal(hwnd, result); }

ImageButton& DialogShell::AddImageButton(int id, int x, int y, int picture) {
  buttons.push_back(std::make_unique<ImageButton>(hwnd, id, x, y, picture));
  return *buttons.back();
}

void DialogShell::OnLButtonDown(int x, int y, unsigned keys) {
  if (dragAnywhere) ws().post(hwnd, Msg::NcLButtonDown, HitCaption, 0);
  else FrameWnd::OnLButtonDown(x, y, keys);
}

}  // namespace t5::ui
