#pragma once

// The per-output setup record and its parts. Setup and preset files store
// these records byte for byte, so their sizes and offsets are a file format:
// every one is pinned below.

#include <cstddef>
#include <cstdint>

#include "types.h"

namespace t5 {

// One coefficient section. Only b[0..order] and a[0..order] carry values.
struct BiquadSection {
  double b[13];
  double a[13];
  std::int32_t order;     // delay taps used: 2 or 4
  std::uint32_t reserved; // always zero so nothing from memory reaches a file

  static BiquadSection passThrough(int taps = 2) {
    BiquadSection s{};
    s.b[0] = 1.0;
    s.a[0] = 1.0;
    s.order = taps;
    return s;
  }
};

// The unit form of one crossover half: a group gain and two section slots.
struct StageParams {
  double gain = 0.0;
  double coef[2] = {0.0, 0.0};
  double cosw[2] = {0.0, 0.0};
  double kind[2] = {0.0, 0.0};  // -1 empty slot, 0 first order, 1 second order
};

struct CrossoverBlock {
  std::int32_t typeCmd;
  std::int32_t loPassFreqCmd;
  std::int32_t loPassSlopeCmd;
  std::int32_t hiPassFreqCmd;
  std::int32_t hiPassSlopeCmd;
  std::int32_t modelCmd;
  std::int32_t filterType;
  float loPassFreq;   // low-pass corner; in Band Pass the lower (high-pass) corner
  float loPassSlope;
  float hiPassFreq;   // high-pass corner; in Band Pass the upper (low-pass) corner
  float hiPassSlope;
  std::int32_t distance;
  std::int32_t delay;
  std::int32_t fineDelay;
  std::int32_t butterworth;  // 1 Butterworth, 0 Linkwitz
  std::int32_t lrLink;
  BiquadSection sections[kCrossoverSectionCapacity];
  // The two unit stages are interleaved field by field, as the files hold them.
  double hpGain;
  double lpGain;
  double hpCoef[2];
  double hpCosw[2];
  double hpKind[2];
  double lpCoef[2];
  double lpCosw[2];
  double lpKind[2];
  std::int32_t sectionCount;
  std::int32_t invertPhase;

  StageParams hpStage() const;
  StageParams lpStage() const;
  void setHpStage(const StageParams& s);
  void setLpStage(const StageParams& s);
};

struct ChannelRecord {
  std::int32_t inUse;
  std::int32_t outputIndex;
  std::int32_t position;
  std::int32_t speakerType;
  CrossoverBlock crossover;
  float eqGain[kEqBandCount];
  std::int32_t eqMark[kEqBandCount];
  BiquadSection eqSections[kEqBandCount];
  std::int32_t eqLink;
  std::int32_t eqOff;
  std::int32_t wizardCode;
  std::int32_t speakerVariant;

  bool isAssigned() const { return outputIndex != -1 && position != -1 && speakerType != -1; }
};

inline StageParams CrossoverBlock::hpStage() const {
  return StageParams{hpGain, {hpCoef[0], hpCoef[1]}, {hpCosw[0], hpCosw[1]}, {hpKind[0], hpKind[1]}};
}
inline StageParams CrossoverBlock::lpStage() const {
  return StageParams{lpGain, {lpCoef[0], lpCoef[1]}, {lpCosw[0], lpCosw[1]}, {lpKind[0], lpKind[1]}};
}
inline void CrossoverBlock::setHpStage(const StageParams& s) {
  hpGain = s.gain;
  for (int i = 0; i < 2; ++i) {
    hpCoef[i] = s.coef[i];
    hpCosw[i] = s.cosw[i];
    hpKind[i] = s.kind[i];
  }
}
inline void CrossoverBlock::setLpStage(const StageParams& s) {
  lpGain = s.gain;
  for (int i = 0; i < 2; ++i) {
    lpCoef[i] = s.coef[i];
    lpCosw[i] = s.cosw[i];
    lpKind[i] = s.kind[i];
  }
}

static_assert(sizeof(float) == 4 && sizeof(double) == 8);

static_assert(sizeof(BiquadSection) == 216);
static_assert(offsetof(BiquadSection, b) == 0);
static_assert(offsetof(BiquadSection, a) == 104);
static_assert(offsetof(BiquadSection, order) == 208);
static_assert(offsetof(BiquadSection, reserved) == 212);

static_assert(sizeof(CrossoverBlock) == 6664);
static_assert(offsetof(CrossoverBlock, typeCmd) == 0);
static_assert(offsetof(CrossoverBlock, loPassFreqCmd) == 4);
static_assert(offsetof(CrossoverBlock, loPassSlopeCmd) == 8);
static_assert(offsetof(CrossoverBlock, hiPassFreqCmd) == 12);
static_assert(offsetof(CrossoverBlock, hiPassSlopeCmd) == 16);
static_assert(offsetof(CrossoverBlock, modelCmd) == 20);
static_assert(offsetof(CrossoverBlock, filterType) == 24);
static_assert(offsetof(CrossoverBlock, loPassFreq) == 28);
static_assert(offsetof(CrossoverBlock, loPassSlope) == 32);
static_assert(offsetof(CrossoverBlock, hiPassFreq) == 36);
static_assert(offsetof(CrossoverBlock, hiPassSlope) == 40);
static_assert(offsetof(CrossoverBlock, distance) == 44);
static_assert(offsetof(CrossoverBlock, delay) == 48);
static_assert(offsetof(CrossoverBlock, fineDelay) == 52);
static_assert(offsetof(CrossoverBlock, butterworth) == 56);
static_assert(offsetof(CrossoverBlock, lrLink) == 60);
static_assert(offsetof(CrossoverBlock, sections) == 64);
static_assert(offsetof(CrossoverBlock, hpGain) == 6544);
static_assert(offsetof(CrossoverBlock, lpGain) == 6552);
static_assert(offsetof(CrossoverBlock, hpCoef) == 6560);
static_assert(offsetof(CrossoverBlock, hpCosw) == 6576);
static_assert(offsetof(CrossoverBlock, hpKind) == 6592);
static_assert(offsetof(CrossoverBlock, lpCoef) == 6608);
static_assert(offsetof(CrossoverBlock, lpCosw) == 6624);
static_assert(offsetof(CrossoverBlock, lpKind) == 6640);
static_assert(offsetof(CrossoverBlock, sectionCount) == 6656);
static_assert(offsetof(CrossoverBlock, invertPhase) == 6660);

static_assert(sizeof(ChannelRecord) == 13640);
static_assert(offsetof(ChannelRecord, inUse) == 0);
static_assert(offsetof(ChannelRecord, outputIndex) == 4);
static_assert(offsetof(ChannelRecord, position) == 8);
static_assert(offsetof(ChannelRecord, speakerType) == 12);
static_assert(offsetof(ChannelRecord, crossover) == 16);
static_assert(offsetof(ChannelRecord, eqGain) == 6680);
static_assert(offsetof(ChannelRecord, eqMark) == 6804);
static_assert(offsetof(ChannelRecord, eqSections) == 6928);
static_assert(offsetof(ChannelRecord, eqLink) == 13624);
static_assert(offsetof(ChannelRecord, eqOff) == 13628);
static_assert(offsetof(ChannelRecord, wizardCode) == 13632);
static_assert(offsetof(ChannelRecord, speakerVariant) == 13636);

}  // namespace t5
