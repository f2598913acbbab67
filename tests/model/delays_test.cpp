#include "model/delays.h"

#include <gtest/gtest.h>

#include <cstring>

#include "model/setup_model.h"

namespace t5 {
namespace {

// Assigns the first outputs of preset 0 and gives them distances.
void place(SetupModel& m, std::initializer_list<int> distances) {
  int o = 0;
  for (int d : distances) {
    m.addAssignment(SpeakerPosition::FrontLeft, o, o, 0, 0, true);
    m.setDelayInputs(0, o, d, 0, 0);
    ++o;
  }
  m.clearAllChangeFlags();
}

TEST(DelayDerivation, FarthestSpeakerPlaysFirst) {
  SetupModel m;
  place(m, {100, 200, 300, 300});
  EXPECT_TRUE(m.deriveDelays(0, 0));
  const int expected[] = {200, 100, 0, 0};
  for (int o = 0; o < 4; ++o) EXPECT_EQ(m.record(0, o).crossover.delay, expected[o]) << o;
  // Outputs 0 and 1 changed, 2 and 3 kept delay 0; output 0 also triggered the run.
  EXPECT_EQ(m.changeFlag(0, 0, Flag::Delay), 1);
  EXPECT_EQ(m.changeFlag(0, 1, Flag::Delay), 1);
  EXPECT_EQ(m.changeFlag(0, 2, Flag::Delay), 0);
  EXPECT_EQ(m.changeFlag(0, 4, Flag::Delay), 0);
}

TEST(DelayDerivation, MovingTheFarthestSpeakerCloserChangesTheOthers) {
  SetupModel m;
  place(m, {100, 200, 400});
  m.deriveDelays(0, 2);
  m.clearAllChangeFlags();
  m.setDelayInputs(0, 2, 250, m.record(0, 2).crossover.delay, 0);
  // The edited output stays the farthest, so its own values do not change.
  EXPECT_FALSE(m.deriveDelays(0, 2));
  EXPECT_EQ(m.record(0, 0).crossover.delay, 150);
  EXPECT_EQ(m.record(0, 1).crossover.delay, 50);
  EXPECT_EQ(m.changeFlag(0, 0, Flag::Delay), 1);
  EXPECT_EQ(m.changeFlag(0, 2, Flag::Delay), 1);  // the trigger is always sent
}

TEST(DelayDerivation, FineDelayKeepsTheTotalInRange) {
  struct Case {
    int distance, fine;  // of output 0; output 1 sits at 100 samples
    int delay, clampedFine;
    bool changed;
  };
  const Case cases[] = {
      {100, -10, 0, 0, true},     // farthest speaker cannot be advanced
      {60, -50, 40, -40, true},   // at most its own delay
      {60, -30, 40, -30, false},
      {0, 700, 100, 620, true},   // total capped at 720 samples
  };
  for (const Case& c : cases) {
    SetupModel m;
    place(m, {c.distance, 100});
    m.deriveDelays(0, 0);
    m.setDelayInputs(0, 0, c.distance, m.record(0, 0).crossover.delay, c.fine);
    EXPECT_EQ(m.deriveDelays(0, 0), c.changed) << c.distance << " " << c.fine;
    EXPECT_EQ(m.record(0, 0).crossover.delay, c.delay);
    EXPECT_EQ(m.record(0, 0).crossover.fineDelay, c.clampedFine);
  }
}

TEST(DelayDerivation, UnassignedAndOutOfRangeDistances) {
  SetupModel m;
  place(m, {100, 1000});
  m.setDelayInputs(0, 5, 5000, 3, 3);  // unassigned: neither counts nor changes
  m.deriveDelays(0, 0);
  EXPECT_EQ(m.record(0, 0).crossover.delay, 720);
  EXPECT_EQ(m.record(0, 5).crossover.delay, 3);
  m.setTrackChanges(0);
  m.clearAllChangeFlags();
  m.setDelayInputs(0, 1, 50, 0, 0);
  m.deriveDelays(0, 1);
  EXPECT_EQ(m.record(0, 1).crossover.delay, 50);
  EXPECT_EQ(m.changeFlag(0, 1, Flag::Delay), 0);
}

TEST(DelayUnits, SamplesAndCentimetres) {
  EXPECT_NEAR(samplesToCm(720), 510.0, 1e-9);
  EXPECT_NEAR(cmToSamples(samplesToCm(123)), 123.0, 1e-9);
}

}  // namespace
}  // namespace t5
