#pragma once

// The start-up dialog: how the user wants to work today. Three picture
// buttons on a 640 x 400 page: CONNECT, OFFLINE MODE and RESCUE MODE. A
// click shows the button pressed for 80 ms and ends the dialog with its
// choice; a press anywhere else drags the dialog and shows all three
// released again. Nothing else closes it (Escape, Alt+F4 and the window
// manager's close do nothing). Without device access only OFFLINE MODE is
// offered, and a message box says "This application will run offline.".
//
// The same dialog without buttons, on the credits page, is the credits box:
// any click closes it.
//
// Owned by its window (see ui/wnd.h); the application keeps an Owned<> while
// it runs modally. Sends nothing to its owner.

#include "ui/dialog_shell.h"
#include "ui/msg_box.h"

namespace t5::app {

using plat::Win;

enum class StartChoice : int { None = 0, Offline = 1, Connect = 2, Rescue = 3 };

class StartupDlg : public ui::DialogShell {
 public:
  // The start-up form. boxes counts the message box it may show.
  StartupDlg(Win owner, bool deviceAccess, ui::OpenBoxCounter* boxes);
  // The credits form.
  explicit StartupDlg(Win owner);

  // Runs modally: the choice, or None when the program ended meanwhile.
  StartChoice Choose();
  // Runs the credits box until a click.
  void ShowCredits();

  // The buttons (null in the credits form), for tests and the help areas.
  ui::ImageButton* Button(StartChoice c) const;
  StartChoice Preset() const { return choice; }

  static constexpr int kStartupPicture = 164;
  static constexpr int kCreditsPicture = 169;
  static constexpr int kPressedMs = 80;

  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;
  void OnLButtonDown(int x, int y, unsigned keys) override;
  void OnLButtonDblClk(int x, int y) override;
  void OnTimer(std::intptr_t id, std::intptr_t lparam) override;

 protected:
  ~StartupDlg() override = default;

 private:
  struct ButtonSpec {
    StartChoice choice;
    int x, y, normal, pressed;
  };
  static constexpr ButtonSpec kButtons[3] = {{StartChoice::Connect, 486, 216, 339, 340},
                                              {StartChoice::Offline, 486, 308, 341, 342},
                                              {StartChoice::Rescue, 486, 350, 343, 344}};
  static constexpr std::uint32_t kPressTimer = 1;
  static constexpr std::uint32_t UM_SHOW_OFFLINE_NOTE = 0x8300;

  void Release();

  bool credits;
  ui::OpenBoxCounter* boxes = nullptr;
  ui::ImageButton* buttonWins[3] = {nullptr, nullptr, nullptr};
  StartChoice choice = StartChoice::None;
  bool ending = false;
};

}  // namespace t5::app
