// The speaker pages' rules without windows: which speakers follow a click,
// what the xover boxes group and how many outputs remain, and the output
// numbers the entries get and step to.

#include <gtest/gtest.h>

#include <algorithm>

#include "model/types.h"
#include "panels/wizard_speakers.h"

namespace t5::panels::wizard {
namespace {

constexpr int FL = 0, C = 1, FR = 2, RR = 3, SUB = 4, RL = 5;
constexpr int FULL = 0, W = 1, M = 2, TW = 3, SUBR = 4, SUBM = 5, SUBL = 6;

SpeakerList with(std::initializer_list<std::pair<int, int>> speakers) {
  SpeakerList list = knownSpeakers();
  for (auto [p, t] : speakers) list[static_cast<std::size_t>(indexOf(list, p, t))].available = true;
  return list;
}

TEST(WizardRules, ASpeakerClickCarriesItsPartnersAndTheSubwooferRule) {
  struct Case {
    const char* what;
    std::pair<int, int> start;  // lit before the click, or {-1,-1}
    std::pair<int, int> click;
    bool lit;
    std::vector<std::pair<int, int>> expectLit;
  };
  const std::vector<Case> cases{
      {"front left tweeter lights front right tweeter", {-1, -1}, {FL, TW}, true, {{FL, TW}, {FR, TW}}},
      {"rear right woofer lights rear left woofer", {-1, -1}, {RR, W}, true, {{RR, W}, {RL, W}}},
      {"centre tweeter has no mirror", {-1, -1}, {C, TW}, true, {{C, TW}}},
      {"subwoofer L lights R and darkens the mono one", {SUB, SUBM}, {SUB, SUBL}, true, {{SUB, SUBL}, {SUB, SUBR}}},
      {"the mono subwoofer darkens L and R", {SUB, SUBL}, {SUB, SUBM}, true, {{SUB, SUBM}}},
      {"darkening subwoofer R darkens L", {SUB, SUBL}, {SUB, SUBR}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpeakerList list = knownSpeakers();
    if (c.start.first >= 0) selectSpeaker(list, c.start.first, c.start.second, true);
    selectSpeaker(list, c.click.first, c.click.second, c.lit);
    std::vector<std::pair<int, int>> lit;
    for (const Speaker& s : list)
      if (s.available) lit.emplace_back(s.position, s.type);
    std::sort(lit.begin(), lit.end());
    std::vector<std::pair<int, int>> want = c.expectLit;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(lit, want);
  }
  // Unknown speakers change nothing and index nothing.
  SpeakerList list = knownSpeakers();
  selectSpeaker(list, 9, 2, true);
  selectSpeaker(list, FL, 42, true);
  EXPECT_EQ(countAvailable(list), 0);
}

TEST(WizardRules, BoxesGroupDriversAndLeaveTheOutputsNeeded) {
  const SpeakerList ten = with({{FL, W}, {FL, M}, {FL, TW}, {FR, W}, {FR, M}, {FR, TW}, {RL, W}, {RL, TW}, {RR, W}, {RR, TW}});
  Boxes boxes;
  showBoxes(boxes, ten);
  EXPECT_EQ(outputsNeeded(boxes, ten), 10);

  // The three-way box at front left checks its mirror and reports both groups.
  SpeakerList list = ten;
  const std::vector<PassiveGroup> sent = clickBox(boxes, list, 1);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].count, 3);
  EXPECT_EQ(sent[0].positions[0], FL);
  EXPECT_EQ(sent[1].positions[0], FR);
  for (const PassiveGroup& g : sent) applyGroup(list, g);
  EXPECT_EQ(boxes.checked[4], 1);
  EXPECT_EQ(outputsNeeded(boxes, list), 6);
  for (int p : {FL, FR})
    for (int t : {W, M, TW}) EXPECT_TRUE(list[static_cast<std::size_t>(indexOf(list, p, t))].grouped) << p << t;

  // The two-way box then clears the three-way ones and leaves both woofers alone.
  for (const PassiveGroup& g : clickBox(boxes, list, 0)) applyGroup(list, g);
  EXPECT_EQ(boxes.checked[1], 0);
  EXPECT_EQ(boxes.checked[4], 0);
  EXPECT_EQ(boxes.checked[3], 1);
  EXPECT_FALSE(list[static_cast<std::size_t>(indexOf(list, FL, W))].grouped);
  EXPECT_FALSE(list[static_cast<std::size_t>(indexOf(list, FR, W))].grouped);
  EXPECT_TRUE(list[static_cast<std::size_t>(indexOf(list, FR, M))].grouped);
  EXPECT_EQ(outputsNeeded(boxes, list), 8);

  // Rear left checks rear right; both groups are sent.
  const std::vector<PassiveGroup> rear = clickBox(boxes, list, 6);
  ASSERT_EQ(rear.size(), 2u);
  EXPECT_EQ(rear[1].positions[0], RR);
  EXPECT_EQ(boxes.checked[5], 1);
  EXPECT_EQ(outputsNeeded(boxes, list), 6);

  // Which pair box 0 groups with two drivers.
  struct Pair {
    std::pair<int, int> a, b;
    std::array<int, 2> types;
  };
  for (const Pair& c : {Pair{{FL, W}, {FL, M}, {W, M}}, Pair{{FL, W}, {FL, TW}, {W, TW}}, Pair{{FL, M}, {FL, TW}, {M, TW}}}) {
    const SpeakerList two = with({c.a, c.b});
    const PassiveGroup g = boxGroup(0, two, 1);
    EXPECT_EQ(g.count, 2);
    EXPECT_EQ(g.types[0], c.types[0]);
    EXPECT_EQ(g.types[1], c.types[1]);
  }
}

// Sides the unit reported unmatched: a box that another one clears gives
// up its group, so no speaker stays grouped behind an unticked box.
TEST(WizardRules, ABoxClearedByAnotherUngroupsItsSpeakers) {
  struct Case {
    const char* what;
    SpeakerList list;
    std::vector<int> clicks;
    std::vector<std::pair<int, int>> grouped;  // what stays grouped, sorted
    std::array<int, kBoxes> checked;
  };
  const SpeakerList threeLeft = with({{FL, W}, {FL, M}, {FL, TW}, {FR, W}, {FR, TW}});
  const SpeakerList threeRight = with({{FR, W}, {FR, M}, {FR, TW}, {FL, W}, {FL, TW}});
  const std::vector<Case> cases{
      {"three-way left after the two-way pair", threeLeft, {3, 1}, {{FL, W}, {FL, M}, {FL, TW}}, {0, 1, 0, 0, 0, 0, 0}},
      {"three-way right after the two-way pair", threeRight, {0, 4}, {{FR, W}, {FR, M}, {FR, TW}}, {0, 0, 0, 0, 1, 0, 0}},
      {"two-way pair after three-way left", threeLeft, {1, 3}, {{FL, M}, {FL, TW}, {FR, W}, {FR, TW}}, {1, 0, 0, 1, 0, 0, 0}},
      {"three-way left, then unticked", threeLeft, {3, 1, 1}, {}, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpeakerList list = c.list;
    Boxes boxes;
    showBoxes(boxes, list);
    for (int b : c.clicks)
      for (const PassiveGroup& g : clickBox(boxes, list, b)) applyGroup(list, g);
    std::vector<std::pair<int, int>> grouped;
    for (const Speaker& s : list)
      if (s.grouped) grouped.emplace_back(s.position, s.type);
    std::sort(grouped.begin(), grouped.end());
    std::vector<std::pair<int, int>> want = c.grouped;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(grouped, want);
    EXPECT_EQ(boxes.checked, c.checked);
  }
}

TEST(WizardRules, EntriesTakePairsFromTheBottomAndSinglesFromTheTop) {
  // Woofers and tweeters at the front, the mono subwoofer.
  SpeakerList list = with({{FL, W}, {FR, W}, {FL, TW}, {FR, TW}, {SUB, SUBM}});
  std::vector<OutputEntry> e = buildEntries(list, {});
  const auto outputOf = [&](int p, int t) {
    for (const OutputEntry& x : e)
      if (x.position == p && x.type == t) return x.output + 1;
    return -100;
  };
  EXPECT_EQ(outputOf(FL, W), 1);
  EXPECT_EQ(outputOf(FR, W), 2);
  EXPECT_EQ(outputOf(FL, TW), 3);
  EXPECT_EQ(outputOf(FR, TW), 4);
  EXPECT_EQ(outputOf(SUB, SUBM), 8);
  EXPECT_FALSE(anyConflict(e));

  // Grouped drivers are one entry with the group's type and variant.
  SpeakerList grouped = with({{RL, W}, {RL, TW}, {RR, W}, {RR, TW}, {C, W}, {C, TW}});
  for (int p : {RL, RR, C})
    for (int t : {W, TW}) grouped[static_cast<std::size_t>(indexOf(grouped, p, t))].grouped = true;
  const std::vector<OutputEntry> g = buildEntries(grouped, {});
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ((std::array{g[0].position, g[0].type, g[0].variant}), (std::array{C, FULL, 9}));
  EXPECT_EQ((std::array{g[1].position, g[1].type, g[1].variant}), (std::array{RR, FULL, 6}));
  EXPECT_EQ((std::array{g[2].position, g[2].type, g[2].variant}), (std::array{RL, FULL, 2}));
  EXPECT_EQ(g[2].output, 0);  // the rear pair's first member is the left one
  EXPECT_EQ(g[1].output, 1);
  EXPECT_EQ(g[0].output, 7);

  // Steps: (entry, up, outputs before as shown 1..8, after).
  struct Step {
    const char* what;
    int entry;
    bool up;
    std::vector<int> before, after;
  };
  // Entries: FL W, FL T, FR W, FR T, Sub (see above); shown numbers.
  const std::vector<Step> steps{
      {"pair up by two", 0, true, {1, 3, 2, 4, 8}, {3, 3, 4, 4, 8}},
      {"pair at 7 and 8 stays", 0, true, {7, 3, 8, 4, 1}, {7, 3, 8, 4, 1}},
      {"pair at 1 and 2 does not go down", 2, false, {1, 3, 2, 4, 8}, {1, 3, 2, 4, 8}},
      {"single at 8 stays", 4, true, {1, 3, 2, 4, 8}, {1, 3, 2, 4, 8}},
      {"single down by one", 4, false, {1, 3, 2, 4, 8}, {1, 3, 2, 4, 7}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    std::vector<OutputEntry> x = buildEntries(list, {});
    ASSERT_EQ(x.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) x[i].output = s.before[i] - 1;
    stepOutput(x, s.entry, s.up);
    std::vector<int> after;
    for (const OutputEntry& o : x) after.push_back(o.output + 1);
    EXPECT_EQ(after, s.after);
  }

  // Two singles stepped onto one output conflict; stepping away clears it.
  SpeakerList two = with({{SUB, SUBM}, {FL, M}});  // no partners: both singles
  std::vector<OutputEntry> s = buildEntries(two, {});
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].output, 7);  // FL Midrange
  EXPECT_EQ(s[1].output, 6);
  EXPECT_TRUE(stepOutput(s, 1, true));
  EXPECT_TRUE(anyConflict(s));
  EXPECT_TRUE(sharesOutput(s, 0));
  EXPECT_TRUE(sharesOutput(s, 1));
  EXPECT_TRUE(stepOutput(s, 1, false));
  EXPECT_FALSE(anyConflict(s));

  // Outputs survive a rebuild that kept them; a reset list assigns afresh.
  std::vector<OutputEntry> kept = buildEntries(list, e);
  for (std::size_t i = 0; i < e.size(); ++i) EXPECT_EQ(kept[i].output, e[i].output);
}

TEST(WizardRules, VariantsOutsideTheirTablesStandForNoGroup) {
  EXPECT_TRUE(variantMembers(RR, 4).empty());  // front left only
  EXPECT_TRUE(variantMembers(FL, 9).empty());  // centre only
  EXPECT_TRUE(variantMembers(FL, 10).empty());
  EXPECT_TRUE(variantMembers(FL, -3).empty());
  EXPECT_EQ(variantMembers(FR, 8), (std::vector<int>{W, M, TW}));
  std::array<ChannelRecord, kOutputCount> records{};
  for (ChannelRecord& r : records) r.outputIndex = r.position = r.speakerType = -1;
  records[0].outputIndex = 0;
  records[0].position = FL;
  records[0].speakerType = FULL;
  records[0].speakerVariant = 200;  // not a variant
  records[1].outputIndex = 1;
  records[1].position = RL;
  records[1].speakerType = FULL;
  records[1].speakerVariant = 2;
  SpeakerList list = knownSpeakers();
  markFromRecords(list, records);
  EXPECT_EQ(countAvailable(list), 2);
  EXPECT_TRUE(availableAt(list, RL, W));
  EXPECT_TRUE(availableAt(list, RL, TW));
}

}  // namespace
}  // namespace t5::panels::wizard
