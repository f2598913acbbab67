#pragma once

// The in-memory setup of both presets: eight channel records each, the
// speaker layout they were assigned from, listening points, runtime mute and
// solo switches, and the change flags that tell the unit updater what to
// send. The user-interface thread edits it; the worker thread copies items
// and clears their flags, each kind of item under its own lock.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "records.h"
#include "unit_dump.h"

namespace t5 {

class SetupListener;

// One row of the channel map: the role an output was given.
struct LayoutRow {
  int position = -1;
  int type = -1;
  int speakerVariant = -1;
  int wizardCode = 0;
  bool assigned() const { return position != -1 && type != -1; }
};

enum class ItemLock { Crossover, Delay, Eq, WholePreset, Mute, ListeningPoint, Count };

class SetupModel {
 public:
  SetupModel();
  SetupModel(const SetupModel&) = delete;
  SetupModel& operator=(const SetupModel&) = delete;
  ~SetupModel();

  void setListener(SetupListener* listener) { listener_ = listener; }
  SetupListener* listener() const { return listener_; }

  // Records and plain state. A preset index outside 0..1 means the current preset.
  ChannelRecord& record(int preset, int output);
  const ChannelRecord& record(int preset, int output) const;
  int currentPreset() const { return currentPreset_; }
  void setCurrentPreset(int preset);
  int workingMode() const { return workingMode_; }
  void setWorkingMode(int mode) { workingMode_ = mode; }
  int trackChanges() const { return trackChanges_; }
  void setTrackChanges(int track) { trackChanges_ = track; }
  int assignedCount() const { return assignedCount_; }

  // Layout (the channel map's rows) and the questions asked of it.
  const LayoutRow& layoutRow(int output) const;
  int countAtPosition(int position) const;
  bool wooferAtPosition(int position) const;
  bool typeAtPosition(int position, int type) const;

  // Writes a role and its default crossover into one preset, or both when
  // preset is negative. Both presets always share one layout, so one preset
  // alone only takes the defaults of the role the other has at that output.
  // Refused (false, nothing changed) for an output outside 0..7, a position
  // or type outside 0..11, a preset above 1, or a role one preset alone
  // would change.
  bool assignSpeaker(int output, int position, int type, int preset);
  // Records a role in the layout (output -1: the first free row), stores the
  // variant and wizard code in both presets and optionally assigns defaults.
  // Refused when eight outputs are assigned, a position or type is outside
  // 0..11, or the variant or code is outside 0..255 (one byte to the unit).
  bool addAssignment(int position, int type, int output, int speakerVariant, int wizardCode,
                     bool applyDefaults);
  // The factory layout of Reset Settings, into an empty layout.
  void buildFactoryLayout();
  // The model's share of Reset Settings: factory layout, defaults and designs
  // in both presets, flat equalisers without links.
  void resetSettings();

  int partnerOf(int output) const;  // in the current preset; -1 when none
  int partnerOf(int preset, int output) const;

  void presetDefaults(int preset);
  void copyPreset(int from, int to);
  // The menu's "Copy Preset From": nothing when from is the current preset.
  void copyPresetFrom(int from);
  void clear();

  // Designs; each raises its change flags while trackChanges is 1. Unassigned
  // records are never designed. Returns whether the unit form was produced.
  bool recomputeCrossover(int preset, int output);
  // band -1 or -2 redesigns all 31 bands.
  void recomputeEqBand(int preset, int output, int band);
  void recomputeAll(int preset);

  void setDelayInputs(int preset, int output, int distance, int delay, int fineDelay);
  // Returns true when the edited output's own delay values changed. Raises
  // the delay flag of every output whose delay changed, and of the edited
  // output; given the edited output's block from before the edit, only when
  // its distance or delays now differ from it.
  bool deriveDelays(int preset, int editedOutput, const CrossoverBlock* editedBefore = nullptr);

  // Listening point 0..3 of a preset; raises its flag when it changes.
  int listeningPoint(int preset) const;
  void setListeningPoint(int preset, int point);
  int listeningPointTransmission() const;

  // Runtime mute and solo switches, never stored in files.
  void setMuteMask(const int (&mask)[kOutputCount]);
  void setSoloMask(const int (&mask)[kOutputCount]);
  const std::array<int, kOutputCount>& muteMask() const { return muteMask_; }
  const std::array<int, kOutputCount>& soloMask() const { return soloMask_; }
  // Bit i set: output i does not play.
  std::uint8_t silencedOutputs() const;

  // Change flags. Callers outside the model take the lock of the item's kind.
  std::mutex& lock(ItemLock which) { return locks_[static_cast<std::size_t>(which)]; }
  // Replacing whole records touches every kind of item at once. All locks
  // are taken together by the standard deadlock-free algorithm; the worker
  // never holds more than one, so this cannot deadlock against it.
  using AllLocks = std::scoped_lock<std::mutex, std::mutex, std::mutex, std::mutex, std::mutex, std::mutex>;
  AllLocks lockAll() {
    return AllLocks(locks_[0], locks_[1], locks_[2], locks_[3], locks_[4], locks_[5]);
  }
  int& changeFlag(int preset, int output, int flag);
  int& muteChanged() { return muteChanged_; }
  int& listeningPointChanged() { return listeningPointChanged_; }
  void setAllChangeFlags();
  void clearAllChangeFlags();

  // Replaces both presets' values with what the unit reported and redesigns
  // them, without raising flags. Values outside what the editors hold are
  // brought into range: gains within 12 dB, delays within 720 samples,
  // corners and slopes to the nearest rows, switches to 0 or 1, and a
  // crossover setting made valid as the editor would make it. Returns the
  // equaliser bands whose gain had to change: the unit plays another gain
  // there than the program shows, so the caller sends them back
  // (raiseEqBandFlags) once the read is settled.
  struct EqBandRef {
    int preset = 0, output = 0, band = 0;
    friend bool operator==(const EqBandRef&, const EqBandRef&) = default;
  };
  std::vector<EqBandRef> applyUnitDump(const UnitDump& dump);
  // Raises the change flags of these bands (of assigned records) under the EQ lock.
  void raiseEqBandFlags(const std::vector<EqBandRef>& bands);

  // The unit's channel map: per output its position, type, variant and code
  // (-1 position or type, or a role the program has no name for: no
  // speaker). Roles, variants and codes of both presets and the layout
  // follow it; equaliser, crossover, delays and listening points stay as
  // they are. No flags are raised.
  struct UnitMapEntry {
    int position = -1;
    int type = -1;
    int variant = 0;
    int code = 0;
  };
  void applyUnitChannelMap(const std::array<UnitMapEntry, kOutputCount>& entries);

  // The channel map's rows rebuilt from a preset's records, by their outputIndex.
  void loadLayout(int preset);

  // File loads. None raises change flags: the caller decides whether the
  // whole setup goes to the unit. Each redesigns what it replaced.
  using PresetRecords = std::array<ChannelRecord, kOutputCount>;
  // Both presets and listening points as a whole (a setup file).
  void replaceAllPresets(const PresetRecords& a, const PresetRecords& b, const int (&listeningPoints)[kPresetCount]);
  // A stored record replaces the one at its slot only when both are assigned
  // to the same role (outputIndex, position, speakerType); the slot keeps
  // its variant and wizard code, which belong to the layout.
  void mergePreset(int preset, const PresetRecords& stored);
  // One stored preset into the current one: as mergePreset, and Center and
  // subwoofer-position records lose their links.
  void loadIntoCurrentPreset(const PresetRecords& stored, int listeningPoint);

 private:
  struct Presets;

  int resolvePreset(int preset) const;
  // After both presets were replaced: layout, designs and panels, then change tracking as it was.
  void afterWholeReplace(int savedTrack);
  void applyDefaults(ChannelRecord& r, int output, int position, int type) const;
  void setRecordFlags(int preset, int output, int value);
  void clearRecords();

  std::unique_ptr<Presets> presets_;
  std::array<LayoutRow, kOutputCount> layout_{};
  int currentPreset_ = 0;
  int listeningPoint_[kPresetCount] = {};
  int workingMode_ = 1;
  int trackChanges_ = 1;
  std::array<int, kOutputCount> muteMask_{};
  std::array<int, kOutputCount> soloMask_{};
  int muteChanged_ = 0;
  int listeningPointChanged_ = 0;
  int assignedCount_ = 0;
  std::array<std::mutex, static_cast<std::size_t>(ItemLock::Count)> locks_;
  SetupListener* listener_ = nullptr;
};

}  // namespace t5
