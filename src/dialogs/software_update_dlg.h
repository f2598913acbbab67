#pragma once

// The firmware update dialog: "Firmware Update..." while the worker writes a
// new firmware image into the unit's update loader, with a busy bar once
// the transfer runs (not before), then one of three outcomes. After a
// success in normal mode the program ends when the user acknowledges it
// (the unit restarts into its new firmware); in rescue mode it stays.
//
// The stage word is shared with the worker (Worker::firmwareStage): the
// dialog sets 2 when it opens (start), the worker 3 while it transfers and
// 4 when it ended; the outcome arrives as UM_FIRMWARE_DONE (0, 1 success
// or 2 failure) from the worker.
//
// Owned by its window (see ui::Wnd): a hidden pop-up of the main window,
// made once and reused. Its "Ok" posts to its owner UM_FIRMWARE_UPDATE
// (0, 0) to close it, or (0, 1) after a success in normal mode: close it and
// end the program. It cannot be left before the outcome: Alt+F4 does
// nothing. Its timer goes with its window.

#include <atomic>

#include "job_dlg.h"

namespace t5::dialogs {

class SoftwareUpdateDlg : public JobDlg {
 public:
  SoftwareUpdateDlg(Win owner, int x, int y, bool rescueMode);

  void AttachStageWord(std::atomic<int>* word) { stage = word ? word : &ownStage; }
  std::atomic<int>& StageWord() { return *stage; }

  // Places and shows the dialog and starts the run (stage 2).
  void Open();
  void Hide();
  // The outcome, as UM_FIRMWARE_DONE (0, 1 or 2) to the dialog brings it:
  // ignored unless an update of this dialog is under way.
  void Done(bool success);

  int Phase() const { return phase; }  // 2 under way, 5 outcome shown
  int ResultLow() const { return resultLow; }
  bool RescueMode() const { return rescueMode; }
  ui::BtnWnd* OkButton() const { return okButton; }
  ui::ProgressBar* Progress() const { return progress; }
  int Ticks() const { return ticks; }

  static constexpr unsigned kTickMs = 50;
  static constexpr const char* kFailureText =
      "Firmware update not completed.\nIf the problem persists, please retry in rescue mode.";
  static constexpr const char* kRescueSuccessText = "Firmware update completed.";
  static constexpr const char* kSuccessText = "Firmware update completed.\nT5 DSP application will now close.";

  void OnTimer(std::intptr_t id, std::intptr_t lparam) override;
  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;

 protected:
  ~SoftwareUpdateDlg() override = default;

 private:
  enum ButtonId { kOk = 1 };
  void ShowOutcome(std::intptr_t word);
  ui::BtnWnd* okButton = nullptr;
  ui::ProgressBar* progress = nullptr;
  int phase = 0;
  int resultLow = 0, resultHigh = 0;
  bool rescueMode;
  std::atomic<int> ownStage{0};
  std::atomic<int>* stage = &ownStage;
};

}  // namespace t5::dialogs
