/*
 * Decides, from positions and speaker types only, whether a speaker may join the current
 * multi-selection, and whether a role's codes lie in the named ranges.
 */
#include "speaker_selection.h"

#include "model/types.h"

namespace t5::panels {
namespace {

namespace P = SpeakerPosition;
namespace T = SpeakerType;

// Any of the three subwoofer types: mono, left or right.
bool isSubwooferType(int type) { return type == T::SubwooferR || type == T::Subwoofer || type == T::SubwooferL; }
bool isLeft(int position) { return position == P::FrontLeft || position == P::RearLeft; }
bool isRight(int position) { return position == P::FrontRight || position == P::RearRight; }

}  // namespace

bool mayJoinSelection(std::span<const SpeakerRef> selected, SpeakerRef c) {
  // Any speaker may start a selection.
  if (selected.empty()) return true;
  // The side of the selection: its first speaker that is neither centre nor subwoofer.
  int side = -1;
  bool center = false, anySub = false, mono = false, subL = false, subR = false;
  for (const SpeakerRef& s : selected) {
    if (side == -1 && s.position != P::Center && s.position != P::Subwoofer) side = s.position;
    center = center || s.position == P::Center;
    anySub = anySub || isSubwooferType(s.type);
    mono = mono || s.type == T::Subwoofer;
    subL = subL || s.type == T::SubwooferL;
    subR = subR || s.type == T::SubwooferR;
  }
  // Once the selection has a side, only that position or a subwoofer playing on that side may
  // join. For example, with Front Left selected, Subwoofer L joins but Rear Left does not.
  if (side != -1) {
    if (c.position == side) return true;
    if (isLeft(side) && (c.type == T::Subwoofer || c.type == T::SubwooferL)) return true;
    if (isRight(side) && (c.type == T::Subwoofer || c.type == T::SubwooferR)) return true;
    return false;
  }
  // Centre only: another centre speaker, or a subwoofer when the selection has none yet.
  if (center) return (isSubwooferType(c.type) && !anySub) || c.position == P::Center;
  if (mono)
    return c.position == P::FrontLeft || c.position == P::Center || c.position == P::FrontRight ||
           c.position == P::RearRight || c.position == P::RearLeft;
  if (subL) return c.position == P::FrontLeft || c.position == P::Center || c.position == P::RearLeft;
  if (subR) return c.position == P::Center || c.position == P::FrontRight || c.position == P::RearRight;
  // Anything not matched above is refused.
  return false;
}

bool isNamedRole(int position, int type) {
  // Both codes must lie in their name tables' ranges, from 0 to Count-1.
  return position >= 0 && position < P::Count && type >= 0 && type < T::Count;
}

}  // namespace t5::panels
