#pragma once

// The plain progress box the application shows while it reads the unit's
// setup, for as long as no synchronisation dialog is given (OwnerFactories).
// It has the dialog's page, heading and busy bar: open() starts the bar,
// which steps every 75 ms, and finish(true) closes the box at once (UM_SYNC_READ
// (0, 0) to the main window). A failure, or 180 s without a result, shows
// "Synchronization failed:" with an Ok button whose click posts UM_SYNC_READ
// (0, 1): the program then works offline. Nothing else closes it.
//
// Owned by its window (see ui/wnd.h), an owned pop-up of the main window;
// the application holds it through the SyncDialogOwner it hands out.

#include <memory>

#include "owners.h"
#include "ui/btn_wnd.h"
#include "ui/caption_bar.h"
#include "ui/frame_wnd.h"

namespace t5::app {

class PlainSyncBox : public ui::FrameWnd {
 public:
  explicit PlainSyncBox(Win mainWindow);

  void Open();
  void Finish(bool success);
  bool Running() const { return running; }
  bool Failed() const { return failed; }
  ui::BtnWnd* OkButton() const { return okButton; }

  void Redraw(bool refresh) override;
  void OnTimer(std::intptr_t id, std::intptr_t lparam) override;
  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;
  int OnClose() override { return 0; }

  static constexpr int kPage = 152;
  static constexpr int kHeading = 264;
  static constexpr int kBar = 256;
  static constexpr std::uint32_t kTimer = 12500;
  static constexpr unsigned kStepMs = 75;
  static constexpr int kGiveUpTicks = 2400;  // 180 s

  // The owner interface over a box, for the application.
  static std::unique_ptr<SyncDialogOwner> makeOwner(Win mainWindow);

 protected:
  ~PlainSyncBox() override = default;

 private:
  Win mainWindow;
  ui::ProgressBar* bar = nullptr;
  ui::BtnWnd* okButton = nullptr;
  int ticks = 0;
  bool running = false;
  bool failed = false;
};

}  // namespace t5::app
