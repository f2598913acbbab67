/*
 * Implements the frame window: the constructor builds a WindowSpec from the style, and OnCreate
 * loads the background picture and sizes the window to it. The back buffer is composed by Redraw
 * (background, then any overlay at kOverlayAt), and OnPaint copies its invalid part to the screen.
 * OnSize and SetBackgroundBitmap reset the buffer before redrawing. OnMessage turns each platform
 * event into a call of one virtual handler; here most handlers do nothing and are left for derived
 * classes.
 */
#include "frame_wnd.h"

#include "platform/utf8.h"
#include "resources.h"

namespace t5::ui {

using namespace t5::plat;

namespace {

// A null picture gives an invalid default Surface, so callers test valid() rather than a pointer;
// later painting, such as baking in the overlay, goes to this clone.
Surface copyOf(const Surface* s) { return s ? s->clone() : Surface(); }

// Keeps only the low 16 bits, read as signed, so 0xFFFF becomes -1 and a negative hover coordinate
// survives the packing.
int signedWord(std::intptr_t v) { return static_cast<std::int16_t>(v & 0xFFFF); }

}  // namespace

FrameWnd::FrameWnd(const char* text, Win parentWin, Rect rect, int bitmap, Argb color, FrameStyle style)
    : Wnd(parentWin), backColor(color), bitmapId(bitmap) {
  // Cut to kTitleMax characters by utf8::prefix; a null text leaves the title empty.
  if (text) title = utf8::prefix(text, kTitleMax);
  WindowSpec desc;
  desc.child = style.kind == WindowKind::Child;
  desc.rect = rect;
  desc.visible = style.visible;
  desc.taskbar = style.appWindow;
  desc.title = title;
  desc.className = "MYFRAMEWND";
  desc.dblClicks = true;
  // The window is drawn at once, and only when it was actually created.
  if (CreateWnd(desc)) ws().updateNow(hwnd);
}

void FrameWnd::OnCreate() {
  background = copyOf(picture(bitmapId));
  // A window takes the size of its picture; without one it keeps its rectangle.
  if (background.valid()) {
    const Rect r = ws().rect(hwnd);
    ws().setRect(hwnd, Rect::xywh(r.l, r.t, background.width(), background.height()));
  }
  Redraw(true);
}

void FrameWnd::Redraw(bool refresh) {
  // There is nothing to compose into until Wnd has given the window a back buffer.
  if (!back.valid()) return;
  Painter p(back);
  if (background.valid()) p.copy(background, Point{0, 0});
  // Skipped when there is no overlay or it is empty, so a missing overlay picture costs nothing.
  if (overlay.valid() && overlay.width() > 0 && overlay.height() > 0) p.copy(overlay, kOverlayAt);
  if (refresh) Refresh();
}

void FrameWnd::SetTitle(const char* text) {
  title = text ? std::string(utf8::prefix(text, kTitleMax)) : std::string();
  if (hwnd) ws().setTitle(hwnd, title);
  Redraw(true);
}

void FrameWnd::OnPaint(const PaintContext& ctx) {
  // Copies only the invalid rectangle, to the same position, so the back buffer shares the
  // window's client coordinates.
  if (back.valid()) ctx.painter->copy(back, ctx.invalid, ctx.invalid.topLeft());
}

void FrameWnd::OnSize(int cx, int cy, int) {
  // The back buffer already has the new size (Wnd).
  {
    Painter p(back);
    // The alpha of backColor is dropped and forced opaque: 0x00123456 fills as 0xFF123456. A
    // background picture then covers this fill in Redraw.
    p.fill(back.rect(), 0xFF000000u | (backColor & 0xFFFFFF));
  }
  clientRect = {0, 0, cx, cy};
  Redraw(true);
}

void FrameWnd::SetBackgroundBitmap(int bitmap, int overlayBitmap) {
  // Zero keeps the current picture and its overlay unchanged.
  if (bitmap == 0) return;
  bitmapId = bitmap;
  background = copyOf(picture(bitmap));
  if (background.valid() && background.width() > 0 && background.height() > 0) {
    // With a usable picture, both the back buffer and the window take its size; otherwise the
    // buffer matches the current client area, never smaller than 1x1.
    back = Surface(background.width(), background.height());
    const Rect r = ws().rect(hwnd);
    ws().setRect(hwnd, Rect::xywh(r.l, r.t, background.width(), background.height()));
  } else {
    const Point size = ws().clientSize(hwnd);
    back = Surface(std::max(1, size.x), std::max(1, size.y));
  }
  // The overlay is settled before the back buffer is drawn, so that an old
  // one never survives into the new picture.
  overlay = overlayBitmap != 0 ? copyOf(picture(overlayBitmap)) : Surface();
  if (overlay.valid() && background.valid()) {
    // Baked into the background so that every later Redraw keeps it.
    Painter p(background);
    p.copy(overlay, kOverlayAt);
  }
  // Only the back buffer is redrawn; the screen is not refreshed here.
  Redraw(false);
  const Point size = ws().clientSize(hwnd);
  // The drag strip is a band 30 pixels high across the client width, starting at (1, 1).
  dragRect = {1, 1, size.x, 30};
}

void FrameWnd::OnLButtonDown(int x, int y, unsigned) {
  if (dragRect.contains({x, y})) ws().post(hwnd, Msg::NcLButtonDown, HitCaption, 0);
}
void FrameWnd::OnLButtonUp(int, int, unsigned) {}
void FrameWnd::OnRButtonDown(int, int, unsigned) {}
void FrameWnd::OnRButtonUp(int, int, unsigned) {}
void FrameWnd::OnMouseMove(int, int, unsigned) {}
void FrameWnd::OnMouseWheel(int, int, std::intptr_t) {}
void FrameWnd::OnMouseLeave() {}
void FrameWnd::OnKillFocus() {}
void FrameWnd::OnSetFocus() {}
void FrameWnd::OnDestroy() {}
void FrameWnd::OnMouseHover(int, int) {}
std::intptr_t FrameWnd::OnKeyDown(std::intptr_t, std::intptr_t) { return 0; }
std::intptr_t FrameWnd::OnKeyUp(std::intptr_t, std::intptr_t) { return 0; }
void FrameWnd::OnCommand(std::intptr_t, std::intptr_t) {}
void FrameWnd::OnTimer(std::intptr_t, std::intptr_t) {}
std::intptr_t FrameWnd::OnAppMessage(Win, std::uint32_t, std::intptr_t, std::intptr_t) { return 0; }
int FrameWnd::OnClose() { return 1; }
void FrameWnd::OnShowWindow(bool) {}
void FrameWnd::OnEnable(bool) {}
void FrameWnd::OnLButtonDblClk(int, int) {}
std::intptr_t FrameWnd::OnCtlColorEdit(std::intptr_t, std::intptr_t) { return 0; }
std::intptr_t FrameWnd::OnNotify(std::intptr_t, std::intptr_t) { return 0; }
std::intptr_t FrameWnd::OnMeasureItem(std::intptr_t, std::intptr_t) { return 0; }
std::intptr_t FrameWnd::OnDrawItem(std::intptr_t, std::intptr_t) { return 0; }
std::intptr_t FrameWnd::OnMenuSelect(std::intptr_t, std::intptr_t) { return 0; }

std::intptr_t FrameWnd::OnMessage(const Event& e) {
  const Win self = hwnd;
  // Application messages skip the switch entirely, including the focus and raise handling of
  // clicks.
  if (e.id >= Msg::App) return OnAppMessage(self, e.id, e.w, e.l);
  const int x = e.pt.x, y = e.pt.y;
  const auto keys = static_cast<unsigned>(e.mods);
  switch (e.id) {
    case Msg::Create:
      OnCreate();
      return kDefault;
    case Msg::SetCursor:
      ws().setCursor(cursor);
      return 1;
    case Msg::Paint:
      // For Paint, lParam carries a pointer to the PaintContext.
      OnPaint(*reinterpret_cast<const PaintContext*>(e.l));
      return 0;
    case Msg::Size:
      // Width comes in wParam and height in lParam; the size type is always passed as 0.
      OnSize(static_cast<int>(e.w), static_cast<int>(e.l), 0);
      return kDefault;
    case Msg::LButtonDown:
    case Msg::RButtonDown:
      // A click gives the focus to an enabled window and lifts it above its siblings.
      if (ws().focus() != self && ws().isEnabled(self)) {
        ws().setFocus(self);
        ws().raise(self);
      }
      if (e.id == Msg::LButtonDown) OnLButtonDown(x, y, keys);
      else OnRButtonDown(x, y, keys);
      return kDefault;
    case Msg::LButtonUp: OnLButtonUp(x, y, keys); return kDefault;
    case Msg::RButtonUp: OnRButtonUp(x, y, keys); return kDefault;
    case Msg::MouseMove: OnMouseMove(x, y, keys); return kDefault;
    case Msg::MouseWheel: {
      // Packs the arguments again: the wheel delta goes in the high word and the modifier flags in
      // the low 16 bits. A delta of 120 with mods 0x4 gives 0x780004.
      OnMouseWheel(x, y, static_cast<std::intptr_t>(e.wheel) << 16 | (e.mods & 0xFFFF));
      return kDefault;  // the default passes the turn on to the parent
    }
    case Msg::MouseLeave: OnMouseLeave(); return kDefault;
    case Msg::KillFocus: OnKillFocus(); return kDefault;
    case Msg::SetFocus:
      // Gaining the focus by any route raises the window, just as a click does.
      ws().raise(self);
      OnSetFocus();
      return kDefault;
    case Msg::Destroy: OnDestroy(); return kDefault;
    case Msg::MouseHover: OnMouseHover(signedWord(e.l), signedWord(e.l >> 16)); return kDefault;
    case Msg::KeyDown: return OnKeyDown(e.w, e.l);
    case Msg::KeyUp: return OnKeyUp(e.w, e.l);
    case Msg::Command: OnCommand(e.w, e.l); return kDefault;
    case Msg::Timer: OnTimer(e.w, e.l); return kDefault;
    // When OnClose returns 0, the answer is 0 instead of kDefault, so the default close handling
    // does not run.
    case Msg::Close: return OnClose() ? kDefault : 0;
    case Msg::ShowWindow: OnShowWindow(e.w != 0); return kDefault;
    case Msg::Enable:
      // The window is redrawn before OnEnable runs, so derived handlers see the buffer already
      // updated.
      Redraw(true);
      OnEnable(e.w != 0);
      return kDefault;
    case Msg::LButtonDblClk: OnLButtonDblClk(x, y); return kDefault;
    case Msg::CtlColorEdit: return OnCtlColorEdit(e.w, e.l);
    case Msg::Notify: return OnNotify(e.w, e.l);
    case Msg::MeasureItem: return OnMeasureItem(e.w, e.l);
    case Msg::DrawItem: return OnDrawItem(e.w, e.l);
    case Msg::MenuSelect: return OnMenuSelect(e.w, e.l);
    default: return kDefault;
  }
}

}  // namespace t5::ui
