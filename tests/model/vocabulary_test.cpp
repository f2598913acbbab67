#include "model/vocabulary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace t5 {
namespace {

TEST(FreqTable, ValuesAndCommandsAgreeWithTheMenu) {
  struct Row {
    float hz;
    int index;
    int command;
  };
  const Row rows[] = {
      {20, 0, 40029},     {125, 13, 40042},   {2500, 39, 40068},  {2750, 40, 40272},
      {3000, 41, 40069},  {3250, 42, 40273},  {3500, 43, 40070},  {3750, 44, 40275},
      {4000, 45, 40071},  {4250, 46, 40276},  {4500, 47, 40072},  {4750, 48, 40277},
      {5000, 49, 40073},  {5500, 50, 40074},  {20000, 67, 40091},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.hz);
    EXPECT_EQ(FreqTable::indexOfValue(r.hz), r.index);
    EXPECT_EQ(FreqTable::commandAt(r.index), r.command);
    EXPECT_EQ(FreqTable::indexOfCommand(r.command), r.index);
    EXPECT_EQ(FreqTable::valueAt(r.index), r.hz);
  }
}

TEST(FreqTable, EveryRowIsUniqueAndAscending) {
  const auto& rows = FreqTable::rows();
  for (int i = 1; i < FreqTable::kRows; ++i) {
    EXPECT_LT(rows[i - 1].value, rows[i].value);
    for (int j = 0; j < i; ++j) EXPECT_NE(rows[i].command, rows[j].command);
    EXPECT_EQ(std::stof(std::string(rows[i].text)), rows[i].value);
  }
}

TEST(FreqTable, LookupsOutsideTheTableGiveMinusOne) {
  EXPECT_EQ(FreqTable::indexOfValue(130.0f), -1);
  EXPECT_EQ(FreqTable::indexOfValue(-1.0f), -1);
  EXPECT_EQ(FreqTable::indexOfValue(20.0001f), -1);
  EXPECT_EQ(FreqTable::indexOfCommand(40028), -1);
  EXPECT_EQ(FreqTable::indexOfCommand(40274), -1);
  EXPECT_EQ(FreqTable::valueAt(-1), -1.0f);
  EXPECT_EQ(FreqTable::valueAt(68), -1.0f);
  EXPECT_EQ(FreqTable::commandAt(68), -1);
  EXPECT_EQ(FreqTable::commandOfValue(130.0f), -1);
}

TEST(ThirdOctaveTable, CentresFollowThirdOctavesOfOneKilohertz) {
  EXPECT_EQ(ThirdOctaveTable::centre(0), 19.686);
  EXPECT_EQ(ThirdOctaveTable::centre(17), 1000.0);
  EXPECT_EQ(ThirdOctaveTable::centre(30), 20158.0);
  EXPECT_EQ(ThirdOctaveTable::centre(31), -1.0);
  for (int k = 0; k < 31; ++k)
    EXPECT_NEAR(ThirdOctaveTable::centre(k) / (1000.0 * std::pow(2.0, (k - 17) / 3.0)), 1.0, 5e-5) << k;
}

TEST(ChannelName, ComposesPositionAndType) {
  struct Case {
    int position, type, variant;
    const char* name;
  };
  const Case cases[] = {
      {-1, -1, 0, "Not Connected"},
      {0, -1, 0, "Not Connected"},
      {0, 0, 0, "Front Left Full"},
      {2, 0, 0, "Front Right Full"},
      {1, 0, 0, "Center"},
      {3, 0, 0, "Rear Right"},
      {5, 0, 0, "Rear Left"},
      {1, 1, 0, "Center Woofer"},
      {5, 3, 0, "Rear Left Tweeter"},
      {4, 5, 0, "Subwoofer"},
      {4, 6, 0, "Subwoofer L"},
      {0, 2, 3, "Front Left Mid-Hi"},
      {2, 1, 7, "Front Right Mid-Hi"},
      {5, 2, 7, "Rear Left Midrange"},  // Mid-Hi names only the front pair
      {0, 2, 2, "Front Left Midrange"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(channelName(c.position, c.type, c.variant), c.name) << c.position << "," << c.type;
}

TEST(PartnerRole, MirrorsSidesAndSubwooferPairs) {
  struct Case {
    int position, type;
    bool has;
    int partnerPosition, partnerType;
  };
  const Case cases[] = {
      {0, 3, true, 2, 3}, {2, 1, true, 0, 1}, {5, 0, true, 3, 0}, {3, 2, true, 5, 2},
      {4, 4, true, 4, 6}, {4, 6, true, 4, 4}, {4, 5, false, 0, 0}, {1, 0, false, 0, 0},
      {0, 5, false, 0, 0}, {0, 9, false, 0, 0},
  };
  for (const Case& c : cases) {
    int pp = -7, pt = -7;
    ASSERT_EQ(partnerRole(c.position, c.type, pp, pt), c.has) << c.position << "," << c.type;
    if (c.has) {
      EXPECT_EQ(pp, c.partnerPosition);
      EXPECT_EQ(pt, c.partnerType);
    }
  }
}

TEST(FilterVocabulary, CommandsRoundTrip) {
  for (int t = 0; t < 4; ++t) EXPECT_EQ(filterTypeFromCommand(filterTypeCommand(t)), t);
  EXPECT_EQ(filterTypeCommand(1), 40014);
  EXPECT_EQ(filterTypeText(1), "Low  Pass");
  EXPECT_EQ(filterTypeCommand(4), -1);
  EXPECT_EQ(slopeCommand(12.0f), 40018);
  EXPECT_EQ(slopeCommand(13.0f), -1);
  EXPECT_EQ(slopeFromCommand(40020), 24.0f);
  EXPECT_EQ(modelCommand(1), 40025);
  EXPECT_EQ(modelCommand(0), 40026);
}

}  // namespace
}  // namespace t5
