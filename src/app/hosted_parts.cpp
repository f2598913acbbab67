/*
 * Puts three windows behind the dispatcher's owner interfaces: the DSP panel, the menu bar and the
 * wizard dialog. Nearly every owner call is passed on to its window, and does nothing when that
 * window could not be made. The factories at the end build the hosts from one OwnerContext. The
 * wizard host works through the panel host's DSPSetting, so it can only be made after that host
 * exists. PanelHost also answers the panel's own questions as its DspOwner. The wizard's source
 * toggles are copied into the setup, so the menu bar, which reads the setup each time, shows the
 * same thing.
 */
#include "hosted_parts.h"

#include "device/transfer.h"
#include "lang/language_catalogue.h"
#include "model/setup.h"
#include "panels/dsp_setting.h"
#include "panels/filter_settings.h"
#include "panels/wizard_dlg.h"
#include "app_messages.h"
#include "ui/tab_bar_ctrl.h"

namespace t5::app {

namespace {

// Splits a 32-bit version into four bytes, least significant first: 0x04030201 gives {1, 2, 3, 4}.
std::array<std::uint8_t, 4> unpackVersion(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

class PanelHost final : public MainPanelOwner, public panels::DspOwner {
 public:
  // If the panel could not be made, the host stays without a window and window() returns 0.
  // Otherwise the car/equaliser part is attached first, then the crossover editor.
  explicit PanelHost(const OwnerContext& ctx)
      : prefs_(ctx.prefs),
        boxes_(ctx.app),
        panel_(ui::makeOwned<panels::DSPSetting>(ctx.mainWindow, kMainPanelAt.x, kMainPanelAt.y, *ctx.setup, *this,
                                                 ctx.deviceMode)) {
    if (!panel_) return;
    panel_->AttachCarAndEqualiser();
    panels::AttachCrossoverEditor(*panel_, *this);
  }

  Win window() const override { return panel_ ? panel_->GetHwnd() : 0; }

  // Kinds 4 to 6 become the panel's index kind - 4, so 4, 5 and 6 give 0, 1 and 2. Every other
  // kind, 0 included, takes the offline branch with a zeroed version.
  void deviceVersion(std::uint32_t firmware, int kind) override {
    if (!panel_) return;
    // The connection's kinds: 4 the unit's program, 5 its loader in rescue
    // mode, 6 the loader opened for an update; 0 no unit.
    if (kind < 4 || kind > 6) {
      const std::array<std::uint8_t, 4> none{};
      panel_->SetVersion(&none, 0, false);  // "Offline Mode"
      return;
    }
    // For example, firmware 0x00000A02 with kind 5 shows bytes {2, 10, 0, 0} at index 1.
    const std::array<std::uint8_t, 4> v = unpackVersion(firmware);
    panel_->SetOnline(true);
    panel_->SetVersion(&v, kind - 4, true);
  }
  void deviceSerial(const std::array<std::uint8_t, 14>& serial) override {
    if (panel_) panel_->SetSerial(serial);
  }
  void loaderVersion(std::uint32_t version) override {
    if (panel_) panel_->SetLoaderVersion(unpackVersion(version));
  }
  void remoteInfo(bool present, int major, int minor) override {
    // This is stored even when there is no panel, so QueryRemote returns the last report. Major
    // and minor are cut to one byte each, so 260 becomes 4.
    remote_ = {present, static_cast<std::uint8_t>(major), static_cast<std::uint8_t>(minor)};
    if (panel_) panel_->SetRemoteInfo(remote_);
  }
  // Only marks the panel disconnected and keeps the serial; offline() also clears the online flag
  // and the serial.
  void deviceGone() override {
    if (panel_) panel_->SetDisconnected();
  }
  void offline() override {
    if (!panel_) return;
    panel_->SetOnline(false);
    panel_->ClearSerial();
    panel_->SetDisconnected();
  }
  void applyReadBack(const device::ReadBackResult& result) override {
    if (panel_) panel_->ApplyReadBack(result);
  }

  void outputSwitches(bool toChannelMap, const std::array<int, 8>& states) override {
    if (!panel_) return;
    if (toChannelMap) panel_->SetChannelMutes(states);
    else panel_->SetLevelMutes(states);
  }
  // Returns 0 when there is no panel or no levels part. Otherwise it returns GetLevels' count,
  // with the span's size passed as the capacity.
  int faderValues(std::span<float> out) const override {
    if (!panel_ || !panel_->Levels()) return 0;
    return panel_->Levels()->GetLevels(out.data(), static_cast<int>(out.size()));
  }
  void setMasterLevel(float db) override {
    if (panel_) panel_->SetMasterLevel(db);
  }
  void showPreset(int preset) override {
    if (panel_) panel_->SelectPreset(preset);
  }
  void applyWorkingMode(int mode) override {
    if (panel_) panel_->SetWorkingMode(mode);
  }
  void copyPreset(int from) override {
    if (panel_) panel_->CopyPreset(from);
  }
  void buildFactoryLayout() override {
    if (panel_) panel_->ResetSettings();
  }
  void setExpansion(bool present) override {
    // The panel and the wizard both take the expansion as 1 or 0.
    if (panel_) panel_->SetExpansion(present ? 1 : 0);
  }
  void setSourceEnables(const std::array<int, 3>& enables) override {
    if (panel_) panel_->SetExternalSources(enables);
  }
  void resetSource() override {
    if (panel_ && panel_->Sources()) panel_->Sources()->ResetSources();
  }
  // The wizard's answers: it is not part of the program yet, and these are
  // asked only by it (the dispatcher calls them only when one exists).
  void setupLoaded() override {
    if (panel_) panel_->SetupLoaded();
  }
  void applyWizard(WizardOwner&) override {}
  void markWizardSpeakers(WizardOwner&) override {}
  const void* speakerLayout() const override { return nullptr; }
  const void* presetARecords() const override { return nullptr; }

  // A levels or sources part that does not exist counts as unmodified. Any one of the three flags
  // makes the whole true.
  bool modified() const override {
    if (!panel_) return false;
    return panel_->SetupModified() || (panel_->Levels() && panel_->Levels()->Modified()) ||
           (panel_->Sources() && panel_->Sources()->Modified());
  }
  // Clears the same three flags that modified() reads.
  void clearModified() override {
    if (!panel_) return;
    panel_->ClearSetupModified();
    if (panel_->Levels()) panel_->Levels()->ClearModified();
    if (panel_->Sources()) panel_->Sources()->ClearModified();
  }
  std::vector<ui::HelpTarget> helpTargets(int area) const override {
    return panel_ ? panel_->HelpTargets(area) : std::vector<ui::HelpTarget>{};
  }
  panels::DSPSetting* dspPanel() override { return panel_.get(); }

  // DspOwner
  platform::Preferences* Preferences() override { return prefs_; }
  ui::OpenBoxCounter* BoxCounter() override { return boxes_; }
  panels::RemoteInfo QueryRemote() override { return remote_; }

 private:
  platform::Preferences* prefs_;
  ui::OpenBoxCounter* boxes_;
  panels::RemoteInfo remote_;
  ui::Owned<panels::DSPSetting> panel_;  // last: made once the owner's fields are set
};

class MenuBarHost final : public MenuBarOwner {
 public:
  // The bar starts on the setup's current preset and working mode. After that, showPreset and
  // showWorkingMode keep it in step. The constructor dereferences ctx.setup, so the context must
  // carry a setup.
  explicit MenuBarHost(const OwnerContext& ctx)
      : bar_(ui::makeOwned<ui::TabBarCtrl>(ctx.mainWindow, kMenuBarAt.x, kMenuBarAt.y, ctx.deviceMode, ctx.rescueMode,
                                           context(ctx))) {
    if (bar_) {
      bar_->SetBank(ctx.setup->unit.currentPreset());
      bar_->SetWorkingMode(ctx.setup->unit.workingMode());
    }
  }

  Win window() const override { return bar_ ? bar_->GetHwnd() : 0; }
  void showWorkingMode(int mode) override {
    if (bar_) bar_->SetWorkingMode(mode);
  }
  void showPreset(int preset) override {
    if (bar_) bar_->SetBank(preset);
  }
  // The Optical item asks the setup each time the Config menu opens.
  void setExpansion(bool) override {}
  void offline() override {
    if (bar_) bar_->SetDeviceMode(false);
  }
  // Returns -1 when there is no bar or it has no languages; KorVal::setUpHelp builds no help in
  // that case.
  int language() const override {
    return bar_ && bar_->LanguagesAvailable() ? bar_->LanguageIndex() : -1;
  }
  bool helpActive() const override { return bar_ && bar_->HelpActive(); }
  void setHelpFont(const ui::HelpFont& font) override {
    if (bar_) bar_->SetTooltipFont(font);
  }
  void setMenuFont(const ui::HelpFont& font) override {
    if (bar_) bar_->SetMenuFont(font);
  }
  std::vector<ui::HelpTarget> helpTargets(int) const override { return {}; }

 private:
  // The wizard callback captures the Setup pointer, not the context. Each call therefore reads the
  // setup's current input type, its three source enables and its expansion, so the setup must
  // outlive the bar.
  static ui::MenuBarContext context(const OwnerContext& ctx) {
    ui::MenuBarContext c;
    c.prefs = ctx.prefs;
    c.languages = ctx.languages;
    c.app = ctx.app;
    c.help = ctx.app ? ctx.app->Help() : nullptr;
    Setup* setup = ctx.setup;
    c.wizard = [setup]() -> std::optional<ui::WizardMenuState> {
      ui::WizardMenuState s;
      s.inputType = setup->input.inputType;
      for (std::size_t i = 0; i < 3; ++i) s.sourceEnables[i] = setup->input.sourceEnables[i];
      s.expansionPresent = setup->unit.expansionPresent() != 0;
      return s;
    };
    return c;
  }

  ui::Owned<ui::TabBarCtrl> bar_;
};

class WizardHost final : public WizardOwner {
 public:
  WizardHost(const OwnerContext& ctx, panels::DSPSetting& panel)
      : setup_(*ctx.setup),
        device_(ctx.worker),
        dlg_(ui::makeOwned<panels::WizardDlg>(ctx.mainWindow, panel, device_)) {
    if (!dlg_) return;
    const Win main = ctx.mainWindow;
    // The close is posted, not sent, so the dispatcher handles UM_WIZARD from the queue after the
    // dialog's own close has returned.
    dlg_->SetClosedHandler([main](bool applied) {
      plat::ws().post(main, UM_WIZARD, 0, kWizardClosedItself | (applied ? 1 : 0));
    });
  }

  Win window() const override { return dlg_ ? dlg_->GetHwnd() : 0; }
  void restart() override {
    if (dlg_) dlg_->Open();
  }
  // False when there is no dialog or it is not open, so the caller can tell whether anything was
  // actually closed.
  bool close() override {
    if (!dlg_ || !dlg_->IsOpen()) return false;
    dlg_->Close();
    return true;
  }
  void setExpansion(bool present) override {
    if (dlg_) dlg_->SetExpansion(present ? 1 : 0);
  }
  // The device seam sees the worker's device mode cleared: a measurement
  // started from now on ends at once with its no-result text.
  void offline() override {}
  // The wizard keeps the input configuration it will apply; the setup (what
  // the menu bar shows and a save keeps) follows it.
  std::array<int, 3> toggleSource(int source) override {
    if (!dlg_) return {};
    // The dialog returns the new enables, such as {1, 0, 1}, and each of the three is copied into
    // setup.input.sourceEnables.
    const std::array<int, 3> enables = dlg_->ToggleSource(source);
    for (std::size_t i = 0; i < 3; ++i) setup_.input.sourceEnables[i] = enables[i];
    return enables;
  }
  void testDone(int result, int status) override {
    // Posted to the dialog's own window, with the result as wParam and the status as lParam, so
    // the result is handled in the dialog's message order.
    if (dlg_) plat::ws().post(dlg_->GetHwnd(), panels::WM_WIZARD_TEST_DONE, result, status);
  }
  // Ok waits until the worker has taken the finish and then shows Volume,
  // preset A and the source itself, so the unit's report changes nothing.
  void finishApplied() override {}
  void unitConfiguration(const device::ReadBackResult& result) override {
    if (dlg_) dlg_->LoadUnitConfiguration(result.inputConfig, result.channelMap);
  }
  void setupLoaded(const InputConfiguration& input) override {
    if (dlg_) dlg_->TakeInputConfiguration(input);
  }

 private:
  Setup& setup_;
  panels::WorkerWizardDevice device_;  // before the window: the window uses it until it goes
  ui::Owned<panels::WizardDlg> dlg_;
};

}  // namespace

std::unique_ptr<MainPanelOwner> makePanelHost(const OwnerContext& ctx) { return std::make_unique<PanelHost>(ctx); }
std::unique_ptr<MenuBarOwner> makeMenuBarHost(const OwnerContext& ctx) { return std::make_unique<MenuBarHost>(ctx); }
// Returns null when there is no main panel, its dspPanel() is null or the context has no setup.
// KorVal::makeOwners sets ctx.mainPanel before it calls this.
std::unique_ptr<WizardOwner> makeWizardHost(const OwnerContext& ctx) {
  panels::DSPSetting* panel = ctx.mainPanel ? ctx.mainPanel->dspPanel() : nullptr;
  if (!panel || !ctx.setup) return nullptr;
  return std::make_unique<WizardHost>(ctx, *panel);
}

}  // namespace t5::app
