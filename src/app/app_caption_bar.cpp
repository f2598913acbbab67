/*
 * Draws the main window's caption bar and, for a simulated unit, stamps an amber-framed "SIMULATED
 * UNIT" box into its back surface.
 */
#include "app_caption_bar.h"

#include "ui/resources.h"

namespace t5::app {

using namespace t5::plat;

AppCaptionBar::AppCaptionBar(Win mainWindow, bool simulatedUnit)
    : CaptionBar(mainWindow, kCaptionBarAt.x, kCaptionBarAt.y), simulated(simulatedUnit) {
  Redraw(true);
}

void AppCaptionBar::Redraw(bool refresh) {
  // The base is drawn without refreshing, so the marker lands on top before the single Refresh
  // below.
  CaptionBar::Redraw(false);
  if (simulated && back.valid()) {
    Painter p(back);
    const Argb amber = rgb(249, 135, 12);
    p.fill(kMarkerBox, rgb(40, 30, 20));
    p.frame(kMarkerBox, amber, 1.0f);
    p.text("SIMULATED UNIT", kMarkerBox, Font{"TitilliumText25L", 11.0f, true}, amber,
           TextFlag::HCenter | TextFlag::VCenter);
  }
  if (refresh) Refresh();
}

}  // namespace t5::app
