#pragma once

// Unit-wide values the application keeps beside the setup: the active
// preset, start-up and shut-down delays, the two source option bytes,
// expansion and working mode. Each value the worker sends has a pending flag
// under its own lock.

#include <array>
#include <cstdint>
#include <mutex>

namespace t5 {

struct SoftwareVersion {
  std::array<std::uint32_t, 4> parts{};
  // The first differing number decides.
  friend auto operator<=>(const SoftwareVersion&, const SoftwareVersion&) = default;
};

class UnitSettings {
 public:
  static constexpr std::uint16_t kMaxDelay = 60000;

  int currentPreset() const { return currentPreset_; }
  void setCurrentPreset(int preset);  // marks it pending
  std::uint16_t startupDelay() const { return startupDelay_; }
  std::uint16_t shutdownDelay() const { return shutdownDelay_; }
  void setDelays(std::uint32_t startup, std::uint32_t shutdown);  // each limited to 60000; pending
  std::uint8_t outputSetting(int i) const { return outputSetting_[i == 0 ? 0 : 1]; }
  // A byte is kept when 0 or 1, or 2 while the expansion is present; anything else is 0.
  void setOutputSetting(std::uint8_t first, std::uint8_t second);
  int expansionPresent() const { return expansionPresent_; }
  void setExpansionPresent(int v) { expansionPresent_ = v ? 1 : 0; }
  int workingMode() const { return workingMode_; }
  void setWorkingMode(int mode);  // marks it pending

  // Values read back from the unit: taken as they are, nothing marked pending.
  void takeFromUnit(int preset, int mode, std::uint16_t startup, std::uint16_t shutdown, std::uint8_t first,
                    std::uint8_t second);

  std::mutex& presetLock() { return presetLock_; }
  std::mutex& delaysLock() { return delaysLock_; }
  std::mutex& outputSettingLock() { return outputSettingLock_; }
  std::mutex& workingModeLock() { return workingModeLock_; }
  int& presetPending() { return presetPending_; }
  int& delaysPending() { return delaysPending_; }
  int& outputSettingPending() { return outputSettingPending_; }
  int& workingModePending() { return workingModePending_; }

 private:
  int currentPreset_ = 0;
  int presetPending_ = 0;
  std::uint16_t startupDelay_ = 2000;
  std::uint16_t shutdownDelay_ = 2000;
  int delaysPending_ = 0;
  std::array<std::uint8_t, 2> outputSetting_{0, 0};
  int outputSettingPending_ = 0;
  int expansionPresent_ = 1;
  int workingMode_ = 1;
  int workingModePending_ = 0;
  std::mutex presetLock_;
  std::mutex delaysLock_;
  std::mutex outputSettingLock_;
  std::mutex workingModeLock_;
};

}  // namespace t5
