#pragma once

// The synchronisation dialog: shown while the worker reads the unit's whole
// setup, after every connection and on "Pc <- korVal". Its heading picture
// says "Connecting to device..."; a bar runs empty step by step every 75 ms
// while "Ok" stays disabled; the run ends with the success sentence, or
// with the failure page (300 x 380) and its two numbered hints after the
// main window's third failed attempt or 180 s without an answer.
//
// Owned by its window (see ui::Wnd): a hidden pop-up of the main window,
// made once and reused. It posts to its owner UM_SYNC_READ (0, 0) when closed
// after a success (either button) and UM_SYNC_READ (0, 1) when "Ok"
// acknowledges the failure page. The close button shows only after a
// success. Alt+F4 does nothing. Its timer goes with its window.

#include "job_dlg.h"

namespace t5::dialogs {

class SyncDspDlg : public JobDlg {
 public:
  SyncDspDlg(Win owner, int x, int y);

  // Starts a run (again, on a retry); the caller shows the dialog.
  void Open();
  void Finish(bool success);
  // Closed without an outcome (a read given up or abandoned): the bar stops
  // and the dialog hides, so that no run seems to go on behind it.
  void Hide();
  // A run is under way: the bar moves and nothing can be clicked.
  bool Running() const { return TimerRunning(); }
  bool Succeeded() const { return success; }
  bool FailurePage() const { return failurePage; }

  ui::BtnWnd* OkButton() const { return okButton; }
  ui::BtnWnd* CloseButton() const { return closeButton; }
  ui::ProgressBar* Progress() const { return progress; }
  int Ticks() const { return ticks; }

  static constexpr unsigned kTickMs = 75;
  static constexpr int kTimeoutTicks = 180000 / 75;
  static constexpr const char* kSuccessText = "Synchronization to T5 DSP completed with success.";
  static constexpr const char* kFailureHeading = "Synchronization failed:";
  static constexpr const char* kFailureAdvice =
      "\n\nPlease try in the following order:\n\n1) Close this application, shutdown and restart the T5 DSP and "
      "start the program again.\n\n2) Check USB cable and its connections.";

  void OnTimer(std::intptr_t id, std::intptr_t lparam) override;
  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;

 protected:
  ~SyncDspDlg() override = default;

 private:
  enum ButtonId { kClose = 1, kOk = 2 };
  ui::BtnWnd* closeButton = nullptr;
  ui::BtnWnd* okButton = nullptr;
  ui::ProgressBar* progress = nullptr;
  bool success = true;
  bool failurePage = false;
};

}  // namespace t5::dialogs
