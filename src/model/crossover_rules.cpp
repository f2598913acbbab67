/*
 * Checks and repairs a crossover block's setting values. Each setting is stored twice, as a value
 * and as the command code of its table row. crossoverRowsValid checks that each pair matches a
 * row. crossoverRelationsValid checks band-pass order and the slopes Linkwitz sides may use.
 * makeCrossoverSettingValid snaps each value to a row, fixes the relations, and only then
 * recomputes every command from its final value, so value and command cannot drift apart.
 * Sections, delays and stages are left as they are.
 */
#include "crossover_rules.h"

#include <cmath>
#include <utility>

#include "vocabulary.h"

namespace t5 {
namespace {

// The slopes nearestSlope chooses from, in ascending order.
constexpr float kSlopes[] = {6.0f, 12.0f, 18.0f, 24.0f};

// Band Pass uses both sides; Full Range uses neither.
bool typeUsesLowSide(int type) { return type == FilterType::LowPass || type == FilterType::BandPass; }
bool typeUsesHighSide(int type) { return type == FilterType::HighPass || type == FilterType::BandPass; }

// Linkwitz builds only 12 and 24 dB; the editor never lets a side in use hold another slope.
bool linkwitzSlopeValid(float db) { return db == 12.0f || db == 24.0f; }

// On a tie the earlier row wins, because the test is a strict "<". A NaN input gives the first
// row.
float nearestFrequency(float hz) {
  const auto& rows = FreqTable::rows();
  if (std::isnan(hz)) return rows.front().value;
  float best = rows.front().value;
  for (const FreqRow& r : rows)
    if (std::fabs(r.value - hz) < std::fabs(best - hz)) best = r.value;
  return best;
}

// Example: 15 dB is 3 away from both 12 and 18, and the strict "<" keeps 12. NaN gives 12 dB here,
// not 6.
float nearestSlope(float db) {
  if (std::isnan(db)) return 12.0f;
  float best = kSlopes[0];
  for (float s : kSlopes)
    if (std::fabs(s - db) < std::fabs(best - db)) best = s;
  return best;
}

// The value and its command are set together, so the pair always matches.
void setCorner(float& value, std::int32_t& command, float hz) {
  value = hz;
  command = FreqTable::commandOfValue(hz);
}

}  // namespace

bool crossoverRowsValid(const CrossoverBlock& x) {
  const auto corner = [](float hz, std::int32_t command) {
    const int row = FreqTable::indexOfValue(hz);
    // The value must equal a table row exactly, and the stored command must be that row's command.
    return row >= 0 && FreqTable::commandAt(row) == command;
  };
  // A slope that has no row gives -1. Without the first test, a stored command of -1 would pass.
  const auto slope = [](float db, std::int32_t command) { return slopeCommand(db) != -1 && slopeCommand(db) == command; };
  return x.filterType >= FilterType::FullRange && x.filterType <= FilterType::BandPass &&
         x.typeCmd == filterTypeCommand(x.filterType) && (x.butterworth == 0 || x.butterworth == 1) &&
         x.modelCmd == modelCommand(x.butterworth) && corner(x.loPassFreq, x.loPassFreqCmd) &&
         corner(x.hiPassFreq, x.hiPassFreqCmd) && slope(x.loPassSlope, x.loPassSlopeCmd) &&
         slope(x.hiPassSlope, x.hiPassSlopeCmd);
}

bool crossoverRelationsValid(const CrossoverBlock& x) {
  // NaN corners fail this comparison too, so a band pass with a NaN corner is invalid.
  if (x.filterType == FilterType::BandPass && !(x.loPassFreq < x.hiPassFreq)) return false;
  if (x.butterworth == 0) {
    // A side the type does not use may hold any slope. For example, a Low Pass with a high-pass
    // slope of 18 dB is still valid.
    if (typeUsesLowSide(x.filterType) && !linkwitzSlopeValid(x.loPassSlope)) return false;
    if (typeUsesHighSide(x.filterType) && !linkwitzSlopeValid(x.hiPassSlope)) return false;
  }
  return true;
}

bool crossoverSettingValid(const CrossoverBlock& x) { return crossoverRowsValid(x) && crossoverRelationsValid(x); }

void setEditorDefaults(CrossoverBlock& x) {
  x.filterType = FilterType::FullRange;
  x.typeCmd = filterTypeCommand(FilterType::FullRange);
  x.butterworth = 0;
  x.modelCmd = modelCommand(0);
  setCorner(x.loPassFreq, x.loPassFreqCmd, 300.0f);
  setCorner(x.hiPassFreq, x.hiPassFreqCmd, 4000.0f);
  x.loPassSlope = 12.0f;
  x.hiPassSlope = 12.0f;
  x.loPassSlopeCmd = slopeCommand(12.0f);
  x.hiPassSlopeCmd = slopeCommand(12.0f);
}

void makeCrossoverSettingValid(CrossoverBlock& x) {
  if (x.filterType < FilterType::FullRange || x.filterType > FilterType::BandPass) x.filterType = FilterType::FullRange;
  // Any nonzero model value becomes Butterworth.
  x.butterworth = x.butterworth != 0 ? 1 : 0;
  x.loPassFreq = nearestFrequency(x.loPassFreq);
  x.hiPassFreq = nearestFrequency(x.hiPassFreq);
  x.loPassSlope = nearestSlope(x.loPassSlope);
  x.hiPassSlope = nearestSlope(x.hiPassSlope);
  if (x.butterworth == 0) {
    // This runs after snapping, so a Linkwitz side in use that snapped to 6 or 18 dB gets 12 dB.
    if (typeUsesLowSide(x.filterType) && !linkwitzSlopeValid(x.loPassSlope)) x.loPassSlope = 12.0f;
    if (typeUsesHighSide(x.filterType) && !linkwitzSlopeValid(x.hiPassSlope)) x.hiPassSlope = 12.0f;
  }
  if (x.filterType == FilterType::BandPass) {
    // Equal corners cannot be ordered, so fixed corners replace them. Reversed corners are
    // swapped: a low of 2000 and a high of 500 become 500 and 2000.
    if (x.loPassFreq == x.hiPassFreq) {
      x.loPassFreq = 300.0f;
      x.hiPassFreq = 500.0f;
    } else if (x.hiPassFreq < x.loPassFreq) {
      std::swap(x.loPassFreq, x.hiPassFreq);
    }
  }
  // Commands are recomputed last, from the values as they now stand.
  x.typeCmd = filterTypeCommand(x.filterType);
  x.modelCmd = modelCommand(x.butterworth);
  x.loPassFreqCmd = FreqTable::commandOfValue(x.loPassFreq);
  x.hiPassFreqCmd = FreqTable::commandOfValue(x.hiPassFreq);
  x.loPassSlopeCmd = slopeCommand(x.loPassSlope);
  x.hiPassSlopeCmd = slopeCommand(x.hiPassSlope);
}

}  // namespace t5
