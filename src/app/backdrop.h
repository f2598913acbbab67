#pragma once

// What the main window shows where windows of later work will sit, for as
// long as no owner is given for them (OwnerFactories): pictures only, with
// no behaviour of their own.
//
// PanelBackdrop: the main panel's background with the backgrounds of the
// editors and displays at the places they take inside it. MenuStrip: the
// menu bar's strip. Both are children of the main window, owned by their
// windows (see ui/wnd.h), and send nothing.
//
// AppCaptionBar is the caption bar of the main window; when the unit is a
// simulation it says so beside the expansion indicator, so that nobody
// takes it for hardware.

#include "owners.h"
#include "ui/caption_bar.h"
#include "ui/frame_wnd.h"

namespace t5::app {

class PanelBackdrop : public ui::FrameWnd {
 public:
  explicit PanelBackdrop(Win mainWindow);
  void Redraw(bool refresh) override;

  static constexpr int kPanelPicture = 101;
  struct Placed {
    int picture;
    plat::Point at;  // in the panel
  };
  // The editors' and displays' backgrounds where their windows go.
  static constexpr Placed kParts[] = {
      {108, {0, 22}},    // car picture
      {102, {251, 0}},   // crossover editor
      {305, {498, 5}},   // input source selector
      {104, {698, 0}},   // device information
      {133, {494, 110}}, // output levels
      {106, {267, 254}}, // response chart
      {103, {0, 379}},   // channel map
      {107, {251, 379}}, // equaliser
  };

 protected:
  ~PanelBackdrop() override = default;
};

class MenuStrip : public ui::FrameWnd {
 public:
  explicit MenuStrip(Win mainWindow);
  static constexpr int kPicture = 110;

 protected:
  ~MenuStrip() override = default;
};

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
