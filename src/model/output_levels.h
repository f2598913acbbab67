#pragma once

// The output levels: eight channel levels per preset and the two unit-wide
// levels (master Volume and Sub Vol), with one change flag per fader and a
// request to send everything. The output level panel shows and edits them;
// the worker sends the flagged ones.

#include <array>
#include <mutex>

#include "types.h"

namespace t5 {

class OutputLevels {
 public:
  static constexpr int kFaders = 10;  // 0..7 channels, 8 Volume, 9 Sub Vol
  static constexpr int kVolumeFader = 8;
  static constexpr int kSubVolFader = 9;
  static constexpr float kChannelMin = -40.0f;
  static constexpr float kVolumeMin = -60.0f;
  static constexpr float kSubVolMin = -12.0f;
  static constexpr float kChannelDefault = -3.0f;

  OutputLevels();

  int currentPreset() const { return currentPreset_; }
  float level(int preset, int output) const;
  float volume() const { return volume_; }
  float subVol() const { return subVol_; }

  // Each setter limits the value to the fader's range; an edit of the shown
  // preset raises that fader's flag.
  void setLevel(int preset, int output, float db);
  void setVolume(float db);
  void setSubVol(float db);
  // Several channels of one preset under one hold of the lock, so that a
  // group move reaches the unit in one pass.
  void setLevels(int preset, const std::array<float, kOutputCount>& db, const std::array<bool, kOutputCount>& which);
  // The unit's own report of its Volume (the remote control turned it):
  // kept and shown, not sent back.
  void takeVolumeFromUnit(float db);

  // Shows another preset: all eight channels are flagged. Ignored when
  // already current or out of range.
  void setPreset(int preset);
  // Copies one preset's levels to another; an invalid source sets 0 dB.
  void copyLevels(int from, int to);
  // Every level of both presets, Volume and Sub Vol to 0 dB.
  void clearLevels();
  // Construction values: channels -3 dB, Volume and Sub Vol 0 dB.
  void resetLevels();

  void requestFullSend();
  void clearChangeFlags();

  // Worker side: the lock guards the flags, the full-send request and the levels.
  std::mutex& lock() { return lock_; }
  int& changeFlag(int fader) { return flags_[static_cast<std::size_t>(fader < 0 || fader >= kFaders ? 0 : fader)]; }
  int& fullSendRequest() { return fullSend_; }

  // Levels read back from the unit: [preset * 8 + output], [16] Sub Vol, [17] Volume.
  // A level that could not be decoded (NaN) is taken as the fader's floor
  // (a channel's default), never as 0 dB.
  void applyUnitDump(const std::array<float, 18>& dump);

 private:
  std::array<std::array<float, kOutputCount>, kPresetCount> levels_{};
  float volume_ = 0.0f;
  float subVol_ = 0.0f;
  int currentPreset_ = 0;
  std::array<int, kFaders> flags_{};
  int fullSend_ = 0;
  std::mutex lock_;
};

}  // namespace t5
