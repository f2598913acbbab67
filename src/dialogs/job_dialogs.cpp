#include "job_dialogs.h"

#include "ui/messages.h"

namespace t5::dialogs {

using namespace t5::plat;
using namespace t5::ui;

namespace {
constexpr int kDialogX = 300, kDialogY = 100;
constexpr std::intptr_t kImmediate = 0x10000, kFinalizeThenExit = 0x20000;
}  // namespace

JobDialogs::JobDialogs(const JobDialogsSetup& s)
    : sys(&ws()),
      cfg(s),
      host(*s.host),
      sync(makeOwned<SyncDspDlg>(s.mainWindow, kDialogX, kDialogY)),
      update(makeOwned<UpdateDspDlg>(s.mainWindow, kDialogX, kDialogY)),
      exitDialog(makeOwned<ExitDlg>(s.mainWindow, kDialogX, kDialogY)),
      firmware(makeOwned<SoftwareUpdateDlg>(s.mainWindow, kDialogX, kDialogY, s.rescueMode)),
      updateWin(update ? update->GetHwnd() : 0),
      firmwareWin(firmware ? firmware->GetHwnd() : 0),
      files(*s.setup, s.program, *s.chooser, s.app) {}

void JobDialogs::SetWorker(device::Worker* w) {
  worker = w;
  if (UpdateDspDlg* u = update.get()) u->AttachStateWord(w ? &w->updateDialogState() : nullptr);
  if (SoftwareUpdateDlg* f = firmware.get()) f->AttachStageWord(w ? &w->firmwareStage() : nullptr);
}

bool JobDialogs::Connected() const { return worker && host.DeviceMode() && !cfg.rescueMode; }

namespace {
// Runs on every way out of a scope.
template <class F>
struct OnExit {
  F f;
  ~OnExit() { f(); }
};
template <class F>
OnExit(F) -> OnExit<F>;
}  // namespace

bool JobDialogs::DialogOpen() const {
  const auto shown = [](const Wnd* w) { return w && ws().isVisible(w->GetHwnd()); };
  return shown(sync.get()) || updateOpen || exitOpen || firmwareOpen;
}

bool JobDialogs::JobRunning() const {
  const UpdateDspDlg* u = update.get();
  const SyncDspDlg* s = sync.get();
  const SoftwareUpdateDlg* f = firmware.get();
  return (s && s->Running()) ||
         (u && (u->CurrentPhase() == UpdateDspDlg::Phase::Running || u->CurrentPhase() == UpdateDspDlg::Phase::Waiting)) ||
         (f && firmwareOpen && f->Phase() == 2);
}

void JobDialogs::TakeMainWindow() {
  if (sys->isWindow(cfg.mainWindow)) sys->enable(cfg.mainWindow, false);
}

void JobDialogs::ReleaseMainWindow() {
  if (!sys->isWindow(cfg.mainWindow)) return;
  if (!DialogOpen() && !host.OtherDialogOpen()) sys->enable(cfg.mainWindow, true);
  sys->show(cfg.mainWindow, true);
  if (sys->isEnabled(cfg.mainWindow)) sys->activate(sys->topLevelOf(cfg.mainWindow));
}

void JobDialogs::RunDeferred() {
  if (deferredWrite && !DialogOpen()) {
    deferredWrite = false;
    sys->post(cfg.mainWindow, UM_SYNC_WRITE, 1, deferredWriteArg);
    return;  // a read still deferred follows the write's close
  }
  if (deferredRead && !DialogOpen()) {
    deferredRead = false;
    sys->post(cfg.mainWindow, UM_SYNC_READ, 1, 0);
  }
}

bool JobDialogs::Handle(std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  switch (msg) {
    case UM_SYNC_READ: SyncRead(wparam, lparam); return true;
    case UM_SYNC_READ_DONE: SyncReadResult(wparam == 1, lparam); return true;
    case UM_SYNC_WRITE: SyncWrite(wparam, lparam); return true;
    case UM_EXIT: ExitAnswer(wparam, lparam); return true;
    case UM_FIRMWARE_UPDATE: FirmwareUpdate(wparam, lparam); return true;
    case UM_SETUP_FILE: FileCommand(true, wparam == 1, 0); return true;
    case UM_PRESET_FILE: FileCommand(false, wparam == 1, static_cast<int>(lparam)); return true;
    // The worker's outcomes, as the application's events post them: the
    // dialog they concern decodes them.
    case UM_FINALIZE_DONE: sys->send(updateWin, msg, wparam, lparam); return true;
    case UM_FIRMWARE_DONE: sys->send(firmwareWin, msg, wparam, lparam); return true;
    default: return false;
  }
}

// --- reading the unit's setup ---

void JobDialogs::SyncRead(std::intptr_t wparam, std::intptr_t lparam) {
  SyncDspDlg* s = sync.get();
  if (wparam == 1) {
    if (!s || !Connected()) return;
    // Another job's dialog first; the read follows when it closes.
    if (updateOpen || exitOpen || exitPending || firmwareOpen || (fileCommands > 0 && !readActive) || exitFlow) {
      deferredRead = true;
      return;
    }
    // A box's or a file dialog's loop runs on the main window: the read
    // comes again once it has ended.
    if (!readActive && sys->inModalLoop(cfg.mainWindow)) {
      sys->postAfterModal(cfg.mainWindow, UM_SYNC_READ, wparam, lparam);
      return;
    }
    host.CloseWizard();
    if (lparam == 0) {
      TakeMainWindow();
      readRetries = 0;  // a new read, not the retry of one
    }
    s->Open();
    if (lparam == 0) {
      sys->show(s->GetHwnd(), true);
      sys->activate(s->GetHwnd());
    }
    readActive = true;
    device::JobFlags& jobs = worker->jobs();
    jobs.readDone = 0;
    jobs.readSerial = ++readSerial;
    jobs.readJob = 1;
    return;
  }
  if (!readActive && !(s && sys->isVisible(s->GetHwnd()))) return;
  readActive = false;
  readRetries = 0;
  if (worker) worker->jobs().readJob = 0;
  if (s) s->Hide();
  ReleaseMainWindow();
  if (lparam == 1) {
    host.GoOffline();
  } else if (cfg.prefs && cfg.prefs->ReadCheckOnStartup() == 1) {
    host.StartupUpdateCheck();
  }
  host.JobDialogClosed(lparam != 1);
  RunDeferred();
}

void JobDialogs::AbandonRead() {
  if (!readActive) return;
  readActive = false;
  readRetries = 0;
  if (worker) worker->jobs().readJob = 0;
  if (SyncDspDlg* s = sync.get()) s->Hide();
  ReleaseMainWindow();
}

void JobDialogs::SyncReadResult(bool success, std::intptr_t serial) {
  SyncDspDlg* s = sync.get();
  // Only the read its dialog still waits for: a late answer after the dialog
  // gave up, after it closed, or of a read since replaced, changes nothing.
  if (!readActive || !s || !s->Running() || serial != readSerial) return;
  if (success) {
    host.ApplyReadBack();
    s->Finish(true);
    readRetries = 0;
    return;
  }
  if (++readRetries > 2) {
    s->Finish(false);
    readRetries = 0;
  } else {
    sys->post(cfg.mainWindow, UM_SYNC_READ, 1, 1);
  }
}

// --- writing and finalizing ---

void JobDialogs::SyncWrite(std::intptr_t wparam, std::intptr_t lparam) {
  UpdateDspDlg* u = update.get();
  if (wparam == 1) {
    if (!u || !Connected() || updateOpen || firmwareOpen) return;
    // The read's dialog first: the write follows when it closes.
    if (readActive || (sync && sys->isVisible(sync->GetHwnd()))) {
      deferredWrite = true;
      deferredWriteArg = lparam;
      return;
    }
    const bool finalize = (lparam & 0xFFFF) != 0;
    const std::intptr_t form = (lparam >> 16) & 0xFFFF;
    const bool immediate = form == kImmediate >> 16, exitAfter = form == kFinalizeThenExit >> 16;
    if (exitAfter) closeAfterJob = true;
    TakeMainWindow();
    updateOpen = true;
    updateFinalize = finalize || exitAfter;
    u->Open(finalize, immediate, exitAfter);
    sys->show(u->GetHwnd(), true);
    sys->activate(u->GetHwnd());
    // No worker thread takes the job (it ended): fail now rather than wait
    // for an answer that never comes.
    if (!worker->running()) {
      u->FailAtOnce();
      return;
    }
    device::JobFlags& jobs = worker->jobs();
    if (updateFinalize) jobs.finalizeJob = 1;
    else jobs.writeJob = 1;
    return;
  }
  if (!updateOpen) return;
  updateOpen = false;
  const bool confirmed = lparam == 1;  // "Ok" after a success
  const bool exitRun = u && u->ExitAfter();
  if (updateFinalize && confirmed) host.ClearChanges();
  if (worker) {
    device::JobFlags& jobs = worker->jobs();
    jobs.finalizeJob = 0;
    jobs.writeJob = 0;
    jobs.writeWithWizardConfig = 0;
  }
  if (u) u->Hide();
  ReleaseMainWindow();
  if (closeAfterJob) {
    closeAfterJob = false;
    // Only a finalize the unit confirmed lets the program end; after a
    // failure it stays, as the dialog said.
    if (exitRun && confirmed && host.DeviceMode()) {
      host.EndProgram();
      return;
    }
  }
  host.JobDialogClosed(false);
  RunDeferred();
}

// --- leaving the program ---

bool JobDialogs::CloseRequested() {
  // Nothing is cut short and no question is asked twice.
  if (DialogOpen() || JobRunning() || exitPending || exitFlow || fileCommands > 0) return false;
  if (cfg.rescueMode || !host.HasChanges()) return true;
  exitPending = true;
  closeAfterJob = true;
  sys->post(cfg.mainWindow, UM_EXIT, 1, 1);
  return false;
}

void JobDialogs::ExitAnswer(std::intptr_t wparam, std::intptr_t lparam) {
  ExitDlg* e = exitDialog.get();
  if (wparam == 1) {
    if (!e || exitOpen) return;
    // A job's dialog that came up between the close and this question keeps
    // its job: the close is refused as during any job.
    if (DialogOpen() || JobRunning()) {
      exitPending = false;
      closeAfterJob = false;
      return;
    }
    TakeMainWindow();
    exitOpen = true;
    e->Open(host.DeviceMode());
    return;
  }
  if (!exitOpen) return;
  exitOpen = false;
  const bool pending = exitPending;
  // Until this answer has been carried out (a Save dialog may run), a second
  // close neither asks again nor ends the program a second time.
  exitFlow = true;
  // Runs after flowEnds: where the program stays, what waited for the
  // question (a read, a held close, a lost unit's question) comes now.
  bool stays = false;
  OnExit afterwards{[this, &stays] {
    if (!stays) return;
    host.JobDialogClosed(true);
    RunDeferred();
  }};
  OnExit flowEnds{[this] {
    exitFlow = false;
    exitPending = false;
  }};
  if (e) e->Hide();
  ReleaseMainWindow();
  const int answer = static_cast<int>(lparam);
  if (host.DeviceMode()) {
    closeAfterJob = false;
    if (answer == -1) {
      stays = true;
      return;
    }
    if (answer == 1) {
      // Finalize, then close: the update dialog ends the program after a success.
      sys->send(cfg.mainWindow, UM_SYNC_WRITE, 1, kFinalizeThenExit);
      return;
    }
    if (pending) host.ChangesDiscarded();
    host.EndProgram();
    return;
  }
  if (answer == -1) {
    closeAfterJob = false;
    stays = true;
    return;
  }
  if (pending && answer == 1) {
    const FileCommands::Result saved = files.SaveSetup(cfg.mainWindow);
    if (saved == FileCommands::Result::Failed) {
      closeAfterJob = false;  // not saved: the user keeps the setup and the program
      stays = true;
      return;
    }
    if (saved == FileCommands::Result::Done) host.SetupSaved();
    else host.ChangesDiscarded();  // no file chosen: the user said No to the file in effect
  } else if (pending) {
    host.ChangesDiscarded();
  }
  closeAfterJob = false;
  host.EndProgram();
}

// --- firmware ---

void JobDialogs::FirmwareUpdate(std::intptr_t wparam, std::intptr_t lparam) {
  SoftwareUpdateDlg* f = firmware.get();
  if (wparam == 1) {
    if (!f || !worker || firmwareOpen || !host.DeviceMode() || DialogOpen()) return;
    if (!startFirmwareUpdate(files, *f, *worker, cfg.mainWindow, cfg.rescueMode)) return;
    TakeMainWindow();
    firmwareOpen = true;
    // Nobody would transfer it (the worker thread ended): it fails at once.
    if (!worker->running()) {
      f->Done(false);
      return;
    }
    worker->jobs().firmwareJob = 1;
    return;
  }
  if (!firmwareOpen) return;
  firmwareOpen = false;
  if (worker) worker->jobs().firmwareJob = 0;
  if (f) f->Hide();
  ReleaseMainWindow();
  if (lparam == 1) {
    host.EndProgram();  // the unit restarts with its new firmware
    return;
  }
  host.JobDialogClosed(true);
  RunDeferred();
}

bool startFirmwareUpdate(FileCommands& files, SoftwareUpdateDlg& dialog, device::Worker& worker, Win owner,
                         bool rescueMode) {
  std::optional<FirmwareVersion> unit;
  if (!rescueMode) {
    std::array<std::uint8_t, 4> version{};
    if (worker.device().firmwareVersion(version)) unit = FirmwareVersion{version};
  }
  std::optional<FileCommands::Firmware> image = files.ChooseFirmware(owner, unit, rescueMode);
  if (!image) return false;
  worker.setFirmwareImage(std::move(image->image));
  dialog.Open();
  return true;
}

// --- files ---

void JobDialogs::FileCommand(bool setupFile, bool load, int which) {
  // A menu left open under a job dialog, or a second command from inside a
  // file dialog's loop: the dialog in charge comes first.
  if (DialogOpen() || fileCommands > 0 || exitFlow) return;
  ++fileCommands;
  OnExit done{[this] {
    --fileCommands;
    RunDeferred();
  }};
  if (!setupFile && which != -1 && which != 0 && which != 1) return;  // no such preset
  if (!load) {
    if (!setupFile) files.SavePresets(cfg.mainWindow, which);
    else if (files.SaveSetup(cfg.mainWindow) == FileCommands::Result::Done) host.SetupSaved();
    return;
  }
  const FileCommands::Result r = setupFile ? files.LoadSetup(cfg.mainWindow) : files.LoadPresets(cfg.mainWindow, which);
  if (r != FileCommands::Result::Done) return;
  host.SetupLoaded(setupFile);
  if (!Connected()) return;
  // The unit takes the whole loaded setup; a setup file also brings the
  // input configuration and the channel map.
  if (setupFile) worker->jobs().writeWithWizardConfig = 1;
  sys->send(cfg.mainWindow, UM_SYNC_WRITE, 1, kImmediate);
}

// --- the worker's outcomes, from its thread ---

void JobDialogs::FinalizeDone(bool failed, std::uint8_t status1, std::uint8_t status2) {
  const std::intptr_t result = failed ? 2 : static_cast<std::intptr_t>(status2) << 16 | status1;
  sys->post(updateWin, UM_FINALIZE_DONE, failed ? 1 : 0, result);
}

void JobDialogs::FirmwareDone(bool success) { sys->post(firmwareWin, UM_FIRMWARE_DONE, 0, success ? 1 : 2); }

void JobDialogs::SyncReadDone(bool success, int serial) {
  sys->post(cfg.mainWindow, UM_SYNC_READ_DONE, success ? 1 : 0, serial);
}

}  // namespace t5::dialogs
