#pragma once

// Picture buttons: a child window showing one frame of a horizontal strip.
// BtnWnd is the push button (capture from press to release, optional
// auto-repeat), ChkWnd the check button with its drag-painting mode, and
// RadioChkWnd a check button that a click only ever checks. Clicks reach the
// parent as posted WM_BUTTON_NOTIFY (state, the button's window).

#include "messages.h"
#include "platform/gfx/surface.h"
#include "platform/win/window_system.h"

namespace t5::ui {

using plat::Win;

class BtnWnd : public plat::Handler {
 public:
  BtnWnd(Win parent, int x, int y, int frameCount, int bitmapId, bool visible);
  ~BtnWnd() override;
  BtnWnd(const BtnWnd&) = delete;
  BtnWnd& operator=(const BtnWnd&) = delete;

  Win GetHwnd() const { return hwnd; }
  void Enable(bool enable);
  void SetState(int state);
  int GetState() const { return state; }
  void SetAutoRepeat(bool on) { autoRepeat = on; }
  void Cancel();
  void Draw(bool refresh);

  // The three handlers, in slot order.
  virtual void OnLButtonDown(int x, int y, unsigned keys);
  virtual void OnLButtonUp(int x, int y, unsigned keys);
  virtual void OnMouseMove(int x, int y, unsigned keys);

  std::intptr_t onMessage(Win self, const plat::Event& e) override;

  static constexpr std::uint32_t kRepeatTimer = 1000;
  static constexpr unsigned kRepeatMs = 250;

 protected:
  void notify(std::uint32_t msg, std::intptr_t w, std::intptr_t l);

  int bitmapId;
  Win parent;
  Win hwnd = 0;
  plat::Rect rect;
  plat::Surface back;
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
  int toggled(int) const override { return 1; }
};

}  // namespace t5::ui
