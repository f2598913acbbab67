#pragma once

// Every pop-up of the program opens centred on the usable part of its
// owner's monitor (the primary one without an owner), shifted by the next
// of three cascading offsets, so that pop-ups opened one after another
// never cover each other exactly.

#include "platform/win/window_system.h"

namespace t5::ui {

class PopupCascade {
 public:
  // (0, 0), (15, 15), (30, 30), then (0, 0) again.
  plat::Point next();
  void reset() { index_ = 0; }

 private:
  int index_ = 0;
};

// The program's one cascade, created on first use.
PopupCascade& popupCascade();
plat::Point NextCascadeOffset();

// Moves without resizing and without changing the z-order.
void PlacePopup(plat::Win w, PopupCascade& cascade = popupCascade());

}  // namespace t5::ui
