#pragma once

// The title strip of the borderless main window: dragging it moves the
// window; its close and minimise buttons post UM_CLOSE and UM_MINIMIZE; any
// other program message is passed on to the main window and answered from
// there. It also shows whether the unit's expansion input is present.

#include <memory>

#include "btn_wnd.h"
#include "frame_wnd.h"

namespace t5::ui {

class CaptionBar : public FrameWnd {
 public:
  CaptionBar(Win parent, int x, int y);
  ~CaptionBar() override;

  void SetExpansion(bool present);
  bool Expansion() const { return expansion; }

  void Redraw(bool refresh) override;
  void OnLButtonDown(int x, int y, unsigned keys) override;
  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;

  Win CloseButton() const { return closeButton ? closeButton->GetHwnd() : 0; }
  Win MinimizeButton() const { return minimizeButton ? minimizeButton->GetHwnd() : 0; }

 static constexpr int kExpansionPicture = 122;  // off, lit
  static constexpr plat::Point kExpansionAt{906, 6};

 private:
  std::unique_ptr<BtnWnd> closeButton;
  std::unique_ptr<BtnWnd> minimizeButton;
  bool expansion = true;
};

// A busy or progress indicator: the strip's upper half is the empty bar, its
// lower half the filled one, drawn over the part the value covers.
class ProgressBar : public plat::Handler {
 public:
  ProgressBar(Win parent, int x, int y, int bitmapId, double minValue, double maxValue, int barLeft, int barWidth,
              bool visible);
  ~ProgressBar() override;
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  Win GetHwnd() const { return hwnd; }
  void SetPos(double v);
  double GetPos() const { return value; }
  void Draw(bool refresh);
  std::intptr_t onMessage(Win self, const plat::Event& e) override;

 private:
  const plat::Surface* strip = nullptr;
  plat::Surface back;
  int width = 10, height = 100;
  Win parent;
  Win hwnd = 0;
  double minValue, maxValue;
  double value = 50;
  int barLeft, barWidth;
};

}  // namespace t5::ui
