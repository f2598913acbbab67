#pragma once

// Picture buttons: a child window showing one frame of a horizontal strip.
// BtnWnd is the push button (capture from press to release, optional
// auto-repeat), ChkWnd the check button with its drag-painting mode, and
// RadioChkWnd a check button that a click only ever checks.
//
// Owned by its window (see Wnd); made with make<T>(parent, ...).
// Posts to the parent (the value in wParam's low word, the id in its high
// word, see Wnd):
// - WM_BUTTON_NOTIFY (state after the change: always 0 for a push button;
//   lParam the button's window) on a release inside a pressed push button,
//   every 250 ms while an auto-repeat button is held, when a check button
//   toggles and when drag painting sets it;
// - WM_CHECK_DRAG (1, lParam the state painted) when a check button in drag
//   mode starts a gesture, (0, 0) when the left button is released over it
//   during one.
// On capture loss (a modal box opening, the button hidden or disabled) a
// pressed push button ends its press as Cancel() does: no click, no more
// repeats. Destruction needs nothing of the parent.

#include "messages.h"
#include "platform/gfx/surface.h"
#include "wnd.h"

namespace t5::ui {

class BtnWnd : public Wnd {
 public:
  BtnWnd(Win parent, int x, int y, int frameCount, int bitmapId, bool visible);

  void Enable(bool enable);
  void SetState(int state);
  int GetState() const { return state; }
  void SetAutoRepeat(bool on) { autoRepeat = on; }
  // Ends a press without a click.
  void Cancel();
  void Draw(bool refresh);

  // The three handlers, in slot order.
  virtual void OnLButtonDown(int x, int y, unsigned keys);
  virtual void OnLButtonUp(int x, int y, unsigned keys);
  virtual void OnMouseMove(int x, int y, unsigned keys);

  static constexpr std::uint32_t kRepeatTimer = 1000;
  static constexpr unsigned kRepeatMs = 250;

 protected:
  ~BtnWnd() override = default;
  std::intptr_t OnMessage(const plat::Event& e) override;

  int bitmapId;
  plat::Rect rect;
  const plat::Surface* strip = nullptr;
  int frameWidth = 0;
  int state = 0;
  bool pressed = false;
  int frameCount;
  bool autoRepeat = false;
  int repeatTimer = -1;
};

class ChkWnd : public BtnWnd {
 public:
  ChkWnd(Win parent, int x, int y, int frameCount, int bitmapId, bool visible);
  void SetDragMode(bool on) { dragMode = on; }
  void SetDragState(bool active, int state);
  bool DragActive() const { return dragActive; }

  void OnLButtonDown(int x, int y, unsigned keys) override;
  void OnLButtonUp(int x, int y, unsigned keys) override;
  void OnMouseMove(int x, int y, unsigned keys) override;

 protected:
  ~ChkWnd() override = default;
  virtual int toggled(int current) const { return current == 1 ? 0 : 1; }
  bool dragMode = false;
  bool dragActive = false;
  int dragState = -1;
};

// A click checks it; only the parent unchecks it (by SetState) when a sibling is chosen.
class RadioChkWnd : public ChkWnd {
 public:
  using ChkWnd::ChkWnd;

 protected:
  ~RadioChkWnd() override = default;
  int toggled(int) const override { return 1; }
};

}  // namespace t5::ui
