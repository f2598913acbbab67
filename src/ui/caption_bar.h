#pragma once

// The title strip of the borderless main window: dragging it moves the
// window; its close and minimise buttons post UM_CLOSE and UM_MINIMIZE to
// the parent (0, 0); any other program message is sent on to the parent
// and answered from there. It also shows whether the unit's expansion input
// is present. Owned by its window (see Wnd); its buttons are its children
// and go with it.

#include "btn_wnd.h"
#include "frame_wnd.h"

namespace t5::ui {

class CaptionBar : public FrameWnd {
 public:
  CaptionBar(Win parent, int x, int y);

  void SetExpansion(bool present);
  bool Expansion() const { return expansion; }

  void Redraw(bool refresh) override;
  void OnLButtonDown(int x, int y, unsigned keys) override;
  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;

  Win CloseButton() const { return closeButton ? closeButton->GetHwnd() : 0; }
  Win MinimizeButton() const { return minimizeButton ? minimizeButton->GetHwnd() : 0; }

  static constexpr int kExpansionPicture = 122;  // off, lit
  static constexpr plat::Point kExpansionAt{906, 6};

 protected:
  ~CaptionBar() override = default;

 private:
  enum ButtonId { kClose = 1, kMinimize = 2 };
  BtnWnd* closeButton = nullptr;
  BtnWnd* minimizeButton = nullptr;
  bool expansion = true;
};

// A busy or progress indicator: the strip's upper half is the empty bar, its
// lower half the filled one, drawn over the part the value covers
// (barLeft, barWidth: the fillable columns of the strip). Owned by its
// window (see Wnd); sends nothing and takes no input.
class ProgressBar : public Wnd {
 public:
  ProgressBar(Win parent, int x, int y, int bitmapId, double minValue, double maxValue, int barLeft, int barWidth,
              bool visible);

  void SetPos(double v);
  double GetPos() const { return value; }
  void Draw(bool refresh);

 protected:
  ~ProgressBar() override = default;
  std::intptr_t OnMessage(const plat::Event& e) override;

 private:
  const plat::Surface* strip = nullptr;
  int width = 10, height = 100;
  double minValue, maxValue;
  double value = 50;
  int barLeft, barWidth;
};

}  // namespace t5::ui
