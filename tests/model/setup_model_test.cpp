/*
 * Tests SetupModel, which holds two presets of eight output records, by building a fresh model per
 * case and reading back its records, change flags, masks and listener notifications. Each case
 * shapes the model through role assignment, the factory layout, merges and copies, mute and solo
 * masks, listening points or a unit dump. RecordingListener turns callbacks into strings so a case
 * can check the last notification, or that none came. flagsSet counts the raised change flags of
 * one output, and a listener must be attached before the calls whose events a case checks.
 */
#include "model/setup_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/setup_listener.h"
#include "model/vocabulary.h"

namespace t5 {
namespace {

// Each callback appends a short tag, with its numbers written into it, so levelsCopied(0, 1)
// records "levels0>1" and copyPreset(-1, 1) records "levels-1>1".
struct RecordingListener : SetupListener {
  std::vector<std::string> events;
  void layoutCleared() override { events.push_back("layoutCleared"); }
  void layoutRowSet(int output, const LayoutRow&) override { events.push_back("row" + std::to_string(output)); }
  void editorsCleared() override { events.push_back("editorsCleared"); }
  void presetReplaced(int p) override { events.push_back("replaced" + std::to_string(p)); }
  void listeningPointShown(int p) override { events.push_back("lp" + std::to_string(p)); }
  void levelsCopied(int from, int to) override {
    events.push_back("levels" + std::to_string(from) + ">" + std::to_string(to));
  }
  void allChangesMarked() override { events.push_back("marked"); }
  void allChangesCleared() override { events.push_back("cleared"); }
};

// Sums changeFlag over every flag index of one output in one preset, so the result is the number
// of raised flags only while each flag reads as 0 or 1.
int flagsSet(SetupModel& m, int preset, int output) {
  int n = 0;
  for (int f = 0; f < kFlagsPerOutput; ++f) n += m.changeFlag(preset, output, f);
  return n;
}

// Checks all 2 x 8 records of a new model: none is assigned, none is bound to an output, both the
// crossover and EQ links are on, and no flag is raised.
TEST(SetupModel, ConstructionLeavesEveryRecordUnassignedAndLinked) {
  SetupModel m;
  EXPECT_EQ(m.trackChanges(), 1);
  EXPECT_EQ(m.workingMode(), 1);
  EXPECT_EQ(m.currentPreset(), 0);
  for (int p = 0; p < 2; ++p)
    for (int o = 0; o < 8; ++o) {
      const ChannelRecord& r = m.record(p, o);
      EXPECT_FALSE(r.isAssigned());
      EXPECT_EQ(r.outputIndex, -1);
      EXPECT_EQ(r.crossover.lrLink, 1);
      EXPECT_EQ(r.eqLink, 1);
      EXPECT_EQ(flagsSet(m, p, o), 0);
    }
}

TEST(SetupModel, FactoryLayoutRolesAndDefaults) {
  SetupModel m;
  m.buildFactoryLayout();
  struct Expect {
    int position, type, variant, filter;
    float lo, hi;
    int link;
    const char* name;
  };
  // Rows are indexed by output and give position, type, variant, filter, lo, hi, link and name;
  // only Center and Subwoofer have links off, and both presets must match the same row.
  const Expect expect[8] = {
      {0, 3, 0, FilterType::HighPass, 16000, 3500, 1, "Front Left Tweeter"},
      {2, 3, 0, FilterType::HighPass, 16000, 3500, 1, "Front Right Tweeter"},
      {0, 1, 0, FilterType::BandPass, 80, 3500, 1, "Front Left Woofer"},
      {2, 1, 0, FilterType::BandPass, 80, 3500, 1, "Front Right Woofer"},
      {5, 0, 2, FilterType::HighPass, 5000, 80, 1, "Rear Left"},
      {3, 0, 6, FilterType::HighPass, 5000, 80, 1, "Rear Right"},
      {1, 0, 9, FilterType::BandPass, 125, 5500, 0, "Center"},
      {4, 5, 0, FilterType::BandPass, 30, 80, 0, "Subwoofer"},
  };
  EXPECT_EQ(m.assignedCount(), 8);
  for (int p = 0; p < 2; ++p)
    for (int o = 0; o < 8; ++o) {
      SCOPED_TRACE(testing::Message() << "preset " << p << " output " << o);
      const ChannelRecord& r = m.record(p, o);
      const Expect& e = expect[o];
      EXPECT_EQ(r.inUse, 1);
      EXPECT_EQ(r.outputIndex, o);
      EXPECT_EQ(r.position, e.position);
      EXPECT_EQ(r.speakerType, e.type);
      EXPECT_EQ(r.speakerVariant, e.variant);
      // The name comes from position, type and variant together, so output 4 (position 5, type 0,
      // variant 2) must read "Rear Left".
      EXPECT_EQ(channelName(r.position, r.speakerType, r.speakerVariant), e.name);
      const CrossoverBlock& x = r.crossover;
      EXPECT_EQ(x.filterType, e.filter);
      // The type command is a fixed base plus the FilterType value, so renumbering FilterType
      // shifts every typeCmd.
      EXPECT_EQ(x.typeCmd, 40013 + e.filter);
      EXPECT_EQ(x.loPassFreq, e.lo);
      EXPECT_EQ(x.hiPassFreq, e.hi);
      // Frequency commands are checked through FreqTable::commandOfValue rather than fixed codes,
      // so the table is the single source for them.
      EXPECT_EQ(x.loPassFreqCmd, FreqTable::commandOfValue(e.lo));
      EXPECT_EQ(x.hiPassFreqCmd, FreqTable::commandOfValue(e.hi));
      EXPECT_EQ(x.loPassSlope, 12.0f);
      EXPECT_EQ(x.hiPassSlopeCmd, 40018);
      EXPECT_EQ(x.modelCmd, 40026);
      EXPECT_EQ(x.butterworth, 0);
      EXPECT_EQ(x.lrLink, e.link);
      EXPECT_EQ(r.eqLink, e.link);
    }
  // Center Full carries the commands of 125 and 5500 Hz.
  EXPECT_EQ(m.record(0, 6).crossover.loPassFreqCmd, 40042);
  EXPECT_EQ(m.record(0, 6).crossover.hiPassFreqCmd, 40074);
}

// Each case assigns its roles to outputs 0 to n-1 in order, then reassigns the last one to the
// same role and reads preset 1. The default crossover of that speaker depends on the other types
// at its position and on its variant: a woofer then a midrange gives band-pass 500/16000 with
// variant 0 but high-pass 14000/500 with variant 3.
TEST(SetupModel, DefaultsDependOnTheOtherSpeakersAtThePosition) {
  struct Case {
    std::vector<std::pair<int, int>> roles;  // (position, type) per output in order
    int variantOfLast;
    int filter;
    float lo, hi;
  };
  const Case cases[] = {
      {{{0, 1}}, 0, FilterType::HighPass, 5000, 80},                     // lone woofer
      {{{0, 2}, {0, 1}}, 0, FilterType::BandPass, 80, 500},              // woofer with a midrange
      {{{0, 3}, {0, 2}, {0, 1}}, 0, FilterType::BandPass, 80, 500},      // three-way woofer
      {{{1, 1}}, 0, FilterType::BandPass, 125, 5500},                    // center woofer
      {{{0, 2}}, 0, FilterType::BandPass, 500, 5000},                    // lone midrange
      {{{0, 3}, {0, 2}}, 0, FilterType::BandPass, 100, 5000},            // midrange with tweeter
      {{{0, 1}, {0, 2}}, 3, FilterType::HighPass, 14000, 500},           // Mid-Hi above a woofer
      {{{0, 1}, {0, 2}}, 0, FilterType::BandPass, 500, 16000},           // midrange above a woofer
      {{{0, 3}}, 0, FilterType::HighPass, 16000, 3500},                  // lone tweeter
      {{{0, 2}, {0, 3}}, 0, FilterType::HighPass, 16000, 5000},          // tweeter over a midrange
      {{{0, 1}, {0, 2}, {0, 3}}, 0, FilterType::HighPass, 16000, 5000},  // three-way tweeter
      {{{1, 3}}, 0, FilterType::HighPass, 80, 5500},                     // center tweeter
      {{{4, 4}}, 0, FilterType::BandPass, 30, 80},
      {{{4, 6}}, 0, FilterType::BandPass, 30, 80},
  };
  for (const Case& c : cases) {
    SetupModel m;
    const int n = static_cast<int>(c.roles.size());
    for (int o = 0; o < n; ++o)
      ASSERT_TRUE(m.addAssignment(c.roles[o].first, c.roles[o].second, -1, o == n - 1 ? c.variantOfLast : 0, 0,
                                  false));
    const auto [p, t] = c.roles.back();
    // Preset -1 is passed here, and the defaults are then found in preset 1.
    m.assignSpeaker(n - 1, p, t, -1);
    const CrossoverBlock& x = m.record(1, n - 1).crossover;
    SCOPED_TRACE(testing::Message() << "case ending with " << p << "," << t);
    EXPECT_EQ(x.filterType, c.filter);
    EXPECT_EQ(x.loPassFreq, c.lo);
    EXPECT_EQ(x.hiPassFreq, c.hi);
  }
}

// Reassigning preset 0's output 2 to the role it already has zeroes its EQ gains, distance and
// fine delay, but keeps eqOff, phase inversion and the wizard code given at assignment.
TEST(SetupModel, AssignmentKeepsUnrelatedFieldsAndClearsGainsAndDelays) {
  SetupModel m;
  ASSERT_TRUE(m.addAssignment(0, 3, 2, 0, 5, true));
  ChannelRecord& r = m.record(0, 2);
  r.eqGain[4] = 6.0f;
  r.eqOff = 1;
  r.crossover.invertPhase = 1;
  r.crossover.distance = 99;
  r.crossover.fineDelay = -3;
  m.record(1, 2).eqGain[4] = 6.0f;
  ASSERT_TRUE(m.assignSpeaker(2, 0, 3, 0));
  EXPECT_EQ(r.eqGain[4], 0.0f);
  EXPECT_EQ(r.eqOff, 1);
  EXPECT_EQ(r.crossover.invertPhase, 1);
  EXPECT_EQ(r.crossover.distance, 0);
  EXPECT_EQ(r.crossover.fineDelay, 0);
  EXPECT_EQ(r.wizardCode, 5);
  EXPECT_EQ(m.record(1, 2).eqGain[4], 6.0f);  // only preset 0 was asked for
}

// Both presets always drive the same speakers, and every code fits what
// carries it; a refused call changes nothing.
TEST(SetupModel, AssignmentsThatWouldBreakTheLayoutAreRefused) {
  struct Case {
    const char* what;
    std::function<bool(SetupModel&)> call;
  };
  // Refused are outputs, positions, types and presets out of range, and roles given to one preset
  // only, whether changing output 2 in preset 1 or giving unassigned output 5 a role in preset 0.
  // Variants 300 and -1 and wizard codes -1 and 256 are refused too.
  const Case cases[] = {
      {"output 8", [](SetupModel& m) { return m.assignSpeaker(8, 0, 3, 0); }},
      {"position 12", [](SetupModel& m) { return m.assignSpeaker(2, 12, 3, -1); }},
      {"type -1", [](SetupModel& m) { return m.assignSpeaker(2, 0, -1, -1); }},
      {"preset 2", [](SetupModel& m) { return m.assignSpeaker(2, 0, 1, 2); }},
      {"another role in preset B alone", [](SetupModel& m) { return m.assignSpeaker(2, 4, 5, 1); }},
      {"a role in preset A alone", [](SetupModel& m) { return m.assignSpeaker(5, 0, 2, 0); }},
      {"add position 12", [](SetupModel& m) { return m.addAssignment(12, 0, -1, 0, 0, true); }},
      {"add type -1", [](SetupModel& m) { return m.addAssignment(0, -1, -1, 0, 0, true); }},
      {"add output 9", [](SetupModel& m) { return m.addAssignment(0, 0, 9, 0, 0, true); }},
      {"add variant 300", [](SetupModel& m) { return m.addAssignment(0, 3, -1, 300, 0, true); }},
      {"add variant -1", [](SetupModel& m) { return m.addAssignment(0, 3, -1, -1, 0, true); }},
      {"add wizard code -1", [](SetupModel& m) { return m.addAssignment(0, 3, -1, 0, -1, true); }},
      {"add wizard code 256", [](SetupModel& m) { return m.addAssignment(0, 3, -1, 0, 256, true); }},
  };
  for (const Case& c : cases) {
    SetupModel m;
    for (int o = 0; o < 4; ++o) ASSERT_TRUE(m.addAssignment(0, o, o, 0, 0, true));
    // Both presets are copied before the call and compared bytewise after it, so a refused call
    // must leave all sixteen records exactly as they were.
    std::vector<ChannelRecord> before(&m.record(0, 0), &m.record(0, 0) + 8);
    before.insert(before.end(), &m.record(1, 0), &m.record(1, 0) + 8);
    EXPECT_FALSE(c.call(m)) << c.what;
    EXPECT_EQ(std::memcmp(before.data(), &m.record(0, 0), 8 * sizeof(ChannelRecord)), 0) << c.what;
    EXPECT_EQ(std::memcmp(&before[8], &m.record(1, 0), 8 * sizeof(ChannelRecord)), 0) << c.what;
    EXPECT_EQ(m.assignedCount(), 4) << c.what;
  }
  // The factory layout takes all eight outputs, so asking for any free output fails and the count
  // stays 8.
  SetupModel full;
  full.buildFactoryLayout();
  EXPECT_FALSE(full.addAssignment(0, 0, -1, 0, 0, true));
  EXPECT_EQ(full.assignedCount(), 8);
}

// Partners are outputs of the same type on mirrored positions: outputs 0 and 1 are tweeters at
// positions 0 and 2, and outputs 4 and 5 are at 5 and 3. Center and Subwoofer have no partner, and
// -1 maps to -1.
TEST(SetupModel, PartnersFollowTheMirrorRule) {
  SetupModel m;
  m.buildFactoryLayout();
  EXPECT_EQ(m.partnerOf(0), 1);
  EXPECT_EQ(m.partnerOf(3), 2);
  EXPECT_EQ(m.partnerOf(4), 5);
  EXPECT_EQ(m.partnerOf(6), -1);  // Center
  EXPECT_EQ(m.partnerOf(7), -1);  // mono Subwoofer
  EXPECT_EQ(m.partnerOf(-1), -1);
}

// A filter type and slope alone do not make a record designable: while it is unassigned, no
// crossover sections or EQ coefficients are built and no flag is raised.
TEST(SetupModel, UnassignedRecordsAreNeverDesigned) {
  SetupModel m;
  m.record(0, 3).crossover.filterType = FilterType::LowPass;
  m.record(0, 3).crossover.loPassSlope = 12;
  EXPECT_FALSE(m.recomputeCrossover(0, 3));
  m.recomputeEqBand(0, 3, -1);
  EXPECT_EQ(m.record(0, 3).crossover.sectionCount, 0);
  EXPECT_EQ(m.record(0, 3).eqSections[5].a[0], 0.0);
  EXPECT_EQ(flagsSet(m, 0, 3), 0);
}

// With tracking off, the design still runs (sections are built) but no flag is raised.
TEST(SetupModel, RecomputeRaisesFlagsOnlyWhileTrackingChanges) {
  SetupModel m;
  m.buildFactoryLayout();
  m.setTrackChanges(0);
  EXPECT_TRUE(m.recomputeCrossover(0, 0));
  m.recomputeEqBand(0, 0, -1);
  EXPECT_EQ(flagsSet(m, 0, 0), 0);
  EXPECT_GT(m.record(0, 0).crossover.sectionCount, 0);

  m.setTrackChanges(1);
  // A band index of 7 raises only EqBand0 + 7.
  m.recomputeEqBand(0, 0, 7);
  EXPECT_EQ(m.changeFlag(0, 0, Flag::EqBand0 + 7), 1);
  EXPECT_EQ(flagsSet(m, 0, 0), 1);
  // Band -2 raises enough EQ flags that the output then has 31 in total, band 7 included.
  m.recomputeEqBand(0, 0, -2);
  EXPECT_EQ(flagsSet(m, 0, 0), 31);
  EXPECT_TRUE(m.recomputeCrossover(0, 0));
  EXPECT_EQ(m.changeFlag(0, 0, Flag::Crossover), 1);

  // A block the unit cannot build is designed for the chart but not flagged.
  m.record(1, 1).crossover.loPassSlope = 18;
  m.record(1, 1).crossover.hiPassSlope = 18;
  // The same call succeeded on output 0 with the factory 12 dB slopes, so the false here comes
  // from the 18 dB slopes.
  EXPECT_FALSE(m.recomputeCrossover(1, 1));
  EXPECT_EQ(m.changeFlag(1, 1, Flag::Crossover), 0);
}

TEST(SetupModel, SetAndClearAllChangeFlags) {
  SetupModel m;
  RecordingListener l;
  // The listener is attached first so the mark and clear events reach it.
  m.setListener(&l);
  ASSERT_TRUE(m.addAssignment(0, 3, 0, 0, 0, true));
  m.setAllChangeFlags();
  // Only assigned outputs are marked, in both presets, and the mute and listening-point changed
  // values are set as well.
  EXPECT_EQ(flagsSet(m, 0, 0), 36);  // every flag but the unused one
  EXPECT_EQ(flagsSet(m, 1, 0), 36);
  EXPECT_EQ(flagsSet(m, 0, 1), 0);   // unassigned
  EXPECT_EQ(m.muteChanged(), 1);
  EXPECT_EQ(m.listeningPointChanged(), 1);
  EXPECT_EQ(l.events.back(), "marked");
  m.clearAllChangeFlags();
  EXPECT_EQ(flagsSet(m, 0, 0), 0);
  EXPECT_EQ(l.events.back(), "cleared");
}

// A stored record is the tuning of one speaker: it goes only to the output
// with that role, and the layout's own variant and code stay.
TEST(SetupModel, MergingStoredRecordsKeepsTheRolesOfTheLayout) {
  // The stored records start as preset 1's own, each with EQ gain 3 on band 1, and are then
  // tampered with role by role.
  SetupModel m;
  m.buildFactoryLayout();
  SetupModel::PresetRecords stored;
  for (int o = 0; o < 8; ++o) stored[static_cast<std::size_t>(o)] = m.record(1, o);
  for (ChannelRecord& r : stored) r.eqGain[1] = 3.0f;
  stored[0].position = SpeakerPosition::Subwoofer;
  stored[0].speakerType = SpeakerType::Subwoofer;
  stored[1].outputIndex = -1;
  stored[2].speakerVariant = 3;  // would rename the Front Left Woofer "Mid-Hi"
  stored[2].wizardCode = 77;
  m.mergePreset(1, stored);
  // Output 0's record claims a subwoofer role and output 1's has no output, so neither is merged:
  // the gains stay 0 and the tweeter role stays.
  EXPECT_EQ(m.record(1, 0).speakerType, SpeakerType::Tweeter);
  EXPECT_EQ(m.record(1, 0).eqGain[1], 0.0f);
  EXPECT_EQ(m.record(1, 1).eqGain[1], 0.0f);
  EXPECT_EQ(m.record(1, 2).eqGain[1], 3.0f);
  // Output 2 takes the stored gain but keeps the layout's variant 0 and wizard code 0, while
  // untouched output 4 merges with its own variant 2.
  EXPECT_EQ(m.record(1, 2).speakerVariant, 0);
  EXPECT_EQ(m.record(1, 2).wizardCode, 0);
  EXPECT_EQ(m.record(1, 4).eqGain[1], 3.0f);
  EXPECT_EQ(m.record(1, 4).speakerVariant, 2);
}

TEST(SetupModel, CopyPreset) {
  SetupModel m;
  RecordingListener l;
  m.setListener(&l);
  m.buildFactoryLayout();
  m.record(0, 2).eqGain[3] = 4.0f;
  // Sets preset 0's listening point to 2, so the copy below can show that the point travels with
  // the records.
  m.setListeningPoint(0, 2);

  // Copying from the preset already shown changes nothing.
  l.events.clear();
  m.copyPresetFrom(0);
  EXPECT_TRUE(l.events.empty());
  EXPECT_EQ(m.record(1, 2).eqGain[3], 0.0f);

  // Only after preset 1 is shown does copying from 0 do anything: all eight records are copied,
  // the listening point follows, and the changed band 3 gain on output 2 is flagged.
  m.setCurrentPreset(1);
  m.copyPresetFrom(0);
  EXPECT_EQ(std::memcmp(&m.record(0, 0), &m.record(1, 0), sizeof(ChannelRecord) * 8), 0);
  EXPECT_EQ(m.listeningPoint(1), 2);
  EXPECT_EQ(m.changeFlag(1, 2, Flag::EqBand0 + 3), 1);
  EXPECT_EQ(l.events.back(), "levels0>1");

  // An invalid source restores the defaults of the target.
  m.copyPreset(-1, 1);
  EXPECT_EQ(m.record(1, 2).eqGain[3], 0.0f);
  EXPECT_EQ(m.listeningPoint(1), 0);
  EXPECT_EQ(m.record(1, 2).crossover.filterType, FilterType::BandPass);
  // The listener reports the reset as a copy from -1.
  EXPECT_EQ(l.events.back(), "levels-1>1");
}

TEST(SetupModel, ClearAndResetSettings) {
  SetupModel m;
  RecordingListener l;
  m.setListener(&l);
  m.buildFactoryLayout();
  m.record(0, 0).eqGain[1] = 3.0f;
  const int mute[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  m.setMuteMask(mute);
  // clear drops the layout, wipes gains and the mute mask, and puts records back to the new-model
  // state, where eqLink is 1.
  m.clear();
  EXPECT_EQ(m.assignedCount(), 0);
  EXPECT_FALSE(m.layoutRow(0).assigned());
  EXPECT_FALSE(m.record(0, 0).isAssigned());
  EXPECT_EQ(m.record(0, 0).eqGain[1], 0.0f);
  EXPECT_EQ(m.muteMask()[0], 0);
  EXPECT_EQ(m.record(1, 5).eqLink, 1);

  m.setWorkingMode(0);
  // resetSettings restores working mode 1 and all eight roles with designed crossovers, but leaves
  // eqLink 0 on every output, unlike buildFactoryLayout, which links six of them.
  m.resetSettings();
  EXPECT_EQ(m.workingMode(), 1);
  EXPECT_EQ(m.assignedCount(), 8);
  for (int p = 0; p < 2; ++p)
    for (int o = 0; o < 8; ++o) {
      EXPECT_EQ(m.record(p, o).eqLink, 0);
      EXPECT_EQ(m.record(p, o).eqOff, 0);
      EXPECT_GT(m.record(p, o).crossover.sectionCount, 0);
    }
}

TEST(SetupModel, MuteAndSoloMask) {
  struct Case {
    int mute[8];
    int solo[8];
    std::uint8_t silenced;
  };
  // Bit o of the result is output o: muting outputs 0 and 7 gives 0x81. With any solo set, every
  // output not soloed is silenced, so soloing output 2 gives 0xFB, and muting soloed output 1
  // still silences it.
  const Case cases[] = {
      {{0}, {0}, 0x00},
      {{1, 0, 0, 0, 0, 0, 0, 1}, {0}, 0x81},
      {{0}, {0, 0, 1, 0, 0, 0, 0, 0}, 0xFB},
      {{0}, {0, 1, 1, 0, 0, 0, 0, 0}, 0xF9},
      {{0, 1, 0, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0, 0}, 0xFB},  // mute wins over solo
  };
  for (const Case& c : cases) {
    SetupModel m;
    m.setMuteMask(c.mute);
    m.setSoloMask(c.solo);
    EXPECT_EQ(m.silencedOutputs(), c.silenced);
    // Setting either mask raises the mute changed value.
    EXPECT_EQ(m.muteChanged(), 1);
  }
}

TEST(SetupModel, ListeningPoints) {
  SetupModel m;
  m.setListeningPoint(0, 3);
  m.setListeningPoint(1, 2);
  // The transmission packs preset 0's point plus four times preset 1's, here 3 + 8 = 11.
  EXPECT_EQ(m.listeningPointTransmission(), 3 + 2 * 4);
  EXPECT_EQ(m.listeningPointChanged(), 1);
  // listeningPointChanged returns an assignable reference; after it is cleared, setting an
  // unchanged point leaves it at 0.
  m.listeningPointChanged() = 0;
  m.setListeningPoint(1, 2);
  EXPECT_EQ(m.listeningPointChanged(), 0);
  // A point of 9 is out of range and stores 0.
  m.setListeningPoint(1, 9);
  EXPECT_EQ(m.listeningPoint(1), 0);
}

TEST(SetupModel, ApplyUnitDumpRedesignsWithoutRaisingFlags) {
  SetupModel m;
  m.buildFactoryLayout();
  UnitDump d;
  for (int p = 0; p < 2; ++p)
    for (int o = 0; o < 8; ++o) {
      UnitChannelDump& c = d.channels[p][o];
      c.filterType = FilterType::LowPass;
      c.butterworth = 1;
      c.loPassFreq = 2750;
      // 130 Hz falls between menu rows, so the model snaps it to 125 Hz, whose command 40042
      // matches the one checked for Center Full above.
      c.hiPassFreq = 130;  // not a menu row
      c.loPassSlope = 24;
      c.hiPassSlope = 6;
      c.lrLink = 1;
      // Odd outputs invert phase, so record(1, 5) below must show 1.
      c.invertPhase = o % 2;
      c.eqGain[0] = -4.5f;
      // Bits 0 and 30 of the mask set, which must come back as eqMark[0] and eqMark[30] only.
      c.eqMarkMask = 0x40000001u;
      c.eqLink = 0;
      c.eqOff = 1;
      c.distance = 300;
      c.delay = 120;
      c.fineDelay = -7;
    }
  d.listeningPoint[0] = 1;
  d.listeningPoint[1] = 3;
  m.applyUnitDump(d);
  // Tracking is back on after the dump, yet no output of preset 1 has a flag, so the redesign ran
  // with tracking off.
  EXPECT_EQ(m.trackChanges(), 1);
  const ChannelRecord& r = m.record(1, 5);
  EXPECT_EQ(r.crossover.filterType, FilterType::LowPass);
  EXPECT_EQ(r.crossover.typeCmd, 40014);
  EXPECT_EQ(r.crossover.modelCmd, 40025);
  EXPECT_EQ(r.crossover.loPassFreqCmd, 40272);
  EXPECT_EQ(r.crossover.hiPassFreq, 125.0f);  // the nearest row
  EXPECT_EQ(r.crossover.hiPassFreqCmd, 40042);
  EXPECT_EQ(r.crossover.loPassSlopeCmd, 40020);
  EXPECT_EQ(r.crossover.hiPassSlopeCmd, 40017);
  EXPECT_EQ(r.crossover.sectionCount, 3);
  EXPECT_EQ(r.crossover.lpStage().kind[1], 1.0);
  EXPECT_EQ(r.crossover.invertPhase, 1);
  EXPECT_EQ(r.eqMark[0], 1);
  EXPECT_EQ(r.eqMark[30], 1);
  EXPECT_EQ(r.eqMark[1], 0);
  EXPECT_EQ(r.eqOff, 1);
  EXPECT_EQ(r.eqLink, 0);
  // A b[0] other than 1 shows the EQ was redesigned from the -4.5 dB gain, not left flat.
  EXPECT_NE(r.eqSections[0].b[0], 1.0);
  EXPECT_EQ(r.crossover.distance, 300);
  EXPECT_EQ(r.crossover.delay, 120);
  EXPECT_EQ(r.crossover.fineDelay, -7);
  EXPECT_EQ(m.listeningPoint(0), 1);
  EXPECT_EQ(m.listeningPoint(1), 3);
  for (int o = 0; o < 8; ++o) EXPECT_EQ(flagsSet(m, 1, o), 0);
}

}  // namespace
}  // namespace t5
