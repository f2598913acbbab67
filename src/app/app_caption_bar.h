#pragma once

// The caption bar of the main window. When the unit is a simulation it says
// so beside the expansion indicator, so that nobody takes it for hardware.
// A child of the main window, owned by its window (see ui/wnd.h); it sends
// what the caption bar sends (UM_MINIMIZE, UM_CLOSE).

#include "owners.h"
#include "ui/caption_bar.h"

namespace t5::app {

class AppCaptionBar : public ui::CaptionBar {
 public:
  AppCaptionBar(Win mainWindow, bool simulatedUnit);
  void Redraw(bool refresh) override;
  bool SimulatedMarker() const { return simulated; }
  // The marker's box: left of the expansion indicator.
  static constexpr plat::Rect kMarkerBox{790, 6, 900, 22};

 protected:
  ~AppCaptionBar() override = default;

 private:
  bool simulated;
};

}  // namespace t5::app
