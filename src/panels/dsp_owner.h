#pragma once

// What the main panel needs from the application besides its messages: the
// stored answers of its questions, the count of open message boxes, the
// context help, and the remote control's state for the display. The
// application implements it and outlives the panel.

#include <cstdint>

#include "platform/preferences.h"
#include "ui/msg_box.h"

namespace t5::panels {

struct RemoteInfo {
  bool present = false;
  std::uint8_t major = 0, minor = 0;
};

class DspOwner {
 public:
  virtual ~DspOwner() = default;
  // Where the questions' stored answers live; null: every question is asked.
  virtual platform::Preferences* Preferences() = 0;
  // Raised while a message box of the panel is open.
  virtual ui::OpenBoxCounter* BoxCounter() { return nullptr; }
  // A help tip that is showing goes when the pointer moves on a panel.
  virtual void DismissHelpTip() {}
  // The speaker layout changed (the menu bar shows what follows from it).
  virtual void LayoutChanged() {}
  // The remote control as the connection last heard it; read every 2 s
  // while the display's refresh runs (DSPSetting::RemoteTimer).
  virtual RemoteInfo QueryRemote() { return {}; }
};

}  // namespace t5::panels
