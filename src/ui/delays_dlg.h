#pragma once

// The start-up and shutdown delays of the unit, in milliseconds: a message
// box with two number fields. Enter or leaving a field takes its value,
// limited to 60000; Escape puts back the value last taken. Ok returns 1 and
// Cancel 2. Owned by its window like every message box; its help areas are
// given back when it is destroyed.

#include <cstdint>

#include "edit_box.h"
#include "help_tips.h"
#include "msg_box.h"

namespace t5::ui {

inline constexpr int kMaxDelayMs = 60000;

class DelaysDlg : public MsgBox {
 public:
  DelaysDlg(std::uint16_t startupMs, std::uint16_t shutdownMs, Win owner, OpenBoxCounter* app,
            HelpService* help = nullptr);

  std::uint16_t GetStartupMs() const { return startupMs; }
  std::uint16_t GetShutdownMs() const { return shutdownMs; }
  EditBox& StartupEdit() { return *startupEdit; }
  EditBox& ShutdownEdit() { return *shutdownEdit; }

  static MsgBoxSpec Params();

  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;
  void OnDestroy() override;

 protected:
  ~DelaysDlg() override = default;
  unsigned ResultFor(int, int presentIndex) const override { return 1u << presentIndex; }
  int DefaultBand() const override { return 60; }

 private:
  void Take(EditBox& edit, std::uint16_t& value);

  std::uint16_t startupMs;
  std::uint16_t shutdownMs;
  enum FieldId { kStartupField = 1, kShutdownField = 2 };
  EditBox* startupEdit = nullptr;
  EditBox* shutdownEdit = nullptr;
  HelpService* help;
};

// The menu command: asks the main window for the delays, shows the dialog,
// and posts the new values only after Ok with a change.
void runDelaysCommand(Win mainWindow, OpenBoxCounter* app, HelpService* help);

}  // namespace t5::ui
