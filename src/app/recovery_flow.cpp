// The application's side of the recovery copy: the question at start, the
// restore (again over CONNECT's first read back, then written to the unit),
// keeping the copy up to date while changes are unsaved, and the moments
// the changes settle.

#include <iostream>

#include "korval.h"
#include "model/setup_file.h"
#include "ui/message_table.h"

namespace t5::app {

using namespace t5::plat;

namespace {
// Where a setup file's header holds the expansion flag of the program that wrote it.
constexpr std::size_t kHeaderExpansionAt = 19;
constexpr std::intptr_t kWriteAtOnce = 0x10000;
}  // namespace

// At start, before the worker's first read: a copy the last session left is
// offered back, in the user's language. Yes shows it now; with a unit it is
// put back over the unit's setup once that has been read, and written to
// the unit. No gives it up. A question the program ended under (nothing was
// answered) leaves the copy for the next start.
void KorVal::offerRecovery() {
  recovery_ = std::make_unique<RecoveryCopy>(cfg_.stateFolder, cfg_.version);
  std::optional<RecoveryCopy::Found> found = rescueMode_ ? std::nullopt : recovery_->find();
  if (!found) {
    recovery_->settle(*setup_, false);
  } else {
    const int language = menuBar_ ? menuBar_->language() : -1;
    const std::string* translated = language >= 0 ? languages_.MessageText(language, lang::kMessageRecovery) : nullptr;
    const ui::MessageAnswer answer =
        ui::showMessage(main_, this, ui::Message::RestoreUnsaved, keptAtText(found->keptAt), translated);
    if (ws().quitting() || !ws().isWindow(main_)) return;
    if (answer.result == 0) {
      recovery_->settle(*setup_, false);
    } else if (!answer.confirmed()) {
      recovery_->settle(*setup_);
    } else {
      // The copy stays on disk until its changes are saved, finalized or given up.
      recovery_->settle(*setup_, false);
      recovered_ = std::move(found->bytes);
      if (applyRecoveredSetup()) restoreAfterRead_ = deviceMode_ && !rescueMode_;
    }
  }
  if (!rescueMode_) ws().setTimer(main_, kRecoveryTimerId, kRecoveryTimerMs);
}

bool KorVal::applyRecoveredSetup() {
  std::vector<std::uint8_t> bytes = recovered_;
  // The copy is ours: whichever expansion it was kept with, the unit's now
  // decides (an optical source is dropped without one).
  if (bytes.size() > kHeaderExpansionAt) bytes[kHeaderExpansionAt] = setup_->unit.expansionPresent() ? 1 : 0;
  SetupFileData data;
  const ParseResult parsed = parseSetupFile(bytes, cfg_.version, setup_->unit.expansionPresent(), data);
  if (!parsed.ok || !loadSetupFile(*setup_, bytes, cfg_.version).applied) return false;
  // A setup file's working mode is not applied on loading; the copy's is the
  // mode its changes were made in.
  const int mode = static_cast<int>(data.workingMode);
  if ((mode == 0 || mode == 1) && mode != setup_->unit.workingMode()) {
    setup_->unit.setWorkingMode(mode);
    if (mainPanel_) mainPanel_->applyWorkingMode(mode);
  }
  SetupLoaded(true);
  setupModified_ = true;
  return true;
}

// Every kRecoveryTimerMs; and at the end (final), when unsaved changes are
// written at once. The end only ever writes: the panels that hold the
// modified marks may be gone by then, and the moments the changes settled
// have removed the copy already.
void KorVal::keepRecoveryCopy(bool final) {
  if (!recovery_ || !uiBuilt_ || rescueMode_) return;
  const bool unsaved = HasChanges();
  if (final && !unsaved) return;
  if (recovery_->update(*setup_, unsaved, ws().now(), final) || recoveryErrorTold_) return;
  // Said once: the program keeps working, only without its safety net.
  recoveryErrorTold_ = true;
  std::cerr << "t5dsp: cannot keep a copy of the unsaved changes: " << recovery_->error() << "\n";
}

// A read back made the program show what the unit holds: that is settled,
// unless the user restored a copy at start, which goes back over it and to
// the unit (the write waits for the read's dialog to close).
void KorVal::recoveryAfterReadBack() {
  if (!recovery_) return;
  recovery_->settle(*setup_, !restoreAfterRead_);
  if (!restoreAfterRead_) return;
  restoreAfterRead_ = false;
  if (!applyRecoveredSetup() || !worker_) return;
  worker_->jobs().writeWithWizardConfig = 1;
  ws().post(main_, UM_SYNC_WRITE, 1, kWriteAtOnce);
}

void KorVal::SetupSaved() {
  if (recovery_) recovery_->settle(*setup_);
}

void KorVal::ChangesDiscarded() {
  if (recovery_) recovery_->settle(*setup_);
}

}  // namespace t5::app
