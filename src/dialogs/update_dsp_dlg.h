#pragma once

// The device update dialog: accompanies every write of the program's setup
// into the unit ("Pc -> korVal", the writes after loading a file, copying a
// preset or a new configuration) and every finalize ("FINALIZE to T5 DSP",
// and the finalize before closing the program). It asks first when the user
// started the write (the overwrite sentence, or the finalize picture), runs
// a bar every 50 ms while the worker works, and ends with "T5 DSP
// successfully updated." or "T5 DSP update failed.".
//
// The state word is shared with the worker (Worker::updateDialogState):
// 0 idle, 1 start requested, 2 a plain write running, 3 done, 4 failed.
// Each side writes only its own steps: the dialog 0 -> 1 and 3/4 -> 0, and
// takes back a 1 the worker has not yet taken; the worker 1 -> 2 -> 3/4
// (1 -> 3 for a finalize, whose outcome arrives as UM_FINALIZE_DONE). A run
// the dialog gave up on (150 s) while the worker still held the word (2)
// is remembered: the next run waits, animating, until the worker has
// finished it, so an old result never passes for a new write.
//
// Owned by its window (see ui::Wnd): a hidden pop-up of the main window,
// made once and reused. Posts to its owner UM_SYNC_WRITE (0, 0) for the
// close button or "No", (0, 1) for "Ok" after a success and (0, 2) for "Ok"
// after a failure. While a run goes nothing can be clicked and Alt+F4 does
// nothing. Its timer goes with its window.

#include <atomic>

#include "job_dlg.h"

namespace t5::dialogs {

class UpdateDspDlg : public JobDlg {
 public:
  UpdateDspDlg(Win owner, int x, int y);

  // The worker's word; without one the dialog keeps its own.
  void AttachStateWord(std::atomic<int>* word) { state = word ? word : &ownState; }
  std::atomic<int>& StateWord() { return *state; }

  // exitAfter: a finalize without asking, after which the program ends.
  void Open(bool finalize, bool immediate, bool exitAfter);
  void Finish(bool success);
  // Shows the failure page at once (no question, nothing run): nobody would
  // carry the job out.
  void FailAtOnce();
  // The outcome of a finalize exchange, as UM_FINALIZE_DONE (0 or 1,
  // status1 | status2 << 16) to the dialog brings it: ignored unless a
  // finalize of this dialog runs.
  void FinalizeDone(bool failed, int status1, int status2);
  // The main window hides the dialog: a result is acknowledged and a
  // request the worker has not taken is withdrawn.
  void Hide();

  enum class Phase { Idle, Asking, Waiting, Running, Done };
  Phase CurrentPhase() const { return phase; }
  bool Finalize() const { return finalize; }
  bool ExitAfter() const { return exitAfter; }
  bool Succeeded() const { return success; }
  std::uint32_t Result() const { return result; }
  // A run given up on is still the worker's.
  bool WaitingForWorker() const { return pendingOld; }

  ui::BtnWnd* OkButton() const { return okButton; }
  ui::BtnWnd* YesButton() const { return yesButton; }
  ui::BtnWnd* NoButton() const { return noButton; }
  ui::BtnWnd* CloseButton() const { return closeButton; }
  ui::ProgressBar* Progress() const { return progress; }

  static constexpr unsigned kTickMs = 50;
  static constexpr int kTimeoutTicks = 3000;
  static constexpr const char* kQuestion =
      "This operation will overwrite current T5 DSP settings. Press 'Yes' to proceed.";
  static constexpr const char* kSuccessText = "T5 DSP successfully updated.";
  static constexpr const char* kFailureText = "T5 DSP update failed.";
  static constexpr const char* kStaysOpenText = "The application stays open.";

  void OnTimer(std::intptr_t id, std::intptr_t lparam) override;
  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;

 protected:
  ~UpdateDspDlg() override = default;

 private:
  enum ButtonId { kClose = 1, kOk = 2, kYes = 3, kNo = 4 };
  void Start();
  void BeginRun();
  // Gives the word back after a run or before a new one (see above).
  void Settle();

  ui::BtnWnd* closeButton = nullptr;
  ui::BtnWnd* okButton = nullptr;
  ui::BtnWnd* yesButton = nullptr;
  ui::BtnWnd* noButton = nullptr;
  ui::ProgressBar* progress = nullptr;
  bool exitAfter = false;
  bool finalize = false;
  bool immediate = false;
  bool success = false;
  std::uint32_t result = 0;
  Phase phase = Phase::Idle;
  bool pendingOld = false;
  std::atomic<int> ownState{0};
  std::atomic<int>* state = &ownState;
};

}  // namespace t5::dialogs
