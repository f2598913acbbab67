/*
 * Runs the firmware update dialog from its start to its outcome page. Open resets the phase, the
 * result and the bar, writes Confirmed into the shared stage word and starts the tick timer.
 * OnTimer moves the bar only while the worker's stage reads Programming. The outcome, whether from
 * UM_FIRMWARE_DONE or Done, moves the phase from 2 to 5 and draws one of three sentences. Ok then
 * answers the owner with UM_FIRMWARE_UPDATE.
 */
#include "software_update_dlg.h"

#include <algorithm>

#include "device/transfer.h"
#include "ui/messages.h"

namespace t5::dialogs {

using namespace t5::plat;
using namespace t5::ui;
namespace FS = device::FirmwareStage;

SoftwareUpdateDlg::SoftwareUpdateDlg(Win owner, int x, int y, bool rescue)
    : JobDlg(owner, x, y, 0, false), rescueMode(rescue) {
  // Ok starts disabled and only ShowOutcome enables it, so the dialog cannot be acknowledged while
  // the update runs.
  okButton = make<BtnWnd>(hwnd, 110, 168, 3, 149, true);
  if (okButton) {
    okButton->SetId(kOk);
    okButton->Enable(false);
  }
  progress = make<ProgressBar>(hwnd, 73, 53, 286, 0.0, 20.0, 6, 224, false);
}

void SoftwareUpdateDlg::Open() {
  Place();
  SetBackgroundBitmap(152, 275);
  Show(progress, true);
  stage->store(FS::Confirmed);
  phase = 2;
  resultLow = resultHigh = 0;
  Redraw(false);
  ticks = 0;
  if (progress) progress->SetPos(0);
  if (okButton) okButton->Enable(false);
  Refresh();
  ws().show(hwnd, true);
  ws().activate(hwnd);
  StartTimer(kTickMs);
}

void SoftwareUpdateDlg::Hide() {
  StopTimer();
  if (ws().isWindow(hwnd)) ws().show(hwnd, false);
}

void SoftwareUpdateDlg::OnTimer(std::intptr_t timer, std::intptr_t) {
  if (timer != static_cast<std::intptr_t>(kTimer) || !TimerRunning()) return;
  // Still until the worker has begun the transfer.
  if (stage->load() != FS::Programming) return;
  if (progress) progress->SetPos((ticks % 20) + 1);
  ++ticks;
}

std::intptr_t SoftwareUpdateDlg::OnAppMessage(Win, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  if (msg == UM_FIRMWARE_DONE) {
    ShowOutcome(lparam);
    return 0;
  }
  if (msg == WM_BUTTON_NOTIFY && ws().parentOf(static_cast<Win>(lparam)) == hwnd && NotifyId(wparam) == kOk &&
      phase == 5)
    ws().post(parent, UM_FIRMWARE_UPDATE, 0, !rescueMode && resultLow == 1 ? 1 : 0);
  return 0;
}

void SoftwareUpdateDlg::Done(bool success) { ShowOutcome(success ? 1 : 2); }

void SoftwareUpdateDlg::ShowOutcome(std::intptr_t word) {
  if (phase != 2) return;  // no update under way
  phase = 5;
  // Only the low half decides the sentence and Ok's answer. For example, word 1 gives low 1
  // (success) and word 2 gives low 2 (failure).
  resultLow = static_cast<int>(word & 0xFFFF);
  resultHigh = static_cast<int>((word >> 16) & 0xFFFF);
  StopTimer();
  Show(progress, false);
  if (okButton) okButton->Enable(true);
  Redraw(false);
  const Rect box = Rect::xywh(82, 82, 198, 83);
  // The failure sentence gets more room to the right, but never past the
  // dialog's edge, where our font would cut its words; the lines it wraps
  // into more may reach down to the button.
  const int rightLimit = ws().clientSize(hwnd).x - 10, aboveOk = 168 - 4;
  // For a client 300 wide, rightLimit is 290 and box.r is 280, so the failure box spans x 82 to
  // 290 (min of 305 and 290) and y 62 to 164.
  if (resultLow != 1) DrawSentence(kFailureText, Rect{box.l, box.t - 20, std::min(box.r + 25, rightLimit), aboveOk});
  else if (rescueMode) DrawSentence(kRescueSuccessText, box);
  else DrawSentence(kSuccessText, box.offset(0, -20));
  Refresh();
}

}  // namespace t5::dialogs
