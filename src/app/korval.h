#pragma once

// The application object: it owns every top-level window, the setup model,
// the connection to the unit and the worker thread, builds them in a fixed
// order, and routes every application message and menu command to its
// owner (the dispatcher). One exists per program, on the user-interface
// thread, for the whole run.
//
// Start. create() makes the main window (hidden, class "DIALOGUIMODULE",
// title "T5DSP") and builds the user interface in it: the start-up dialog
// asks for CONNECT, OFFLINE MODE or RESCUE MODE; the main panel, the
// caption bar, the wizard (when one is given), the menu bar and the dialogs
// are made in this order; with
// CONNECT the unit is identified and its version checked before the window
// shows; the window takes 1023 x 600 pixels centred on the primary
// monitor's work area; the expansion is broadcast; then the worker starts
// (CONNECT and RESCUE MODE), or the optional start-up update check runs.
// A version that does not fit stops here with its message and ends the
// program; the main window never shows.
//
// Connection. Every connection and reconnection begins with a read of the
// unit's setup, shown in the synchronisation dialog; nothing is written to
// the unit before that read has finished. When the unit goes away the user is asked "T5 DSP device
// disconnected. Try to reconnect.": Ok asks the worker to reconnect and
// reads again, Cancel (or three failed reads) goes offline: the worker
// stops, nothing more is sent. In rescue mode the loss ends the program.
//
// Job dialogs. The read, write, finalize, exit and firmware dialogs and the
// menus' file commands are dialogs::JobDialogs, which the dispatcher hands
// their messages to; the application is its host.
//
// End. The program ends when the main window is destroyed (its caption
// bar's close button, the menu's Exit, the window manager) or after a
// message that ends it. A close while a device job runs is held back until
// the job's dialog has closed, so that a transfer is never cut short by the
// program itself. A close while a modal loop runs on the main window (a
// message box, a file dialog) is refused: the window the loop serves stays
// until the loop has ended. The destructor stops the worker, cuts its waits short and
// joins it whatever it is doing, and only then frees what it used: the
// owners, the model, the connection.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_events.h"
#include "device/timing.h"
#include "device/worker.h"
#include "dialogs/job_dialogs.h"
#include "lang/language_catalogue.h"
#include "model/setup.h"
#include "online/url_opener.h"
#include "owners.h"
#include "recovery_copy.h"
#include "platform/file_chooser.h"
#include "platform/preferences.h"
#include "startup_dlg.h"
#include "t5/version.h"
#include "ui/help_tips.h"

namespace t5::app {

class AppCaptionBar;

struct AppConfig {
  // The unit; null means no device access: only OFFLINE MODE is offered.
  // It must outlive the application object.
  platform::HidPort* port = nullptr;
  bool simulatedUnit = false;  // the caption bar marks the unit as a simulation
  device::Timing timing{};
  SoftwareVersion version = kProgramVersion;
  std::string preferencesPath;  // empty: platform::defaultPreferencesPath()
  // Where language files are read; none given: LanguageCatalogue::standardFolders().
  std::optional<std::vector<std::string>> languageFolders;
  // The file dialogs; null: the desktop's (portal, else zenity).
  platform::FileChooser* chooser = nullptr;
  // Opens the online service's pages; empty: the desktop's (xdg-open).
  online::UrlOpener urlOpener;
  // Where the recovery copy of unsaved changes is kept; empty:
  // RecoveryCopy::defaultFolder() ($XDG_STATE_HOME/t5dsp).
  std::string stateFolder;
  OwnerFactories owners;
};

class KorVal final : public AppServices, public dialogs::JobHost {
 public:
  explicit KorVal(AppConfig config);
  ~KorVal() override;
  KorVal(const KorVal&) = delete;
  KorVal& operator=(const KorVal&) = delete;

  // Makes the main window and builds the user interface in it (the start-up
  // dialog runs modally inside). False when no window could be made.
  bool create();
  // create(), then the message loop until the program ends; the exit code.
  int run();

  // Any thread (a signal's): asks the main window to close, as the window
  // manager's close button would.
  void closeFromAnyThread();

  // The dispatcher: every message of the main window. kDefault asks for
  // the window system's default treatment.
  std::intptr_t dispatch(const plat::Event& e);

  // AppServices
  void BoxOpened() override { ++openBoxes_; }
  void BoxClosed() override;
  ui::HelpService* Help() override { return helpService_.get(); }

  // dialogs::JobHost
  bool DeviceMode() const override { return deviceMode_; }
  bool HasChanges() const override;
  void ClearChanges() override;
  void ApplyReadBack() override;
  void SetupLoaded(bool wholeSetup) override;
  void GoOffline() override { goOffline(); }
  void StartupUpdateCheck() override;
  void CloseWizard() override;
  void EndProgram() override;
  void SetupSaved() override;
  void ChangesDiscarded() override;
  bool OtherDialogOpen() const override;
  void JobDialogClosed(bool askLoss) override;

  // What the windows and tests may ask.
  Win mainWindow() const { return main_; }
  bool deviceMode() const { return deviceMode_; }
  bool rescueMode() const { return rescueMode_; }
  int expansionPresent() const { return setup_->unit.expansionPresent(); }
  int workingMode() const { return setup_->unit.workingMode(); }
  bool setupModified() const { return setupModified_; }
  void setSetupModified(bool modified) { setupModified_ = modified; }
  Setup& setup() { return *setup_; }
  device::Worker* worker() { return worker_.get(); }
  platform::Preferences& preferences() { return prefs_; }
  const lang::LanguageCatalogue& languages() const { return languages_; }
  AppCaptionBar* captionBar() const;
  MainPanelOwner* mainPanel() const { return mainPanel_.get(); }
  // The job dialogs and file commands; null before the user interface is built.
  dialogs::JobDialogs* jobDialogs() const { return jobs_.get(); }
  // While the start-up dialog runs.
  StartupDlg* startupDialog() const { return startup_.get(); }
  bool readActive() const { return jobs_ && jobs_->ReadActive(); }
  // How many reads of the unit's setup have been applied to the model.
  int readsApplied() const { return readsApplied_; }
  int openBoxes() const { return openBoxes_; }
  // Some job of the unit runs: a read, a write, a finalize, a firmware
  // update, a factory reset or the wizard's measurements.
  bool deviceJobRunning() const;
  // The copy of unsaved changes (see recovery_copy.h); null before the build.
  RecoveryCopy* recoveryCopy() const { return recovery_.get(); }

 private:
  class MainWindow;

  // Start.
  void build();
  void makeOwners();
  void setUpHelp();
  bool checkUnitBeforeShowing();
  void registerHelpAreas();
  void applyLanguageFonts();

  // The dispatcher's parts.
  std::intptr_t onClose();
  std::intptr_t onAppMessage(std::uint32_t msg, std::intptr_t wp, std::intptr_t lp);
  void onWizard(bool open, std::intptr_t lp);
  void notAvailable(const char* what);
  void onDeviceLost();
  void onVersionMismatch(std::intptr_t result);
  void onFactoryResetDone(bool success);
  void onResetSettings();
  void onWorkingMode(int mode);
  void onSelectPreset(int preset, bool send);
  void onExpansionChanged(bool present);
  void onExternalSource(int source);
  void onOnline(int command);
  void onRemoteTimer();
  void onEditsHeld();

  // The recovery copy: offered at start, kept while changes are unsaved.
  void offerRecovery();
  bool applyRecoveredSetup();
  void keepRecoveryCopy(bool final);
  void recoveryAfterReadBack();

  // The connection's user-interface side.
  void goOffline();
  // A unit is open and in use (not rescue mode): what Register Product needs.
  bool connectedUnit() const { return deviceMode_ && !rescueMode_ && worker_ && worker_->device().isOpen(); }
  void activateMain();
  void enableMainIfNoDialog();
  bool dialogVisible() const;
  void afterJob();
  void quit();

  AppConfig cfg_;
  platform::Preferences prefs_;
  lang::LanguageCatalogue languages_;
  std::unique_ptr<Setup> setup_;
  AppEvents events_;
  std::unique_ptr<MainWindow> mainHandler_;
  Win main_ = 0;
  std::atomic<Win> mainForOtherThreads_{0};
  plat::WindowSystem& sys_;
  std::unique_ptr<platform::FileChooser> desktopChooser_;
  std::unique_ptr<device::Worker> worker_;

  // The windows, in the order they are built.
  ui::Owned<StartupDlg> startup_;
  std::unique_ptr<MainPanelOwner> mainPanel_;
  ui::Owned<AppCaptionBar> caption_;
  std::unique_ptr<WizardOwner> wizard_;
  std::unique_ptr<MenuBarOwner> menuBar_;
  std::unique_ptr<dialogs::JobDialogs> jobs_;
  std::unique_ptr<ui::HelpTips> help_;
  std::unique_ptr<ui::HelpService> helpService_;
  std::unique_ptr<OnlineOwner> online_;
  std::unique_ptr<RecoveryCopy> recovery_;
  std::vector<std::uint8_t> recovered_;  // the copy the user chose to restore
  bool restoreAfterRead_ = false;        // applied again over the first read back, then written to the unit
  bool recoveryErrorTold_ = false;

  bool tearingDown_ = false;
  bool uiBuilt_ = false;
  bool hideOnStart_ = false;
  bool deviceMode_ = false;
  bool rescueMode_ = false;
  bool setupModified_ = false;
  bool closeWhenIdle_ = false;  // a close came while a device job ran
  bool resetPending_ = false;   // a factory reset was asked of the worker
  bool lossQuestion_ = false;   // the reconnection question is open
  bool versionStop_ = false;    // a version message ends the program
  bool editsHeldUntold_ = false; // a read failed with edits unsent; said when its dialog closes
  int readsApplied_ = 0;
  int openBoxes_ = 0;
  bool wizardWasEnabled_ = false;
};

}  // namespace t5::app
