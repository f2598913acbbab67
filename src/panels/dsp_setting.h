#pragma once

// The main working area: the panel that hosts the editors around the setup
// model. It decides which output is being edited (the single selected
// output, else the channel map's edit row), moves that output's values into
// the editors and back, keeps linked and related outputs consistent
// (left/right links, the Standard mode's copying and crossover interlocks),
// has the filters designed and the curves drawn, and raises the change flags
// the worker sends from. The application calls its operations for presets,
// working mode, resets, the wizard's result, the unit's setup and status.
//
// Owned by its window (see ui/wnd.h), a child of the main window; made with
// make<DSPSetting>(mainWindow, 0, 28, setup, owner, online). The setup and
// the owner must outlive the window; the panel is the setup model's
// listener until its window is destroyed.
//
// Hosted panels, each at its place: the crossover editor (251, 0), the
// channel map (0, 379), the device information (698, 0), the response chart
// (267, 254), the equaliser (251, 379), the car picture (0, 22), the input
// source selector (498, 5) and the output levels (494, 110). Until the
// editor windows exist (AttachEditors), their places show their pictures
// and the panel keeps what they would show (editors.h).
//
// Sends to the main window (its parent):
// - UM_OUTPUT_SWITCHES (0, lParam int[8]) after the channel map's mute
//   switches changed, so that the level panel's buttons follow (0, not 1:
//   the channel map already holds the states, and 1 would bring them back);
// - UM_SYNC_WRITE (1, 0x10000), posted, after the wizard's layout was
//   applied while a unit is in use.
// Questions go through message boxes owned by the main window. The 2-second
// refresh of the remote control line is a timer of this panel. On
// destruction it stops being the model's listener.

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "channel_map.h"
#include "device/transfer.h"
#include "device_info.h"
#include "display_chart.h"
#include "dsp_owner.h"
#include "editors.h"
#include "input_source.h"
#include "model/setup.h"
#include "model/setup_listener.h"
#include "output_curves.h"
#include "output_level.h"
#include "ui/message_table.h"

namespace t5::panels {

class DSPSetting : public ui::FrameWnd, public SetupListener {
 public:
  static constexpr int kBitmap = 101;
  static constexpr std::uint32_t kRemoteTimer = 3700;
  static constexpr unsigned kRemoteMs = 2000;

  DSPSetting(Win parent, int x, int y, Setup& setup, DspOwner& owner, bool online);

  // --- the hosted panels ---
  ChannelMap* Map() const { return map_; }
  DisplayChart* Chart() const { return chart_; }
  OutputLevel* Levels() const { return levels_; }
  InSrcSel* Sources() const { return sources_; }
  DeviceInfo* Info() const { return info_; }
  CarPicture& Car() const { return *car(); }
  CrossoverEditor& Crossover() const { return *xo(); }
  EqualiserEditor& Equaliser() const { return *eq(); }
  // The editor windows take their places. Each must be a child of this
  // panel; null keeps what is there. The editors are then loaded with the
  // current edit target. An editor window destroyed before the panel is
  // let go: its place falls back to the holder (editors.h).
  void AttachEditors(CarPicture* picture, CrossoverEditor* crossover, EqualiserEditor* equaliser);
  // Makes the car picture and equaliser windows (car_channel.h,
  // eq_settings.h) at their places and attaches them; once only.
  void AttachCarAndEqualiser();

  // The output whose settings the editors show, or -1.
  int EditTarget() const;
  Setup& GetSetup() const { return setup_; }

  // --- operations of the application ---
  // Shows another preset (the application has told the unit).
  void SelectPreset(int index);
  // Redesigns the current preset and shows it again; without keepSelection
  // (or when the selection is gone) the first assigned output is selected.
  void Refresh(bool keepSelection);
  // The menu's working mode: asks before Standard ("AskStdSwtLink"); false
  // when refused or unchanged. SetWorkingMode applies a mode without asking
  // (the unit's settings at connection).
  bool SwitchWorkingMode(int mode);
  void SetWorkingMode(int mode);
  // Offline "Reset Settings": the factory layout with flat equalisers.
  void ResetSettings();
  struct WizardRow {
    int output = -1;
    int position = -1;
    int type = -1;
    int wizardCode = 0;
    int variant = 0;
  };
  struct WizardLayout {
    std::vector<WizardRow> rows;
    std::array<int, 3> sourceEnables{1, 1, 1};
  };
  void ApplyWizardLayout(const WizardLayout& layout);
  void ApplyUnitChannelMap(const std::array<SetupModel::UnitMapEntry, kOutputCount>& entries);
  // The unit's setup as a read back brought it.
  void ApplyReadBack(const device::ReadBackResult& result);
  // "Copy Preset From" (0 or 1; nothing when it is the current preset) and
  // "Current Preset Default" (-1).
  void CopyPreset(int from);
  // After the application loaded a setup or preset file into the setup.
  void SetupLoaded();
  // UM_OUTPUT_SWITCHES 1: the channel map takes the states, then handles
  // them as its own (posted); 0: the level panel's buttons follow.
  void SetChannelMutes(const std::array<int, 8>& flags);
  void SetLevelMutes(const std::array<int, 8>& flags);
  void SetExpansion(int expansion);
  void SetExternalSources(const std::array<int, 3>& enables);
  void SetMasterLevel(float db);

  // --- the device information lines ---
  // kind 0 firmware, 1 rescue (the loader's version), 2 the loader opened
  // for an update; no version: only the connection line changes.
  void SetVersion(const std::array<std::uint8_t, 4>* version, int kind, bool connected);
  void SetLoaderVersion(const std::array<std::uint8_t, 4>& version);
  void SetRemoteInfo(const RemoteInfo& info);
  void SetSerial(std::span<const std::uint8_t, 14> serial);
  void ClearSerial();
  void SetDisconnected();
  void RemoteTimer(bool running);

  bool SetupModified() const { return setupModified_; }
  void ClearSetupModified() { setupModified_ = false; }
  bool Online() const { return online_; }
  void SetOnline(bool online) { online_ = online; }

  // The windows and rectangles of a context-help area (ui/help_areas.h).
  std::vector<ui::HelpTarget> HelpTargets(int area) const;

  // --- what the editors' messages ask for (they read the editors' values) ---
  void EqChanged(int band);
  void EqLinkToggled();
  void EqMarks(int band, int state);
  void EqOffChanged(int state);
  // While a stroke runs, the curves of outputs that follow the target but
  // are not shown are stored once, when it ends.
  void EqStroke(bool on);
  void CrossoverChanged(bool distanceChanged, bool linkToggled);
  void FineDelayChanged();
  void ListeningPointChosen(int point);

  // FrameWnd
  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;
  void OnEnable(bool enabled) override;
  void OnTimer(std::intptr_t timer, std::intptr_t lparam) override;
  void OnDestroy() override;

  // SetupListener
  void layoutCleared() override;
  void layoutRowSet(int output, const LayoutRow& row) override;
  void editorsCleared() override;
  void presetReplaced(int preset) override;
  void listeningPointShown(int point) override;
  void levelsCopied(int from, int to) override;
  void allChangesMarked() override;
  void allChangesCleared() override;

 protected:
  ~DSPSetting() override = default;

 private:
  // While positive, the model's reports of replaced presets wait for the
  // operation under way, which shows the result once.
  struct Quiet {
    explicit Quiet(DSPSetting& d) : d_(d) { ++d_.quiet_; }
    ~Quiet() { --d_.quiet_; }
    DSPSetting& d_;
  };

  ChannelRecord& rec(int output) const { return setup_.model.record(-1, output); }
  bool assigned(int output) const;
  int preset() const { return setup_.model.currentPreset(); }
  bool standard() const { return setup_.model.workingMode() == 1; }
  std::vector<int> outputsAt(int position) const;
  std::vector<int> selectedOutputs() const;
  std::vector<SpeakerRef> selectedRoles() const;

  void loadTarget();
  void linkBoxRule();
  void mapSelectionChanged();
  void multiSelection();
  void mirrorCar();
  void rebuildCar();
  void refreshMarkers();
  void followMasks();
  void syncPanels();
  void selectPresetQuietly(int index, bool levelsFollow);
  void storeCurves(int output, bool takeEditorValues);
  void storeEqTakingEditor(int output);
  void takeEditorEq(int output);
  void giveEqValues(int output, const EqValues& v, bool allBands);
  void setEqSwitches(int output, int link, int off);
  void recomputeChanged(const std::array<CrossoverBlock, kOutputCount>& before, int preset);
  void groupSumIfSeveral();
  // A question runs a nested loop that serves every window: the main window,
  // and with it this panel's children, may be gone when it returns. The
  // answer is then "no" and gone() is true; callers touch no child after that.
  bool ask(platform::AskValue v, ui::Message message, const std::string& arg, bool mayShow);
  bool gone() const;
  // What an edit under a question belongs to. The unit (a preset switch, a
  // read back) can replace it while the box is open; the answer then
  // belongs to nothing shown: dropped() is true and the editors show the
  // model again. Call it only while the window is there.
  struct Scene {
    int preset, target, mode;
    unsigned loads;
  };
  Scene scene() const { return {preset(), EditTarget(), setup_.model.workingMode(), loads_}; }
  bool dropped(const Scene& asked);
  void notice(platform::AskValue v, ui::Message message);
  Win mainWindow() const { return parent; }

  Setup& setup_;
  DspOwner& owner_;
  bool online_;
  bool setupModified_ = false;
  int quiet_ = 0;
  unsigned loads_ = 0;  // editors (re)loaded from the model
  bool stroke_ = false;
  std::vector<int> strokeHidden_;

  // The places and holders of the editors until their windows exist.
  ui::FrameWnd* xoPlace_ = nullptr;
  ui::FrameWnd* eqPlace_ = nullptr;
  ui::FrameWnd* carPlace_ = nullptr;
  HeldCarPicture heldCar_;
  HeldCrossoverEditor heldXo_;
  HeldEqualiser heldEq_;
  // An attached editor window, or the holder while there is none. The
  // window may go before the panel: the slot knows it by its window's
  // handler (as ui::Owned does) and then gives the holder, never the freed
  // object.
  template <class E>
  class EditorSlot {
   public:
    explicit EditorSlot(E& held) : held_(&held) {}
    void attach(E* editor) {
      editor_ = editor;
      win_ = editor ? editor->Window() : 0;
      handler_ = win_ ? plat::ws().handler(win_) : nullptr;
      if (!handler_) editor_ = nullptr;
    }
    E* get() const {
      if (editor_ && plat::ws().handler(win_) != handler_) editor_ = nullptr;
      return editor_ ? editor_ : held_;
    }

   private:
    E* held_;
    mutable E* editor_ = nullptr;
    Win win_ = 0;
    const plat::Handler* handler_ = nullptr;
  };
  EditorSlot<CarPicture> carSlot_{heldCar_};
  EditorSlot<CrossoverEditor> xoSlot_{heldXo_};
  EditorSlot<EqualiserEditor> eqSlot_{heldEq_};
  CarPicture* car() const { return carSlot_.get(); }
  CrossoverEditor* xo() const { return xoSlot_.get(); }
  EqualiserEditor* eq() const { return eqSlot_.get(); }

  ChannelMap* map_ = nullptr;
  DeviceInfo* info_ = nullptr;
  DisplayChart* chart_ = nullptr;
  InSrcSel* sources_ = nullptr;
  OutputLevel* levels_ = nullptr;
  std::unique_ptr<OutputCurves> curves_;
};

}  // namespace t5::panels
