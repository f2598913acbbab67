// The job dialogs and the file commands behind the owner interfaces the
// dispatcher drives (owners.h): each adapter makes its dialog once, as a
// hidden pop-up of the main window, and passes the calls on. What each
// dialog posts back (UM_SYNC_READ, UM_SYNC_WRITE, UM_EXIT,
// UM_FIRMWARE_UPDATE) is what the dispatcher already handles.

#include "device/worker.h"
#include "dialogs/exit_dlg.h"
#include "dialogs/file_commands.h"
#include "dialogs/job_dialogs.h"
#include "dialogs/software_update_dlg.h"
#include "dialogs/sync_dsp_dlg.h"
#include "dialogs/update_dsp_dlg.h"
#include "hosted_parts.h"
#include "t5/version.h"

namespace t5::app {

namespace {

Win hwnd(const ui::Wnd* w) { return w ? w->GetHwnd() : 0; }

class SyncHost final : public SyncDialogOwner {
 public:
  explicit SyncHost(const OwnerContext& ctx)
      : dlg_(ui::makeOwned<dialogs::SyncDspDlg>(ctx.mainWindow, kDialogAt.x, kDialogAt.y)) {}
  Win window() const override { return hwnd(dlg_.get()); }
  void open() override {
    if (dlg_) dlg_->Open();
  }
  void finish(bool success) override {
    if (dlg_) dlg_->Finish(success);
  }

 private:
  ui::Owned<dialogs::SyncDspDlg> dlg_;
};

class UpdateHost final : public UpdateDialogOwner {
 public:
  explicit UpdateHost(const OwnerContext& ctx)
      : dlg_(ui::makeOwned<dialogs::UpdateDspDlg>(ctx.mainWindow, kDialogAt.x, kDialogAt.y)) {
    if (dlg_ && ctx.worker) dlg_->AttachStateWord(&ctx.worker->updateDialogState());
  }
  Win window() const override { return hwnd(dlg_.get()); }
  void open(bool finalize, bool immediate, bool exitAfter) override {
    if (dlg_) dlg_->Open(finalize, immediate, exitAfter);
  }
  void finalizeDone(bool failed, int status1, int status2) override {
    if (dlg_) dlg_->FinalizeDone(failed, status1, status2);
  }
  // The dialog acknowledges the worker's state and withdraws a request the
  // worker has not taken, so that a stale one never counts for the next run.
  void hide() override {
    if (dlg_) dlg_->Hide();
  }

 private:
  ui::Owned<dialogs::UpdateDspDlg> dlg_;
};

class ExitHost final : public ExitDialogOwner {
 public:
  explicit ExitHost(const OwnerContext& ctx)
      : dlg_(ui::makeOwned<dialogs::ExitDlg>(ctx.mainWindow, kDialogAt.x, kDialogAt.y)) {}
  Win window() const override { return hwnd(dlg_.get()); }
  void open(bool connected) override {
    if (dlg_) dlg_->Open(connected);
  }

 private:
  ui::Owned<dialogs::ExitDlg> dlg_;
};

class FilesHost final : public FilesOwner {
 public:
  explicit FilesHost(const OwnerContext& ctx)
      : main_(ctx.mainWindow), files_(*ctx.setup, kProgramVersion, *ctx.chooser, ctx.app) {}
  FileOutcome setupFile(bool load) override {
    return outcome(load ? files_.LoadSetup(main_) : files_.SaveSetup(main_));
  }
  FileOutcome presetFile(bool load, int which) override {
    if (which != -1 && which != 0 && which != 1) return FileOutcome::Cancelled;
    return outcome(load ? files_.LoadPresets(main_, which) : files_.SavePresets(main_, which));
  }
  dialogs::FileCommands& commands() { return files_; }

 private:
  static FileOutcome outcome(dialogs::FileCommands::Result r) {
    switch (r) {
      case dialogs::FileCommands::Result::Done: return FileOutcome::Done;
      case dialogs::FileCommands::Result::Cancelled: return FileOutcome::Cancelled;
      case dialogs::FileCommands::Result::Failed: break;
    }
    return FileOutcome::Failed;
  }
  Win main_;
  dialogs::FileCommands files_;
};

class FirmwareHost final : public FirmwareDialogOwner {
 public:
  explicit FirmwareHost(const OwnerContext& ctx)
      : main_(ctx.mainWindow),
        rescue_(ctx.rescueMode),
        worker_(ctx.worker),
        files_(*ctx.setup, kProgramVersion, *ctx.chooser, ctx.app),
        dlg_(ui::makeOwned<dialogs::SoftwareUpdateDlg>(ctx.mainWindow, kDialogAt.x, kDialogAt.y, ctx.rescueMode)) {
    if (dlg_ && worker_) dlg_->AttachStageWord(&worker_->firmwareStage());
  }
  Win window() const override { return hwnd(dlg_.get()); }
  bool start() override {
    return dlg_ && worker_ && dialogs::startFirmwareUpdate(files_, *dlg_, *worker_, main_, rescue_);
  }
  void done(bool success) override {
    if (dlg_) dlg_->Done(success);
  }
  // The dialog shows a busy bar while the transfer runs, as the unit gives
  // no reliable total before it ends.
  void progress(std::size_t, std::size_t) override {}
  void hide() override {
    if (dlg_) dlg_->Hide();
  }

 private:
  Win main_;
  bool rescue_;
  device::Worker* worker_;
  dialogs::FileCommands files_;
  ui::Owned<dialogs::SoftwareUpdateDlg> dlg_;
};

}  // namespace

std::unique_ptr<SyncDialogOwner> makeSyncHost(const OwnerContext& ctx) { return std::make_unique<SyncHost>(ctx); }
std::unique_ptr<UpdateDialogOwner> makeUpdateHost(const OwnerContext& ctx) {
  return std::make_unique<UpdateHost>(ctx);
}
std::unique_ptr<ExitDialogOwner> makeExitHost(const OwnerContext& ctx) { return std::make_unique<ExitHost>(ctx); }
std::unique_ptr<FirmwareDialogOwner> makeFirmwareHost(const OwnerContext& ctx) {
  return ctx.chooser ? std::make_unique<FirmwareHost>(ctx) : nullptr;
}
std::unique_ptr<FilesOwner> makeFilesHost(const OwnerContext& ctx) {
  return ctx.chooser ? std::make_unique<FilesHost>(ctx) : nullptr;
}

}  // namespace t5::app
