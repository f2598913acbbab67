/*
 * Tests OutputLevels and InputSources, two small state holders that clamp their inputs and mark
 * what must be sent to the unit. OutputLevels raises per-fader change flags only for the preset
 * being shown. InputSources falls back to Master when the selected source loses its enable or the
 * expansion that carries it.
 */
#include <gtest/gtest.h>

#include "model/input_sources.h"
#include "model/output_levels.h"

namespace t5 {
namespace {

int flagCount(OutputLevels& l) {
  int n = 0;
  // Sums the change flag of every fader.
  for (int f = 0; f < OutputLevels::kFaders; ++f) n += l.changeFlag(f);
  return n;
}

// The clamps seen here: levels stop at -40 dB, Volume at 0 dB, and Sub Vol at -12 dB. Switching to
// preset 1 flags all eight of its faders.
TEST(OutputLevels, PresetsFlagsAndRanges) {
  OutputLevels l;
  EXPECT_EQ(l.level(0, 3), -3.0f);
  l.clearChangeFlags();
  l.setPreset(0);
  EXPECT_EQ(flagCount(l), 0);  // already shown: nothing is re-sent
  l.setLevel(1, 2, -10.0f);
  EXPECT_EQ(flagCount(l), 0);  // not the shown preset
  l.setPreset(1);
  EXPECT_EQ(flagCount(l), 8);
  l.setLevel(1, 2, -55.0f);
  EXPECT_EQ(l.level(1, 2), -40.0f);
  l.setVolume(5.0f);
  EXPECT_EQ(l.volume(), 0.0f);
  l.setSubVol(-20.0f);
  EXPECT_EQ(l.subVol(), -12.0f);
  l.copyLevels(-1, 0);
  EXPECT_EQ(l.level(0, 5), 0.0f);
  l.copyLevels(1, 0);
  EXPECT_EQ(l.level(0, 2), -40.0f);
}

TEST(InputSources, SelectionFollowsTheEnables) {
  InputSources s;
  s.changed() = 0;
  // select returns true only when a different, existing source is chosen.
  EXPECT_FALSE(s.select(InputSources::kMaster));  // the current one: nothing to send
  EXPECT_EQ(s.changed(), 0);
  EXPECT_FALSE(s.select(2));                      // no such source
  EXPECT_TRUE(s.select(InputSources::kAux));
  const int noAux[3] = {0, 0, 1};
  s.setEnables(noAux, 3);
  EXPECT_EQ(s.currentSource(), InputSources::kMaster);

  ASSERT_TRUE(s.select(InputSources::kOptical));
  s.changed() = 0;
  // Removing the expansion disables Optical and returns the selection to Master, counted as a
  // single change.
  s.setExpansion(0);
  EXPECT_EQ(s.currentSource(), InputSources::kMaster);
  EXPECT_EQ(s.changed(), 1);
  EXPECT_EQ(s.enabled(InputSources::kOptical), 0);
  const int withOptical[3] = {1, 0, 1};
  s.setEnables(withOptical, 3);
  EXPECT_EQ(s.enabled(InputSources::kOptical), 0);  // not without the expansion
  s.setExpansion(1);
  EXPECT_EQ(s.enabled(InputSources::kOptical), 1);
}

}  // namespace
}  // namespace t5
