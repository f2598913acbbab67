/*
 * Holds both presets' channel records and change flags, the shared speaker layout, listening
 * points and mute and solo switches. Edits go through one of two paths: layout-driven ones
 * (addAssignment, assignSpeaker, buildFactoryLayout) write roles and derive default crossovers
 * from the whole layout_ row set, and whole-record replacements (unit dump, channel map, file
 * loads, preset copy) write records under every lock and then redesign them. The change flags tell
 * the worker what to send. Whole replacements switch trackChanges_ to 0 while they redesign, so
 * that redesigns raise no flags. The listener is told afterwards, outside the locks.
 */
#include "setup_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "crossover_rules.h"
#include "delays.h"
#include "filter_design.h"
#include "setup_listener.h"
#include "vocabulary.h"

namespace t5 {

struct SetupModel::Presets {
  // Indexed [preset][output]; the flags array below has the same shape plus one slot per flag
  // kind.
  ChannelRecord records[kPresetCount][kOutputCount];
  int flags[kPresetCount][kOutputCount][kFlagsPerOutput];
};

namespace {

// Out-of-range presets are not rejected by most callers: resolvePreset below maps them to the
// current preset instead.
bool validPreset(int p) { return p >= 0 && p < kPresetCount; }
bool validOutput(int o) { return o >= 0 && o < kOutputCount; }
bool validRoleCode(int c) { return c >= 0 && c <= kMaxRoleCode; }
bool validByteCode(int c) { return c >= 0 && c <= kMaxByteCode; }
// A role the unit reports must be one the program can name: anything else
// is no speaker, before a table or a pair rule looks it up.
bool namedRole(int position, int type) {
  return position >= 0 && position < SpeakerPosition::Count && type >= 0 && type < SpeakerType::Count;
}

// A record matches only if all three role fields match; the variant and wizard code are not
// compared.
bool sameRole(const ChannelRecord& r, int output, int position, int type) {
  return r.outputIndex == output && r.position == position && r.speakerType == type;
}

// Distance and delay within 0 to 720 samples, and the fine delay keeping
// their sum there, as the distance editor and the delay derivation do.
void setDelays(CrossoverBlock& x, long distance, long delay, long fineDelay) {
  // Example: delay 700 and fineDelay 50 give fineDelay 20 (720 − 700); fineDelay −800 gives −700,
  // so delay plus fineDelay stays within 0..720.
  x.distance = static_cast<int>(std::clamp<long>(distance, 0, kMaxDelaySamples));
  x.delay = static_cast<int>(std::clamp<long>(delay, 0, kMaxDelaySamples));
  // The fine-delay bounds come from the already clamped delay, so the delay must be set first.
  x.fineDelay = static_cast<int>(std::clamp<long>(fineDelay, -x.delay, kMaxDelaySamples - x.delay));
}

// Values as the equaliser's sliders hold them: within 12 dB either way, and
// a value that is no number is flat.
float eqGainInRange(float db) { return std::isnan(db) ? 0.0f : std::clamp(db, -kMaxEqGainDb, kMaxEqGainDb); }

// Zeroes the whole record, then marks the role fields −1 and turns both links on, the state of a
// record with no speaker.
void resetRecord(ChannelRecord& r) {
  std::memset(&r, 0, sizeof r);
  r.outputIndex = -1;
  r.position = -1;
  r.speakerType = -1;
  r.crossover.lrLink = 1;
  r.eqLink = 1;
}

// Keeps a frequency and its unit command in step; callers must not set one without the other.
void setFrequency(float& value, std::int32_t& command, float hz) {
  value = hz;
  command = FreqTable::commandOfValue(hz);
}

// Variant is used only for the layout row and records; defaults are decided by position and type.
struct FactoryRole {
  int position;
  int type;
  int variant;
};

// One entry per output, in output order.
constexpr FactoryRole kFactoryLayout[kOutputCount] = {
    {SpeakerPosition::FrontLeft, SpeakerType::Tweeter, 0},
    {SpeakerPosition::FrontRight, SpeakerType::Tweeter, 0},
    {SpeakerPosition::FrontLeft, SpeakerType::Woofer, 0},
    {SpeakerPosition::FrontRight, SpeakerType::Woofer, 0},
    {SpeakerPosition::RearLeft, SpeakerType::Full, 2},
    {SpeakerPosition::RearRight, SpeakerType::Full, 6},
    {SpeakerPosition::Center, SpeakerType::Full, 9},
    {SpeakerPosition::Subwoofer, SpeakerType::Subwoofer, 0},
};

}  // namespace

SetupModel::SetupModel() : presets_(std::make_unique<Presets>()) {
  // Change flags start cleared for every preset, output and flag kind.
  std::memset(presets_->flags, 0, sizeof presets_->flags);
  clearRecords();
}

SetupModel::~SetupModel() = default;

// Example: with current preset 1, resolvePreset(−1) and resolvePreset(5) both give 1.
int SetupModel::resolvePreset(int preset) const { return validPreset(preset) ? preset : currentPreset_; }

ChannelRecord& SetupModel::record(int preset, int output) {
  // An invalid output falls back to output 0 rather than failing, so callers get a real record
  // either way.
  return presets_->records[resolvePreset(preset)][validOutput(output) ? output : 0];
}

const ChannelRecord& SetupModel::record(int preset, int output) const {
  return presets_->records[resolvePreset(preset)][validOutput(output) ? output : 0];
}

void SetupModel::setCurrentPreset(int preset) {
  if (validPreset(preset)) currentPreset_ = preset;
}

int& SetupModel::changeFlag(int preset, int output, int flag) {
  if (!validOutput(output)) output = 0;
  // An out-of-range flag index is redirected to the last flag slot.
  if (flag < 0 || flag >= kFlagsPerOutput) flag = kFlagsPerOutput - 1;
  return presets_->flags[resolvePreset(preset)][output][flag];
}

void SetupModel::clearRecords() {
  for (auto& preset : presets_->records)
    for (ChannelRecord& r : preset) resetRecord(r);
}

const LayoutRow& SetupModel::layoutRow(int output) const {
  static const LayoutRow kNone;
  // An invalid output gets a shared unassigned row, so callers never index outside layout_.
  return validOutput(output) ? layout_[static_cast<std::size_t>(output)] : kNone;
}

int SetupModel::countAtPosition(int position) const {
  int n = 0;
  // Position −1 (unassigned rows) is never counted, even when asked for.
  for (const LayoutRow& row : layout_)
    if (row.position == position && position != -1) ++n;
  return n;
}

bool SetupModel::typeAtPosition(int position, int type) const {
  for (const LayoutRow& row : layout_)
    if (row.position == position && row.type == type && position != -1) return true;
  return false;
}

bool SetupModel::wooferAtPosition(int position) const {
  return typeAtPosition(position, SpeakerType::Woofer);
}

// Decides defaults from layout_, not from the records, so the layout row of this output and its
// neighbours must already be written when this runs.
void SetupModel::applyDefaults(ChannelRecord& r, int output, int position, int type) const {
  for (float& g : r.eqGain) g = 0.0f;
  CrossoverBlock& x = r.crossover;
  x.distance = 0;
  x.delay = 0;
  x.fineDelay = 0;
  r.inUse = 1;
  r.outputIndex = output;
  r.position = position;
  r.speakerType = type;
  x.modelCmd = Command::ModelLinkwitz;
  x.butterworth = 0;

  // n counts every layout row at this position, this output included; w and m ask whether a woofer
  // or midrange is there.
  const int n = countAtPosition(position);
  const bool w = wooferAtPosition(position);
  const bool m = typeAtPosition(position, SpeakerType::Midrange);
  const bool center = position == SpeakerPosition::Center;

  int filter = -1;
  float lo = 0.0f;
  float hi = 0.0f;
  switch (type) {
    case SpeakerType::Full:
      // The lo and hi values go into loPassFreq and hiPassFreq unchanged. For example, a rear Full
      // speaker alone at its position gets HighPass with loPassFreq 5000 and hiPassFreq 80.
      if (center) filter = FilterType::BandPass, lo = 125, hi = 5500;
      else filter = FilterType::HighPass, lo = 5000, hi = 80;
      break;
    case SpeakerType::Woofer:
      // Factory front left, tweeter plus woofer: n is 2 and there is no midrange, so the woofer
      // falls to the last branch, BandPass 80/3500.
      if (center) filter = FilterType::BandPass, lo = 125, hi = 5500;
      else if (n > 2 || m) filter = FilterType::BandPass, lo = 80, hi = 500;
      else if (n == 1) filter = FilterType::HighPass, lo = 5000, hi = 80;
      else filter = FilterType::BandPass, lo = 80, hi = 3500;
      break;
    case SpeakerType::Midrange:
      // With exactly two speakers and a woofer among them, the midrange's variant, checked by
      // isMidHiVariant, picks between the two last shapes.
      if (n != 2) filter = FilterType::BandPass, lo = 500, hi = 5000;
      else if (!w) filter = FilterType::BandPass, lo = 100, hi = 5000;
      else if (isMidHiVariant(r.speakerVariant)) filter = FilterType::HighPass, lo = 14000, hi = 500;
      else filter = FilterType::BandPass, lo = 500, hi = 16000;
      break;
    case SpeakerType::Tweeter:
      if (center) filter = FilterType::HighPass, lo = 80, hi = 5500;
      else if ((n == 2 && w) || n == 1) filter = FilterType::HighPass, lo = 16000, hi = 3500;
      else filter = FilterType::HighPass, lo = 16000, hi = 5000;
      break;
    case SpeakerType::SubwooferR:
    case SpeakerType::Subwoofer:
    case SpeakerType::SubwooferL:
      // Every subwoofer type gets BandPass 30/80.
      filter = FilterType::BandPass, lo = 30, hi = 80;
      break;
    default:
      // A type the vocabulary does not know (the unit's map has room for
      // more) keeps its crossover, made Linkwitz as above the way the model
      // menu makes it; one that never held a setting starts from the editor's.
      if (crossoverRowsValid(x)) makeCrossoverSettingValid(x);
      else setEditorDefaults(x);
      break;
  }
  // Only the named types reach this block; both slopes always start at 12.
  if (filter != -1) {
    x.filterType = filter;
    x.typeCmd = filterTypeCommand(filter);
    x.loPassSlope = 12.0f;
    x.hiPassSlope = 12.0f;
    x.loPassSlopeCmd = slopeCommand(12.0f);
    x.hiPassSlopeCmd = slopeCommand(12.0f);
    setFrequency(x.loPassFreq, x.loPassFreqCmd, lo);
    setFrequency(x.hiPassFreq, x.hiPassFreqCmd, hi);
  }
  // Center and Subwoofer roles play alone, so both links are turned off for them.
  if (center || type == SpeakerType::Subwoofer) {
    x.lrLink = 0;
    r.eqLink = 0;
  }
}

bool SetupModel::assignSpeaker(int output, int position, int type, int preset) {
  // A negative preset means both presets; only values at or above kPresetCount are refused.
  if (!validOutput(output) || !validRoleCode(position) || !validRoleCode(type) || preset >= kPresetCount)
    return false;
  // Both presets drive the same speakers: one preset alone may only take its
  // defaults again for the role the other already has there.
  if (preset >= 0 && !sameRole(presets_->records[1 - preset][output], output, position, type)) return false;
  for (int p = 0; p < kPresetCount; ++p) {
    if (preset >= 0 && p != preset) continue;
    ChannelRecord& r = presets_->records[p][output];
    // Role, equaliser, delays and links change together.
    auto all = lockAll();
    applyDefaults(r, output, position, type);
  }
  return true;
}

bool SetupModel::addAssignment(int position, int type, int output, int speakerVariant,
                               int wizardCode, bool applyDefaultsToo) {
  // Once every output counts as assigned, any call is refused, even one that only rewrites an
  // existing row.
  if (assignedCount_ >= kOutputCount) return false;
  if (!validRoleCode(position) || !validRoleCode(type) || !validByteCode(speakerVariant) || !validByteCode(wizardCode))
    return false;
  if (output == -1) {
    // Takes the lowest-numbered unassigned row; if none is free, output stays −1 and the check
    // below refuses.
    for (int o = 0; o < kOutputCount && output == -1; ++o)
      if (!layout_[static_cast<std::size_t>(o)].assigned()) output = o;
  }
  if (!validOutput(output)) return false;
  LayoutRow& row = layout_[static_cast<std::size_t>(output)];
  const bool wasFree = !row.assigned();
  // The row is written before assignSpeaker runs, so the defaults count this speaker at its
  // position.
  row = LayoutRow{position, type, speakerVariant, wizardCode};
  {
    // Part of the role, which the worker reads under an item lock.
    auto all = lockAll();
    for (auto& preset : presets_->records) {
      preset[output].speakerVariant = speakerVariant;
      preset[output].wizardCode = wizardCode;
    }
  }
  if (listener_) listener_->layoutRowSet(output, row);
  // Passes −1, so both presets take the defaults.
  if (applyDefaultsToo) assignSpeaker(output, position, type, -1);
  // Rewriting an already assigned row does not raise the count.
  if (wasFree) ++assignedCount_;
  return true;
}

void SetupModel::buildFactoryLayout() {
  for (int o = 0; o < kOutputCount; ++o) {
    const FactoryRole& f = kFactoryLayout[o];
    // The wizard code is 0 for every factory row.
    addAssignment(f.position, f.type, o, f.variant, 0, false);
  }
  // Defaults depend on the whole layout at a position, so they follow once it is complete.
  for (int o = 0; o < kOutputCount; ++o) {
    const LayoutRow& row = layout_[static_cast<std::size_t>(o)];
    // Front left, for example, then sees both tweeter and woofer (n = 2), which decides both
    // outputs' filters.
    if (row.assigned()) assignSpeaker(o, row.position, row.type, -1);
  }
}

void SetupModel::resetSettings() {
  {
    // Mute and solo are reset under their own lock, without raising muteChanged_.
    std::scoped_lock l(lock(ItemLock::Mute));
    muteMask_.fill(0);
    soloMask_.fill(0);
    muteChanged_ = 0;
  }
  // Runs before clear(), while the old records are still assigned; it only clears flags of
  // assigned records.
  clearAllChangeFlags();
  clear();
  workingMode_ = 1;
  currentPreset_ = 0;
  // Needs the empty layout and zero assigned count that clear() left.
  buildFactoryLayout();
  for (int p = 0; p < kPresetCount; ++p) {
    {
      auto all = lockAll();
      for (ChannelRecord& r : presets_->records[p]) {
        // Overrides the equaliser links that resetRecord and applyDefaults left, leaving every
        // equaliser on and unlinked.
        r.eqOff = 0;
        r.eqLink = 0;
      }
    }
    // With tracking on, these redesigns raise the crossover and band flags of every assigned
    // output.
    recomputeAll(p);
    if (listener_) listener_->presetReplaced(p);
  }
  // currentPreset_ was set to 0 above, so preset 0's point is shown.
  if (listener_) listener_->listeningPointShown(listeningPoint_[currentPreset_]);
}

int SetupModel::partnerOf(int output) const { return partnerOf(currentPreset_, output); }

int SetupModel::partnerOf(int preset, int output) const {
  if (!validOutput(output)) return -1;
  const auto& records = presets_->records[resolvePreset(preset)];
  const ChannelRecord& self = records[output];
  if (!self.isAssigned()) return -1;
  int pp = -1;
  int pt = -1;
  // partnerRole gives the role that pairs with this one; without one there is no partner.
  if (!partnerRole(self.position, self.speakerType, pp, pt)) return -1;
  for (int o = 0; o < kOutputCount; ++o) {
    const ChannelRecord& r = records[o];
    // Returns the first other assigned output holding that role.
    if (o != output && r.isAssigned() && r.position == pp && r.speakerType == pt) return o;
  }
  return -1;
}

void SetupModel::setRecordFlags(int preset, int output, int value) {
  // The preset and output are used as given, without resolving.
  int* f = presets_->flags[preset][output];
  {
    // Each flag group is written under its own lock, one lock at a time.
    std::scoped_lock l(lock(ItemLock::WholePreset));
    f[Flag::EqLink] = value;
    f[Flag::EqOff] = value;
  }
  {
    std::scoped_lock l(lock(ItemLock::Eq));
    for (int b = 0; b < kEqBandCount; ++b) f[Flag::EqBand0 + b] = value;
    f[Flag::EqMarks] = value;
  }
  {
    // The sender refuses a block the unit cannot build and says so.
    std::scoped_lock l(lock(ItemLock::Crossover));
    f[Flag::Crossover] = value;
  }
  {
    std::scoped_lock l(lock(ItemLock::Delay));
    f[Flag::Delay] = value;
  }
}

void SetupModel::presetDefaults(int preset) {
  // Only outputs that are assigned in this preset take defaults again, and only if the other
  // preset holds the same role there.
  preset = resolvePreset(preset);
  for (int o = 0; o < kOutputCount; ++o) {
    const ChannelRecord& r = presets_->records[preset][o];
    if (r.isAssigned()) assignSpeaker(o, r.position, r.speakerType, preset);
  }
  // The listening point goes back to 0, raising its flag when tracking is on and the point
  // changes.
  setListeningPoint(preset, 0);
  if (listener_) listener_->presetReplaced(preset);
}

void SetupModel::copyPreset(int from, int to) {
  // An invalid from means the target takes its defaults instead of a copy.
  to = resolvePreset(to);
  if (validPreset(from)) {
    if (listener_) listener_->editorsCleared();
    if (from != to) {
      auto all = lockAll();
      // Copies every record of the preset, roles included; flags are not copied.
      std::memcpy(presets_->records[to], presets_->records[from], sizeof presets_->records[to]);
    }
    // The unit holds its own copy of the target preset: send all of it.
    if (trackChanges_ == 1)
      for (int o = 0; o < kOutputCount; ++o)
        if (presets_->records[to][o].isAssigned()) setRecordFlags(to, o, 1);
    if (listener_) listener_->presetReplaced(to);
    // Raises the listening-point flag only if the target's point actually changes.
    setListeningPoint(to, listeningPoint_[from]);
    if (listener_) listener_->listeningPointShown(listeningPoint_[currentPreset_]);
  } else {
    presetDefaults(to);
  }
  // Called in both branches; with an invalid from, the level panel resets the target's levels.
  if (listener_) listener_->levelsCopied(from, to);
}

void SetupModel::copyPresetFrom(int from) {
  // An invalid from is ignored here, unlike copyPreset, which would take defaults.
  if (!validPreset(from) || from == currentPreset_) return;
  copyPreset(from, currentPreset_);
}

void SetupModel::clear() {
  {
    auto all = lockAll();
    // Change flags are left as they are; only records, switches and points are reset.
    clearRecords();
    muteMask_.fill(0);
    soloMask_.fill(0);
    listeningPoint_[0] = 0;
    listeningPoint_[1] = 0;
  }
  layout_.fill(LayoutRow{});
  // Must be reset with layout_ so addAssignment can fill all eight rows again.
  assignedCount_ = 0;
  if (listener_) {
    listener_->editorsCleared();
    listener_->layoutCleared();
  }
}

bool SetupModel::recomputeCrossover(int preset, int output) {
  if (!validOutput(output)) return false;
  preset = resolvePreset(preset);
  ChannelRecord& r = presets_->records[preset][output];
  if (!r.isAssigned()) return false;
  std::scoped_lock l(lock(ItemLock::Crossover));
  designCrossover(r.crossover);
  const bool valid = designUnitStages(r.crossover);
  // The flag is raised only when designUnitStages succeeded, so a block the unit cannot build is
  // never marked to send.
  if (valid && trackChanges_ == 1) presets_->flags[preset][output][Flag::Crossover] = 1;
  return valid;
}

void SetupModel::recomputeEqBand(int preset, int output, int band) {
  if (!validOutput(output)) return;
  preset = resolvePreset(preset);
  ChannelRecord& r = presets_->records[preset][output];
  if (!r.isAssigned()) return;
  // Any other negative band, or one beyond the last, does nothing.
  const bool all = band == -1 || band == -2;
  if (!all && (band < 0 || band >= kEqBandCount)) return;
  std::scoped_lock l(lock(ItemLock::Eq));
  const int first = all ? 0 : band;
  const int last = all ? kEqBandCount - 1 : band;
  for (int b = first; b <= last; ++b) {
    // The gain in dB becomes a linear factor; for example, 6 dB gives 10^0.3 ≈ 1.995.
    designEqBand(r.eqSections[b], std::pow(10.0, r.eqGain[b] / 20.0), b);
    if (trackChanges_ == 1) presets_->flags[preset][output][Flag::EqBand0 + b] = 1;
  }
}

void SetupModel::recomputeAll(int preset) {
  for (int o = 0; o < kOutputCount; ++o) {
    recomputeCrossover(preset, o);
    recomputeEqBand(preset, o, -1);
  }
}

// Stores raw values without clamping or flags; deriveDelays is expected to follow and settle them.
void SetupModel::setDelayInputs(int preset, int output, int distance, int delay, int fineDelay) {
  if (!validOutput(output)) return;
  std::scoped_lock l(lock(ItemLock::Delay));
  CrossoverBlock& x = presets_->records[resolvePreset(preset)][output].crossover;
  x.distance = distance;
  x.delay = delay;
  x.fineDelay = fineDelay;
}

bool SetupModel::deriveDelays(int preset, int editedOutput, const CrossoverBlock* editedBefore) {
  preset = resolvePreset(preset);
  std::scoped_lock l(lock(ItemLock::Delay));
  auto& records = presets_->records[preset];
  // The derivation works over all outputs of the preset and reports which ones it changed.
  const DelayDerivation d = t5::deriveDelays(std::span<ChannelRecord, kOutputCount>(records), editedOutput);
  if (trackChanges_ == 1) {
    for (int o = 0; o < kOutputCount; ++o) {
      bool send = d.changed[o];
      if (o == editedOutput) {
        // An edit the derivation put back where it was (a step against a
        // limit) leaves the unit's delay as it is.
        const CrossoverBlock& x = records[o].crossover;
        // Without a before-block, the edited output is always flagged.
        send = !editedBefore || x.distance != editedBefore->distance || x.delay != editedBefore->delay ||
               x.fineDelay != editedBefore->fineDelay;
      }
      if (send) presets_->flags[preset][o][Flag::Delay] = 1;
    }
  }
  return d.editedChanged;
}

int SetupModel::listeningPoint(int preset) const { return listeningPoint_[resolvePreset(preset)]; }

void SetupModel::setListeningPoint(int preset, int point) {
  preset = resolvePreset(preset);
  // Any point outside 0..3 becomes 0.
  if (point < 0 || point > 3) point = 0;
  std::scoped_lock l(lock(ItemLock::ListeningPoint));
  // Setting the same point again raises no flag.
  if (listeningPoint_[preset] == point) return;
  listeningPoint_[preset] = point;
  if (trackChanges_ == 1) listeningPointChanged_ = 1;
}

// Packs both presets into one value 0..15: preset 0 in the low part, preset 1 times 4; points 2
// and 3 give 14.
int SetupModel::listeningPointTransmission() const { return listeningPoint_[0] + listeningPoint_[1] * 4; }

void SetupModel::setMuteMask(const int (&mask)[kOutputCount]) {
  std::scoped_lock l(lock(ItemLock::Mute));
  for (int o = 0; o < kOutputCount; ++o) muteMask_[static_cast<std::size_t>(o)] = mask[o];
  // The flag is raised even when the mask did not change.
  if (trackChanges_ == 1) muteChanged_ = 1;
}

void SetupModel::setSoloMask(const int (&mask)[kOutputCount]) {
  std::scoped_lock l(lock(ItemLock::Mute));
  for (int o = 0; o < kOutputCount; ++o) soloMask_[static_cast<std::size_t>(o)] = mask[o];
  if (trackChanges_ == 1) muteChanged_ = 1;
}

std::uint8_t SetupModel::silencedOutputs() const {
  bool anySolo = false;
  // One solo anywhere makes every unsoloed output silent.
  for (int s : soloMask_) anySolo = anySolo || s != 0;
  unsigned bits = 0;
  for (std::size_t o = 0; o < kOutputCount; ++o) {
    const bool plays = (!anySolo || soloMask_[o] != 0) && muteMask_[o] == 0;
    // Example: only output 2 soloed and nothing muted gives every bit but bit 2; a muted soloist
    // is silenced as well.
    if (!plays) bits |= 1u << o;
  }
  return static_cast<std::uint8_t>(bits);
}

void SetupModel::setAllChangeFlags() {
  for (int p = 0; p < kPresetCount; ++p)
    for (int o = 0; o < kOutputCount; ++o)
      if (presets_->records[p][o].isAssigned()) setRecordFlags(p, o, 1);
  // A full transfer must also bring the unit's mute switches and listening
  // points in line with the setup.
  {
    std::scoped_lock l(lock(ItemLock::Mute));
    muteChanged_ = 1;
  }
  {
    std::scoped_lock l(lock(ItemLock::ListeningPoint));
    listeningPointChanged_ = 1;
  }
  if (listener_) listener_->allChangesMarked();
}

void SetupModel::clearAllChangeFlags() {
  for (int p = 0; p < kPresetCount; ++p)
    for (int o = 0; o < kOutputCount; ++o)
      if (presets_->records[p][o].isAssigned()) setRecordFlags(p, o, 0);
  if (listener_) listener_->allChangesCleared();
}

std::vector<SetupModel::EqBandRef> SetupModel::applyUnitDump(const UnitDump& dump) {
  std::vector<EqBandRef> clamped;
  const int savedTrack = trackChanges_;
  // Tracking is off for the whole import so the designs below raise no flags; it is restored
  // before the listener runs.
  trackChanges_ = 0;
  {
  auto all = lockAll();
  for (int p = 0; p < kPresetCount; ++p) {
    for (int o = 0; o < kOutputCount; ++o) {
      const UnitChannelDump& d = dump.channels[p][o];
      ChannelRecord& r = presets_->records[p][o];
      // Roles arrive separately with the unit's channel map, so every record
      // takes its values here, assigned or not. What the unit reports is
      // brought into the ranges the editors keep, so that the model holds
      // nothing the program could not show, send back or save and load.
      for (int b = 0; b < kEqBandCount; ++b) {
        r.eqGain[b] = eqGainInRange(d.eqGain[b]);
        // Written as a negated equality so a NaN report, which becomes 0, is also listed; 14.5 dB
        // becomes 12 and is listed too.
        if (!(r.eqGain[b] == d.eqGain[b])) clamped.push_back({p, o, b});
        // Bit b of the mask sets band b's mark.
        r.eqMark[b] = (d.eqMarkMask >> b) & 1u ? 1 : 0;
      }
      designAllEqBands(r);
      r.eqLink = d.eqLink != 0 ? 1 : 0;
      r.eqOff = d.eqOff != 0 ? 1 : 0;
      CrossoverBlock& x = r.crossover;
      x.filterType = d.filterType;
      x.butterworth = d.butterworth;
      x.loPassFreq = d.loPassFreq;
      x.hiPassFreq = d.hiPassFreq;
      x.loPassSlope = d.loPassSlope;
      x.hiPassSlope = d.hiPassSlope;
      x.invertPhase = d.invertPhase != 0 ? 1 : 0;
      x.lrLink = d.lrLink != 0 ? 1 : 0;
      // The setting is made valid before the designs, which read it; delays are clamped last.
      makeCrossoverSettingValid(x);
      designCrossover(x);
      designUnitStages(x);
      setDelays(x, d.distance, d.delay, d.fineDelay);
    }
  }
  for (int p = 0; p < kPresetCount; ++p) {
    const int lp = dump.listeningPoint[p];
    // Out-of-range points become 0, written directly without raising the flag.
    listeningPoint_[p] = (lp >= 0 && lp <= 3) ? lp : 0;
  }
  }
  trackChanges_ = savedTrack;
  for (int p = 0; p < kPresetCount; ++p)
    if (listener_) listener_->presetReplaced(p);
  if (listener_) listener_->listeningPointShown(listeningPoint_[currentPreset_]);
  return clamped;
}

void SetupModel::raiseEqBandFlags(const std::vector<EqBandRef>& bands) {
  std::scoped_lock l(lock(ItemLock::Eq));
  for (const EqBandRef& k : bands)
    if (k.preset >= 0 && k.preset < kPresetCount && validOutput(k.output) && k.band >= 0 && k.band < kEqBandCount &&
        presets_->records[k.preset][k.output].isAssigned())
      presets_->flags[k.preset][k.output][Flag::EqBand0 + k.band] = 1;
}

void SetupModel::loadLayout(int preset) {
  preset = resolvePreset(preset);
  // The layout is rebuilt from scratch, so rows of records that are unassigned in this preset
  // become empty.
  layout_.fill(LayoutRow{});
  assignedCount_ = 0;
  if (listener_) listener_->layoutCleared();
  for (const ChannelRecord& r : presets_->records[preset]) {
    if (!r.isAssigned() || !validOutput(r.outputIndex)) continue;
    LayoutRow& row = layout_[static_cast<std::size_t>(r.outputIndex)];
    // If two records share an outputIndex, the later one wins and the count rises only once.
    if (!row.assigned()) ++assignedCount_;
    row = LayoutRow{r.position, r.speakerType, r.speakerVariant, r.wizardCode};
    if (listener_) listener_->layoutRowSet(r.outputIndex, row);
  }
}

void SetupModel::replaceAllPresets(const PresetRecords& a, const PresetRecords& b,
                                   const int (&listeningPoints)[kPresetCount]) {
  if (listener_) listener_->editorsCleared();
  const int savedTrack = trackChanges_;
  trackChanges_ = 0;
  {
    auto all = lockAll();
    std::copy(a.begin(), a.end(), presets_->records[0]);
    std::copy(b.begin(), b.end(), presets_->records[1]);
    // Loaded setups never carry mute or solo state.
    muteMask_.fill(0);
    soloMask_.fill(0);
    for (int p = 0; p < kPresetCount; ++p) {
      const int lp = listeningPoints[p];
      listeningPoint_[p] = (lp >= 0 && lp <= 3) ? lp : 0;
    }
  }
  // Tracking is still off here and is restored inside afterWholeReplace after the redesigns.
  afterWholeReplace(savedTrack);
}

void SetupModel::afterWholeReplace(int savedTrack) {
  // The layout follows the current preset's records, not preset 0's.
  loadLayout(currentPreset_);
  for (int p = 0; p < kPresetCount; ++p) {
    // Tracking is off, so these redesigns raise no flags.
    recomputeAll(p);
    if (listener_) listener_->presetReplaced(p);
  }
  trackChanges_ = savedTrack;
  if (listener_) listener_->listeningPointShown(listeningPoint_[currentPreset_]);
}

void SetupModel::mergePreset(int preset, const PresetRecords& stored) {
  preset = resolvePreset(preset);
  const int savedTrack = trackChanges_;
  trackChanges_ = 0;
  {
    auto all = lockAll();
    for (int o = 0; o < kOutputCount; ++o) {
      ChannelRecord& current = presets_->records[preset][o];
      const ChannelRecord& from = stored[static_cast<std::size_t>(o)];
      // A record is tuning for one speaker: it goes only where that speaker is.
      if (!current.isAssigned() || from.outputIndex != current.outputIndex || from.position != current.position ||
          from.speakerType != current.speakerType)
        continue;
      // The layout owns the rest of the role too: the car picture's variant
      // and the wizard's code, which name the channel and make its map code.
      const int inUse = current.inUse, variant = current.speakerVariant, code = current.wizardCode;
      // The whole stored record is taken, links and delays included.
      current = from;
      current.inUse = inUse;
      current.speakerVariant = variant;
      current.wizardCode = code;
    }
  }
  // Redesigns every output of the preset, not only the merged ones, with tracking still off.
  recomputeAll(preset);
  trackChanges_ = savedTrack;
  if (listener_) listener_->presetReplaced(preset);
}

void SetupModel::loadIntoCurrentPreset(const PresetRecords& stored, int listeningPoint) {
  PresetRecords adjusted = stored;
  for (ChannelRecord& r : adjusted) {
    // Done on a copy so the caller's stored records stay unchanged.
    if (r.position == SpeakerPosition::Center || r.position == SpeakerPosition::Subwoofer) {
      r.crossover.lrLink = 0;
      r.eqLink = 0;
    }
  }
  if (listener_) listener_->editorsCleared();
  // mergePreset restores tracking itself, so tracking is turned off again for the listening point
  // below.
  mergePreset(currentPreset_, adjusted);
  const int savedTrack = trackChanges_;
  trackChanges_ = 0;
  // With tracking off, a changed point raises no flag.
  setListeningPoint(currentPreset_, listeningPoint);
  trackChanges_ = savedTrack;
  if (listener_) listener_->listeningPointShown(listeningPoint_[currentPreset_]);
}

void SetupModel::applyUnitChannelMap(const std::array<UnitMapEntry, kOutputCount>& entries) {
  if (listener_) listener_->editorsCleared();
  const int savedTrack = trackChanges_;
  trackChanges_ = 0;
  std::array<bool, kOutputCount> withoutSetting{};
  {
    auto all = lockAll();
    for (int o = 0; o < kOutputCount; ++o) {
      const UnitMapEntry& e = entries[static_cast<std::size_t>(o)];
      // Unknown roles, like −1, clear the output in both presets.
      const bool valid = namedRole(e.position, e.type);
      for (auto& preset : presets_->records) {
        ChannelRecord& r = preset[o];
        r.outputIndex = valid ? o : -1;
        r.position = valid ? e.position : -1;
        r.speakerType = valid ? e.type : -1;
        r.inUse = valid ? 1 : 0;
        // An out-of-range variant or code becomes 0 rather than refusing the entry.
        r.speakerVariant = valid && validByteCode(e.variant) ? e.variant : 0;
        r.wizardCode = valid && validByteCode(e.code) ? e.code : 0;
        // Notes outputs whose existing crossover is not a valid setting; those outputs get
        // defaults below.
        if (valid && !crossoverSettingValid(r.crossover)) withoutSetting[static_cast<std::size_t>(o)] = true;
      }
    }
  }
  // An output the program never held a crossover for (a cleared record)
  // takes the defaults of its new role, which depend on the whole layout.
  if (std::find(withoutSetting.begin(), withoutSetting.end(), true) != withoutSetting.end()) {
    // The layout must hold the new roles first, because applyDefaults counts speakers per position
    // from it.
    loadLayout(currentPreset_);
    auto all = lockAll();
    for (int o = 0; o < kOutputCount; ++o) {
      if (!withoutSetting[static_cast<std::size_t>(o)]) continue;
      for (auto& preset : presets_->records) {
        ChannelRecord& r = preset[o];
        // Re-checked per preset, so a preset that already holds a valid setting keeps it.
        if (!crossoverSettingValid(r.crossover)) applyDefaults(r, o, r.position, r.speakerType);
      }
    }
  }
  // The lock taken for the defaults is released by now; afterwardWholeReplace rebuilds the layout
  // again and redesigns both presets.
  afterWholeReplace(savedTrack);
}

}  // namespace t5
