/*
 * Setters check a value, store it under that value's own lock and raise its pending flag for the
 * worker to send. takeFromUnit stores read-back values under the same locks without raising any
 * flag, and keeps the old value wherever an incoming one is out of range.
 */
#include "unit_settings.h"

#include <algorithm>

namespace t5 {

void UnitSettings::setCurrentPreset(int preset) {
  if (preset != 0 && preset != 1) return;
  std::scoped_lock l(presetLock_);
  currentPreset_ = preset;
  presetPending_ = 1;
}

void UnitSettings::setDelays(std::uint32_t startup, std::uint32_t shutdown) {
  std::scoped_lock l(delaysLock_);
  // The limit is applied in 32 bits before narrowing, so 70000 becomes 60000 instead of wrapping
  // in 16 bits.
  startupDelay_ = static_cast<std::uint16_t>(std::min<std::uint32_t>(startup, kMaxDelay));
  shutdownDelay_ = static_cast<std::uint16_t>(std::min<std::uint32_t>(shutdown, kMaxDelay));
  delaysPending_ = 1;
}

void UnitSettings::setOutputSetting(std::uint8_t first, std::uint8_t second) {
  std::scoped_lock l(outputSettingLock_);
  const auto keep = [this](std::uint8_t v) -> std::uint8_t {
    // A 2 survives only while expansionPresent_ is 1; with it 0, a 2 is stored as 0.
    return (v == 0 || v == 1 || (v == 2 && expansionPresent_ == 1)) ? v : 0;
  };
  outputSetting_ = {keep(first), keep(second)};
  outputSettingPending_ = 1;
}

void UnitSettings::setWorkingMode(int mode) {
  if (mode != 0 && mode != 1) return;
  std::scoped_lock l(workingModeLock_);
  workingMode_ = mode;
  workingModePending_ = 1;
}

void UnitSettings::takeFromUnit(int preset, int mode, std::uint16_t startup, std::uint16_t shutdown,
                                std::uint8_t first, std::uint8_t second) {
  if (preset == 0 || preset == 1) {
    std::scoped_lock l(presetLock_);
    currentPreset_ = preset;
  }
  if (mode == 0 || mode == 1) {
    std::scoped_lock l(workingModeLock_);
    workingMode_ = mode;
  }
  {
    std::scoped_lock l(delaysLock_);
    // Unlike setDelays, an out-of-range delay is dropped rather than clamped: 61000 leaves the old
    // value in place.
    if (startup <= kMaxDelay) startupDelay_ = startup;
    if (shutdown <= kMaxDelay) shutdownDelay_ = shutdown;
  }
  std::scoped_lock l(outputSettingLock_);
  // Unlike setOutputSetting, a rejected byte keeps the previous byte instead of becoming 0.
  const auto taken = [this](std::uint8_t v, std::uint8_t old) -> std::uint8_t {
    return (v == 0 || v == 1 || (v == 2 && expansionPresent_ == 1)) ? v : old;
  };
  outputSetting_ = {taken(first, outputSetting_[0]), taken(second, outputSetting_[1])};
}

}  // namespace t5
