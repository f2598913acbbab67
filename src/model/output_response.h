#pragma once

// The response of one output on the shown bins, kept between edits: each
// equaliser band's spectrum is cached with the coefficients it came from, so
// that an edit of one band evaluates only that band. Bands are multiplied in
// fixed groups, so the product depends only on the coefficients, never on the
// order of the edits, and identical outputs give bit-identical spectra.

#include <array>
#include <span>
#include <vector>

#include "records.h"
#include "response.h"

namespace t5 {

class OutputResponse {
 public:
  OutputResponse();

  // Brings the equaliser spectrum up to date; returns how many bands had to be evaluated.
  int updateEq(std::span<const BiquadSection, kEqBandCount> bands);
  // Brings the crossover spectrum up to date from the block's first sectionCount sections.
  void updateCrossover(const CrossoverBlock& block);

  bool hasEq() const { return eqValid_; }
  bool hasCrossover() const { return xoValid_; }
  int crossoverStyle() const { return xoStyle_; }
  bool inverted() const { return inverted_; }

  const ShownSpectrum& eqSpectrum() const { return eqProduct_; }
  const ShownSpectrum& crossoverSpectrum() const { return xoProduct_; }
  std::span<const float, kShownPoints> eqDb() const { return eqDb_; }
  std::span<const float, kShownPoints> crossoverDb() const { return xoDb_; }

  // The combined curve's values: EQ dB plus crossover dB, point by point.
  void combinedDb(std::span<float, kShownPoints> out) const;

  Curve eqCurve(int position, int type) const;
  Curve crossoverCurve(int position, int type) const;
  Curve combinedCurve(int position, int type) const;

 private:
  static constexpr int kGroupSize = 4;
  static constexpr int kGroups = (kEqBandCount + kGroupSize - 1) / kGroupSize;

  void rebuildGroup(int group);

  std::vector<ShownSpectrum> bands_;
  std::vector<BiquadSection> bandCoefficients_;
  std::vector<bool> bandValid_;
  std::vector<ShownSpectrum> groups_;
  ShownSpectrum eqProduct_;
  ShownSpectrum xoProduct_;
  ShownSpectrum scratch_;
  std::vector<BiquadSection> xoCoefficients_;
  std::array<float, kShownPoints> eqDb_{};
  std::array<float, kShownPoints> xoDb_{};
  bool eqValid_ = false;
  bool xoValid_ = false;
  bool inverted_ = false;
  int xoStyle_ = CurveStyle::AlongZero;
};

// The acoustic sum of a group of outputs: crossover, polarity and equaliser
// of each, added as complex spectra. Delays do not take part.
Curve groupSumCurve(std::span<const OutputResponse* const> members);

}  // namespace t5
