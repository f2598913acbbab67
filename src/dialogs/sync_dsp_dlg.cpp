/*
 * Drives the synchronisation dialog through one run. Open restores the dialog page if a failure
 * page was left, disables Ok, shows the bar and starts the timer. OnTimer animates the bar and
 * ends the run on timeout. Finish, reached from the timeout or called by the owner, shows either
 * the success sentence or the failure page with its hints. Buttons answer only once the timer has
 * stopped.
 */
#include "sync_dsp_dlg.h"

#include "ui/messages.h"

namespace t5::dialogs {

using namespace t5::plat;
using namespace t5::ui;

namespace {
constexpr Point kOkAt{110, 168}, kOkOnFailurePage{113, 320};
}

SyncDspDlg::SyncDspDlg(Win owner, int x, int y) : JobDlg(owner, x, y, 264, true) {
  closeButton = make<BtnWnd>(hwnd, 273, 4, 2, 111, true);
  okButton = make<BtnWnd>(hwnd, kOkAt.x, kOkAt.y, 3, 149, true);
  progress = make<ProgressBar>(hwnd, 73, 53, 256, 0.0, 20.0, 6, 224, true);
  if (closeButton) closeButton->SetId(kClose);
  if (okButton) okButton->SetId(kOk);
}

void SyncDspDlg::Hide() {
  StopTimer();
  if (ws().isWindow(hwnd)) ws().show(hwnd, false);
}

void SyncDspDlg::Open() {
  // A page left from an earlier failure goes: every run starts on the
  // dialog page with its heading.
  if (failurePage) {
    SetBackgroundBitmap(152, 264);
    // The failure page moved Ok lower; it returns to its dialog-page place with its size kept.
    if (okButton) ws().setRect(okButton->GetHwnd(), Rect::xywh(kOkAt.x, kOkAt.y, ws().clientSize(okButton->GetHwnd()).x,
                                                               ws().clientSize(okButton->GetHwnd()).y));
    failurePage = false;
  }
  Redraw(true);
  if (okButton) okButton->Enable(false);
  Show(okButton, true);
  ticks = 0;
  if (progress) progress->SetPos(0);
  Show(progress, true);
  Show(closeButton, false);
  StartTimer(kTickMs);
  Place();
}

void SyncDspDlg::OnTimer(std::intptr_t timer, std::intptr_t) {
  if (timer != static_cast<std::intptr_t>(kTimer) || !Running()) return;
  // The bar empties step by step, from 19 to 0, and starts again.
  if (progress) progress->SetPos(20 - ((ticks % 20) + 1));
  ++ticks;
  // kTimeoutTicks is 2400 ticks of 75 ms, so a run with no outcome fails after about 180 s.
  if (ticks >= kTimeoutTicks) Finish(false);
}

void SyncDspDlg::Finish(bool ok) {
  success = ok;
  Show(progress, false);
  Show(closeButton, true);
  StopTimer();
  if (okButton) okButton->Enable(true);
  if (ok) {
    Redraw(false);
    DrawSentence(kSuccessText, sentenceBox(ws().clientSize(hwnd), 27));
    Refresh();
    return;
  }
  // Ok hides while the page changes and reappears at its failure-page place. The close button
  // stays hidden, so only Ok leaves this page.
  Show(okButton, false);
  Show(closeButton, false);
  SetBackgroundBitmap(301, 0);
  failurePage = true;
  const Rect box = sentenceBox(ws().clientSize(hwnd), 10);
  // Baked into the background, so the Redraw below keeps the text. Both parts share one box; the
  // advice's leading blank lines put it under the heading.
  BakeSentence(kFailureHeading, box, true);
  BakeSentence(kFailureAdvice, box);
  Redraw(false);
  if (okButton) {
    const Point size = ws().clientSize(okButton->GetHwnd());
    ws().setRect(okButton->GetHwnd(), Rect::xywh(kOkOnFailurePage.x, kOkOnFailurePage.y, size.x, size.y));
  }
  Show(okButton, true);
  Refresh();
}

std::intptr_t SyncDspDlg::OnAppMessage(Win, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  // No button answers while Running, so a run cannot be left before its outcome.
  if (msg != WM_BUTTON_NOTIFY || ws().parentOf(static_cast<Win>(lparam)) != hwnd || Running()) return 0;
  switch (NotifyId(wparam)) {
    case kClose: ws().post(parent, UM_SYNC_READ, 0, 0); break;
    // Close shows only after a success, so it always posts 0. Ok posts 1 for the failure page.
    case kOk: ws().post(parent, UM_SYNC_READ, 0, success ? 0 : 1); break;
    default: break;
  }
  return 0;
}

}  // namespace t5::dialogs
