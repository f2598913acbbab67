/*
 * Keeps the crossover corners of outputs that share a car position consistent with each other.
 * rowAbove and rowBelow step through FreqTable, and setLoPass and setHiPass write a frequency
 * together with its matching command. applyInterlock stores an edited block on one output, moves
 * the adjoining corner of its two-way or three-way neighbour, and then calls pairCheck. pairCheck
 * works on copies and writes back only the corners that differ. makeTypeAdmissible forces a filter
 * type that the speaker type allows, and leaves the corners alone.
 */
#include "crossover_rules.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

#include "model/vocabulary.h"

namespace t5::panels {
namespace {

namespace FT = FilterType;
namespace T = SpeakerType;

// Returned by rowAbove and rowBelow when no table row lies further in that direction.
constexpr float kEdgeFallback = 3500.0f;
constexpr float kLowest = 20.0f;
constexpr float kHighest = 20000.0f;

bool hasRowAbove(float hz) {
  // A value on the table has a row above unless it is the last row. A value off the table has a
  // row above only if the last row is higher than it.
  const int i = FreqTable::indexOfValue(hz);
  if (i >= 0) return i + 1 < FreqTable::kRows;
  return FreqTable::valueAt(FreqTable::kRows - 1) > hz;
}

// Raises the upper corner above the lower one, or, at the top of the
// table, lowers the lower corner under the upper one.
void separate(CrossoverBlock& b) {
  // Called when a band pass has hiPassFreq at or under loPassFreq. Afterwards hiPassFreq is one
  // row above loPassFreq, or, if loPassFreq has no row above, loPassFreq is one row below
  // hiPassFreq.
  if (hasRowAbove(b.loPassFreq)) setHiPass(b, rowAbove(b.loPassFreq));
  else setLoPass(b, rowBelow(b.hiPassFreq));
}

bool isBand(const CrossoverBlock& b) { return b.filterType == FT::BandPass; }
bool isLow(const CrossoverBlock& b) { return b.filterType == FT::LowPass; }
bool isHigh(const CrossoverBlock& b) { return b.filterType == FT::HighPass; }

bool sameCorners(const CrossoverBlock& a, const CrossoverBlock& b) {
  // Compares both the frequencies and the commands, but not the filter type.
  return a.loPassFreq == b.loPassFreq && a.hiPassFreq == b.hiPassFreq && a.loPassFreqCmd == b.loPassFreqCmd &&
         a.hiPassFreqCmd == b.hiPassFreqCmd;
}

// The assigned outputs of a preset at a position, in output order.
std::vector<int> outputsAt(const SetupModel& m, int preset, int position) {
  std::vector<int> out;
  for (int o = 0; o < kOutputCount; ++o) {
    const ChannelRecord& r = m.record(preset, o);
    if (r.isAssigned() && r.position == position) out.push_back(o);
  }
  return out;
}

int firstOfType(const SetupModel& m, int preset, int position, int type) {
  for (int o : outputsAt(m, preset, position))
    if (m.record(preset, o).speakerType == type) return o;
  return -1;
}

// The other output at a's position with another speaker type.
int otherOutput(const SetupModel& m, int preset, int a) {
  // Returns the first output at the position with a different speaker type, or -1 when all share
  // one type.
  const ChannelRecord& r = m.record(preset, a);
  for (int o : outputsAt(m, preset, r.position))
    if (o != a && m.record(preset, o).speakerType != r.speakerType) return o;
  return -1;
}

}  // namespace

float rowAbove(float hz) {
  const int i = FreqTable::indexOfValue(hz);
  // For a value on the table, the next row up, or kEdgeFallback at the top row. For a value off
  // the table, the first row, scanning from row 0, whose value is greater.
  if (i >= 0) return i + 1 < FreqTable::kRows ? FreqTable::valueAt(i + 1) : kEdgeFallback;
  for (int r = 0; r < FreqTable::kRows; ++r)
    if (FreqTable::valueAt(r) > hz) return FreqTable::valueAt(r);
  return kEdgeFallback;
}

float rowBelow(float hz) {
  const int i = FreqTable::indexOfValue(hz);
  // Mirrors rowAbove: the previous row, or for a value off the table the last row below it
  // scanning down, or kEdgeFallback when there is none.
  if (i >= 0) return i - 1 >= 0 ? FreqTable::valueAt(i - 1) : kEdgeFallback;
  for (int r = FreqTable::kRows - 1; r >= 0; --r)
    if (FreqTable::valueAt(r) < hz) return FreqTable::valueAt(r);
  return kEdgeFallback;
}

void setLoPass(CrossoverBlock& b, float hz) {
  b.loPassFreq = hz;
  // Every corner change in this file goes through setLoPass or setHiPass, so each frequency and
  // its command never drift apart.
  b.loPassFreqCmd = FreqTable::commandOfValue(hz);
}

void setHiPass(CrossoverBlock& b, float hz) {
  b.hiPassFreq = hz;
  b.hiPassFreqCmd = FreqTable::commandOfValue(hz);
}

void orderBandPass(CrossoverBlock& b) {
  // Commands are swapped along with the values. Corners that are equal are pulled apart by one
  // row: the upper corner rises, unless loPassFreq sits on the top row, in which case loPassFreq
  // drops.
  if (b.hiPassFreq < b.loPassFreq) {
    std::swap(b.hiPassFreq, b.loPassFreq);
    std::swap(b.hiPassFreqCmd, b.loPassFreqCmd);
  } else if (b.hiPassFreq == b.loPassFreq) {
    if (FreqTable::indexOfValue(b.loPassFreq) == FreqTable::kRows - 1) setLoPass(b, rowBelow(b.hiPassFreq));
    else setHiPass(b, rowAbove(b.loPassFreq));
  }
}

void copyWithoutDelays(CrossoverBlock& to, const CrossoverBlock& from) {
  // Every field is copied except distance, delay and fineDelay, which keep the values of to.
  const int distance = to.distance, delay = to.delay, fine = to.fineDelay;
  to = from;
  to.distance = distance;
  to.delay = delay;
  to.fineDelay = fine;
}

bool designInputsDiffer(const CrossoverBlock& a, const CrossoverBlock& b) {
  // Compares the raw bytes of every field placed before sections, padding included, plus
  // invertPhase. A field moved after sections drops out of this comparison.
  return std::memcmp(&a, &b, offsetof(CrossoverBlock, sections)) != 0 || a.invertPhase != b.invertPhase;
}

bool crossoverValuesDiffer(const CrossoverBlock& a, const CrossoverBlock& b) {
  // Commands are not compared, only the two frequencies and the filter type.
  return a.loPassFreq != b.loPassFreq || a.hiPassFreq != b.hiPassFreq || a.filterType != b.filterType;
}

InterlockResult applyInterlock(SetupModel& m, int preset, int a, const CrossoverBlock& block, bool withDelays) {
  InterlockResult result;
  if (a < 0 || a >= kOutputCount) return result;
  ChannelRecord& ra = m.record(preset, a);
  if (!ra.isAssigned()) return result;
  const CrossoverBlock before = ra.crossover;
  // Without delays, the output keeps its own distance, delay and fine delay.
  if (withDelays) ra.crossover = block;
  else copyWithoutDelays(ra.crossover, block);
  // An edit that moves neither corner nor the filter type, such as a delay-only change, leaves the
  // neighbours alone.
  if (!crossoverValuesDiffer(before, ra.crossover)) return result;

  CrossoverBlock& x = ra.crossover;
  const int type = ra.speakerType;
  const int n = m.countAtPosition(ra.position);
  if (n == 2) {
    const int mi = otherOutput(m, preset, a);
    if (mi >= 0) {
      CrossoverBlock& y = m.record(preset, mi).crossover;
      const int other = m.record(preset, mi).speakerType;
      // below means the edited speaker plays under the other, and above means it plays over it.
      // For two midranges both are false, so band-with-band pairs fall through to the unjoined
      // case.
      const bool below = type == T::Woofer || (type == T::Midrange && other == T::Tweeter);
      const bool above = type == T::Tweeter || (type == T::Midrange && other == T::Woofer);
      bool joined = true;
      if (isBand(x) && isHigh(y)) {
        if (x.hiPassFreq > kHighest) setHiPass(x, kHighest);
        setHiPass(y, x.hiPassFreq);
      } else if (isBand(x) && isBand(y) && below) {
        // Example: edited woofer band pass with hiPassFreq 9000 and neighbour band with hiPassFreq
        // 8000. The woofer's upper corner drops to the row under 8000, and the neighbour's
        // loPassFreq takes that value.
        if (x.hiPassFreq >= y.hiPassFreq) setHiPass(x, rowBelow(y.hiPassFreq));
        setLoPass(y, x.hiPassFreq);
      } else if (isBand(x) && isBand(y) && above) {
        if (y.loPassFreq >= x.loPassFreq) setLoPass(x, rowAbove(y.loPassFreq));
        setHiPass(y, x.loPassFreq);
      } else if (isBand(x) && isLow(y)) {
        if (x.loPassFreq < kLowest) setLoPass(x, kLowest);
        setLoPass(y, x.loPassFreq);
      } else if (isLow(x) && isHigh(y)) {
        if (x.loPassFreq > kHighest) setLoPass(x, kHighest);
        setHiPass(y, x.loPassFreq);
      } else if (isLow(x) && isBand(y)) {
        if (y.hiPassFreq <= x.loPassFreq) setLoPass(x, rowBelow(y.hiPassFreq));
        setLoPass(y, x.loPassFreq);
      } else if (isHigh(x) && isLow(y)) {
        if (x.hiPassFreq < kLowest) setHiPass(x, kLowest);
        setLoPass(y, x.hiPassFreq);
      } else if (isHigh(x) && isBand(y)) {
        if (y.loPassFreq >= x.hiPassFreq) setHiPass(x, rowAbove(y.loPassFreq));
        setHiPass(y, x.hiPassFreq);
      } else {
        joined = false;
      }
      // neighbour is set only when one of the rules above matched.
      if (joined) result.neighbour = mi;
    }
    // Runs whether or not a rule matched, to reconcile the pair as stored.
    pairCheck(m, preset, a);
  } else if (n == 3) {
    // With duplicates of a type, only the first output of each type takes part.
    const int w = firstOfType(m, preset, ra.position, T::Woofer);
    const int d = firstOfType(m, preset, ra.position, T::Midrange);
    const int t = firstOfType(m, preset, ra.position, T::Tweeter);
    if (type == T::Woofer && d >= 0 && d != a) {
      CrossoverBlock& mid = m.record(preset, d).crossover;
      // The woofer's top corner, which is loPassFreq for a low pass and hiPassFreq for a band
      // pass, becomes the midrange's loPassFreq. It is kept under the midrange's hiPassFreq.
      if (isLow(x) && isBand(mid)) {
        if (x.loPassFreq >= mid.hiPassFreq) setLoPass(x, rowBelow(mid.hiPassFreq));
        setLoPass(mid, x.loPassFreq);
      } else if (isBand(x) && isBand(mid)) {
        if (x.hiPassFreq >= mid.hiPassFreq) setHiPass(x, rowBelow(mid.hiPassFreq));
        setLoPass(mid, x.hiPassFreq);
      }
      // Reported even when no rule matched, for example when the midrange is not a band pass.
      result.neighbour = d;
    } else if (type == T::Midrange && w >= 0 && w != a) {
      // Only a band pass has a lower corner that meets the woofer.
      if (isBand(x)) {
        // The tweeter side is handled first, then the woofer side, so clamping hiPassFreq cannot
        // undo the woofer-side adjustment to loPassFreq.
        if (t >= 0 && t != a) {
          CrossoverBlock& tw = m.record(preset, t).crossover;
          if (isHigh(tw)) {
            if (x.hiPassFreq > kHighest) setHiPass(x, kHighest);
            setHiPass(tw, x.hiPassFreq);
          } else if (isBand(tw)) {
            if (x.hiPassFreq >= tw.hiPassFreq) setHiPass(x, rowBelow(tw.hiPassFreq));
            setLoPass(tw, x.hiPassFreq);
          }
        }
        CrossoverBlock& wf = m.record(preset, w).crossover;
        if (isBand(wf)) {
          if (x.loPassFreq <= wf.loPassFreq) setLoPass(x, rowAbove(wf.loPassFreq));
          setHiPass(wf, x.loPassFreq);
        } else if (isLow(wf)) {
          if (x.loPassFreq < kLowest) setLoPass(x, kLowest);
          setLoPass(wf, x.loPassFreq);
        }
      }
      // Which corner the user moved tells which neighbour followed.
      result.neighbour = x.loPassFreq == before.loPassFreq ? (t != a ? t : -1) : w;
    } else if (type == T::Tweeter && d >= 0 && d != a) {
      CrossoverBlock& mid = m.record(preset, d).crossover;
      if (isHigh(x) && isBand(mid)) {
        if (x.hiPassFreq <= mid.loPassFreq) setHiPass(x, rowAbove(mid.loPassFreq));
        setHiPass(mid, x.hiPassFreq);
      } else if (isBand(x) && isBand(mid)) {
        if (x.loPassFreq <= mid.loPassFreq) setLoPass(x, rowAbove(mid.loPassFreq));
        setHiPass(mid, x.loPassFreq);
      }
      result.neighbour = d;
    }
    pairCheck(m, preset, a);
  }
  // True when the stored block no longer matches what was asked, in corners or filter type. For
  // example, a clamp to kHighest, or a change made by pairCheck, makes it true.
  result.editedChanged = !sameCorners(x, block) || x.filterType != block.filterType;
  return result;
}

bool pairCheck(SetupModel& m, int preset, int a) {
  if (a < 0 || a >= kOutputCount) return false;
  const ChannelRecord& ra = m.record(preset, a);
  if (!ra.isAssigned()) return false;
  const int n = m.countAtPosition(ra.position);
  if (n == 2) {
    const int mi = otherOutput(m, preset, a);
    if (mi < 0) return false;
    CrossoverBlock x = ra.crossover;
    CrossoverBlock y = m.record(preset, mi).crossover;
    const int ta = ra.speakerType, tm = m.record(preset, mi).speakerType;
    if (isLow(x) && isHigh(y)) setHiPass(y, x.loPassFreq);
    if (isHigh(x) && isLow(y)) setLoPass(y, x.hiPassFreq);
    if (isBand(x)) orderBandPass(x);
    if (isBand(x) && isBand(y) && (ta == T::Woofer || (ta == T::Midrange && tm == T::Tweeter))) {
      setLoPass(y, x.hiPassFreq);
      if (y.hiPassFreq <= y.loPassFreq) separate(y);
    }
    if (isBand(y)) orderBandPass(y);
    if (isBand(x) && isHigh(y)) setHiPass(y, x.hiPassFreq);
    if (isLow(x) && isBand(y)) setLoPass(y, x.loPassFreq);
    if (isBand(y) && isHigh(x)) setHiPass(y, x.hiPassFreq);
    if (isLow(y) && isBand(x)) setLoPass(y, x.loPassFreq);
    bool changed = false;
    // Only the corners are written back, through setLoPass and setHiPass, so commands are
    // recomputed from the frequencies and filter types are never touched.
    CrossoverBlock& sx = m.record(preset, a).crossover;
    CrossoverBlock& sy = m.record(preset, mi).crossover;
    if (!sameCorners(sx, x)) {
      setLoPass(sx, x.loPassFreq);
      setHiPass(sx, x.hiPassFreq);
      changed = true;
    }
    if (!sameCorners(sy, y)) {
      setLoPass(sy, y.loPassFreq);
      setHiPass(sy, y.hiPassFreq);
      changed = true;
    }
    return changed;
  }
  if (n == 3) {
    const int w = firstOfType(m, preset, ra.position, T::Woofer);
    const int d = firstOfType(m, preset, ra.position, T::Midrange);
    const int t = firstOfType(m, preset, ra.position, T::Tweeter);
    // All three types must be present at the position, or nothing changes.
    if (w < 0 || d < 0 || t < 0) return false;
    CrossoverBlock wb = m.record(preset, w).crossover;
    CrossoverBlock db = m.record(preset, d).crossover;
    CrossoverBlock tb = m.record(preset, t).crossover;
    // The midrange is only ordered, never moved. The woofer's top corner then follows its
    // loPassFreq, and the tweeter's lower corner follows its hiPassFreq.
    for (CrossoverBlock* b : {&wb, &db, &tb})
      if (isBand(*b)) orderBandPass(*b);
    if (isLow(wb)) {
      setLoPass(wb, db.loPassFreq);
    } else if (isBand(wb)) {
      setHiPass(wb, db.loPassFreq);
      if (wb.hiPassFreq <= wb.loPassFreq) separate(wb);
    }
    if (isLow(wb) || isBand(wb)) {
      // The tweeter is aligned only when the woofer is a low pass or a band pass.
      if (isHigh(tb)) {
        setHiPass(tb, db.hiPassFreq);
      } else if (isBand(tb)) {
        setLoPass(tb, db.hiPassFreq);
        if (tb.hiPassFreq <= tb.loPassFreq) separate(tb);
      }
    }
    bool changed = false;
    const std::pair<int, const CrossoverBlock*> results[] = {{w, &wb}, {d, &db}, {t, &tb}};
    for (const auto& [o, b] : results) {
      CrossoverBlock& stored = m.record(preset, o).crossover;
      if (sameCorners(stored, *b)) continue;
      setLoPass(stored, b->loPassFreq);
      setHiPass(stored, b->hiPassFreq);
      changed = true;
    }
    return changed;
  }
  return false;
}

bool makeTypeAdmissible(SetupModel& m, int preset, int output) {
  ChannelRecord& r = m.record(preset, output);
  if (!r.isAssigned()) return false;
  CrossoverBlock& x = r.crossover;
  const int f = x.filterType;
  int wanted = f;
  // Woofers and subwoofers allow a low pass or a band pass, and tweeters a high pass or a band
  // pass. A midrange must be a band pass unless exactly two outputs share its position; paired
  // with a woofer it allows a high pass or band pass, and paired with anything else a low pass or
  // band pass. Other speaker types keep their type.
  switch (r.speakerType) {
    case T::Woofer:
    case T::SubwooferR:
    case T::Subwoofer:
    case T::SubwooferL:
      if (f != FT::LowPass && f != FT::BandPass) wanted = FT::LowPass;
      break;
    case T::Tweeter:
      if (f != FT::HighPass && f != FT::BandPass) wanted = FT::HighPass;
      break;
    case T::Midrange:
      if (m.countAtPosition(r.position) != 2) wanted = FT::BandPass;
      else if (m.wooferAtPosition(r.position)) wanted = (f == FT::HighPass || f == FT::BandPass) ? f : FT::HighPass;
      else wanted = (f == FT::LowPass || f == FT::BandPass) ? f : FT::LowPass;
      break;
    default:
      break;
  }
  if (wanted == f) return false;
  // Only the filter type and its command change. The corners stay as they are, for example a
  // midrange low pass beside a woofer becomes a high pass.
  x.filterType = wanted;
  x.typeCmd = filterTypeCommand(wanted);
  return true;
}

}  // namespace t5::panels
