#pragma once

// Which input the unit plays (0 Master, 1 Aux, 2 a source no control offers,
// 3 Optical) and which sources exist. Optical exists only while the unit has
// its expansion input.

#include <array>
#include <mutex>

namespace t5 {

class InputSources {
 public:
  static constexpr int kMaster = 0;
  static constexpr int kAux = 1;
  static constexpr int kOptical = 3;
  static constexpr int kCount = 4;

  InputSources();

  int currentSource() const { return currentSource_; }
  int enabled(int source) const;
  const std::array<int, kCount>& enables() const { return enabled_; }
  int expansion() const { return expansion_; }

  // Selects an enabled source; returns whether the selection changed.
  bool select(int source);
  void selectMaster();
  // Sets the external sources 1..3 from up to three flags.
  void setEnables(const int* flags, int count);
  void resetSources();
  void setExpansion(int expansion);
  // The four flags of a setup file: Master forced on, Optical only with the expansion.
  void load(const std::array<int, kCount>& flags);
  // The unit's reported source.
  void applyUnitDump(int source);

  std::mutex& lock() { return lock_; }
  int& changed() { return changed_; }

 private:
  void revalidate();  // callers hold the lock
  int currentSource_ = kMaster;
  int changed_ = 1;
  std::array<int, kCount> enabled_{1, 1, 0, 1};
  int expansion_ = 1;
  std::mutex lock_;
};

}  // namespace t5
