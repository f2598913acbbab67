#include "setup_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "byte_io.h"
#include "crossover_rules.h"
#include "record_codec.h"
#include "vocabulary.h"

namespace t5 {
namespace {

constexpr std::uint16_t kMarker = 0xFFEF;
constexpr std::uint8_t kVersionTag = 'v';
constexpr std::uint32_t kTagVersion = 1;
constexpr std::size_t kHeaderSize = 22;
constexpr SoftwareVersion kFirstVersionWithOptions{{0, 9, 2, 0}};

bool roleCodeValid(int v) { return v == -1 || (v >= 0 && v <= kMaxRoleCode); }

// What follows checks each stored value against what the editors, the
// designer and the defaults can produce. Records are stored byte for byte and
// every value in them can reach the unit, so a value outside those ranges is a
// damaged or crafted file, not a setting to pass on. A record that was never
// assigned may also hold the all-zero form a cleared record has.

bool isFlag(std::int32_t v) { return v == 0 || v == 1; }
bool withinOne(double v) { return v >= -1.0 && v <= 1.0; }  // false for NaN
constexpr int kMaxStoredTaps = 4;

bool sectionStored(const BiquadSection& s) {
  if (s.order < 0 || s.order > kMaxStoredTaps) return false;
  for (int i = 0; i < 13; ++i)
    if (!std::isfinite(s.b[i]) || !std::isfinite(s.a[i])) return false;
  return true;
}

bool stageStored(const StageParams& p) {
  if (!withinOne(p.gain)) return false;
  for (int i = 0; i < 2; ++i) {
    if (!withinOne(p.coef[i]) || !withinOne(p.cosw[i])) return false;
    if (p.kind[i] != -1.0 && p.kind[i] != 0.0 && p.kind[i] != 1.0) return false;
  }
  return true;
}

// A corner is a row of the frequency table, kept with that row's command.
bool cornerStored(float hz, std::int32_t command, bool mayBeCleared) {
  if (mayBeCleared && hz == 0.0f && command == 0) return true;
  const int row = FreqTable::indexOfValue(hz);
  return row >= 0 && FreqTable::commandAt(row) == command;
}

bool slopeStored(float db, std::int32_t command, bool mayBeCleared) {
  if (mayBeCleared && db == 0.0f && command == 0) return true;
  return slopeCommand(db) != -1 && slopeCommand(db) == command;
}

bool crossoverStored(const CrossoverBlock& x, bool mayBeCleared) {
  if (x.filterType < FilterType::FullRange || x.filterType > FilterType::BandPass) return false;
  if (!(x.typeCmd == filterTypeCommand(x.filterType) || (mayBeCleared && x.typeCmd == 0))) return false;
  if (!isFlag(x.butterworth) || !(x.modelCmd == modelCommand(x.butterworth) || (mayBeCleared && x.modelCmd == 0)))
    return false;
  if (!cornerStored(x.loPassFreq, x.loPassFreqCmd, mayBeCleared) ||
      !cornerStored(x.hiPassFreq, x.hiPassFreqCmd, mayBeCleared) ||
      !slopeStored(x.loPassSlope, x.loPassSlopeCmd, mayBeCleared) ||
      !slopeStored(x.hiPassSlope, x.hiPassSlopeCmd, mayBeCleared))
    return false;
  // The distance editor and the delay derivation keep all three within 0 to
  // 720 samples, the fine delay as a correction of the delay.
  const long total = static_cast<long>(x.delay) + x.fineDelay;
  if (x.distance < 0 || x.distance > kMaxDelaySamples || x.delay < 0 || x.delay > kMaxDelaySamples || total < 0 ||
      total > kMaxDelaySamples)
    return false;
  if (!isFlag(x.lrLink) || !isFlag(x.invertPhase)) return false;
  // The editor keeps these relations: a band pass turned inside out
  // silences the output, and a Linkwitz side in use of 6 or 18 dB is a
  // filter the unit cannot build, so the setting shown would never reach it.
  if (!crossoverRelationsValid(x)) return false;
  if (x.sectionCount < 0 || x.sectionCount > kCrossoverSectionCapacity) return false;
  for (const BiquadSection& s : x.sections)
    if (!sectionStored(s)) return false;
  return stageStored(x.hpStage()) && stageStored(x.lpStage());
}

bool recordStored(const ChannelRecord& r, int slot) {
  // The role fields decide where a record goes and how it is named: a record
  // belongs to its own slot, and its three role fields are set or cleared
  // together (a half-set role would be connected for the unit's transfer but
  // not for the designer, which leaves such a record undesigned).
  if (!(r.outputIndex == -1 || r.outputIndex == slot) || !roleCodeValid(r.position) ||
      !roleCodeValid(r.speakerType))
    return false;
  if (!r.isAssigned() && (r.outputIndex != -1 || r.position != -1 || r.speakerType != -1)) return false;
  const bool mayBeCleared = !r.isAssigned();
  if (!isFlag(r.inUse) || !crossoverStored(r.crossover, mayBeCleared)) return false;
  for (int b = 0; b < kEqBandCount; ++b) {
    const float g = r.eqGain[b];
    if (!(g >= -kMaxEqGainDb && g <= kMaxEqGainDb) || !isFlag(r.eqMark[b]) || !sectionStored(r.eqSections[b]))
      return false;
  }
  return isFlag(r.eqLink) && isFlag(r.eqOff) && r.wizardCode >= 0 && r.wizardCode <= kMaxByteCode &&
         r.speakerVariant >= 0 && r.speakerVariant <= kMaxByteCode;
}

// Levels as the faders hold them: channels, then the master Volume and the
// Sub Vol where the layout has them.
bool levelsStored(const std::vector<float>& levels, SetupFileKind kind) {
  const std::size_t n = levels.size();
  const bool older = kind == SetupFileKind::Setup && n <= 10;
  const std::size_t channels = older ? std::min<std::size_t>(n, 8) : std::min<std::size_t>(n, 16);
  for (std::size_t i = 0; i < n; ++i) {
    float min = OutputLevels::kChannelMin;
    if (i >= channels) min = i == channels ? OutputLevels::kVolumeMin : OutputLevels::kSubVolMin;
    if (!(levels[i] >= min && levels[i] <= 0.0f)) return false;
  }
  return true;
}

// Both presets of a setup share one speaker layout: every way the program
// assigns a role gives it to both (wizard, channel map, factory layout).
// Presets that disagree would tune one speaker with another's settings.
bool sameLayout(const StoredPreset& a, const StoredPreset& b) {
  for (std::size_t o = 0; o < kOutputCount; ++o) {
    const ChannelRecord& x = a.records[o];
    const ChannelRecord& y = b.records[o];
    if (x.outputIndex != y.outputIndex || x.position != y.position || x.speakerType != y.speakerType) return false;
  }
  return true;
}

bool isPresetTag(ByteReader in) {
  std::uint8_t text[8];
  if (!in.bytes(text)) return false;
  static constexpr char kTag[8] = {'p', 'r', 'e', 's', 'e', 't', 0, 0};
  for (int i = 0; i < 8; ++i)
    if (std::tolower(text[i]) != kTag[i]) return false;
  return true;
}

bool readPreset(ByteReader& in, StoredPreset& p) {
  if (!in.u32(p.index)) return false;
  for (int o = 0; o < kOutputCount; ++o) {
    ChannelRecord& r = p.records[static_cast<std::size_t>(o)];
    if (!readRecord(in, r) || !recordStored(r, o)) return false;
  }
  return true;
}

bool readLevels(ByteReader& in, std::vector<float>& levels, std::uint32_t minCount, std::uint32_t maxCount) {
  std::uint32_t n = 0;
  if (!in.u32(n) || n < minCount || n > maxCount) return false;
  levels.resize(n);
  for (float& v : levels)
    if (!in.f32(v)) return false;
  return true;
}

void writeHeader(ByteWriter& w, const SoftwareVersion& program, int expansion) {
  w.u16(kMarker);
  w.u8(kVersionTag);
  for (std::uint32_t v : program.parts) w.u32(v);
  w.u8(expansion ? 1 : 0);
  w.u16(kMarker);
}

void writeBody(ByteWriter& w, const SetupModel& m, bool presetA, bool presetB) {
  w.u32(sizeof(ChannelRecord));
  w.u32(sizeof(CrossoverBlock));
  w.u32(static_cast<std::uint32_t>(m.workingMode()));
  for (int p = 0; p < kPresetCount; ++p) {
    if ((p == 0 && !presetA) || (p == 1 && !presetB)) continue;
    w.u32(static_cast<std::uint32_t>(p));
    for (int o = 0; o < kOutputCount; ++o) writeRecord(w, m.record(p, o));
  }
  w.i32(m.listeningPoint(0));
  w.i32(m.listeningPoint(1));
}

}  // namespace

int checkFileHeader(std::span<const std::uint8_t> data, const SoftwareVersion& program, int expansionPresent,
                    FileHeader* header) {
  ByteReader in(data);
  std::uint16_t marker = 0;
  std::uint8_t v = 0;
  FileHeader h;
  if (!in.u16(marker) || marker != kMarker) return HeaderResult::Invalid;
  if (!in.u8(v) || v != kVersionTag) return HeaderResult::Invalid;
  for (std::uint32_t& part : h.version.parts)
    if (!in.u32(part)) return HeaderResult::Invalid;
  if (header) *header = h;
  if (h.version > program) return HeaderResult::Newer;
  if (!in.u8(h.expansion)) return HeaderResult::Invalid;
  if (header) *header = h;
  if (h.expansion != (expansionPresent ? 1 : 0)) return HeaderResult::ExpansionMismatch;
  if (!in.u16(marker) || marker != kMarker) return HeaderResult::Invalid;
  return HeaderResult::Valid;
}

ParseResult parseSetupFile(std::span<const std::uint8_t> data, const SoftwareVersion& program,
                           int expansionPresent, SetupFileData& out) {
  ParseResult result;
  result.header = checkFileHeader(data, program, expansionPresent, &out.header);
  if (result.header != HeaderResult::Valid) return result;
  ByteReader in(data);
  in.skip(kHeaderSize);

  int storedPresets = 2;
  if (isPresetTag(in)) {
    in.skip(8);
    std::uint32_t tagVersion = 0, a = 0, b = 0;
    if (!in.u32(tagVersion) || !in.u32(a) || !in.u32(b)) return result;
    if (tagVersion != kTagVersion || a > 1 || b > 1 || a + b == 0) return result;
    out.tagA = a == 1;
    out.tagB = b == 1;
    storedPresets = static_cast<int>(a + b);
    out.kind = storedPresets == 2 ? SetupFileKind::AllPresets : SetupFileKind::CurrentPreset;
  } else {
    out.kind = SetupFileKind::Setup;
  }

  std::uint32_t recordSize = 0, blockSize = 0;
  if (!in.u32(recordSize) || !in.u32(blockSize) || !in.u32(out.workingMode)) return result;
  if (recordSize != sizeof(ChannelRecord) || blockSize != sizeof(CrossoverBlock)) return result;
  out.presets.assign(static_cast<std::size_t>(storedPresets), StoredPreset{});
  for (StoredPreset& p : out.presets)
    if (!readPreset(in, p)) return result;
  if (out.presets.size() == 2 && !sameLayout(out.presets[0], out.presets[1])) return result;
  for (int& lp : out.listeningPoint)
    if (!in.i32(lp) || lp < 0 || lp > 3) return result;

  switch (out.kind) {
    case SetupFileKind::Setup: {
      // Counts up to 10 are an older layout; above 18 nothing that follows would line up.
      if (!readLevels(in, out.levels, 0, 18)) return result;
      for (int& f : out.sourceFlags) {
        std::uint32_t v = 0;
        if (!in.u32(v) || v > 1) return result;
        f = static_cast<int>(v);
      }
      std::uint32_t inputType = 0;
      if (!in.u32(inputType) || inputType >= InputType::Count) return result;
      out.inputType = static_cast<int>(inputType);
      if (!in.u16(out.startupDelay) || !in.u16(out.shutdownDelay)) return result;
      out.hasOptions = out.header.version > kFirstVersionWithOptions;
      if (out.hasOptions && (!in.u8(out.options[0]) || !in.u8(out.options[1]))) return result;
      break;
    }
    case SetupFileKind::AllPresets:
      if (!readLevels(in, out.levels, 16, 16)) return result;
      break;
    case SetupFileKind::CurrentPreset:
      if (!readLevels(in, out.levels, 8, 8)) return result;
      break;
  }
  if (!levelsStored(out.levels, out.kind)) return result;
  // Each kind has one exact length for its counts; bytes beyond it mean the
  // sections were not where they were read from.
  if (in.remaining() != 0) return result;
  result.ok = true;
  return result;
}

void Setup::resetToFactory() {
  model.resetSettings();
  levels.resetLevels();
  levels.setPreset(0);
  sources.resetSources();
  input = InputConfiguration{};
  input.setExpansion(unit.expansionPresent());
  unit.setOutputSetting(0, 0);
}

FileOutcome loadSetupFile(Setup& setup, std::span<const std::uint8_t> data, const SoftwareVersion& program) {
  FileOutcome outcome;
  SetupFileData f;
  const ParseResult r = parseSetupFile(data, program, setup.unit.expansionPresent(), f);
  if (r.header == HeaderResult::ExpansionMismatch || r.header == HeaderResult::Newer) {
    outcome.messages.push_back(FileMessage::UnsupportedVersion);
    return outcome;
  }
  if (!r.ok || f.kind != SetupFileKind::Setup) {
    outcome.messages.push_back(FileMessage::InvalidFile);
    return outcome;
  }

  SetupModel& m = setup.model;
  m.clearAllChangeFlags();
  m.replaceAllPresets(f.presets[0].records, f.presets[1].records, f.listeningPoint);

  const std::size_t n = f.levels.size();
  if (n >= 1 && n <= 10) {
    for (std::size_t i = 0; i < n && i < 8; ++i)
      for (int p = 0; p < kPresetCount; ++p) setup.levels.setLevel(p, static_cast<int>(i), f.levels[i]);
    if (n > 8) setup.levels.setVolume(f.levels[8]);
    if (n > 9) setup.levels.setSubVol(f.levels[9]);
  } else if (n >= 11) {
    for (std::size_t i = 0; i < n && i < 16; ++i)
      setup.levels.setLevel(static_cast<int>(i / 8), static_cast<int>(i % 8), f.levels[i]);
    // The writer stores the two unit-wide faders here; they come back with the setup.
    if (n > 16) setup.levels.setVolume(f.levels[16]);
    if (n > 17) setup.levels.setSubVol(f.levels[17]);
  }
  setup.levels.clearChangeFlags();

  setup.sources.setExpansion(setup.unit.expansionPresent());
  setup.sources.load(f.sourceFlags);
  for (std::size_t i = 0; i < 3; ++i) setup.input.sourceEnables[i] = f.sourceFlags[i + 1];
  setup.input.inputType = f.inputType;
  setup.unit.setDelays(f.startupDelay, f.shutdownDelay);
  if (f.hasOptions) setup.unit.setOutputSetting(f.options[0], f.options[1]);
  else setup.unit.setOutputSetting(0, 0);
  outcome.applied = true;
  return outcome;
}

FileOutcome checkPresetCompatibility(const Setup& setup, std::span<const std::uint8_t> data,
                                     const SoftwareVersion& program) {
  FileOutcome outcome;
  SetupFileData f;
  const ParseResult r = parseSetupFile(data, program, setup.unit.expansionPresent(), f);
  switch (r.header) {
    case HeaderResult::Invalid: outcome.messages.push_back(FileMessage::InvalidFileVersion); break;
    case HeaderResult::ExpansionMismatch: outcome.messages.push_back(FileMessage::InvalidExpansion); break;
    case HeaderResult::Newer: outcome.messages.push_back(FileMessage::UnsupportedVersion); break;
    default: break;
  }
  bool compatible = r.ok && f.kind != SetupFileKind::Setup;
  if (compatible) {
    // Every stored preset is tuned for its speakers: each must have the
    // layout of the preset it goes into (both presets of an all-presets
    // file, the preset shown for a one-preset file).
    const bool both = f.presets.size() == 2;
    for (std::size_t i = 0; i < f.presets.size() && compatible; ++i) {
      const int target = both ? static_cast<int>(i) : setup.model.currentPreset();
      for (int o = 0; o < kOutputCount && compatible; ++o) {
        const ChannelRecord& s = f.presets[i].records[static_cast<std::size_t>(o)];
        const ChannelRecord& c = setup.model.record(target, o);
        compatible = s.outputIndex == c.outputIndex && s.position == c.position && s.speakerType == c.speakerType;
      }
    }
  } else if (r.header == HeaderResult::Valid) {
    outcome.messages.push_back(FileMessage::InvalidFile);
  }
  if (!compatible) outcome.messages.push_back(FileMessage::PresetMismatch);
  outcome.applied = compatible;
  return outcome;
}

FileOutcome loadPresetFile(Setup& setup, std::span<const std::uint8_t> data, int which,
                           const SoftwareVersion& program) {
  FileOutcome outcome = checkPresetCompatibility(setup, data, program);
  if (!outcome.applied) return outcome;
  SetupFileData f;
  parseSetupFile(data, program, setup.unit.expansionPresent(), f);
  SetupModel& m = setup.model;

  if (which < 0) {
    if (f.kind != SetupFileKind::AllPresets) {
      outcome.applied = false;
      outcome.messages.push_back(FileMessage::InvalidFile);
      return outcome;
    }
    m.clearAllChangeFlags();
    for (int p = 0; p < kPresetCount; ++p) m.mergePreset(p, f.presets[static_cast<std::size_t>(p)].records);
    const int saved = m.trackChanges();
    m.setTrackChanges(0);
    for (int p = 0; p < kPresetCount; ++p) m.setListeningPoint(p, f.listeningPoint[p]);
    m.setTrackChanges(saved);
    for (std::size_t i = 0; i < 16; ++i)
      setup.levels.setLevel(static_cast<int>(i / 8), static_cast<int>(i % 8), f.levels[i]);
    setup.levels.clearChangeFlags();
    return outcome;
  }

  m.clearAllChangeFlags();
  if (which != m.currentPreset()) {
    outcome.applied = false;
    return outcome;
  }
  m.loadIntoCurrentPreset(f.presets[0].records, f.listeningPoint[m.currentPreset()]);
  for (int o = 0; o < kOutputCount; ++o)
    setup.levels.setLevel(m.currentPreset(), o, f.levels[static_cast<std::size_t>(o)]);
  setup.levels.clearChangeFlags();
  return outcome;
}

std::vector<std::uint8_t> writeSetupFile(const Setup& setup, const SoftwareVersion& program) {
  ByteWriter w;
  writeHeader(w, program, setup.unit.expansionPresent());
  writeBody(w, setup.model, true, true);
  w.u32(18);
  for (int p = 0; p < kPresetCount; ++p)
    for (int o = 0; o < kOutputCount; ++o) w.f32(setup.levels.level(p, o));
  w.f32(setup.levels.volume());
  w.f32(setup.levels.subVol());
  for (int s = 0; s < InputSources::kCount; ++s) w.u32(static_cast<std::uint32_t>(setup.sources.enabled(s)));
  w.u32(static_cast<std::uint32_t>(setup.input.inputType));
  w.u16(setup.unit.startupDelay());
  w.u16(setup.unit.shutdownDelay());
  w.u8(setup.unit.outputSetting(0));
  w.u8(setup.unit.outputSetting(1));
  return w.take();
}

std::vector<std::uint8_t> writePresetFile(const Setup& setup, int which, const SoftwareVersion& program) {
  const bool both = which < 0 || which >= kPresetCount;
  const bool a = both || which == 0;
  const bool b = both || which == 1;
  ByteWriter w;
  writeHeader(w, program, setup.unit.expansionPresent());
  static constexpr std::uint8_t kTag[8] = {'p', 'r', 'e', 's', 'e', 't', 0, 0};
  w.bytes(kTag);
  w.u32(kTagVersion);
  w.u32(a ? 1 : 0);
  w.u32(b ? 1 : 0);
  writeBody(w, setup.model, a, b);
  w.u32(both ? 16 : 8);
  for (int p = 0; p < kPresetCount; ++p) {
    if ((p == 0 && !a) || (p == 1 && !b)) continue;
    for (int o = 0; o < kOutputCount; ++o) w.f32(setup.levels.level(p, o));
  }
  return w.take();
}

}  // namespace t5
