/*
 * Runs the write and finalize dialog, which shares an update-state word with the worker. Open
 * settles any earlier run, then either asks first (a picture for a finalize, a sentence for a
 * write) or starts at once (an immediate write, or a finalize before exit). Start hands the job
 * over by moving the word from Idle to Confirmed, or waits while an earlier write still runs. A
 * write ends on Success, Failure or timeout; a finalize ends with UM_FINALIZE_DONE. Buttons post
 * UM_SYNC_WRITE to the owner.
 */
#include "update_dsp_dlg.h"

#include "device/transfer.h"
#include "ui/messages.h"
#include "ui/resources.h"

namespace t5::dialogs {

using namespace t5::plat;
using namespace t5::ui;
namespace US = device::UpdateState;

UpdateDspDlg::UpdateDspDlg(Win owner, int x, int y) : JobDlg(owner, x, y, 263, true) {
  closeButton = make<BtnWnd>(hwnd, 273, 4, 2, 111, true);
  okButton = make<BtnWnd>(hwnd, 110, 175, 3, 149, false);
  yesButton = make<BtnWnd>(hwnd, 50, 175, 3, 266, true);
  noButton = make<BtnWnd>(hwnd, 170, 175, 3, 265, true);
  progress = make<ProgressBar>(hwnd, 73, 53, 262, 0.0, 20.0, 6, 224, false);
  for (auto [b, i] : {std::pair{closeButton, kClose}, {okButton, kOk}, {yesButton, kYes}, {noButton, kNo}})
    if (b) b->SetId(i);
}

void UpdateDspDlg::Settle() {
  // A compare-exchange fails if the worker changes the word between load and exchange; the loop
  // then reads again and decides anew. Any other value is left as it is.
  for (;;) {
    int s = state->load();
    if (s == US::Confirmed) {
      if (state->compare_exchange_strong(s, US::Idle)) return;  // withdrawn before the worker took it
    } else if (s == US::Running) {
      pendingOld = true;  // the worker still writes: its end is waited for
      return;
    } else if (s == US::Success || s == US::Failure) {
      if (state->compare_exchange_strong(s, US::Idle)) {
        pendingOld = false;
        return;
      }
    } else {
      return;
    }
  }
}

void UpdateDspDlg::Open(bool fin, bool imm, bool exit) {
  StopTimer();
  Settle();
  finalize = fin;
  immediate = imm;
  exitAfter = exit;
  result = 0;
  success = false;
  phase = Phase::Asking;
  Show(yesButton, true);
  Show(noButton, true);
  Show(okButton, false);
  Show(progress, false);
  Show(closeButton, true);
  if (exitAfter) {
    // The exit flow always finalizes and never asks, whatever fin and imm say.
    finalize = true;
    immediate = false;
    Start();
  } else if (finalize) {
    Redraw(false);
    // Drawn into the back buffer after Redraw, so Start's Redraw clears the question picture
    // again.
    if (const Surface* question = picture(272); question && back.valid()) {
      Painter p(back);
      p.copy(*question, Point{68, 44});
    }
  } else if (immediate) {
    Start();
  } else {
    Redraw(false);
    DrawSentence(kQuestion, sentenceBox(ws().clientSize(hwnd), 27));
  }
  Refresh();
  Place();
}

// Goes straight to the failure outcome with Ok in place of Yes and No. BeginRun is never called,
// so no job is confirmed to the worker.
void UpdateDspDlg::FailAtOnce() {
  Show(yesButton, false);
  Show(noButton, false);
  Show(okButton, true);
  Finish(false);
}

void UpdateDspDlg::Start() {
  Redraw(true);
  if (okButton) okButton->Enable(false);
  Show(yesButton, false);
  Show(noButton, false);
  Show(okButton, true);
  ticks = 0;
  if (progress) progress->SetPos(0);
  Show(progress, true);
  Show(closeButton, false);
  StartTimer(kTickMs);
  // Settles again only if an earlier write was still running at Open. If it has ended since, the
  // run begins now; otherwise the timer polls in Phase::Waiting.
  if (pendingOld) Settle();
  if (pendingOld) phase = Phase::Waiting;
  else BeginRun();
}

void UpdateDspDlg::BeginRun() {
  phase = Phase::Running;
  // Only from idle: a failure the worker reported meanwhile (no unit) stands.
  int expected = US::Idle;
  // The exchange result is ignored on purpose: any word other than Idle stays, and the next
  // OnTimer sees it.
  state->compare_exchange_strong(expected, US::Confirmed);
}

void UpdateDspDlg::OnTimer(std::intptr_t timer, std::intptr_t) {
  if (timer != static_cast<std::intptr_t>(kTimer) || !TimerRunning()) return;
  if (phase != Phase::Running && phase != Phase::Waiting) return;
  // A busy animation: the bar fills in 20 steps and starts again.
  if (progress) progress->SetPos((ticks % 20) + 1);
  if (phase == Phase::Waiting) {
    Settle();
    if (!pendingOld) BeginRun();
  } else if (!finalize) {
    const int s = state->load();
    if (s == US::Success) return Finish(true);
    if (s == US::Failure) return Finish(false);
  } else {
    // A finalize only animates here; no timeout applies to it.
    ++ticks;
    return;  // a finalize ends with UM_FINALIZE_DONE
  }
  // Waiting ticks count toward the timeout too, so a write stuck behind an earlier one also fails.
  if (++ticks >= kTimeoutTicks) Finish(false);
}

void UpdateDspDlg::Finish(bool ok) {
  // Returns a finished Success or Failure word to Idle, or withdraws a Confirmed one not yet
  // taken, so the next Open starts from Idle.
  Settle();
  phase = Phase::Done;
  Show(progress, false);
  Show(closeButton, false);
  StopTimer();
  if (okButton) okButton->Enable(true);
  // A finalize counts only when the unit says its status is 1.
  success = finalize ? ok && (result & 0xFFFF) == 1 : ok;
  Redraw(false);
  const Rect box = sentenceBox(ws().clientSize(hwnd), 27);
  if (success) {
    DrawSentence(kSuccessText, box.offset(2, 0));
  } else {
    DrawSentence(kFailureText, box.offset(27, 0));
    // Only the exit flow adds the sentence that the program stays, two lines below the failure
    // text.
    if (exitAfter) DrawSentence(std::string("\n\n") + kStaysOpenText, box);
  }
  Refresh();
}

void UpdateDspDlg::FinalizeDone(bool failed, int status1, int status2) {
  if (!finalize || phase != Phase::Running) return;  // not for this run
  // status1 goes in the low 16 bits and status2 in the high ones, the same layout as the message's
  // lparam.
  result = static_cast<std::uint32_t>(status2 & 0xFFFF) << 16 | static_cast<std::uint32_t>(status1 & 0xFFFF);
  Finish(!failed);
}

void UpdateDspDlg::Hide() {
  StopTimer();
  // An idle dialog skips Settle, so hiding a dialog that never ran leaves the worker's word
  // untouched.
  if (phase != Phase::Idle) Settle();
  phase = Phase::Idle;
  if (ws().isWindow(hwnd)) ws().show(hwnd, false);
}

std::intptr_t UpdateDspDlg::OnAppMessage(Win, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  if (msg == UM_FINALIZE_DONE) {
    FinalizeDone(wparam != 0, static_cast<int>(lparam & 0xFFFF), static_cast<int>((lparam >> 16) & 0xFFFF));
    return 0;
  }
  if (msg != WM_BUTTON_NOTIFY || ws().parentOf(static_cast<Win>(lparam)) != hwnd) return 0;
  switch (NotifyId(wparam)) {
    case kClose:
    case kNo:
      // Close and No withdraw only while asking; once started, both are hidden.
      if (phase == Phase::Asking) ws().post(parent, UM_SYNC_WRITE, 0, 0);
      break;
    case kOk:
      // 1 reports a success and 2 a failure; a finalize counts as a success only with unit status
      // 1.
      if (phase == Phase::Done) ws().post(parent, UM_SYNC_WRITE, 0, success ? 1 : 2);
      break;
    case kYes:
      if (phase == Phase::Asking) Start();
      break;
    default: break;
  }
  return 0;
}

}  // namespace t5::dialogs
