/*
 * Builds the three-button exit question on a JobDlg and turns a press of one of its buttons into a
 * single UM_EXIT post to the parent, with 1 for Yes, 0 for No and -1 for Cancel in lparam.
 */
#include "exit_dlg.h"

#include "ui/messages.h"
#include "ui/resources.h"

namespace t5::dialogs {

using namespace t5::plat;
using namespace t5::ui;

ExitDlg::ExitDlg(Win owner, int x, int y) : JobDlg(owner, x, y, 267, true) {
  yesButton = make<BtnWnd>(hwnd, 30, 175, 3, 266, true);
  noButton = make<BtnWnd>(hwnd, 110, 175, 3, 265, true);
  cancelButton = make<BtnWnd>(hwnd, 190, 175, 3, 147, true);
  // The ids let OnAppMessage tell the buttons apart; a button that could not be made is skipped.
  for (auto [b, i] : {std::pair{yesButton, kYes}, {noButton, kNo}, {cancelButton, kCancel}})
    if (b) b->SetId(i);
}

void ExitDlg::Open(bool device) {
  deviceMode = device;
  Redraw(false);
  // The question is part of the picture.
  if (const Surface* question = picture(device ? 288 : 271); question && back.valid()) {
    Painter p(back);
    p.copy(*question, device ? Point{73, 53} : Point{68, 45});
  }
  Refresh();
  Place();
  ws().show(hwnd, true);
  ws().activate(hwnd);
}

void ExitDlg::Hide() {
  if (ws().isWindow(hwnd)) ws().show(hwnd, false);
}

std::intptr_t ExitDlg::OnAppMessage(Win, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  // Only notifications from this dialog's own buttons while it is shown count; anything else
  // returns 0 untouched.
  if (msg != WM_BUTTON_NOTIFY || ws().parentOf(static_cast<Win>(lparam)) != hwnd || !ws().isVisible(hwnd)) return 0;
  switch (NotifyId(wparam)) {
    case kYes: ws().post(parent, UM_EXIT, 0, 1); break;
    case kNo: ws().post(parent, UM_EXIT, 0, 0); break;
    case kCancel: ws().post(parent, UM_EXIT, 0, -1); break;
    default: break;
  }
  return 0;
}

}  // namespace t5::dialogs
