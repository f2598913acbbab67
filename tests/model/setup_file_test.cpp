/*
 * Tests the setup and preset file formats. writeSetupFile and writePresetFile serialise the model,
 * levels, sources, input and unit settings, and loadSetupFile and loadPresetFile read them back. A
 * load either applies the whole file or, on any refusal, leaves the target byte-for-byte unchanged
 * and reports a FileMessage. Header checks compare the file's version and expansion with the
 * program's. The tests patch raw bytes at offsets computed from the record layout to produce files
 * no writer would make.
 */
#include "model/setup_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <random>

#include "model/byte_io.h"
#include "model/record_codec.h"
#include "model/vocabulary.h"

namespace t5 {
namespace {

// Used as both the writing and the reading program version, so round trips see equal versions
// unless a case passes another.
constexpr SoftwareVersion kProgram{{1, 1, 0, 23}};

// A factory setup with something changed in every section a file carries.
void customise(Setup& s) {
  s.resetToFactory();
  SetupModel& m = s.model;
  // The edits touch both presets, a crossover switch, delays, listening points, levels, sources,
  // input type and unit settings, so the round trip checks every part the file carries.
  m.record(0, 2).eqGain[5] = 4.5f;
  m.record(1, 3).eqGain[30] = -7.0f;
  m.record(1, 0).crossover.invertPhase = 1;
  m.setDelayInputs(0, 4, 300, 120, -6);
  m.setListeningPoint(0, 2);
  m.setListeningPoint(1, 3);
  // Recomputing after the delay and listening-point edits keeps the derived record fields
  // consistent before saving.
  m.recomputeAll(0);
  m.recomputeAll(1);
  // The round-trip test expects the loaded model to report working mode 1, then sets mode 0 on it
  // before comparing the written bytes.
  m.setWorkingMode(0);
  s.levels.setLevel(0, 1, -12.5f);
  s.levels.setLevel(1, 7, -30.0f);
  s.levels.setVolume(-20.0f);
  s.levels.setSubVol(-6.0f);
  const int enables[3] = {0, 0, 1};
  s.sources.setEnables(enables, 3);
  s.input.inputType = InputType::TwoWayFront;
  s.unit.setDelays(1500, 3000);
  s.unit.setOutputSetting(1, 2);
}

std::vector<std::uint8_t> setupBytes(const Setup& s) { return writeSetupFile(s, kProgram); }

// Writes v little-endian at byte offset at.
void patchU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Sets the slope and its command together so they stay consistent. lowSide chooses the low-pass
// side.
void setSlope(CrossoverBlock& x, bool lowSide, float db) {
  (lowSide ? x.loPassSlope : x.hiPassSlope) = db;
  (lowSide ? x.loPassSlopeCmd : x.hiPassSlopeCmd) = slopeCommand(db);
}

void setCorners(CrossoverBlock& x, float lo, float hi) {
  // Each corner gets the frequency-table command for its value, as the editors would set it.
  x.loPassFreq = lo;
  x.loPassFreqCmd = FreqTable::commandOfValue(lo);
  x.hiPassFreq = hi;
  x.hiPassFreqCmd = FreqTable::commandOfValue(hi);
}

// Offset of the output level count in a setup file.
constexpr std::size_t kLevelsAt = 22 + 12 + 2 * (4 + 8 * 13640) + 8;

// A factory setup must produce exactly the three fixed sizes: the setup file, the file with both
// presets and the file with one preset.
TEST(SetupFile, WrittenSizesAreTheFormatSizes) {
  t5::Setup s;
  s.resetToFactory();
  EXPECT_EQ(writeSetupFile(s, kProgram).size(), kSetupFileSize);
  EXPECT_EQ(writePresetFile(s, -1, kProgram).size(), kAllPresetsFileSize);
  EXPECT_EQ(writePresetFile(s, 1, kProgram).size(), kCurrentPresetFileSize);
}

TEST(SetupFile, RecordsAreStoredExactlyAsTheirMemoryLayout) {
  std::mt19937 rng(7);
  ChannelRecord r;
  auto* raw = reinterpret_cast<std::uint8_t*>(&r);
  // A fixed seed makes the random record the same on every run.
  for (std::size_t i = 0; i < sizeof r; ++i) raw[i] = static_cast<std::uint8_t>(rng());
  // The writer always stores zero reserved words, so they are cleared here before the written
  // bytes are compared with memory.
  for (BiquadSection& s : r.crossover.sections) s.reserved = 0;
  for (BiquadSection& s : r.eqSections) s.reserved = 0;
  ByteWriter w;
  writeRecord(w, r);
  ASSERT_EQ(w.size(), sizeof r);
  EXPECT_EQ(std::memcmp(w.data().data(), &r, sizeof r), 0);  // this host is little-endian

  ChannelRecord back;
  ByteReader in(w.data());
  ASSERT_TRUE(readRecord(in, back));
  EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);

  // Reserved bytes never carry what memory held.
  r.eqSections[3].reserved = 0xDEADBEEF;
  ByteWriter w2;
  writeRecord(w2, r);
  // eqSections start 6928 bytes into the record and each section takes 216 bytes, so section 3's
  // reserved word starts at 6928 + 648 + 212.
  EXPECT_EQ(w2.data()[6928 + 3 * 216 + 212], 0);
}

TEST(SetupFile, RoundTripGivesBackEverySection) {
  t5::Setup a;
  customise(a);
  const auto bytes = setupBytes(a);

  t5::Setup b;
  const FileOutcome out = loadSetupFile(b, bytes, kProgram);
  ASSERT_TRUE(out.applied);
  EXPECT_TRUE(out.messages.empty());
  for (int p = 0; p < 2; ++p)
    for (int o = 0; o < 8; ++o)
      EXPECT_EQ(std::memcmp(&a.model.record(p, o), &b.model.record(p, o), sizeof(ChannelRecord)), 0) << p << o;
  EXPECT_EQ(b.model.listeningPoint(0), 2);
  EXPECT_EQ(b.model.listeningPoint(1), 3);
  EXPECT_EQ(b.model.workingMode(), 1);  // stored, not applied
  EXPECT_EQ(b.levels.level(0, 1), -12.5f);
  EXPECT_EQ(b.levels.level(1, 7), -30.0f);
  EXPECT_EQ(b.levels.volume(), -20.0f);
  EXPECT_EQ(b.levels.subVol(), -6.0f);
  // Sources report four enables and the input block three. Each reflects the {0, 0, 1} given in
  // customise through its own rules.
  EXPECT_EQ(b.sources.enables(), (std::array<int, 4>{1, 0, 0, 1}));
  EXPECT_EQ(b.input.sourceEnables, (std::array<int, 3>{0, 0, 1}));
  EXPECT_EQ(b.input.inputType, InputType::TwoWayFront);
  EXPECT_EQ(b.unit.startupDelay(), 1500);
  EXPECT_EQ(b.unit.shutdownDelay(), 3000);
  EXPECT_EQ(b.unit.outputSetting(0), 1);
  EXPECT_EQ(b.unit.outputSetting(1), 2);
  EXPECT_EQ(b.model.layoutRow(4).speakerVariant, 2);
  EXPECT_EQ(b.model.assignedCount(), 8);
  // Reverting the stored working mode makes the rewritten file byte-identical to the one loaded.
  b.model.setWorkingMode(0);
  EXPECT_EQ(setupBytes(b), bytes);
  // Loading raises no change flags; sending is the caller's decision.
  for (int f = 0; f < kFlagsPerOutput; ++f) EXPECT_EQ(b.model.changeFlag(0, 2, f), 0);
}

TEST(SetupFile, HeaderCheck) {
  t5::Setup s;
  s.resetToFactory();
  struct Case {
    SoftwareVersion fileVersion;
    int fileExpansion;
    int programExpansion;
    int result;
  };
  // A newer file version is reported before the expansion is compared. A file with no expansion
  // loaded by a program with one is ExpansionMismatch. Older versions are accepted.
  const Case cases[] = {
      {{{1, 1, 0, 23}}, 1, 1, HeaderResult::Valid},
      {{{1, 1, 1, 0}}, 1, 1, HeaderResult::Newer},
      {{{1, 0, 9, 99}}, 1, 1, HeaderResult::Valid},
      {{{2, 0, 0, 0}}, 1, 0, HeaderResult::Newer},
      {{{1, 1, 0, 23}}, 0, 1, HeaderResult::ExpansionMismatch},
      {{{0, 9, 0, 0}}, 0, 0, HeaderResult::Valid},
  };
  for (const Case& c : cases) {
    s.unit.setExpansionPresent(c.fileExpansion);
    const auto bytes = writeSetupFile(s, c.fileVersion);
    EXPECT_EQ(checkFileHeader(bytes, kProgram, c.programExpansion), c.result)
        << c.fileVersion.parts[2] << " " << c.fileExpansion;
  }
  s.unit.setExpansionPresent(1);
  const auto good = writeSetupFile(s, kProgram);
  // Flipping one bit in bytes 0 to 2 or 20 to 21 breaks the header, and so does a file of only 18
  // bytes.
  for (std::size_t at : {0u, 1u, 2u, 20u, 21u}) {
    auto bad = good;
    bad[at] ^= 0x40;
    EXPECT_EQ(checkFileHeader(bad, kProgram, 1), HeaderResult::Invalid) << at;
  }
  EXPECT_EQ(checkFileHeader(std::span(good).first(18), kProgram, 1), HeaderResult::Invalid);
}

TEST(SetupFile, NewerOrOtherExpansionIsUnsupported) {
  t5::Setup a;
  a.resetToFactory();
  t5::Setup b;
  // loadSetupFile reports both a newer version and a different expansion as UnsupportedVersion.
  EXPECT_EQ(loadSetupFile(b, writeSetupFile(a, {{1, 1, 1, 0}}), kProgram).messages,
            std::vector<std::string_view>{FileMessage::UnsupportedVersion});
  a.unit.setExpansionPresent(0);
  EXPECT_EQ(loadSetupFile(b, writeSetupFile(a, kProgram), kProgram).messages,
            std::vector<std::string_view>{FileMessage::UnsupportedVersion});
}

TEST(SetupFile, SourceOptionsExistFromVersion0921) {
  t5::Setup a;
  customise(a);
  auto old = writeSetupFile(a, {{0, 9, 2, 0}});
  // Removing the last two bytes makes the file match the older layout for its version.
  old.resize(old.size() - 2);  // files of 0.9.2.0 end after the delays
  t5::Setup b;
  b.unit.setOutputSetting(1, 1);
  ASSERT_TRUE(loadSetupFile(b, old, kProgram).applied);
  // Output settings absent from an older file are reset to 0, not kept from the target.
  EXPECT_EQ(b.unit.outputSetting(0), 0);
  EXPECT_EQ(b.unit.outputSetting(1), 0);
  EXPECT_EQ(b.unit.shutdownDelay(), 3000);

  auto newer = writeSetupFile(a, {{0, 9, 2, 1}});
  t5::Setup c;
  ASSERT_TRUE(loadSetupFile(c, newer, kProgram).applied);
  EXPECT_EQ(c.unit.outputSetting(1), 2);
  newer.resize(newer.size() - 2);
  EXPECT_FALSE(loadSetupFile(c, newer, kProgram).applied);
}

TEST(SetupFile, ADamagedFileChangesNothing) {
  t5::Setup victim;
  customise(victim);
  const auto before = setupBytes(victim);
  t5::Setup source;
  source.resetToFactory();
  const auto good = setupBytes(source);

  std::vector<std::vector<std::uint8_t>> bad;
  // Truncations in the header, inside the records, at the level count and near the end.
  for (std::size_t len : {std::size_t{0}, std::size_t{21}, std::size_t{22}, std::size_t{40}, std::size_t{5000},
                          kLevelsAt, kLevelsAt + 40, kSetupFileSize - 11, kSetupFileSize - 1})
    bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(len));
  auto tooManyLevels = good;
  // The level count 19 is one more than the 18 floats a current file holds.
  patchU32(tooManyLevels, kLevelsAt, 19);
  bad.push_back(tooManyLevels);
  auto badOutput = good;
  patchU32(badOutput, 22 + 12 + 4 + 3 * 13640 + 4, 9);  // outputIndex of preset A, record 3
  bad.push_back(badOutput);
  auto badInputType = good;
  // kSetupFileSize - 10 is the offset of the input type, and 4 is not a valid one.
  patchU32(badInputType, kSetupFileSize - 10, 4);
  bad.push_back(badInputType);
  auto badRecordSize = good;
  // The word at byte 22 is the record size the file claims. One byte more than 13640 must be
  // refused.
  patchU32(badRecordSize, 22, 13641);
  bad.push_back(badRecordSize);

  for (std::size_t i = 0; i < bad.size(); ++i) {
    const FileOutcome out = loadSetupFile(victim, bad[i], kProgram);
    EXPECT_FALSE(out.applied) << i;
    EXPECT_EQ(out.messages, std::vector<std::string_view>{FileMessage::InvalidFile}) << i;
    // ASSERT stops at the first case that alters the victim, since the later cases would then be
    // compared against a changed setup.
    ASSERT_EQ(setupBytes(victim), before) << "case " << i << " changed the setup";
  }
}

// Output 2 of preset A is assigned in the factory setup; each case stores a
// value that the editors, the designer and the defaults never produce.
TEST(SetupFile, ValuesTheProgramCannotProduceAreRefused) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Output 2 of preset A, which the factory setup assigns.
  const auto rec = [](t5::Setup& s) -> ChannelRecord& { return s.model.record(0, 2); };
  struct Case {
    std::string what;
    std::function<void(t5::Setup&)> edit;
    std::function<void(std::vector<std::uint8_t>&)> patch;  // for values no setter would keep
  };
  std::vector<Case> cases;
  // 130 Hz is not a table frequency, and the command field is left as it was, so value and command
  // disagree.
  for (float v : {kNan, kInf, -kInf, 0.0f, 30000.0f, 1e30f, 130.0f}) {
    const std::string at = " " + std::to_string(v);
    cases.push_back({"loPassFreq" + at, [=](t5::Setup& s) { rec(s).crossover.loPassFreq = v; }, {}});
    cases.push_back({"hiPassFreq" + at, [=](t5::Setup& s) { rec(s).crossover.hiPassFreq = v; }, {}});
  }
  // Gains outside the ±12 dB range the editors allow, plus non-numbers.
  for (float v : {kNan, kInf, -kInf, 30000.0f, 1e30f, 12.5f, -60.0f}) {
    cases.push_back({"eqGain " + std::to_string(v), [=](t5::Setup& s) { rec(s).eqGain[4] = v; }, {}});
  }
  // 1.5 lies outside [-1, 1] for coef and cosw, outside the kind codes used, and is not the unit
  // gain.
  for (double v : {double{kNan}, double{kInf}, -double{kInf}, 30000.0, 1e30, 1.5}) {
    const std::string at = " " + std::to_string(v);
    cases.push_back({"hpCoef" + at, [=](t5::Setup& s) { rec(s).crossover.hpCoef[1] = v; }, {}});
    cases.push_back({"lpCosw" + at, [=](t5::Setup& s) { rec(s).crossover.lpCosw[0] = v; }, {}});
    cases.push_back({"lpKind" + at, [=](t5::Setup& s) { rec(s).crossover.lpKind[1] = v; }, {}});
    cases.push_back({"hpGain" + at, [=](t5::Setup& s) { rec(s).crossover.hpGain = v; }, {}});
  }
  for (double v : {double{kNan}, double{kInf}, -double{kInf}}) {
    cases.push_back({"section " + std::to_string(v), [=](t5::Setup& s) { rec(s).crossover.sections[1].a[2] = v; }, {}});
    cases.push_back({"eq section " + std::to_string(v), [=](t5::Setup& s) { rec(s).eqSections[30].b[4] = v; }, {}});
  }
  const std::vector<Case> others = {
      {"command of another row", [=](t5::Setup& s) { rec(s).crossover.hiPassFreqCmd = FreqTable::commandOfValue(100); }, {}},
      {"loPassSlope 30", [=](t5::Setup& s) { rec(s).crossover.loPassSlope = 30; }, {}},
      {"filterType 9", [=](t5::Setup& s) { rec(s).crossover.filterType = 9; }, {}},
      {"butterworth 2", [=](t5::Setup& s) { rec(s).crossover.butterworth = 2; }, {}},
      {"negative delay", [=](t5::Setup& s) { s.model.setDelayInputs(0, 2, 0, -100, 200); }, {}},
      {"total past 720", [=](t5::Setup& s) { s.model.setDelayInputs(0, 2, 0, 600, 200); }, {}},
      {"distance 70000", [=](t5::Setup& s) { s.model.setDelayInputs(0, 2, 70000, 0, 0); }, {}},
      {"outputIndex 5 in slot 3", [=](t5::Setup& s) { s.model.record(0, 3).outputIndex = 5; }, {}},
      {"eqMark 2", [=](t5::Setup& s) { rec(s).eqMark[0] = 2; }, {}},
      {"invertPhase 3", [=](t5::Setup& s) { rec(s).crossover.invertPhase = 3; }, {}},
      {"sectionCount 31", [=](t5::Setup& s) { rec(s).crossover.sectionCount = 31; }, {}},
      {"speakerVariant 256", [=](t5::Setup& s) { rec(s).speakerVariant = 256; }, {}},
      {"unassigned record at +60 dB",
       [=](t5::Setup& s) {
         // An unassigned record is still validated: its gain is out of range even though no output
         // uses it.
         s.model.record(1, 7).outputIndex = -1;
         s.model.record(1, 7).eqGain[0] = 60.0f;
       },
       {}},
      {"listening point 7", {}, [](auto& b) { patchU32(b, kLevelsAt - 8, 7); }},
      {"level NaN", {}, [](auto& b) { patchU32(b, kLevelsAt + 4 + 4 * 3, 0x7FC00000u); }},
      {"level +6 dB", {}, [](auto& b) { patchU32(b, kLevelsAt + 4 + 4 * 9, 0x40C00000u); }},
      {"Sub Vol -20 dB", {}, [](auto& b) { patchU32(b, kLevelsAt + 4 + 4 * 17, 0xC1A00000u); }},
      {"source flag 2", {}, [](auto& b) { patchU32(b, kSetupFileSize - 26, 2); }},
      // Output 0 is a Linkwitz high pass, output 2 a Linkwitz band pass, output 6 a band pass.
      {"Linkwitz 18 dB on a high pass", [=](t5::Setup& s) { setSlope(s.model.record(0, 0).crossover, false, 18); }, {}},
      {"Linkwitz 6 dB on a band pass's low side", [=](t5::Setup& s) { setSlope(rec(s).crossover, true, 6); }, {}},
      {"Linkwitz 18 dB on a band pass's high side", [=](t5::Setup& s) { setSlope(rec(s).crossover, false, 18); }, {}},
      {"band pass with equal corners", [=](t5::Setup& s) { setCorners(s.model.record(0, 6).crossover, 1000, 1000); }, {}},
      {"band pass turned round", [=](t5::Setup& s) { setCorners(s.model.record(0, 6).crossover, 20000, 20); }, {}},
      {"preset B drives another speaker",
       [=](t5::Setup& s) {
         s.model.record(1, 0).position = SpeakerPosition::Subwoofer;
         s.model.record(1, 0).speakerType = SpeakerType::Subwoofer;
       },
       {}},
      {"half a role",
       [=](t5::Setup& s) {
         // Clearing output 3's position in both presets leaves its speaker type without a
         // position.
         for (int p = 0; p < 2; ++p) s.model.record(p, 3).position = -1;
       },
       {}},
      {"a byte after the file", {}, [](auto& b) { b.push_back(0); }},
  };
  cases.insert(cases.end(), others.begin(), others.end());

  t5::Setup victim;
  customise(victim);
  const auto before = setupBytes(victim);
  // Each case starts from a fresh factory source, so exactly one value differs from a loadable
  // file.
  for (const Case& c : cases) {
    t5::Setup source;
    source.resetToFactory();
    if (c.edit) c.edit(source);
    auto bytes = setupBytes(source);
    if (c.patch) c.patch(bytes);
    const FileOutcome out = loadSetupFile(victim, bytes, kProgram);
    EXPECT_FALSE(out.applied) << c.what;
    EXPECT_EQ(out.messages, std::vector<std::string_view>{FileMessage::InvalidFile}) << c.what;
    ASSERT_EQ(setupBytes(victim), before) << c.what << " changed the setup";
    // Patch-only cases use setup-file offsets, so they are not repeated on a preset file.
    if (!c.edit) continue;
    // The same record in a preset file is refused there too.
    t5::Setup target;
    target.resetToFactory();
    EXPECT_FALSE(loadPresetFile(target, writePresetFile(source, -1, kProgram), -1, kProgram).applied) << c.what;
  }
}

// What the program itself writes always loads: the edges of each range,
// records never assigned, and what the unit may hold though the editors do
// not make it (a Linkwitz slope of 6 dB on a side the type leaves unused,
// role codes beyond the known speakers, one role on every output, delays that
// do not follow from the distances).
TEST(SetupFile, EdgesOfEveryRangeAndClearedRecordsLoad) {
  t5::Setup a;
  a.resetToFactory();
  a.model.record(0, 2).eqGain[0] = 12.0f;
  a.model.record(0, 2).eqGain[30] = -12.0f;
  // Distance, delay and fine delay at the extremes of ±720.
  a.model.setDelayInputs(0, 2, 720, 720, -720);
  a.model.setDelayInputs(0, 3, 0, 0, 720);
  // A 6 dB Linkwitz slope on the low side, which this high pass leaves unused.
  setSlope(a.model.record(1, 5).crossover, true, 6);  // Rear Right Full: a Linkwitz high pass
  setCorners(a.model.record(1, 6).crossover, 19000, 20000);
  t5::Setup b;
  ASSERT_TRUE(loadSetupFile(b, setupBytes(a), kProgram).applied);

  t5::Setup unusual;
  unusual.resetToFactory();
  for (int p = 0; p < 2; ++p) {
    // Role codes 11, beyond the named positions and types. Outputs 0 to 2 all take the same role.
    unusual.model.record(p, 7).position = 11;
    unusual.model.record(p, 7).speakerType = 11;
    for (int o = 0; o < 3; ++o) {
      unusual.model.record(p, o).position = SpeakerPosition::FrontLeft;
      unusual.model.record(p, o).speakerType = SpeakerType::Tweeter;
    }
  }
  unusual.model.setDelayInputs(0, 4, 500, 3, 0);
  ASSERT_TRUE(loadSetupFile(b, setupBytes(unusual), kProgram).applied);

  t5::Setup empty;
  // A cleared model has no assigned records and must still save and load.
  empty.model.clear();
  ASSERT_TRUE(loadSetupFile(b, setupBytes(empty), kProgram).applied);
}

// Whatever the program holds it can save and load again, whichever way it
// got there: each case reaches the model through its own interface.
TEST(SetupFile, WhatTheProgramHoldsItLoadsAgain) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  // Copies only the crossover switches and corners into a dump. Delays and gains keep the dump's
  // defaults unless a case sets them.
  const auto dumpOf = [](const t5::Setup& s) {
    UnitDump d;
    for (int p = 0; p < 2; ++p)
      for (int o = 0; o < 8; ++o) {
        const ChannelRecord& r = s.model.record(p, o);
        UnitChannelDump& c = d.channels[p][o];
        c.filterType = r.crossover.filterType;
        c.butterworth = r.crossover.butterworth;
        c.loPassFreq = r.crossover.loPassFreq;
        c.hiPassFreq = r.crossover.hiPassFreq;
        c.loPassSlope = r.crossover.loPassSlope;
        c.hiPassSlope = r.crossover.hiPassSlope;
        c.lrLink = r.crossover.lrLink;
      }
    return d;
  };
  // One changed value of output 2 (a Linkwitz band pass 80 to 3500 Hz) or output 0 (a high pass).
  const auto fromUnit = [dumpOf](int output, std::function<void(UnitChannelDump&)> change) {
    // Returns an action that applies the changed dump through applyUnitDump, the path the unit's
    // data takes into the model.
    return [=](t5::Setup& s) {
      UnitDump d = dumpOf(s);
      change(d.channels[0][output]);
      s.model.applyUnitDump(d);
    };
  };
  const auto x = [](const t5::Setup& s, int o) -> const CrossoverBlock& { return s.model.record(0, o).crossover; };
  struct Case {
    const char* what;
    std::function<void(t5::Setup&)> act;
    std::function<bool(const t5::Setup&)> holds;
  };
  // The expectations show how each path clamps: distance and delay stop at 720 and fine delay at
  // minus the delay. Gains stop at ±12 and NaN becomes 0. Corners snap to table values, and
  // unsupported Linkwitz slopes become 12 dB. Reversed band-pass corners are swapped, and switches
  // above 1 become 1.
  const Case cases[] = {
      {"unit: distance 800", fromUnit(2, [](auto& c) { c.distance = 800; }), [=](auto& s) { return x(s, 2).distance == 720; }},
      {"unit: delay 900", fromUnit(2, [](auto& c) { c.delay = 900; }), [=](auto& s) { return x(s, 2).delay == 720; }},
      {"unit: fine delay past the delay", fromUnit(2, [](auto& c) { c.delay = 100, c.fineDelay = -800; }),
       [=](auto& s) { return x(s, 2).fineDelay == -100; }},
      {"unit: gain 13 dB", fromUnit(2, [](auto& c) { c.eqGain[3] = 13; }),
       [](auto& s) { return s.model.record(0, 2).eqGain[3] == 12.0f; }},
      {"unit: gain -40 dB", fromUnit(2, [](auto& c) { c.eqGain[3] = -40; }),
       [](auto& s) { return s.model.record(0, 2).eqGain[3] == -12.0f; }},
      {"unit: gain NaN", fromUnit(2, [=](auto& c) { c.eqGain[3] = kNan; }),
       [](auto& s) { return s.model.record(0, 2).eqGain[3] == 0.0f; }},
      {"unit: frequency code outside the table", fromUnit(2, [](auto& c) { c.loPassFreq = -1; }),
       [=](auto& s) { return x(s, 2).loPassFreq == 20.0f && x(s, 2).loPassFreqCmd == 40029; }},
      {"unit: 130 Hz", fromUnit(2, [](auto& c) { c.hiPassFreq = 130; }), [=](auto& s) { return x(s, 2).hiPassFreq == 125.0f; }},
      {"unit: corner NaN", fromUnit(2, [=](auto& c) { c.hiPassFreq = kNan; }),
       [=](auto& s) { return x(s, 2).loPassFreq == 20.0f && x(s, 2).hiPassFreq == 80.0f; }},
      {"unit: Linkwitz 18 dB band pass", fromUnit(2, [](auto& c) { c.loPassSlope = 18; }),
       [=](auto& s) { return x(s, 2).loPassSlope == 12.0f; }},
      {"unit: Linkwitz 6 dB high pass", fromUnit(0, [](auto& c) { c.hiPassSlope = 6; }),
       [=](auto& s) { return x(s, 0).hiPassSlope == 12.0f; }},
      {"unit: Linkwitz 6 dB on the unused side", fromUnit(0, [](auto& c) { c.loPassSlope = 6; }),
       [=](auto& s) { return x(s, 0).loPassSlope == 6.0f; }},
      {"unit: slope 30", fromUnit(0, [](auto& c) { c.butterworth = 1, c.hiPassSlope = 30; }),
       [=](auto& s) { return x(s, 0).hiPassSlope == 24.0f; }},
      {"unit: band pass turned round", fromUnit(2, [](auto& c) { c.loPassFreq = 20000, c.hiPassFreq = 20; }),
       [=](auto& s) { return x(s, 2).loPassFreq == 20.0f && x(s, 2).hiPassFreq == 20000.0f; }},
      {"unit: band pass with equal corners", fromUnit(2, [](auto& c) { c.loPassFreq = 1000, c.hiPassFreq = 1000; }),
       [=](auto& s) { return x(s, 2).loPassFreq == 300.0f && x(s, 2).hiPassFreq == 500.0f; }},
      {"unit: filter type 7", fromUnit(2, [](auto& c) { c.filterType = 7; }),
       [=](auto& s) { return x(s, 2).filterType == FilterType::FullRange; }},
      {"unit: switches 2 to 9", fromUnit(2, [](auto& c) { c.butterworth = 2, c.eqLink = 5, c.lrLink = 2, c.invertPhase = 9; }),
       [=](auto& s) { return x(s, 2).butterworth == 1 && x(s, 2).invertPhase == 1 && s.model.record(0, 2).eqLink == 1; }},
      {"a role beyond the known speakers with defaults",
       [](t5::Setup& s) {
         s.model.clear();
         s.model.addAssignment(8, 9, 0, 0, 0, true);
       },
       [=](auto& s) { return s.model.record(1, 0).isAssigned() && x(s, 0).filterType == FilterType::FullRange; }},
      {"the unit's map gives a role to an output never assigned",
       [](t5::Setup& s) {
         std::array<SetupModel::UnitMapEntry, kOutputCount> map;
         for (int o = 0; o < 8; ++o) map[o] = {s.model.record(0, o).position, s.model.record(0, o).speakerType, 0, 0};
         s.model.clear();
         for (int o = 0; o < 7; ++o) s.model.addAssignment(map[o].position, map[o].type, o, 0, 0, true);
         s.model.applyUnitChannelMap(map);
       },
       [=](auto& s) { return x(s, 7).filterType == FilterType::BandPass && x(s, 7).hiPassFreq == 80.0f; }},
      {"an unknown type given to a Butterworth 18 dB band pass",
       [](t5::Setup& s) {
         for (int p = 0; p < 2; ++p) {
           CrossoverBlock& b = s.model.record(p, 2).crossover;
           b.butterworth = 1;
           b.modelCmd = 40025;
           setSlope(b, true, 18);
         }
         // The speaker type 9 has no name, yet the output must remain a band pass, with the 18 dB
         // slope brought back to 12.
         s.model.assignSpeaker(2, SpeakerPosition::FrontLeft, 9, -1);
       },
       [=](auto& s) { return x(s, 2).filterType == FilterType::BandPass && x(s, 2).loPassSlope == 12.0f; }},
      {"the unit's map gives an output type 7, a type without a name: no speaker",
       [](t5::Setup& s) {
         std::array<SetupModel::UnitMapEntry, kOutputCount> map;
         for (int o = 0; o < 8; ++o) map[o] = {s.model.record(0, o).position, s.model.record(0, o).speakerType, 0, 0};
         map[7].type = 7;
         s.model.applyUnitChannelMap(map);
       },
       [](auto& s) { return !s.model.record(1, 7).isAssigned() && !s.model.record(0, 7).isAssigned(); }},
  };
  for (const Case& c : cases) {
    auto s = std::make_unique<t5::Setup>();
    s->resetToFactory();
    c.act(*s);
    // Each resulting setup must load as a setup file and as its own all-presets file.
    EXPECT_TRUE(c.holds(*s)) << c.what;
    t5::Setup back;
    EXPECT_TRUE(loadSetupFile(back, setupBytes(*s), kProgram).applied) << c.what;
    EXPECT_TRUE(loadPresetFile(*s, writePresetFile(*s, -1, kProgram), -1, kProgram).applied) << c.what;
  }
}

// A level count of 10 marks the older layout: eight levels, then Volume and Sub Vol. The eight
// levels go to both presets.
TEST(SetupFile, OlderLevelLayoutSetsBothPresetsAndTheUnitLevels) {
  t5::Setup a;
  a.resetToFactory();
  ByteWriter w;
  auto full = setupBytes(a);
  // The file is rebuilt up to the count, then the old block is written, and the remainder follows
  // after the current block of 4 + 18 × 4 bytes.
  w.bytes(std::span(full).first(kLevelsAt));
  w.u32(10);
  for (int i = 0; i < 8; ++i) w.f32(-1.0f - static_cast<float>(i));
  w.f32(-33.0f);  // Volume
  w.f32(-4.0f);   // Sub Vol
  w.bytes(std::span(full).subspan(kLevelsAt + 4 + 18 * 4));
  t5::Setup b;
  ASSERT_TRUE(loadSetupFile(b, w.data(), kProgram).applied);
  EXPECT_EQ(b.levels.level(0, 7), -8.0f);
  EXPECT_EQ(b.levels.level(1, 7), -8.0f);
  EXPECT_EQ(b.levels.volume(), -33.0f);
  EXPECT_EQ(b.levels.subVol(), -4.0f);
}

TEST(SetupFile, OpticalStaysOffWithoutTheExpansion) {
  t5::Setup a;
  a.resetToFactory();
  a.unit.setExpansionPresent(0);
  auto bytes = setupBytes(a);
  // kSetupFileSize - 14 holds the Optical enable and kSetupFileSize - 26 the Master enable.
  patchU32(bytes, kSetupFileSize - 14, 1);  // Optical enable in the file
  patchU32(bytes, kSetupFileSize - 26, 0);  // Master disabled in the file
  t5::Setup b;
  b.unit.setExpansionPresent(0);
  b.sources.setExpansion(0);
  ASSERT_TRUE(loadSetupFile(b, bytes, kProgram).applied);
  EXPECT_EQ(b.sources.enabled(InputSources::kOptical), 0);
  // Without the expansion Optical stays off, and Master reads enabled even though the file stored
  // 0.
  EXPECT_EQ(b.sources.enabled(InputSources::kMaster), 1);
}

TEST(PresetFile, CompatibilityFollowsTheLayoutOfTheCurrentPreset) {
  t5::Setup a;
  a.resetToFactory();
  const auto file = writePresetFile(a, -1, kProgram);

  t5::Setup same;
  same.resetToFactory();
  EXPECT_TRUE(checkPresetCompatibility(same, file, kProgram).applied);

  t5::Setup fewer;
  fewer.resetToFactory();
  // Unassigning one output in the current preset makes the file's layout differ from the target's.
  fewer.model.record(0, 7).outputIndex = -1;  // the current preset leaves output 7 unassigned
  const FileOutcome out = checkPresetCompatibility(fewer, file, kProgram);
  EXPECT_FALSE(out.applied);
  EXPECT_EQ(out.messages, std::vector<std::string_view>{FileMessage::PresetMismatch});
}

TEST(PresetFile, HeaderMessagesPrecedeTheRefusal) {
  t5::Setup a;
  a.resetToFactory();
  t5::Setup target;
  target.resetToFactory();
  struct Case {
    std::vector<std::uint8_t> file;
    std::string_view first;
  };
  // Overwriting byte 2 breaks the header.
  auto broken = writePresetFile(a, -1, kProgram);
  broken[2] = 'x';
  a.unit.setExpansionPresent(0);
  const Case cases[] = {
      {broken, FileMessage::InvalidFileVersion},
      {writePresetFile(a, -1, kProgram), FileMessage::InvalidExpansion},
      {writePresetFile(target, -1, {{9, 0, 0, 0}}), FileMessage::UnsupportedVersion},
  };
  for (const Case& c : cases) {
    const FileOutcome out = loadPresetFile(target, c.file, -1, kProgram);
    EXPECT_FALSE(out.applied);
    // Every refusal reports the header problem first and then PresetMismatch.
    EXPECT_EQ(out.messages, (std::vector<std::string_view>{c.first, FileMessage::PresetMismatch}));
  }
}

TEST(PresetFile, TagInCapitalsIsAccepted) {
  t5::Setup a;
  a.resetToFactory();
  auto file = writePresetFile(a, 0, kProgram);
  // Bytes 22 to 27 hold the preset file's tag, which is accepted in either case.
  for (std::size_t i = 22; i < 28; ++i) file[i] = static_cast<std::uint8_t>(std::toupper(file[i]));
  t5::Setup b;
  b.resetToFactory();
  EXPECT_TRUE(loadPresetFile(b, file, 0, kProgram).applied);
}

TEST(PresetFile, AllPresetsReplaceOnlyRecordsAssignedOnBothSides) {
  t5::Setup a;
  a.resetToFactory();
  a.model.record(0, 1).eqGain[2] = 9.0f;
  a.model.record(1, 6).eqGain[2] = -9.0f;
  a.model.setListeningPoint(1, 3);
  a.levels.setLevel(1, 6, -17.0f);
  const auto file = writePresetFile(a, -1, kProgram);

  t5::Setup b;
  b.resetToFactory();
  ASSERT_TRUE(loadPresetFile(b, file, -1, kProgram).applied);
  EXPECT_EQ(b.model.record(0, 1).eqGain[2], 9.0f);
  EXPECT_EQ(b.model.record(1, 6).eqGain[2], -9.0f);
  EXPECT_EQ(b.model.listeningPoint(1), 3);
  EXPECT_EQ(b.levels.level(1, 6), -17.0f);
  // The bands were designed from the loaded gains.
  EXPECT_NE(b.model.record(0, 1).eqSections[2].b[0], 1.0);
}

// The tuning of a preset belongs to its speakers: with either preset shown,
// a file loads only where every stored record has the role of the record it
// would replace, and the program's own files always load.
TEST(PresetFile, PresetsLoadOnlyOntoTheirOwnLayout) {
  t5::Setup factory;
  factory.resetToFactory();
  t5::Setup subs;  // a subwoofer on output 0 in both presets
  subs.resetToFactory();
  for (int p = 0; p < 2; ++p) {
    subs.model.record(p, 0).position = SpeakerPosition::Subwoofer;
    subs.model.record(p, 0).speakerType = SpeakerType::Subwoofer;
    subs.model.record(p, 0).eqGain[0] = 12.0f;
  }
  // Preset B alone differing: no program writes this.
  auto bOnly = writePresetFile(factory, -1, kProgram);
  // Past the header, preset A's eight records and a 4-byte word, a record's position lies 8 bytes
  // in and its speaker type 12 bytes in. Only preset B's output 0 is changed.
  patchU32(bOnly, 22 + 20 + 12 + 4 + 8 * 13640 + 4 + 8, SpeakerPosition::Subwoofer);
  patchU32(bOnly, 22 + 20 + 12 + 4 + 8 * 13640 + 4 + 12, SpeakerType::Subwoofer);
  const std::vector<std::string_view> mismatch{FileMessage::PresetMismatch};
  const std::vector<std::string_view> invalid{FileMessage::InvalidFile, FileMessage::PresetMismatch};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    int which;
    std::vector<std::string_view> messages;  // empty: loads
  };
  const Case cases[] = {
      {"own all-presets file", writePresetFile(factory, -1, kProgram), -1, {}},
      {"own one-preset file", writePresetFile(factory, 1, kProgram), -2, {}},
      {"both presets for another layout", writePresetFile(subs, -1, kProgram), -1, mismatch},
      {"one preset for another layout", writePresetFile(subs, 0, kProgram), -2, mismatch},
      {"presets that disagree", bOnly, -1, invalid},
  };
  for (const Case& c : cases)
    for (int shown : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.what << ", preset " << shown << " shown");
      t5::Setup b;
      b.resetToFactory();
      b.model.setCurrentPreset(shown);
      const auto before = setupBytes(b);
      // -2 in a case means the preset being shown.
      const int which = c.which == -2 ? shown : c.which;
      EXPECT_EQ(checkPresetCompatibility(b, c.file, kProgram).messages, c.messages);
      const FileOutcome out = loadPresetFile(b, c.file, which, kProgram);
      EXPECT_EQ(out.applied, c.messages.empty());
      if (!out.applied) EXPECT_EQ(setupBytes(b), before);
      // Output 0 keeps its factory role and flat gain, whether the file loaded or was refused.
      for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(b.model.record(p, 0).speakerType, SpeakerType::Tweeter);
        EXPECT_EQ(b.model.record(p, 0).eqGain[0], 0.0f);
      }
    }
}

// A one-preset file loads only into the preset shown. Its Center records lose their links, and
// asking for the other preset or for both changes nothing.
TEST(PresetFile, OnePresetLoadsIntoTheCurrentOneOnly) {
  t5::Setup a;
  a.resetToFactory();
  a.model.record(1, 6).eqGain[0] = 5.0f;  // Center
  a.model.record(1, 6).eqLink = 1;
  a.model.record(1, 6).crossover.lrLink = 1;
  a.model.record(1, 2).eqGain[0] = 2.0f;
  a.model.setListeningPoint(0, 1);
  a.model.setListeningPoint(1, 2);
  a.levels.setLevel(1, 2, -22.0f);
  const auto fromB = writePresetFile(a, 1, kProgram);

  // Loaded while preset A is shown: A takes B's records and the file's listening point of A.
  t5::Setup b;
  b.resetToFactory();
  ASSERT_TRUE(loadPresetFile(b, fromB, 0, kProgram).applied);
  EXPECT_EQ(b.model.record(0, 2).eqGain[0], 2.0f);
  EXPECT_EQ(b.model.record(0, 6).eqGain[0], 5.0f);
  EXPECT_EQ(b.model.record(0, 6).eqLink, 0);  // Center records lose their links
  EXPECT_EQ(b.model.record(0, 6).crossover.lrLink, 0);
  EXPECT_EQ(b.model.listeningPoint(0), 1);
  EXPECT_EQ(b.levels.level(0, 2), -22.0f);
  EXPECT_EQ(b.model.record(1, 2).eqGain[0], 0.0f);

  // Asked for a preset that is not the one shown: nothing but the flags changes.
  t5::Setup c;
  c.resetToFactory();
  const auto before = setupBytes(c);
  EXPECT_FALSE(loadPresetFile(c, fromB, 1, kProgram).applied);
  EXPECT_EQ(setupBytes(c), before);

  // A one-preset file cannot fill both presets.
  EXPECT_FALSE(loadPresetFile(c, fromB, -1, kProgram).applied);
  EXPECT_EQ(setupBytes(c), before);
}

}  // namespace
}  // namespace t5
