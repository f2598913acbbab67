/*
 * Caches one output's equaliser and crossover responses as complex spectra on the shown points and
 * as dB arrays. updateEq compares each band's coefficients bytewise with its cached copy and
 * re-evaluates only the bands that changed. It then rebuilds the four-band groups holding those
 * bands and multiplies the groups in index order into the EQ product. updateCrossover re-evaluates
 * the whole crossover whenever the section list differs. The curve builders only read the cached
 * dB arrays, so they show the state left by the last update calls. groupSumCurve combines several
 * outputs' complex products.
 */
#include "output_response.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace t5 {
namespace {

// The comparison is bytewise, so -0.0 and 0.0 count as a change. The reserved word is part of the
// comparison.
bool sameSection(const BiquadSection& a, const BiquadSection& b) {
  return std::memcmp(&a, &b, sizeof(BiquadSection)) == 0;
}

}  // namespace

OutputResponse::OutputResponse()
    : bands_(kEqBandCount),
      bandCoefficients_(kEqBandCount),
      bandValid_(kEqBandCount, false),
      groups_(kGroups) {}

// Group g covers bands g*4 up to the band count. With the 31 bands the record layout pins, there
// are 8 groups and the last one holds bands 28..30.
void OutputResponse::rebuildGroup(int group) {
  const int first = group * kGroupSize;
  const int last = std::min(first + kGroupSize, kEqBandCount);
  ShownSpectrum& g = groups_[static_cast<std::size_t>(group)];
  g = bands_[static_cast<std::size_t>(first)];
  for (int b = first + 1; b < last; ++b) multiplySpectra(g, bands_[static_cast<std::size_t>(b)], g);
}

int OutputResponse::updateEq(std::span<const BiquadSection, kEqBandCount> bands) {
  bool groupDirty[kGroups] = {};
  int evaluated = 0;
  for (int b = 0; b < kEqBandCount; ++b) {
    const auto i = static_cast<std::size_t>(b);
    // On the first call every band is invalid, so all 31 bands are evaluated and every group is
    // marked dirty.
    if (bandValid_[i] && sameSection(bandCoefficients_[i], bands[i])) continue;
    bandCoefficients_[i] = bands[i];
    evaluateSection(bands[i], bands_[i]);
    bandValid_[i] = true;
    groupDirty[b / kGroupSize] = true;
    ++evaluated;
  }
  // When nothing changed, the cached product and dB curve are kept.
  if (evaluated == 0 && eqValid_) return 0;
  for (int g = 0; g < kGroups; ++g)
    if (groupDirty[g]) rebuildGroup(g);
  // The product is rebuilt from all eight groups in fixed order, even when only one is dirty, so
  // equal coefficients always give the same bits.
  eqProduct_ = groups_[0];
  for (int g = 1; g < kGroups; ++g) multiplySpectra(eqProduct_, groups_[static_cast<std::size_t>(g)], eqProduct_);
  spectrumToDb(eqProduct_, eqDb_);
  eqValid_ = true;
  return evaluated;
}

void OutputResponse::updateCrossover(const CrossoverBlock& block) {
  // The count is clamped to the 30 section slots.
  const int count = std::clamp(block.sectionCount, 0, kCrossoverSectionCapacity);
  inverted_ = block.invertPhase != 0;
  // AlongFloor needs a filter type other than 0 or -1, a butterworth value other than -1, and at
  // least one section. Style and inversion are set before the sameness check, so they follow the
  // block even when no section changed.
  xoStyle_ = (block.filterType != 0 && block.filterType != -1 && block.butterworth != -1 && count >= 1)
                 ? CurveStyle::AlongFloor
                 : CurveStyle::AlongZero;
  const bool same = xoValid_ && xoCoefficients_.size() == static_cast<std::size_t>(count) &&
                    std::equal(xoCoefficients_.begin(), xoCoefficients_.end(), block.sections,
                               sameSection);
  if (same) return;
  xoCoefficients_.assign(block.sections, block.sections + count);
  xoProduct_.setOne();
  for (int i = 0; i < count; ++i) {
    evaluateSection(block.sections[i], scratch_);
    multiplySpectra(xoProduct_, scratch_, xoProduct_);
  }
  spectrumToDb(xoProduct_, xoDb_);
  xoValid_ = true;
}

// Adding dB values equals the dB of the product's magnitude. Before any update both arrays are
// zero.
void OutputResponse::combinedDb(std::span<float, kShownPoints> out) const {
  for (std::size_t i = 0; i < kShownPoints; ++i) out[i] = eqDb_[i] + xoDb_[i];
}

Curve OutputResponse::eqCurve(int position, int type) const {
  return Curve{curveId(CurveKind::Eq, type, position), CurveKind::Eq, CurveStyle::AlongZero,
               shownPoints(eqDb_)};
}

Curve OutputResponse::crossoverCurve(int position, int type) const {
  return Curve{curveId(CurveKind::Crossover, type, position), CurveKind::Crossover, xoStyle_,
               shownPoints(xoDb_)};
}

Curve OutputResponse::combinedCurve(int position, int type) const {
  std::array<float, kShownPoints> y{};
  combinedDb(y);
  return Curve{curveId(CurveKind::Combined, type, position), CurveKind::Combined,
               CurveStyle::AlongFloor, shownPoints(y)};
}

// Each member contributes the complex product of its crossover and EQ spectra, negated when its
// phase is inverted. The magnitude is floored before log10, so an exact cancellation, for example
// two identical outputs with one inverted, or an empty member list, gives the floor's dB instead
// of -infinity.
Curve groupSumCurve(std::span<const OutputResponse* const> members) {
  std::vector<double> sr(kShownPoints, 0.0);
  std::vector<double> si(kShownPoints, 0.0);
  for (const OutputResponse* m : members) {
    const ShownSpectrum& x = m->crossoverSpectrum();
    const ShownSpectrum& e = m->eqSpectrum();
    const double sign = m->inverted() ? -1.0 : 1.0;
    for (std::size_t i = 0; i < kShownPoints; ++i) {
      sr[i] += sign * (x.re[i] * e.re[i] - x.im[i] * e.im[i]);
      si[i] += sign * (x.re[i] * e.im[i] + x.im[i] * e.re[i]);
    }
  }
  std::array<float, kShownPoints> y{};
  for (std::size_t i = 0; i < kShownPoints; ++i) {
    const double mag = std::sqrt(sr[i] * sr[i] + si[i] * si[i]);
    y[i] = static_cast<float>(20 * std::log10(std::max(mag, kMagnitudeFloor)));
  }
  return Curve{kGroupSumCurveId, CurveKind::GroupSum, CurveStyle::RepeatLast, shownPoints(y)};
}

}  // namespace t5
