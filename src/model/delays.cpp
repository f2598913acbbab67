/*
 * Aligns outputs in time. The largest distance among assigned records sets the reference, and each
 * assigned record's delay becomes that distance minus its own, clamped to 0..kMaxDelaySamples. For
 * example, distances of 100 and 40 give delays of 0 and 60.
 */
#include "delays.h"

#include <algorithm>

namespace t5 {

DelayDerivation deriveDelays(std::span<ChannelRecord, kOutputCount> records, int edited) {
  DelayDerivation result;
  // Starting at 0 means negative distances never become the reference.
  int farthest = 0;
  for (const ChannelRecord& r : records)
    if (r.isAssigned()) farthest = std::max(farthest, r.crossover.distance);
  for (std::size_t i = 0; i < records.size(); ++i) {
    ChannelRecord& r = records[i];
    if (!r.isAssigned()) continue;
    CrossoverBlock& x = r.crossover;
    const int oldDelay = x.delay;
    const int oldFine = x.fineDelay;
    x.delay = static_cast<int>(
        std::clamp(static_cast<long>(farthest) - x.distance, 0L, static_cast<long>(kMaxDelaySamples)));
    const long total = static_cast<long>(x.delay) + x.fineDelay;
    // Fine delay is adjusted only when delay plus fine delay leaves the range 0..kMaxDelaySamples.
    if (total < 0) x.fineDelay = -x.delay;
    else if (total > kMaxDelaySamples) x.fineDelay = kMaxDelaySamples - x.delay;
    result.changed[i] = x.delay != oldDelay || x.fineDelay != oldFine;
  }
  // An out-of-range edited index leaves editedChanged false.
  if (edited >= 0 && edited < kOutputCount) result.editedChanged = result.changed[edited];
  return result;
}

double samplesToCm(double samples) { return samples * kSpeedOfSoundCmPerS / kSampleRate; }

double cmToSamples(double cm) { return cm * kSampleRate / kSpeedOfSoundCmPerS; }

}  // namespace t5
