#pragma once

// The exit dialog: asked when the user closes the program with changes that
// are neither stored in the unit nor saved. Connected, it offers to finalize
// the settings into the unit first (picture 288); offline, to save the setup
// to a file (picture 271). Yes, No and Cancel.
//
// Owned by its window (see ui::Wnd): a hidden pop-up of the main window,
// made once and reused. Posts to its owner UM_EXIT (0, 1) for Yes, (0, 0)
// for No and (0, -1) for Cancel. Alt+F4 does nothing.

#include "job_dlg.h"

namespace t5::dialogs {

class ExitDlg : public JobDlg {
 public:
  ExitDlg(Win owner, int x, int y);

  // Draws the question of the mode, places the dialog and shows it.
  void Open(bool deviceMode);
  void Hide();
  bool DeviceMode() const { return deviceMode; }

  ui::BtnWnd* YesButton() const { return yesButton; }
  ui::BtnWnd* NoButton() const { return noButton; }
  ui::BtnWnd* CancelButton() const { return cancelButton; }

  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;

 protected:
  ~ExitDlg() override = default;

 private:
  enum ButtonId { kYes = 1, kNo = 2, kCancel = 3 };
  ui::BtnWnd* yesButton = nullptr;
  ui::BtnWnd* noButton = nullptr;
  ui::BtnWnd* cancelButton = nullptr;
  bool deviceMode = false;
};

}  // namespace t5::dialogs
