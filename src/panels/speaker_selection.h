#pragma once

// Which speakers may be edited together. A multi-selection is one side of
// the car (or the centre line) with the subwoofer that plays on that side,
// so that the group sum on the chart means something acoustically. The
// channel map and the car picture both apply this rule.

#include <span>

namespace t5::panels {

struct SpeakerRef {
  int position = -1;
  int type = -1;
  friend bool operator==(const SpeakerRef&, const SpeakerRef&) = default;
};

// Whether `candidate` may join a selection that already holds `selected`.
bool mayJoinSelection(std::span<const SpeakerRef> selected, SpeakerRef candidate);

// A role whose codes have texts in the name tables. The unit and old files
// may carry other codes; they count as no speaker.
bool isNamedRole(int position, int type);

}  // namespace t5::panels
