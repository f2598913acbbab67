/*
 * Holds the played source and four enable flags, with every mutator taking the mutex. Master is
 * enabled at construction and every write path keeps it enabled, so revalidate always has
 * somewhere to go. Optical is forced off whenever the expansion flag is clear. select,
 * selectMaster and revalidate raise the changed flag when they move the played source.
 */
#include "input_sources.h"

namespace t5 {

InputSources::InputSources() = default;

int InputSources::enabled(int source) const {
  return source >= 0 && source < kCount ? enabled_[static_cast<std::size_t>(source)] : 0;
}

// The lock is already held. The current source is kept while it is still enabled; otherwise it
// moves to the lowest enabled index.
void InputSources::revalidate() {
  if (currentSource_ >= 0 && currentSource_ < kCount && enabled_[static_cast<std::size_t>(currentSource_)])
    return;
  for (int s = 0; s < kCount; ++s)
    if (enabled_[static_cast<std::size_t>(s)]) {
      currentSource_ = s;
      changed_ = 1;
      return;
    }
}

bool InputSources::select(int source) {
  std::scoped_lock l(lock_);
  // An out-of-range, disabled or already current source returns false and leaves changed_
  // untouched.
  if (source < 0 || source >= kCount || !enabled_[static_cast<std::size_t>(source)] || source == currentSource_)
    return false;
  currentSource_ = source;
  changed_ = 1;
  return true;
}

void InputSources::selectMaster() {
  std::scoped_lock l(lock_);
  if (currentSource_ != kMaster) changed_ = 1;
  currentSource_ = kMaster;
}

// flags[0..2] map to sources 1..3, and any count above 3 is ignored. For example, flags {1,0,1}
// with the expansion off give Aux 1, source 2 off and Optical 0.
void InputSources::setEnables(const int* flags, int count) {
  std::scoped_lock l(lock_);
  for (int i = 0; i < count && i < 3; ++i) {
    int v = flags[i] ? 1 : 0;
    if (i + 1 == kOptical && !expansion_) v = 0;
    enabled_[static_cast<std::size_t>(i + 1)] = v;
  }
  changed_ = 1;
  revalidate();
}

void InputSources::resetSources() {
  std::scoped_lock l(lock_);
  currentSource_ = kMaster;
  enabled_ = {1, 1, 1, expansion_};
  changed_ = 1;
}

// Turning the expansion on re-enables Optical even if setEnables had cleared it.
void InputSources::setExpansion(int expansion) {
  std::scoped_lock l(lock_);
  expansion_ = expansion ? 1 : 0;
  if (expansion_ && !enabled_[kOptical]) {
    enabled_[kOptical] = 1;
  } else if (!expansion_ && enabled_[kOptical]) {
    enabled_[kOptical] = 0;
    if (currentSource_ == kOptical) {
      currentSource_ = kMaster;
      changed_ = 1;
    }
  }
}

void InputSources::load(const std::array<int, kCount>& flags) {
  std::scoped_lock l(lock_);
  for (std::size_t i = 0; i < kCount; ++i) enabled_[i] = flags[i] ? 1 : 0;
  enabled_[kMaster] = 1;
  if (!expansion_) enabled_[kOptical] = 0;
  changed_ = 1;
  revalidate();
}

// The reported value is taken as is. changed_ is raised only if revalidate has to move off a
// disabled or out-of-range report.
void InputSources::applyUnitDump(int source) {
  std::scoped_lock l(lock_);
  currentSource_ = source;
  revalidate();
}

}  // namespace t5
