/*
 * Stores each preset's eight channel levels plus the unit-wide Volume and Sub Vol. Every stored
 * value passes through limit, which clamps it between the fader's floor and 0 dB. Edits take the
 * mutex and raise per-fader flags that tell the worker what to send. Channel edits raise flags
 * only when they touch the current preset. Switching presets, or copying into the current preset,
 * flags all eight channels. takeVolumeFromUnit and applyUnitDump change values without raising any
 * flag.
 */
#include "output_levels.h"

#include <algorithm>
#include <cmath>

namespace t5 {
namespace {

// NaN gives the fallback; anything else is clamped to [min, 0]. For example, limit(5, -40, -3)
// gives 0 and limit(-55, -40, -3) gives -40.
float limit(float db, float min, float fallback) {
  if (std::isnan(db)) return fallback;
  return std::clamp(db, min, 0.0f);
}

bool validPreset(int p) { return p >= 0 && p < kPresetCount; }

}  // namespace

// The zero-initialised members are overwritten here: channels become -3 dB and every fader flag is
// raised, so the first pass sends everything.
OutputLevels::OutputLevels() { resetLevels(); }

float OutputLevels::level(int preset, int output) const {
  if (!validPreset(preset) || output < 0 || output >= kOutputCount) return kChannelDefault;
  return levels_[static_cast<std::size_t>(preset)][static_cast<std::size_t>(output)];
}

void OutputLevels::setLevel(int preset, int output, float db) {
  if (!validPreset(preset) || output < 0 || output >= kOutputCount) return;
  std::scoped_lock l(lock_);
  levels_[static_cast<std::size_t>(preset)][static_cast<std::size_t>(output)] =
      limit(db, kChannelMin, kChannelDefault);
  // Edits to a preset that is not shown are stored silently and reach the unit only when setPreset
  // flags that preset's channels.
  if (preset == currentPreset_) flags_[static_cast<std::size_t>(output)] = 1;
}

void OutputLevels::setVolume(float db) {
  std::scoped_lock l(lock_);
  volume_ = limit(db, kVolumeMin, 0.0f);
  flags_[kVolumeFader] = 1;
}

void OutputLevels::setSubVol(float db) {
  std::scoped_lock l(lock_);
  subVol_ = limit(db, kSubVolMin, 0.0f);
  flags_[kSubVolFader] = 1;
}

void OutputLevels::setLevels(int preset, const std::array<float, kOutputCount>& db,
                             const std::array<bool, kOutputCount>& which) {
  if (!validPreset(preset)) return;
  std::scoped_lock l(lock_);
  for (std::size_t o = 0; o < kOutputCount; ++o) {
    if (!which[o]) continue;
    levels_[static_cast<std::size_t>(preset)][o] = limit(db[o], kChannelMin, kChannelDefault);
    if (preset == currentPreset_) flags_[o] = 1;
  }
}

void OutputLevels::takeVolumeFromUnit(float db) {
  std::scoped_lock l(lock_);
  volume_ = limit(db, kVolumeMin, 0.0f);
}

void OutputLevels::setPreset(int preset) {
  // The range and current checks run before the lock is taken. Volume and Sub Vol flags stay as
  // they are because they do not depend on the preset.
  if (!validPreset(preset) || preset == currentPreset_) return;
  std::scoped_lock l(lock_);
  currentPreset_ = preset;
  for (int o = 0; o < kOutputCount; ++o) flags_[static_cast<std::size_t>(o)] = 1;
}

void OutputLevels::copyLevels(int from, int to) {
  if (!validPreset(to)) return;
  std::scoped_lock l(lock_);
  auto& target = levels_[static_cast<std::size_t>(to)];
  // For example, copyLevels(-1, 1) sets every channel of preset 1 to 0 dB.
  if (validPreset(from)) target = levels_[static_cast<std::size_t>(from)];
  else target.fill(0.0f);
  if (to == currentPreset_)
    for (int o = 0; o < kOutputCount; ++o) flags_[static_cast<std::size_t>(o)] = 1;
}

// Flags all ten faders, including Volume and Sub Vol. The full-send request is left alone.
void OutputLevels::clearLevels() {
  std::scoped_lock l(lock_);
  for (auto& p : levels_) p.fill(0.0f);
  volume_ = 0.0f;
  subVol_ = 0.0f;
  flags_.fill(1);
}

void OutputLevels::resetLevels() {
  std::scoped_lock l(lock_);
  for (auto& p : levels_) p.fill(kChannelDefault);
  volume_ = 0.0f;
  subVol_ = 0.0f;
  flags_.fill(1);
}

void OutputLevels::requestFullSend() {
  std::scoped_lock l(lock_);
  fullSend_ = 1;
}

// Clears both the per-fader flags and the full-send request in one hold of the lock.
void OutputLevels::clearChangeFlags() {
  std::scoped_lock l(lock_);
  flags_.fill(0);
  fullSend_ = 0;
}

void OutputLevels::applyUnitDump(const std::array<float, 18>& dump) {
  std::scoped_lock l(lock_);
  // Entry i goes to preset i/8 and output i%8; for example, dump[11] becomes preset 1, output 3.
  // No flag is raised and the current preset is unchanged.
  for (std::size_t i = 0; i < 16; ++i) levels_[i / 8][i % 8] = limit(dump[i], kChannelMin, kChannelDefault);
  // A gain the unit's answer does not give is never taken as the loudest
  // setting, which a later full send would then play: it is the floor.
  subVol_ = limit(dump[16], kSubVolMin, kSubVolMin);
  // A NaN Volume becomes -60 dB.
  volume_ = limit(dump[17], kVolumeMin, kVolumeMin);
}

}  // namespace t5
