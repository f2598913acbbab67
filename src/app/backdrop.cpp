/*
 * Builds the placeholder windows of the main window. The panel backdrop draws each kParts picture
 * over its 1023×572 background, the menu strip shows its 251×24 picture, and the caption bar adds
 * the simulated-unit marker.
 */
#include "backdrop.h"

#include "ui/resources.h"

namespace t5::app {

using namespace t5::plat;

PanelBackdrop::PanelBackdrop(Win mainWindow)
    : FrameWnd(nullptr, mainWindow, Rect::xywh(kMainPanelAt.x, kMainPanelAt.y, 1023, 572), kPanelPicture, 0,
               {ui::WindowKind::Child, true}) {
  Redraw(true);
}

void PanelBackdrop::Redraw(bool refresh) {
  // The background is drawn first without refreshing, so the parts layer over it before one
  // Refresh.
  FrameWnd::Redraw(false);
  if (back.valid()) {
    Painter p(back);
    for (const Placed& part : kParts)
      if (const Surface* s = ui::picture(part.picture)) p.copy(*s, part.at);
  }
  if (refresh) Refresh();
}

MenuStrip::MenuStrip(Win mainWindow)
    : FrameWnd(nullptr, mainWindow, Rect::xywh(kMenuBarAt.x, kMenuBarAt.y, 251, 24), kPicture, 0,
               {ui::WindowKind::Child, true}) {}

AppCaptionBar::AppCaptionBar(Win mainWindow, bool simulatedUnit)
    : CaptionBar(mainWindow, kCaptionBarAt.x, kCaptionBarAt.y), simulated(simulatedUnit) {
  Redraw(true);
}

void AppCaptionBar::Redraw(bool refresh) {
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
