/*
 * Builds the two forms of the start-up dialog and runs their clicks. In the start-up form a click
 * on a picture button swaps in its pressed image, stores the choice, sets the ending flag and
 * starts a timer; the timer ends the modal run with that choice, which Choose returns. While
 * ending is set, further clicks and drags are ignored, so the first choice stands. The credits
 * form has no buttons, so any click or double-click ends its run at once.
 */
#include "startup_dlg.h"

#include "ui/message_table.h"

namespace t5::app {

using namespace t5::plat;

StartupDlg::StartupDlg(Win ownerWin, bool deviceAccess, ui::OpenBoxCounter* counter)
    : DialogShell(ownerWin, kStartupPicture, false), credits(false), boxes(counter) {
  for (int i = 0; i < 3; ++i) {
    const ButtonSpec& b = kButtons[i];
    // Each button's control id is its StartChoice value as an int.
    buttonWins[i] = &AddImageButton(static_cast<int>(b.choice), b.x, b.y, b.normal);
  }
  if (deviceAccess) {
    // Preset() reports this value before the user has chosen.
    choice = StartChoice::Connect;
  } else {
    choice = StartChoice::None;
    // Button finds a button by its choice in kButtons, so the order of kButtons does not matter to
    // these calls.
    Button(StartChoice::Connect)->Enable(false);
    Button(StartChoice::Rescue)->Enable(false);
    // Said once the dialog is on the screen, from inside its modal loop.
    ws().post(hwnd, UM_SHOW_OFFLINE_NOTE);
  }
}

StartupDlg::StartupDlg(Win ownerWin) : DialogShell(ownerWin, kCreditsPicture, false), credits(true) {}

ui::ImageButton* StartupDlg::Button(StartChoice c) const {
  for (int i = 0; i < 3; ++i)
    if (kButtons[i].choice == c) return buttonWins[i];
  return nullptr;
}

StartChoice StartupDlg::Choose() {
  const std::intptr_t r = RunModal();
  // Any other result is cast back to StartChoice, so EndModal must only ever be given StartChoice
  // values.
  if (r < 0) return StartChoice::None;
  return static_cast<StartChoice>(r);
}

void StartupDlg::ShowCredits() { RunModal(); }

void StartupDlg::Release() {
  for (int i = 0; i < 3; ++i)
    if (buttonWins[i]) buttonWins[i]->SetImage(kButtons[i].normal);
}

std::intptr_t StartupDlg::OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  if (msg == UM_SHOW_OFFLINE_NOTE) {
    ui::showMessage(hwnd, boxes, ui::Message::RunOffline);
    return 0;
  }
  // The credits form, and every click after the first choice, fall through to DialogShell.
  if (msg != ui::WM_IMAGE_CLICKED || credits || ending) return DialogShell::OnAppMessage(from, msg, wparam, lparam);
  for (int i = 0; i < 3; ++i) {
    const ButtonSpec& b = kButtons[i];
    // lparam carries the window of the picture that was clicked; it is matched against each button
    // in turn.
    if (!buttonWins[i] || static_cast<Win>(lparam) != buttonWins[i]->GetHwnd()) continue;
    // The pressed picture shows for a moment before the dialog goes.
    buttonWins[i]->SetImage(b.pressed);
    choice = b.choice;
    ending = true;
    // The timer fires after kPressedMs (80 ms); OnTimer then ends the dialog.
    ws().setTimer(hwnd, kPressTimer, kPressedMs);
  }
  return 0;
}

void StartupDlg::OnTimer(std::intptr_t timer, std::intptr_t) {
  if (timer != kPressTimer) return;
  // The timer is killed first so that it fires only once.
  ws().killTimer(hwnd, kPressTimer);
  EndModal(static_cast<std::intptr_t>(choice));
}

void StartupDlg::OnLButtonDown(int, int, unsigned) {
  if (credits) {
    EndModal(0);
    return;
  }
  if (ending) return;
  // All three pictures go back to their normal images before the drag begins.
  Release();
  // A non-client button-down on the caption, posted to the dialog itself, lets the system drag the
  // dialog by its body.
  ws().post(hwnd, Msg::NcLButtonDown, HitCaption, 0);
}

void StartupDlg::OnLButtonDblClk(int, int) {
  // In the start-up form a double-click does nothing.
  if (credits) EndModal(0);
}

}  // namespace t5::app
