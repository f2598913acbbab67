#pragma once

// The rules of the wizard's three speaker pages, without windows: which
// speakers are installed (and the pairs that follow each other), which of
// them share an output through a passive crossover (the xover boxes and the
// outputs they leave needed), and which output drives each remaining entry
// (first numbers, steps, conflicts). The car picture in wizard mode draws
// and clicks these; the wizard keeps the speaker list they start from.
//
// Every function takes and checks its indices: positions 0..5, types 0..6,
// outputs -1..7, variants 0..9; anything else is no speaker, never an index.

#include <array>
#include <optional>
#include <vector>

#include "model/records.h"

namespace t5::panels::wizard {

inline constexpr int kListSize = 26;     // the speaker list's and the output list's capacity
inline constexpr int kKnownSpeakers = 15;
inline constexpr int kBoxes = 7;         // the xover check boxes
inline constexpr int kUnitOutputs = 8;

struct Speaker {
  int output = -1;
  int position = -1;
  int type = -1;
  int code = 0;
  bool grouped = false;
  bool available = false;
};
using SpeakerList = std::array<Speaker, kListSize>;

// The 15 speakers the wizard knows, in list order, none available.
SpeakerList knownSpeakers();
// The list index of (position, type), or -1.
int indexOf(const SpeakerList& list, int position, int type);
int countAvailable(const SpeakerList& list);
int countAvailableAt(const SpeakerList& list, int position);
bool availableAt(const SpeakerList& list, int position, int type);

// --- Set Available Speakers ---
// The user lit or darkened one speaker: the list takes its state, the mirror
// speaker (left/right) the same, Subwoofer L and R follow each other, and the
// stereo and mono subwoofers exclude each other.
void selectSpeaker(SpeakerList& list, int position, int type, bool lit);
// The availability that a setup's records stand for (a grouped record stands
// for every driver of its group; a Full record without a group for none).
void markFromRecords(SpeakerList& list, const std::array<ChannelRecord, kOutputCount>& presetA);

// --- passive groups ---
// The drivers a variant joins (types, in ascending order), empty for 0 and
// for a variant that does not exist at that position.
std::vector<int> variantMembers(int position, int variant);
// The entry a group of drivers at a position becomes: its type and variant;
// nullopt when the drivers form no group there.
struct GroupEntry {
  int type = -1;
  int variant = 0;
};
std::optional<GroupEntry> groupEntry(int position, const std::vector<int>& types);

struct PassiveGroup {
  int count = 0;
  std::array<int, 3> positions{-1, -1, -1};
  std::array<int, 3> types{-1, -1, -1};
  std::array<int, 3> states{};
};

// The xover boxes of Set Passive Cross-over Configuration.
struct Boxes {
  std::array<int, kBoxes> checked{};
  std::array<bool, kBoxes> shown{};
};
// Which boxes the available speakers show (the states are kept).
void showBoxes(Boxes& boxes, const SpeakerList& list);
// Where box b sits relative to its position's anchor, and its picture, for
// the current availability; the position the box belongs to.
struct BoxPlace {
  int position = -1;
  int dx = 0, dy = 0;
  int bitmap = 0;
};
BoxPlace boxPlace(int box, const SpeakerList& list);
// The group a box sets, with each member's state (the box's).
PassiveGroup boxGroup(int box, const SpeakerList& list, int state);
// A click on a shown box: the new states (mirror and 2-way/3-way
// exclusivity), and the groups to report, in order.
std::vector<PassiveGroup> clickBox(Boxes& boxes, const SpeakerList& list, int box);
// The wizard's side of a reported group: the position's first entry
// (its Woofer) is ungrouped, then each member takes its state.
void applyGroup(SpeakerList& list, const PassiveGroup& g);
int outputsNeeded(const Boxes& boxes, const SpeakerList& list);
// The boxes that the current setup (preset A's records) stands for: a
// position whose available speakers are exactly the setup's, with a group
// among them, gets its box (the three-way one with three speakers).
std::vector<int> boxesFromRecords(const Boxes& boxes, const SpeakerList& list,
                                  const std::array<ChannelRecord, kOutputCount>& presetA);

// --- Assign Output Channels ---
struct OutputEntry {
  int output = -1;
  int position = -1;
  int type = -1;
  int code = 0;
  int variant = 0;
};
// The entries of the available speakers (grouped ones once, as their group),
// in position order and type order; each keeps the output of the entry at
// the same place in `previous`; then the first outputs are given.
std::vector<OutputEntry> buildEntries(const SpeakerList& list, const std::vector<OutputEntry>& previous);
// The pair partner's index, or -1; whether entry i is its pair's first member.
int partnerOf(const std::vector<OutputEntry>& entries, int i);
bool firstOfPair(const OutputEntry& e);
void assignFirstOutputs(std::vector<OutputEntry>& entries);
// One step of entry i (up or down); false when nothing changed.
bool stepOutput(std::vector<OutputEntry>& entries, int i, bool up);
// Whether entry i shares its output with another; whether any does.
bool sharesOutput(const std::vector<OutputEntry>& entries, int i);
bool anyConflict(const std::vector<OutputEntry>& entries);

}  // namespace t5::panels::wizard
