/*
 * Implements the modal shell: a pop-up frame centred on its owner's work area. It holds a
 * focus-only child and a list of image buttons, each posting WM_IMAGE_CLICKED to the shell.
 * RunModal repaints the shell, moves the focus to the sink and runs the window system's modal loop
 * until EndModal supplies the result.
 */
#include "dialog_shell.h"

#include "resources.h"

namespace t5::ui {

using namespace t5::plat;

ImageButton::ImageButton(Win parentWin, int controlId, int x, int y, int bitmapId, bool visible) : Wnd(parentWin) {
  id = controlId;
  image = picture(bitmapId);
  WindowSpec desc;
  // Without its picture the button is 40 by 20 pixels.
  desc.rect = Rect::xywh(x, y, image ? image->width() : 40, image ? image->height() : 20);
  desc.className = "STATIC";
  desc.visible = visible;
  CreateWnd(desc);
}

void ImageButton::Draw() {
  if (!back.valid()) return;
  Painter p(back);
  p.fill(back.rect(), rgb(0, 0, 0));
  if (image) p.copy(*image, image->rect(), {0, 0});
  // The grey veil is drawn over the picture whenever the window is disabled.
  if (!ws().isEnabled(hwnd)) p.fill(back.rect(), argb(150, 96, 96, 96));
  Refresh();
}

void ImageButton::SetImage(int bitmapId) {
  image = picture(bitmapId);
  if (image) {
    const Rect r = ws().rect(hwnd);
    // The top-left corner stays where it is, and the window takes the new picture's size.
    ws().setRect(hwnd, Rect::xywh(r.l, r.t, image->width(), image->height()));
  }
  Draw();
}

void ImageButton::Enable(bool enable) {
  ws().enable(hwnd, enable);
  Draw();
}

std::intptr_t ImageButton::OnMessage(const Event& e) {
  switch (e.id) {
    case Msg::Create:
    case Msg::Size:
      Draw();
      return 0;
    case Msg::LButtonDown:
    // A double click counts as one more press, so a fast second click still gives a notice.
    case Msg::LButtonDblClk:
      Notify(WM_IMAGE_CLICKED, 0);
      return 0;
    case Msg::SetCursor:
      ws().setCursor(Cursor::Hand);
      // Returning 1 marks the cursor as set, so the hand is kept.
      return 1;
    default:
      return Wnd::OnMessage(e);
  }
}

FocusSink::FocusSink(Win parentWin) : Wnd(parentWin) {
  WindowSpec desc;
  // A 1 by 1 window at the origin, used only as a focus target.
  desc.rect = Rect::xywh(0, 0, 1, 1);
  desc.className = "BUTTON";
  CreateWnd(desc);
}

DialogShell::DialogShell(Win ownerWin, int backgroundPicture, bool anywhere)
    : FrameWnd(nullptr, ownerWin, Rect::xywh(0, 0, 50, 50), backgroundPicture, 0, {WindowKind::Popup, false}),
      owner(ownerWin),
      dragAnywhere(anywhere) {
  sink = make<FocusSink>(hwnd);
  CenterOnMonitor();
}

void DialogShell::CenterOnMonitor() {
  const Rect r = ws().rect(hwnd);
  const Rect monitor = ws().workArea(owner);
  // For example, a 400 by 300 dialog on a work area at 0,0 that is 1920 by 1040 lands at 760,370.
  ws().setRect(hwnd, Rect::xywh(monitor.l + (monitor.width() - r.width()) / 2,
                                monitor.t + (monitor.height() - r.height()) / 2, r.width(), r.height()));
}

std::intptr_t DialogShell::RunModal() {
  Refresh();
  // The focus goes to the hidden sink before the loop starts.
  if (sink) ws().setFocus(sink->GetHwnd());
  return ws().runModal(hwnd, owner);
}

void DialogShell::EndModal(std::intptr_t result) { ws().endModal(hwnd, result); }

ImageButton& DialogShell::AddImageButton(int buttonId, int x, int y, int picture) {
  buttons.push_back(make<ImageButton>(hwnd, buttonId, x, y, picture));
  return *buttons.back();
}

void DialogShell::OnLButtonDown(int x, int y, unsigned keys) {
  // Posting a caption press to itself lets a press anywhere on the dialog drag it; otherwise the
  // frame's own handling applies.
  if (dragAnywhere) ws().post(hwnd, Msg::NcLButtonDown, HitCaption, 0);
  else FrameWnd::OnLButtonDown(x, y, keys);
}

}  // namespace t5::ui
