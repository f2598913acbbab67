// The dispatcher: every message of the main window reaches its owner here,
// and the user-interface side of the connection (the read at every
// connection, a lost unit, version and reset results) is carried out.

#include "app_caption_bar.h"
#include "device/transfer.h"
#include "korval.h"
#include "ui/message_table.h"

namespace t5::app {

using namespace t5::plat;

namespace {

int loWord(std::intptr_t v) { return static_cast<int>(v & 0xFFFF); }
int hiWord(std::intptr_t v) { return static_cast<int>((v >> 16) & 0xFFFF); }

}  // namespace

std::intptr_t KorVal::dispatch(const Event& e) {
  switch (e.id) {
    case Msg::Close:
      return onClose();
    case Msg::Destroy:
      keepRecoveryCopy(true);
      quit();
      return 0;
    case Msg::Paint: {
      // The main window draws nothing itself: its children cover it.
      const auto& ctx = *reinterpret_cast<const PaintContext*>(e.l);
      ctx.painter->fill(ctx.invalid, rgb(0, 0, 0));
      return 0;
    }
    case Msg::Timer:
      if (static_cast<std::uint32_t>(e.w) == kRemoteTimerId) onRemoteTimer();
      if (static_cast<std::uint32_t>(e.w) == kRecoveryTimerId) keepRecoveryCopy(false);
      return 0;
    default:
      if (e.id >= Msg::App) return onAppMessage(e.id, e.w, e.l);
      return kDefault;
  }
}

std::intptr_t KorVal::onClose() {
  // A message box or a file dialog runs its loop on the main window: the
  // window it serves is not taken from under it. The box in charge comes
  // first; the user closes again once it has gone.
  if (ws().inModalLoop(main_)) return 0;
  // Never in the middle of a transfer: the close waits for the job's dialog.
  if (deviceJobRunning()) {
    closeWhenIdle_ = true;
    return 0;
  }
  // The job dialogs decide: at once, never while one of them is open, or
  // after the exit question.
  if (!jobs_ || jobs_->CloseRequested()) ws().destroy(main_);
  return 0;
}

std::intptr_t KorVal::onAppMessage(std::uint32_t msg, std::intptr_t wp, std::intptr_t lp) {
  switch (msg) {
    case UM_CREATE:
      build();
      return 1;
    case UM_CLOSE:
      ws().post(main_, Msg::Close);
      return 0;
    case UM_MINIMIZE:
      ws().post(main_, Msg::SysCommand, SysMinimize);
      return 0;

    // The connection.
    case UM_DEVICE_LOST:
      if (wp == 1) onDeviceLost();
      return 0;
    case UM_VERSION_MISMATCH:
      onVersionMismatch(lp);
      return 0;
    case UM_FACTORY_RESET_DONE:
      onFactoryResetDone(wp == 1);
      return 0;
    case UM_SYNC_READ:
    case UM_SYNC_READ_DONE:
      // A unit rejected for its version is not read: its message is all the user sees.
      if (jobs_ && !versionStop_) jobs_->Handle(msg, wp, lp);
      return 0;
    case UM_REMOTE_TIMER:
      if (wp) ws().setTimer(main_, kRemoteTimerId, kRemoteTimerMs);
      else ws().killTimer(main_, kRemoteTimerId);
      return 0;
    case UM_DEVICE_VERSION:
      if (mainPanel_) mainPanel_->deviceVersion(static_cast<std::uint32_t>(wp), static_cast<int>(lp));
      return 0;
    case UM_DEVICE_SERIAL:
      if (mainPanel_ && lp) mainPanel_->deviceSerial(*reinterpret_cast<const std::array<std::uint8_t, 14>*>(lp));
      return 0;
    case UM_LOADER_VERSION:
      if (mainPanel_) mainPanel_->loaderVersion(static_cast<std::uint32_t>(wp));
      return 0;
    case UM_REMOTE_INFO:
      if (mainPanel_) mainPanel_->remoteInfo(wp != 0, static_cast<int>((lp >> 8) & 0xFF), static_cast<int>(lp & 0xFF));
      return 0;

    // The job dialogs and the menus' file commands.
    case UM_SYNC_WRITE:
    case UM_EXIT:
    case UM_FIRMWARE_UPDATE:
    case UM_FIRMWARE_DONE:
    case UM_FINALIZE_DONE:
    case UM_SETUP_FILE:
    case UM_PRESET_FILE:
      if (jobs_) jobs_->Handle(msg, wp, lp);
      return 0;
    case UM_FIRMWARE_PROGRESS:
      return 0;  // the firmware dialog shows a busy bar: the unit gives no reliable total
    case UM_WIZARD:
      onWizard(wp == 1, lp);
      return 0;
    case WM_WIZARD_TEST_DONE:
      if (wizard_) wizard_->testDone(static_cast<int>(wp), static_cast<int>(lp));
      return 0;
    case UM_WIZARD_APPLIED:
      if (wizard_) wizard_->finishApplied();
      return 0;
    case UM_EDITS_HELD:
      onEditsHeld();
      return 0;

    // Presets, settings.
    case UM_PRESET_COPY:
      if ((lp != 0 && lp != 1) || !mainPanel_) return 0;
      mainPanel_->copyPreset(static_cast<int>(wp));
      if (deviceMode_ && !rescueMode_) ws().send(main_, UM_SYNC_WRITE, 1, 0x10000);
      return 0;
    case UM_WORKING_MODE:
      onWorkingMode(static_cast<int>(wp));
      return 0;
    case UM_SELECT_PRESET:
      onSelectPreset(static_cast<int>(wp), lp != 0);
      return 0;
    case UM_RESET_SETTINGS:
      onResetSettings();
      return 0;
    case UM_GET_DELAYS:
      if (lp) {
        auto* delays = reinterpret_cast<std::uint16_t*>(lp);
        delays[0] = setup_->unit.startupDelay();
        delays[1] = setup_->unit.shutdownDelay();
      }
      return 0;
    case UM_SET_DELAYS:
      setupModified_ = true;
      setup_->unit.setDelays(static_cast<std::uint32_t>(loWord(lp)), static_cast<std::uint32_t>(hiWord(lp)));
      return 0;
    case UM_CREDITS: {
      ui::Owned<StartupDlg> credits = ui::makeOwned<StartupDlg>(main_);
      if (credits) credits->ShowCredits();
      return 0;
    }

    // The unit's expansion input.
    case UM_SET_EXPANSION:
      setup_->unit.setExpansionPresent(wp ? 1 : 0);
      ws().post(main_, UM_EXPANSION_CHANGED, wp ? 1 : 0, 0);
      return 0;
    case UM_EXPANSION_CHANGED:
      onExpansionChanged(wp != 0);
      return 0;

    // Requests of the panels, for one another.
    case UM_OUTPUT_SWITCHES:
      if (mainPanel_ && lp) {
        std::array<int, 8> states;
        std::copy_n(reinterpret_cast<const int*>(lp), 8, states.begin());
        mainPanel_->outputSwitches(wp == 1, states);
      }
      return 0;
    case UM_QUERY_LEVEL:
      if (mainPanel_ && wp) {
        float* level = reinterpret_cast<float*>(wp);
        *level = 0;
        std::array<float, 10> values{};
        if (mainPanel_->faderValues(values) > 9) *level = values[8];
      }
      return 0;
    case UM_EXTERNAL_SOURCE:
      onExternalSource(static_cast<int>(wp));
      return 0;
    case UM_SET_MASTER_LEVEL:
      if (mainPanel_) mainPanel_->setMasterLevel(-static_cast<float>(wp));
      return 0;
    case UM_RESET_SOURCE:
      if (mainPanel_ && wp == 0) mainPanel_->resetSource();
      return 0;
    case UM_WIZARD_MARKS:
      if (mainPanel_ && wizard_) mainPanel_->markWizardSpeakers(*wizard_);
      return 0;
    case UM_QUERY_SPEAKERS:
    case UM_QUERY_MODEL:
      if (mainPanel_ && lp)
        *reinterpret_cast<const void**>(lp) =
            msg == UM_QUERY_SPEAKERS ? mainPanel_->speakerLayout() : mainPanel_->presetARecords();
      return 0;

    // Help and languages.
    case UM_HELP_ACTIVE:
      if (help_ && menuBar_) help_->SetActive(menuBar_->helpActive());
      return 0;
    case UM_LANGUAGE_CHANGED:
      if (menuBar_ && menuBar_->language() >= 0) {
        if (!helpService_) {
          setUpHelp();
        } else {
          helpService_->SetLanguage(menuBar_->language());
          registerHelpAreas();
          applyLanguageFonts();
        }
      }
      return 0;

    // Online.
    case UM_ONLINE:
      onOnline(static_cast<int>(wp));
      return 0;
    case UM_WEB_LINK:
      if (wp != MenuCmd::Tutorial && wp != MenuCmd::UsersManual && wp != MenuCmd::LanguagePack) return 0;
      if (online_) online_->openPage(static_cast<int>(wp));
      else notAvailable("Opening web pages");
      return 0;
    default:
      return 0;
  }
}

// --- the job dialogs' host ---

bool KorVal::HasChanges() const { return setupModified_ || (mainPanel_ && mainPanel_->modified()); }

void KorVal::ClearChanges() {
  setupModified_ = false;
  if (mainPanel_) mainPanel_->clearModified();
  if (recovery_) recovery_->settle(*setup_);  // finalized: the unit keeps them
}

// A failed read back leaves what the user changed since the connection
// unsent. While the read's dialog still retries or shows its failure, one
// notice waits for it to close (a later successful read makes it moot).
void KorVal::onEditsHeld() {
  if (readActive()) {
    editsHeldUntold_ = HasChanges();
    return;
  }
  if (deviceMode_ && !versionStop_ && HasChanges()) ui::showMessage(main_, this, ui::Message::EditsHeld);
}

void KorVal::ApplyReadBack() {
  editsHeldUntold_ = false;
  // A copy: the worker keeps its own result, and nothing it still uses is touched here.
  const device::ReadBackResult result = worker_->readBackResult();
  if (mainPanel_) mainPanel_->applyReadBack(result);
  else device::applyReadBack(*setup_, result);
  if (wizard_) wizard_->unitConfiguration(result);
  ++readsApplied_;
  if (menuBar_) {
    menuBar_->showWorkingMode(setup_->unit.workingMode());
    menuBar_->showPreset(setup_->unit.currentPreset());
  }
  recoveryAfterReadBack();
}

// A setup or preset file loaded into the setup is shown; a connected unit
// then takes all of it (the job dialogs start that write).
void KorVal::SetupLoaded(bool wholeSetup) {
  // The write after a whole setup sends the input configuration from the
  // worker's wizard link: the file's, not what the wizard held before.
  if (wholeSetup && wizard_) wizard_->setupLoaded(setup_->input);
  if (wholeSetup && worker_) {
    device::WizardLink& link = worker_->wizard();
    std::scoped_lock lock(link.lock);
    link.inputType = setup_->input.inputType;
    link.sourceEnables = setup_->input.sourceEnables;
  }
  if (mainPanel_) mainPanel_->setupLoaded();
  if (menuBar_) {
    menuBar_->showWorkingMode(setup_->unit.workingMode());
    menuBar_->showPreset(setup_->unit.currentPreset());
  }
  if (!deviceMode_ || rescueMode_ || !worker_) setupModified_ = true;
}

void KorVal::StartupUpdateCheck() {
  if (online_) online_->updateCheck(true);
}

void KorVal::CloseWizard() {
  if (wizard_ && ws().isVisible(wizard_->window())) ws().send(main_, UM_WIZARD, 0, 0);
}

void KorVal::EndProgram() { ws().destroy(main_); }

bool KorVal::OtherDialogOpen() const {
  return openBoxes_ > 0 || (wizard_ && ws().isWindow(wizard_->window()) && ws().isVisible(wizard_->window()));
}

void KorVal::JobDialogClosed(bool askLoss) {
  // A loss while the dialog was up was left to its job; asked now.
  if (askLoss && deviceMode_ && worker_ && worker_->device().isLost()) ws().post(main_, UM_DEVICE_LOST, 1, 0);
  // Only a read that failed leaves a notice untold: a good one cleared it.
  if (editsHeldUntold_ && !readActive()) {
    editsHeldUntold_ = false;
    ui::showMessage(main_, this, ui::Message::EditsHeld);
  }
  afterJob();
}

// --- the wizard ---

void KorVal::onWizard(bool open, std::intptr_t lp) {
  if (!wizard_) {
    if (open) notAvailable("The I/O Configuration Wizard");
    return;
  }
  device::JobFlags* jobs = worker_ ? &worker_->jobs() : nullptr;
  if (open) {
    wizard_->restart();
    ws().enable(main_, false);
    ws().show(main_, false);
    ws().show(wizard_->window(), true);
    ws().activate(wizard_->window());
    if (jobs) jobs->wizardJob = 1;
    return;
  }
  const bool closedItself = (lp & kWizardClosedItself) != 0;
  // An open wizard closes itself and reports back; the tidying below waits for that report.
  if (!closedItself && wizard_->close()) return;
  if (jobs) jobs->wizardJob = 0;
  if ((lp & 1) != 0) {
    setupModified_ = true;
    if (!closedItself && mainPanel_) mainPanel_->applyWizard(*wizard_);
  }
  ws().show(wizard_->window(), false);
  enableMainIfNoDialog();
  ws().show(main_, true);
  // Once shown: a job's dialog that opened meanwhile (the write of the
  // wizard's layout) takes the keyboard rather than the main window under it.
  activateMain();
  afterJob();
}

// The menu's Aux and Optical items flip an input source in the input
// configuration: the wizard's, or without one the setup's own, which the
// wizard would take at its next start.
void KorVal::onExternalSource(int source) {
  if (!mainPanel_ || source < 0 || source > 2) return;
  if (source == 2 && !setup_->unit.expansionPresent()) return;  // Optical needs the expansion
  std::array<int, 3> enables{};
  if (wizard_) {
    enables = wizard_->toggleSource(source);
  } else {
    int& flag = setup_->input.sourceEnables[static_cast<std::size_t>(source)];
    flag = flag ? 0 : 1;
    for (std::size_t i = 0; i < 3; ++i) enables[i] = setup_->input.sourceEnables[i];
    setupModified_ = true;
  }
  mainPanel_->setSourceEnables(enables);
}

// --- the unit ---

void KorVal::onDeviceLost() {
  // A unit rejected for its version is not offered again; offline there is
  // nothing to lose; while the dialog of a read or a firmware update is up,
  // the job reports the failure (and the loss is asked about when the
  // dialog closes); and one question at a time, however often the cable
  // moves meanwhile.
  if (versionStop_ || !deviceMode_ || !worker_ || lossQuestion_ || readActive() || worker_->jobs().firmwareJob) return;
  if (mainPanel_) mainPanel_->deviceGone();
  const Win wizardWin = wizard_ ? wizard_->window() : 0;
  const bool wizardEnabled = wizardWin && ws().isEnabled(wizardWin);
  if (wizardEnabled) ws().enable(wizardWin, false);
  lossQuestion_ = true;
  if (rescueMode_) {
    ui::showMessage(main_, this, ui::Message::DeviceDisconnected);
    lossQuestion_ = false;
    quit();
    return;
  }
  const ui::MessageAnswer answer = ui::showMessage(main_, this, ui::Message::DeviceDisconnectedRetry);
  lossQuestion_ = false;
  if (ws().quitting() || !ws().isWindow(main_) || !deviceMode_) return;
  if (answer.confirmed()) {
    // The worker reopens the connection itself, then the setup is read again.
    worker_->requestReconnect();
    ws().post(main_, UM_SYNC_READ, 1, 0);
  } else {
    goOffline();
  }
  if (wizardEnabled && ws().isWindow(wizardWin)) ws().enable(wizardWin, true);
}

void KorVal::goOffline() {
  if (!deviceMode_) return;
  deviceMode_ = false;
  if (jobs_) jobs_->AbandonRead();
  if (worker_) {
    // The worker leaves its loop on the next pass and closes the
    // connection; no keep-alive or edit goes out any more.
    device::JobFlags& jobs = worker_->jobs();
    jobs.readJob = 0;
    jobs.deviceMode = 0;
    jobs.stopWorker = 1;
  }
  ws().killTimer(main_, kRemoteTimerId);
  if (mainPanel_) mainPanel_->offline();
  if (menuBar_) menuBar_->offline();
  if (wizard_) wizard_->offline();
  enableMainIfNoDialog();
}

void KorVal::onVersionMismatch(std::intptr_t result) {
  if (result == 0 || versionStop_) return;
  versionStop_ = true;
  if (uiBuilt_) hideOnStart_ = true;
  ws().killTimer(main_, kRemoteTimerId);
  // A reconnection asks for the read before the reopened unit's version is
  // known; a rejected unit ends that read quietly, so that its failure
  // never covers the version message.
  if (jobs_) jobs_->AbandonRead();
  ui::Message text;
  switch (result) {
    case -1: text = ui::Message::SoftwareOutdated; break;
    case -2: text = ui::Message::FirmwareOutdated; break;
    case -3: text = ui::Message::RestartInRescueMode; break;
    case -4: text = ui::Message::RestartInTargetMode; break;
    default: quit(); return;
  }
  ui::showMessage(main_, this, text);
  quit();
}

void KorVal::onFactoryResetDone(bool success) {
  resetPending_ = false;
  if (success) {
    if (recovery_) recovery_->settle(*setup_);  // the user gave up every setting
    ui::showMessage(main_, this, ui::Message::FactoryResetDone);
    quit();
    return;
  }
  ui::showMessage(main_, this, ui::Message::FactoryResetFailed);
  goOffline();
  enableMainIfNoDialog();
  afterJob();
}

void KorVal::onResetSettings() {
  if (deviceMode_) {
    if (!worker_ || !ui::showMessage(main_, this, ui::Message::FactoryResetMaximumVolume).confirmed()) return;
    if (!rescueMode_) ws().enable(main_, false);
    resetPending_ = true;
    worker_->jobs().factoryResetRequested = 1;
    return;
  }
  if (!ui::askWithPreference(prefs_, platform::AskValue::Reset, main_, this, ui::Message::ResetSettings)) return;
  setup_->unit.setDelays(2000, 2000);
  setup_->unit.setOutputSetting(0, 0);
  if (mainPanel_) mainPanel_->buildFactoryLayout();
  // The factory setup has its own working mode and preset: the stored ones
  // and the menu follow it, or the menu's next choice would compare with
  // what is no longer there. Nothing is marked: no unit is in use.
  constexpr std::uint16_t kKeepDelay = 0xFFFF;
  constexpr std::uint8_t kKeepOption = 0xFF;
  const int mode = setup_->model.workingMode(), preset = setup_->model.currentPreset();
  setup_->unit.takeFromUnit(preset, mode, kKeepDelay, kKeepDelay, kKeepOption, kKeepOption);
  if (menuBar_) {
    menuBar_->showWorkingMode(mode);
    menuBar_->showPreset(preset);
  }
}

void KorVal::onWorkingMode(int mode) {
  if ((mode != 0 && mode != 1) || mode == setup_->unit.workingMode()) return;
  if (mode == 1 && !ui::askWithPreference(prefs_, platform::AskValue::StdSwtLink, main_, this,
                                          ui::Message::StandardModeChanges))
    return;
  setup_->unit.setWorkingMode(mode);  // marked for the unit
  if (menuBar_) menuBar_->showWorkingMode(mode);
  if (mainPanel_) mainPanel_->applyWorkingMode(mode);
  setupModified_ = true;
}

void KorVal::onSelectPreset(int preset, bool send) {
  if (preset != 0 && preset != 1) return;
  if (preset != setup_->unit.currentPreset()) {
    if (send) {
      setup_->unit.setCurrentPreset(preset);
    } else {
      // Stored without being marked for the unit: only the preset changes.
      constexpr std::uint16_t kKeepDelay = 0xFFFF;
      constexpr std::uint8_t kKeepOption = 0xFF;
      setup_->unit.takeFromUnit(preset, -1, kKeepDelay, kKeepDelay, kKeepOption, kKeepOption);
    }
  }
  if (mainPanel_) mainPanel_->showPreset(preset);
  if (menuBar_) menuBar_->showPreset(preset);
}

void KorVal::onExpansionChanged(bool present) {
  if (menuBar_) menuBar_->setExpansion(present);
  if (caption_) caption_->SetExpansion(present);
  if (mainPanel_) mainPanel_->setExpansion(present);
  if (wizard_) {
    wizard_->setExpansion(present);
    if (ws().isVisible(wizard_->window())) ws().send(main_, UM_WIZARD, 0, 0);
  }
}

void KorVal::notAvailable(const char* what) { ui::showMessage(main_, this, ui::Message::NotAvailable, what); }

void KorVal::onOnline(int command) {
  if (command == MenuCmd::CheckOnStartup) {
    prefs_.WriteCheckOnStartup(1 - prefs_.ReadCheckOnStartup());
    return;
  }
  if (!online_) {
    if (command == MenuCmd::CheckForUpdates || command == MenuCmd::RegisterProduct) notAvailable("This online service");
    return;
  }
  if (command == MenuCmd::CheckForUpdates) online_->updateCheck(false);
  else if (command == MenuCmd::RegisterProduct && connectedUnit()) online_->registerProduct(worker_->device().serial());
}

void KorVal::onRemoteTimer() {
  if (!mainPanel_ || !worker_ || !deviceMode_) return;
  const device::HidDevice::RemoteState r = worker_->device().remote();
  mainPanel_->remoteInfo(r.present, r.version[0], r.version[1]);
}

}  // namespace t5::app
