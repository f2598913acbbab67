/*
 * Keeps the speaker pages' rules over a fixed 26-slot list whose first 15 slots hold the known
 * (position, type) pairs and whose other slots keep position -1, so no lookup ever finds them.
 * Availability comes from selectSpeaker (user clicks, with mirror and subwoofer rules) or from
 * markFromRecords (preset A). showBoxes and clickBox turn it into xover box states and the
 * PassiveGroups that applyGroup writes back as grouped flags. buildEntries then turns available
 * speakers into output entries, one per group. assignFirstOutputs and stepOutput place pair
 * partners on adjacent outputs, and sharesOutput and anyConflict find collisions.
 */
#include "wizard_speakers.h"

#include <algorithm>

#include "model/types.h"

namespace t5::panels::wizard {

namespace P = SpeakerPosition;
namespace T = SpeakerType;

namespace {

// Positions and types are plain indices; kPositions and kTypes bound what validPosition and
// validType accept.
constexpr int kPositions = 6, kTypes = 7;
constexpr int kFull = 0, kWoofer = 1, kMid = 2, kTweeter = 3, kSubR = 4, kSubMono = 5, kSubL = 6;
constexpr int kFL = 0, kC = 1, kFR = 2, kRR = 3, kSub = 4, kRL = 5;

bool validPosition(int p) { return p >= 0 && p < kPositions; }
bool validType(int t) { return t >= 0 && t < kTypes; }

// Only the four side positions mirror; centre and subwoofer return -1, so selectSpeaker and
// partnerOf pair those by their own rules.
int mirrorPosition(int p) {
  switch (p) {
    case kFL: return kFR;
    case kFR: return kFL;
    case kRL: return kRR;
    case kRR: return kRL;
    default: return -1;
  }
}

// A pair the list lacks is ignored, so mirroring to a speaker that isn't known changes nothing.
void setAvailable(SpeakerList& list, int position, int type, bool on) {
  const int i = indexOf(list, position, type);
  if (i >= 0) list[static_cast<std::size_t>(i)].available = on;
}

// The boxes' position and their mirrored box.
constexpr std::array<int, kBoxes> kBoxPosition{kFL, kFL, kC, kFR, kFR, kRR, kRL};
// Box 0 mirrors 3, 1 mirrors 4 and 5 mirrors 6; the centre box 2 has no mirror.
constexpr std::array<int, kBoxes> kMirror{3, 4, -1, 0, 1, 6, 5};

// Sorted ascending so boxesFromRecords can compare it with its sorted, de-duplicated setup.
std::vector<int> availableTypes(const SpeakerList& list, int position) {
  std::vector<int> out;
  for (const Speaker& s : list)
    if (s.available && s.position == position && validType(s.type)) out.push_back(s.type);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// Slots 15..25 keep the Speaker defaults (position -1, not available).
SpeakerList knownSpeakers() {
  SpeakerList list{};
  const std::array<std::pair<int, int>, kKnownSpeakers> known{{{kFL, kWoofer},
                                                               {kFL, kMid},
                                                               {kFL, kTweeter},
                                                               {kFR, kWoofer},
                                                               {kFR, kMid},
                                                               {kFR, kTweeter},
                                                               {kRL, kWoofer},
                                                               {kRL, kTweeter},
                                                               {kRR, kWoofer},
                                                               {kRR, kTweeter},
                                                               {kC, kWoofer},
                                                               {kC, kTweeter},
                                                               {kSub, kSubL},
                                                               {kSub, kSubMono},
                                                               {kSub, kSubR}}};
  for (std::size_t i = 0; i < known.size(); ++i) {
    list[i].position = known[i].first;
    list[i].type = known[i].second;
  }
  return list;
}

// Linear search; the range check lets callers index the list with any result that isn't negative.
int indexOf(const SpeakerList& list, int position, int type) {
  if (!validPosition(position) || !validType(type)) return -1;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].position == position && list[i].type == type) return static_cast<int>(i);
  return -1;
}

// Unused slots carry position -1 and are excluded here even if marked available.
int countAvailable(const SpeakerList& list) {
  return static_cast<int>(std::count_if(list.begin(), list.end(), [](const Speaker& s) { return s.available && s.position >= 0; }));
}

int countAvailableAt(const SpeakerList& list, int position) {
  return static_cast<int>(std::count_if(list.begin(), list.end(),
                                        [position](const Speaker& s) { return s.available && s.position == position; }));
}

bool availableAt(const SpeakerList& list, int position, int type) {
  const int i = indexOf(list, position, type);
  return i >= 0 && list[static_cast<std::size_t>(i)].available;
}

// Example: lighting (kSub, kSubL) lights both SubL and SubR and darkens SubMono; lighting SubMono
// darkens both stereo subs; darkening SubMono changes only itself.
void selectSpeaker(SpeakerList& list, int position, int type, bool lit) {
  if (indexOf(list, position, type) < 0) return;
  setAvailable(list, position, type, lit);
  if (const int m = mirrorPosition(position); m >= 0) setAvailable(list, m, type, lit);
  if (position == kSub) {
    if (type == kSubL || type == kSubR) {
      setAvailable(list, kSub, kSubL, lit);
      setAvailable(list, kSub, kSubR, lit);
      if (lit) setAvailable(list, kSub, kSubMono, false);
    } else if (type == kSubMono && lit) {
      setAvailable(list, kSub, kSubL, false);
      setAvailable(list, kSub, kSubR, false);
    }
  }
}

// Variants 1..3 exist on either left side, 4 only front left; 5..8 are their right-side
// counterparts and 9 is the centre. Members come out ascending because kWoofer < kMid < kTweeter.
// Example: variantMembers(kRL, 2) is {Woofer, Tweeter}, variantMembers(kRL, 5) is empty.
std::vector<int> variantMembers(int position, int variant) {
  const bool left = position == kFL || position == kRL;
  const bool right = position == kFR || position == kRR;
  switch (variant) {
    case 1: return left ? std::vector<int>{kWoofer, kMid} : std::vector<int>{};
    case 2: return left ? std::vector<int>{kWoofer, kTweeter} : std::vector<int>{};
    case 3: return left ? std::vector<int>{kMid, kTweeter} : std::vector<int>{};
    case 4: return position == kFL ? std::vector<int>{kWoofer, kMid, kTweeter} : std::vector<int>{};
    case 5: return right ? std::vector<int>{kWoofer, kMid} : std::vector<int>{};
    case 6: return right ? std::vector<int>{kWoofer, kTweeter} : std::vector<int>{};
    case 7: return right ? std::vector<int>{kMid, kTweeter} : std::vector<int>{};
    case 8: return position == kFR ? std::vector<int>{kWoofer, kMid, kTweeter} : std::vector<int>{};
    case 9: return position == kC ? std::vector<int>{kWoofer, kTweeter} : std::vector<int>{};
    default: return {};
  }
}

// The input is sorted, then matched exactly against each variant at that position. Three drivers
// and Woofer+Tweeter become kFull, Woofer+Mid kWoofer, Mid+Tweeter kMid. Example: FR with
// {Tweeter, Mid} sorts to {Mid, Tweeter}, matches variant 7 and gives {kMid, 7}.
std::optional<GroupEntry> groupEntry(int position, const std::vector<int>& typesIn) {
  std::vector<int> types = typesIn;
  if (types.size() < 2) return std::nullopt;
  std::sort(types.begin(), types.end());
  for (int v = 1; v <= 9; ++v) {
    if (variantMembers(position, v) != types) continue;
    const int type = types.size() == 3 ? kFull : types == std::vector<int>{kWoofer, kMid} ? kWoofer
                                               : types == std::vector<int>{kMid, kTweeter} ? kMid
                                                                                            : kFull;
    return GroupEntry{type, v};
  }
  return std::nullopt;
}

// Everything is cleared first, so availability reflects only preset A. Unassigned or out-of-range
// records are skipped, and a variant that doesn't exist at the record's position marks nothing.
void markFromRecords(SpeakerList& list, const std::array<ChannelRecord, kOutputCount>& presetA) {
  for (Speaker& s : list) s.available = false;
  for (const ChannelRecord& r : presetA) {
    if (!r.isAssigned() || !validPosition(r.position) || !validType(r.speakerType)) continue;
    if (r.speakerVariant != 0) {
      for (int t : variantMembers(r.position, r.speakerVariant)) setAvailable(list, r.position, t, true);
    } else if (r.speakerType != kFull) {
      setAvailable(list, r.position, r.speakerType, true);
    }
  }
}

// --- boxes ---

void showBoxes(Boxes& boxes, const SpeakerList& list) {
  // The checked states are left as they are; only visibility follows the counts at each position.
  const int fl = countAvailableAt(list, kFL), fr = countAvailableAt(list, kFR);
  boxes.shown[0] = fl == 2 || fl == 3;
  boxes.shown[1] = fl == 3;
  boxes.shown[2] = countAvailableAt(list, kC) == 2;
  boxes.shown[3] = fr == 2 || fr == 3;
  boxes.shown[4] = fr == 3;
  boxes.shown[5] = countAvailableAt(list, kRR) == 2;
  boxes.shown[6] = countAvailableAt(list, kRL) == 2;
}

// Box 0 and box 3 move up when their side has three speakers; the bitmap numbers are passed
// through as given. An out-of-range box gives position -1.
BoxPlace boxPlace(int box, const SpeakerList& list) {
  if (box < 0 || box >= kBoxes) return {};
  const int p = kBoxPosition[static_cast<std::size_t>(box)];
  const bool three = countAvailableAt(list, p) == 3;
  switch (box) {
    case 0: return three ? BoxPlace{p, -70, -35, 204} : BoxPlace{p, -74, -20, 204};
    case 1: return {p, -120, -35, 202};
    case 2: return {p, -40, -42, 201};
    case 3: return three ? BoxPlace{p, 22, -35, 200} : BoxPlace{p, 22, -20, 200};
    case 4: return {p, 72, -35, 203};
    case 5: return {p, 22, -15, 200};
    default: return {p, -74, -15, 204};
  }
}

// With three speakers, box 0 or 3 groups Mid and Tweeter and leaves the Woofer separate. With two,
// the Woofer is joined by Mid if present, else Tweeter. Example: FL with Woofer and Tweeter gives
// {Woofer, Tweeter}. Every member's state is the box's, normalised to 0 or 1.
PassiveGroup boxGroup(int box, const SpeakerList& list, int state) {
  PassiveGroup g;
  if (box < 0 || box >= kBoxes) return g;
  const int p = kBoxPosition[static_cast<std::size_t>(box)];
  std::vector<int> types;
  if (box == 1 || box == 4) {
    types = {kWoofer, kMid, kTweeter};
  } else if (box == 0 || box == 3) {
    if (countAvailableAt(list, p) == 3) types = {kMid, kTweeter};
    else if (availableAt(list, p, kWoofer)) types = {kWoofer, availableAt(list, p, kMid) ? kMid : kTweeter};
    else types = {kMid, kTweeter};
  } else {
    types = {kWoofer, kTweeter};
  }
  g.count = static_cast<int>(types.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    g.positions[i] = p;
    g.types[i] = types[i];
    g.states[i] = state ? 1 : 0;
  }
  return g;
}

// The clicked box toggles and its shown mirror takes the same new state rather than toggling
// itself. Example: clicking unchecked box 1 while 0 and 3 are checked reports, in order, group 0
// off, group 3 off, group 1 on, group 4 on; the mirror's clear calls find 0 and 3 already cleared
// and add nothing.
std::vector<PassiveGroup> clickBox(Boxes& boxes, const SpeakerList& list, int box) {
  std::vector<PassiveGroup> out;
  if (box < 0 || box >= kBoxes || !boxes.shown[static_cast<std::size_t>(box)]) return out;
  const int state = boxes.checked[static_cast<std::size_t>(box)] ? 0 : 1;
  // A box cleared by another one gives up its group like an untick, and
  // before the new group: with unmatched sides no mirror regroups its speakers.
  const auto clear = [&](int b) {
    if (!boxes.checked[static_cast<std::size_t>(b)]) return;
    boxes.checked[static_cast<std::size_t>(b)] = 0;
    out.push_back(boxGroup(b, list, 0));
  };
  const auto set = [&](int b) {
    // A three-way group and a two-way group at the front exclude each other.
    if (state && (b == 0 || b == 3) && countAvailableAt(list, kBoxPosition[static_cast<std::size_t>(b)]) == 3) {
      clear(1);
      clear(4);
    }
    if (state && (b == 1 || b == 4)) {
      clear(0);
      clear(3);
    }
    // Clearing happens before this store so the order of the reported groups puts every untick
    // ahead of the new group.
    boxes.checked[static_cast<std::size_t>(b)] = state;
    out.push_back(boxGroup(b, list, state));
  };
  set(box);
  if (const int m = kMirror[static_cast<std::size_t>(box)]; m >= 0 && boxes.shown[static_cast<std::size_t>(m)]) set(m);
  return out;
}

// A count outside 1..3 is ignored. Because a three-speaker box 0 or 3 reports only Mid and
// Tweeter, the reset of the first entry keeps a Woofer from an earlier three-way group from
// staying grouped.
void applyGroup(SpeakerList& list, const PassiveGroup& g) {
  if (g.count < 1 || g.count > 3) return;
  const int p = g.positions[0];
  for (Speaker& s : list)
    if (s.position == p && validPosition(p)) {
      s.grouped = false;
      break;
    }
  for (std::size_t i = 0; i < static_cast<std::size_t>(g.count); ++i) {
    const int k = indexOf(list, g.positions[i], g.types[i]);
    if (k >= 0) list[static_cast<std::size_t>(k)].grouped = g.states[i] != 0;
  }
}

// A checked three-way box saves two outputs and a two-way box one; hidden boxes save nothing.
// Example: FL with three speakers and only box 0 checked needs 3 - 1 = 2 outputs. Each position's
// result is clamped at zero, and subwoofers always count in full.
int outputsNeeded(const Boxes& boxes, const SpeakerList& list) {
  const auto on = [&](int b) { return boxes.shown[static_cast<std::size_t>(b)] && boxes.checked[static_cast<std::size_t>(b)]; };
  int total = 0;
  for (int p = 0; p < kPositions; ++p) {
    int n = countAvailableAt(list, p);
    if (p == kFL) n -= on(1) ? 2 : on(0) ? 1 : 0;
    else if (p == kFR) n -= on(4) ? 2 : on(3) ? 1 : 0;
    else if (p == kC) n -= on(2) ? 1 : 0;
    else if (p == kRR) n -= on(5) ? 1 : 0;
    else if (p == kRL) n -= on(6) ? 1 : 0;
    total += std::max(0, n);
  }
  return total;
}

// The subwoofer is never considered, and a position needs at least two available types. A position
// gets a box only if some record there carries a variant that exists at that position and the
// union of the records' drivers equals its available types. Example: FL with Woofer, Mid and
// Tweeter and one variant-4 record gives box 1.
std::vector<int> boxesFromRecords(const Boxes& boxes, const SpeakerList& list,
                                  const std::array<ChannelRecord, kOutputCount>& presetA) {
  std::vector<int> out;
  for (int p : {kFL, kC, kFR, kRR, kRL}) {
    const std::vector<int> avail = availableTypes(list, p);
    if (avail.size() < 2) continue;
    std::vector<int> setup;
    bool grouped = false;
    for (const ChannelRecord& r : presetA) {
      if (!r.isAssigned() || r.position != p || !validType(r.speakerType)) continue;
      if (r.speakerVariant != 0) {
        const std::vector<int> m = variantMembers(p, r.speakerVariant);
        grouped = grouped || !m.empty();
        setup.insert(setup.end(), m.begin(), m.end());
      } else if (r.speakerType != kFull) {
        setup.push_back(r.speakerType);
      }
    }
    std::sort(setup.begin(), setup.end());
    setup.erase(std::unique(setup.begin(), setup.end()), setup.end());
    if (!grouped || setup != avail) continue;
    int box = -1;
    if (p == kFL) box = avail.size() == 3 ? 1 : 0;
    else if (p == kFR) box = avail.size() == 3 ? 4 : 3;
    else if (p == kC) box = 2;
    else if (p == kRR) box = 5;
    else box = 6;
    // A box that isn't shown is left out even when the records match it.
    if (boxes.shown[static_cast<std::size_t>(box)]) out.push_back(box);
  }
  return out;
}

// --- outputs ---

std::vector<OutputEntry> buildEntries(const SpeakerList& list, const std::vector<OutputEntry>& previous) {
  // Positions go FL, C, FR, RR, Sub, RL and types 0..6 within each; a group entry is placed at its
  // group type's slot. Example: FR with all three drivers and Mid+Tweeter grouped yields the
  // Woofer alone, then one kMid entry with variant 7. Once kListSize entries exist, every
  // remaining iteration breaks at once.
  std::vector<OutputEntry> entries;
  for (int p : {kFL, kC, kFR, kRR, kSub, kRL}) {
    std::vector<int> groupedTypes;
    for (const Speaker& s : list)
      if (s.available && s.grouped && s.position == p) groupedTypes.push_back(s.type);
    const std::optional<GroupEntry> group = groupEntry(p, groupedTypes);
    for (int t = 0; t < kTypes; ++t) {
      if (entries.size() >= static_cast<std::size_t>(kListSize)) break;
      const int i = indexOf(list, p, t);
      const bool single = i >= 0 && list[static_cast<std::size_t>(i)].available &&
                          (!list[static_cast<std::size_t>(i)].grouped || !group);
      if (single) entries.push_back(OutputEntry{-1, p, t, list[static_cast<std::size_t>(i)].code, 0});
      if (group && group->type == t) {
        // The group's code is the one the unit reported for its first driver.
        int code = 0;
        // Members are scanned in list order, and a member whose code is zero lets the next
        // member's code be taken.
        for (int m : groupedTypes)
          if (const int k = indexOf(list, p, m); k >= 0 && !code) code = list[static_cast<std::size_t>(k)].code;
        entries.push_back(OutputEntry{-1, p, t, code, group->variant});
      }
    }
  }
  // Outputs carry over by index, not by speaker: entry i takes previous[i].output whatever speaker
  // that was, and entries beyond previous keep -1 for assignFirstOutputs.
  for (std::size_t i = 0; i < entries.size() && i < previous.size(); ++i) entries[i].output = previous[i].output;
  assignFirstOutputs(entries);
  return entries;
}

// The first member of a pair takes the even output: left sides, SubL, and the centre Tweeter.
bool firstOfPair(const OutputEntry& e) {
  return e.position == kFL || e.position == kRL || (e.position == kSub && e.type == kSubL) ||
         (e.position == kC && e.type == kTweeter);
}

// Partners match on position and type only; the variant is not compared. SubMono and any other
// unpaired entry return -1.
int partnerOf(const std::vector<OutputEntry>& entries, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= entries.size()) return -1;
  const OutputEntry& e = entries[static_cast<std::size_t>(i)];
  int wantPos = -1, wantType = -1;
  if (const int m = mirrorPosition(e.position); m >= 0) {
    wantPos = m;
    wantType = e.type;
  } else if (e.position == kSub && (e.type == kSubL || e.type == kSubR)) {
    wantPos = kSub;
    wantType = e.type == kSubL ? kSubR : kSubL;
  } else if (e.position == kC && (e.type == kWoofer || e.type == kTweeter)) {
    wantPos = kC;
    wantType = e.type == kWoofer ? kTweeter : kWoofer;
  }
  for (std::size_t k = 0; k < entries.size(); ++k)
    if (static_cast<int>(k) != i && entries[k].position == wantPos && entries[k].type == wantType) return static_cast<int>(k);
  return -1;
}

// Entries that already hold an output keep it. Example: FL Woofer, C Woofer, FR Woofer and C
// Tweeter on free outputs give FL 0 and FR 1, then C Tweeter 2 and C Woofer 3. An entry whose
// partner already has an output falls through to the single rule, taking the highest free output;
// with none free it stays -1.
void assignFirstOutputs(std::vector<OutputEntry>& entries) {
  const auto used = [&](int o) {
    return std::any_of(entries.begin(), entries.end(), [o](const OutputEntry& e) { return e.output == o; });
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].output >= 0) continue;
    const int q = partnerOf(entries, static_cast<int>(i));
    if (q >= 0 && entries[static_cast<std::size_t>(q)].output < 0) {
      for (int n = 0; n < kUnitOutputs; n += 2) {
        if (used(n) || used(n + 1)) continue;
        OutputEntry& first = firstOfPair(entries[i]) ? entries[i] : entries[static_cast<std::size_t>(q)];
        OutputEntry& second = &first == &entries[i] ? entries[static_cast<std::size_t>(q)] : entries[i];
        first.output = n;
        second.output = n + 1;
        break;
      }
      continue;  // no free pair: both stay without an output
    }
    for (int o = kUnitOutputs - 1; o >= 0; --o)
      if (!used(o)) {
        entries[i].output = o;
        break;
      }
  }
}

// A pair moves by two with its first member on the lower output, from the lower of the two current
// outputs. Example: a pair at 2/3 stepped up goes to 4/5; at 6/7 it would need 8/9, so false.
// Neither step avoids outputs other entries already use.
bool stepOutput(std::vector<OutputEntry>& entries, int i, bool up) {
  if (i < 0 || static_cast<std::size_t>(i) >= entries.size()) return false;
  OutputEntry& e = entries[static_cast<std::size_t>(i)];
  const int q = partnerOf(entries, i);
  if (q >= 0) {
    OutputEntry& other = entries[static_cast<std::size_t>(q)];
    OutputEntry& first = firstOfPair(e) ? e : other;
    OutputEntry& second = &first == &e ? other : e;
    const int m = std::min(e.output, other.output);
    const int n = up ? m + 2 : m - 2;
    if (n < 0 || n + 1 >= kUnitOutputs) return false;
    first.output = n;
    second.output = n + 1;
    return true;
  }
  const int n = e.output + (up ? 1 : -1);
  if (n < 0 || n >= kUnitOutputs) return false;
  e.output = n;
  return true;
}

// Outputs are compared as plain numbers, so two entries both without an output (-1) also count as
// sharing.
bool sharesOutput(const std::vector<OutputEntry>& entries, int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= entries.size()) return false;
  for (std::size_t k = 0; k < entries.size(); ++k)
    if (static_cast<int>(k) != i && entries[k].output == entries[static_cast<std::size_t>(i)].output) return true;
  return false;
}

// Quadratic in the entries, which buildEntries caps at kListSize.
bool anyConflict(const std::vector<OutputEntry>& entries) {
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (sharesOutput(entries, static_cast<int>(i))) return true;
  return false;
}

}  // namespace t5::panels::wizard
