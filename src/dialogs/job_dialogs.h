#pragma once

// The main window's side of the device-job dialogs and of leaving the
// program: which dialog opens on which application message, the job flags
// it raises for the worker, what each answer leads to, and the setup and
// preset files of the menus. The application's dispatcher hands it the
// messages it owns (Handle) and asks it whether a close of the main window
// may go ahead (CloseRequested); it is the program's only implementation of
// these dialogs' flow.
//
// It owns the four dialogs (hidden pop-ups of the main window, made once and
// reused) and the file commands. User-interface thread only, except
// FinalizeDone, FirmwareDone and SyncReadDone, which the worker's event
// sink may call from any thread: they only post. The application stops the
// worker before it lets this object go, and calls SetWorker(nullptr) before
// it deletes a worker while this object lives.
//
// Beyond the plain hand-over of each dialog, it keeps these promises:
// - A close of the main window (window manager, Alt+F4, Exit) while any of
//   its dialogs is open is ignored: no job is cut short, no answer lost.
// - A finalize changes the modified marks only when the unit confirmed it;
//   after a failed one, a later close still asks.
// - The finalize before closing ends the program only on success; on
//   failure the program stays, and the dialog says so.
// - Offline, "Yes" to the exit question saves the setup first; a save that
//   fails is reported and the program stays (a cancelled file dialog still
//   leaves, as the user said No to the file in effect).
// - A read requested while another job dialog, a file command (its file
//   dialog included) or any modal loop of the main window (a message box)
//   is open waits for it to close; a write requested while the read's
//   dialog is open waits for it. Never two job dialogs at once.
// - A file command from a menu left open under a job dialog is refused.
// - A close during the exit flow (its Save dialog included) or a file
//   command is ignored: the exit question is asked once, the program ends once.
// - A job whose worker thread is not running fails at once instead of
//   waiting for an answer that never comes.
// - A read's result counts only while its dialog still waits for it, and
//   only for the read it was asked for (not a given-up or earlier one).

#include <atomic>
#include <cstdint>
#include <memory>

#include "device/worker.h"
#include "exit_dlg.h"
#include "file_commands.h"
#include "platform/preferences.h"
#include "software_update_dlg.h"
#include "sync_dsp_dlg.h"
#include "ui/wnd.h"
#include "update_dsp_dlg.h"

namespace t5::dialogs {

// What the dialogs need of the application.
class JobHost {
 public:
  virtual ~JobHost() = default;
  // A unit is used (not offline, nor fallen back to offline work).
  virtual bool DeviceMode() const = 0;
  // The setup has changes neither finalized nor saved: the application's
  // and the panels' modified marks.
  virtual bool HasChanges() const = 0;
  virtual void ClearChanges() = 0;
  // The worker's read back succeeded: apply it to the model and the panels.
  virtual void ApplyReadBack() = 0;
  // A file was loaded into the setup: refresh the panels. For a whole setup
  // the wizard also takes the input type and sources from the setup (and
  // gives them to the worker's wizard link, which a full write sends).
  virtual void SetupLoaded(bool wholeSetup) = 0;
  // The user acknowledged a failed read: continue offline.
  virtual void GoOffline() = 0;
  // A read closed after success with "check on start-up" set.
  virtual void StartupUpdateCheck() = 0;
  // A read starts: the wizard closes without applying anything.
  virtual void CloseWizard() {}
  // Ends the program now, without asking anything (the main window goes).
  virtual void EndProgram() = 0;
  // The whole setup was saved to a setup file.
  virtual void SetupSaved() {}
  // The user chose to leave without saving or finalizing the changes.
  virtual void ChangesDiscarded() {}
  // Another window keeps the main window disabled (the wizard, a message box).
  virtual bool OtherDialogOpen() const { return false; }
  // A job's dialog closed and the main window is back. askLoss: the dialog
  // held back the question about a lost unit (a read's or a firmware
  // update's dialog reports the loss as its failure); ask it now if it holds.
  virtual void JobDialogClosed(bool askLoss) { (void)askLoss; }
};

// The firmware update up to the transfer: the user chooses an image, which
// is checked against the unit (its running version, unless in rescue mode)
// and confirmed on the warning page; the worker gets it and the dialog
// opens (stage 2). False when nothing was accepted; the user has been told
// why. The caller then raises the worker's firmware job.
bool startFirmwareUpdate(FileCommands& files, SoftwareUpdateDlg& dialog, device::Worker& worker, Win owner,
                         bool rescueMode);

struct JobDialogsSetup {
  Win mainWindow = 0;
  Setup* setup = nullptr;
  SoftwareVersion program;
  platform::FileChooser* chooser = nullptr;
  platform::Preferences* prefs = nullptr;  // "CheckOnStartup"
  ui::OpenBoxCounter* app = nullptr;
  JobHost* host = nullptr;
  bool rescueMode = false;
};

class JobDialogs {
 public:
  explicit JobDialogs(const JobDialogsSetup& setup);
  JobDialogs(const JobDialogs&) = delete;
  JobDialogs& operator=(const JobDialogs&) = delete;

  // The worker whose flags and words the dialogs use; null when there is none.
  void SetWorker(device::Worker* worker);

  // UM_SYNC_READ, UM_SYNC_READ_DONE, UM_SYNC_WRITE, UM_EXIT,
  // UM_FIRMWARE_UPDATE, UM_SETUP_FILE and UM_PRESET_FILE, and the worker's
  // UM_FINALIZE_DONE and UM_FIRMWARE_DONE when they reach the main window;
  // false for any other message (left to the caller).
  bool Handle(std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam);
  // The main window was asked to close: true when it may be destroyed now;
  // otherwise the close is ignored, or the exit question was posted.
  bool CloseRequested();

  // Any thread. readSerial: the worker's JobFlags::readSerial of the read.
  void FinalizeDone(bool failed, std::uint8_t status1, std::uint8_t status2);
  void FirmwareDone(bool success);
  void SyncReadDone(bool success, int readSerial);

  // A running read ends quietly: its dialog goes without an outcome, no
  // offline switch, no update check (a unit rejected for its version).
  void AbandonRead();

  // A dialog is showing, or a job of one runs.
  bool DialogOpen() const;
  bool JobRunning() const;
  bool ExitQuestionPending() const { return exitPending; }
  bool ReadActive() const { return readActive; }

  SyncDspDlg* Sync() const { return sync.get(); }
  UpdateDspDlg* Update() const { return update.get(); }
  ExitDlg* Exit() const { return exitDialog.get(); }
  SoftwareUpdateDlg* Firmware() const { return firmware.get(); }
  FileCommands& Files() { return files; }

 private:
  void SyncRead(std::intptr_t wparam, std::intptr_t lparam);
  void SyncReadResult(bool success, std::intptr_t serial);
  void SyncWrite(std::intptr_t wparam, std::intptr_t lparam);
  void ExitAnswer(std::intptr_t wparam, std::intptr_t lparam);
  void FirmwareUpdate(std::intptr_t wparam, std::intptr_t lparam);
  void FileCommand(bool setupFile, bool load, int which);
  bool Connected() const;
  void TakeMainWindow();
  void ReleaseMainWindow();
  void RunDeferred();

  plat::WindowSystem* sys;
  JobDialogsSetup cfg;
  JobHost& host;
  device::Worker* worker = nullptr;
  ui::Owned<SyncDspDlg> sync;
  ui::Owned<UpdateDspDlg> update;
  ui::Owned<ExitDlg> exitDialog;
  ui::Owned<SoftwareUpdateDlg> firmware;
  // Read by other threads to post the worker's outcomes; fixed at construction.
  Win updateWin = 0, firmwareWin = 0;
  FileCommands files;

  int fileCommands = 0;           // nesting of running file commands
  bool exitFlow = false;          // from the exit question's answer to its end
  bool deferredWrite = false;
  std::intptr_t deferredWriteArg = 0;
  bool readActive = false;
  int readRetries = 0;
  int readSerial = 0;             // of the read the dialog waits for
  bool deferredRead = false;
  bool updateOpen = false;
  bool updateFinalize = false;
  bool exitOpen = false;
  bool exitPending = false;
  bool closeAfterJob = false;
  bool firmwareOpen = false;
};

}  // namespace t5::dialogs
