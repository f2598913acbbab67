#pragma once

// What a read-back from the unit yields for the setup model, already decoded
// from the packets: values as the unit holds them, before any redesign.

#include <cstdint>

#include "types.h"

namespace t5 {

struct UnitChannelDump {
  float eqGain[kEqBandCount] = {};  // dB as received
  std::uint32_t eqMarkMask = 0;     // bit i: selection lamp of band i
  int eqLink = 0;
  int eqOff = 0;
  int filterType = 0;
  int butterworth = 0;
  float loPassFreq = 0;
  float hiPassFreq = 0;
  float loPassSlope = 0;
  float hiPassSlope = 0;
  int invertPhase = 0;
  int lrLink = 0;
  std::uint16_t distance = 0;
  std::uint16_t delay = 0;
  int fineDelay = 0;
};

struct UnitDump {
  UnitChannelDump channels[kPresetCount][kOutputCount];
  int listeningPoint[kPresetCount] = {};
};

}  // namespace t5
