#pragma once

// Time alignment: the farthest speaker plays at once, every nearer one is
// held back by the difference in distance, and the fine delay is kept so that
// each output's total stays within 0 to 720 samples.

#include <span>

#include "records.h"

namespace t5 {

struct DelayDerivation {
  bool changed[kOutputCount] = {};  // delay or fine delay of that output changed
  bool editedChanged = false;       // the output that triggered the run changed
};

// Runs over the eight records of one preset; unassigned records neither
// count nor change.
DelayDerivation deriveDelays(std::span<ChannelRecord, kOutputCount> records, int edited);

// Conversions for showing distances to people.
double samplesToCm(double samples);
double cmToSamples(double cm);

}  // namespace t5
