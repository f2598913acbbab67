#pragma once

// The base of every panel, bar and dialog: a window whose messages become
// calls of 29 virtual handlers, whose content is drawn into its back buffer
// (see Wnd) and copied to the screen when painted, with a background picture
// (and an optional overlay at (80, 0)), a drag strip, focus and z-order on
// clicks, a cursor, and application messages (0x8000 and above) routed to
// OnAppMessage.
//
// Owned by its window (see Wnd): made with make<T>(...), deleted after
// destruction. On destruction OnDestroy of the most derived class runs
// first, while the children are still there; the children are destroyed
// after it. Sends nothing by itself; a press in the drag strip posts itself
// NcLButtonDown, which moves the top-level window until the button is up.
// Key handlers get the key code in wparam and the Mod flags in lparam.

#include <cstdint>
#include <string>

#include "platform/gfx/painter.h"
#include "platform/win/window_system.h"
#include "wnd.h"

namespace t5::ui {

using plat::Win;

enum class WindowKind { Child, Popup };

struct FrameStyle {
  WindowKind kind = WindowKind::Child;
  bool visible = true;    // children are created visible, dialogs hidden
  bool appWindow = false; // its own taskbar entry
};

class FrameWnd : public Wnd {
 public:
  // rect: parent client coordinates for children, screen coordinates for
  // pop-ups. The window then takes the size of its background picture.
  // The title keeps its first 64 characters.
  FrameWnd(const char* title, Win parent, plat::Rect rect, int bitmapId, plat::Argb backColor, FrameStyle style);

  void SetBackgroundBitmap(int bitmapId, int overlayBitmapId);

  // The 29 handlers, in slot order.
  virtual void Redraw(bool refresh);
  virtual void SetTitle(const char* text);
  virtual void OnPaint(const plat::PaintContext& ctx);
  virtual void OnSize(int cx, int cy, int type);
  virtual void OnLButtonDown(int x, int y, unsigned keys);
  virtual void OnLButtonUp(int x, int y, unsigned keys);
  virtual void OnRButtonDown(int x, int y, unsigned keys);
  virtual void OnRButtonUp(int x, int y, unsigned keys);
  virtual void OnMouseMove(int x, int y, unsigned keys);
  virtual void OnMouseWheel(int x, int y, std::intptr_t wparam);  // delta in the high word, keys in the low word
  virtual void OnMouseLeave();
  virtual void OnKillFocus();
  virtual void OnSetFocus();
  virtual void OnDestroy();
  virtual void OnMouseHover(int x, int y);
  virtual std::intptr_t OnKeyDown(std::intptr_t wparam, std::intptr_t lparam);
  virtual std::intptr_t OnKeyUp(std::intptr_t wparam, std::intptr_t lparam);
  virtual void OnCommand(std::intptr_t wparam, std::intptr_t lparam);
  virtual void OnTimer(std::intptr_t id, std::intptr_t lparam);
  virtual std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam);
  virtual int OnClose();
  virtual void OnShowWindow(bool shown);
  virtual void OnEnable(bool enabled);
  virtual void OnLButtonDblClk(int x, int y);
  virtual std::intptr_t OnCtlColorEdit(std::intptr_t wparam, std::intptr_t lparam);
  virtual std::intptr_t OnNotify(std::intptr_t wparam, std::intptr_t lparam);
  virtual std::intptr_t OnMeasureItem(std::intptr_t wparam, std::intptr_t lparam);
  virtual std::intptr_t OnDrawItem(std::intptr_t wparam, std::intptr_t lparam);
  virtual std::intptr_t OnMenuSelect(std::intptr_t wparam, std::intptr_t lparam);

  const std::string& Title() const { return title; }

 protected:
  ~FrameWnd() override = default;
  std::intptr_t OnMessage(const plat::Event& e) override;

  static constexpr std::size_t kTitleMax = 64;
  static constexpr plat::Point kOverlayAt{80, 0};

  void OnCreate();

  plat::Surface background;  // the background picture, overlay baked in
  plat::Argb backColor;
  std::string title;
  plat::Rect dragRect;
  plat::Rect clientRect;
  int bitmapId;
  plat::Surface overlay;
  plat::Cursor cursor = plat::Cursor::Arrow;
};

}  // namespace t5::ui
