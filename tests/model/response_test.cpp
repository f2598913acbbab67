/*
 * Tests the frequency-response side of the model: curve ids, the shown frequency axis, the cached
 * OutputResponse and the group sum. OutputResponse keeps separate crossover and EQ curves in dB
 * over the shown bins. updateEq re-evaluates only the bands that changed. The curves are checked
 * against impulseReferenceDb, which filters a unit impulse in the time domain and takes single DFT
 * bins.
 */
#include "model/response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "model/filter_design.h"
#include "model/output_response.h"

namespace t5 {
namespace {

// Runs both designers, so the block carries sections and unit stages. The result of
// designUnitStages is not checked here.
CrossoverBlock designedBlock(int type, int butterworth, float lo, float slopeLo, float hi, float slopeHi,
                             int invert = 0) {
  CrossoverBlock b{};
  b.filterType = type;
  b.butterworth = butterworth;
  b.loPassFreq = lo;
  b.loPassSlope = slopeLo;
  b.hiPassFreq = hi;
  b.hiPassSlope = slopeHi;
  b.invertPhase = invert;
  designCrossover(b);
  designUnitStages(b);
  return b;
}

std::vector<BiquadSection> eqBands(const std::vector<std::pair<int, double>>& gains) {
  // Every band starts flat at gain 1.0, then the listed bands are redesigned from their dB values.
  std::vector<BiquadSection> bands(kEqBandCount);
  for (int i = 0; i < kEqBandCount; ++i) designEqBand(bands[i], 1.0, i);
  for (auto [band, db] : gains) designEqBand(bands[band], std::pow(10.0, db / 20), band);
  return bands;
}

// The slow way: a unit impulse through each section in the time domain, then
// the magnitude of selected DFT bins of the 16384-sample result.
std::vector<double> impulseReferenceDb(const std::vector<BiquadSection>& sections, const std::vector<int>& bins) {
  std::vector<double> s(kImpulseLength, 0.0), y(kImpulseLength);
  s[0] = 1.0;
  for (const BiquadSection& sec : sections) {
    const int m = sec.order;
    for (int n = 0; n < kImpulseLength; ++n) {
      double acc = 0;
      // The j ≤ n limit treats samples before time 0 as zero, which is the filter's rest state.
      for (int j = 0; j <= m && j <= n; ++j) acc += sec.b[j] * s[n - j];
      for (int j = 1; j <= m && j <= n; ++j) acc -= sec.a[j] * y[n - j];
      // Dividing by a[0] lets unnormalised sections, such as the Linkwitz ones, run unchanged.
      y[n] = acc / sec.a[0];
    }
    // The output becomes the next section's input. y is overwritten sample by sample, so its old
    // contents never matter.
    s.swap(y);
  }
  std::vector<double> out;
  for (int k : bins) {
    std::complex<double> acc = 0;
    for (int n = 0; n < kImpulseLength; ++n)
      acc += s[n] * std::polar(1.0, -2 * std::numbers::pi * k * n / kImpulseLength);
    // The 1e-18 keeps log10 finite when a bin is exactly zero.
    out.push_back(20 * std::log10(std::abs(acc) + 1e-18));
  }
  return out;
}

// For type 3 and position 2, Eq and Crossover ids differ by one (54 and 55). Every Eq and
// Crossover id for types and positions below 12 stays under 288, and curvePosition and curveType
// recover both values from it.
TEST(CurveIds, FromKindTypeAndPosition) {
  EXPECT_EQ(curveId(CurveKind::Eq, 3, 2), 54);
  EXPECT_EQ(curveId(CurveKind::Crossover, 3, 2), 55);
  EXPECT_EQ(curveId(CurveKind::Combined, 3, 2), 288 + 3 + 24);
  EXPECT_EQ(curveId(CurveKind::GroupSum, 0, 0), 432);
  EXPECT_EQ(curveId(7, 0, 0), -1);
  for (int p = 0; p < 12; ++p)
    for (int t = 0; t < 12; ++t)
      for (int kind : {CurveKind::Eq, CurveKind::Crossover}) {
        const int id = curveId(kind, t, p);
        ASSERT_LT(id, 288);
        EXPECT_EQ(curvePosition(id), p);
        EXPECT_EQ(curveType(id), t);
      }
  EXPECT_EQ(curvePosition(288), -1);
  EXPECT_EQ(curveType(300), -1);
}

TEST(ShownBand, StartsAtBinSixAndEndsBelowTwentyKilohertz) {
  const auto& x = shownAxis();
  EXPECT_EQ(kShownPoints, 6821);
  // Bins are 48000/16384 = 2.9296875 Hz apart. Bin 6 gives 17.578125 Hz and bin 6826 gives
  // 19998.046875 Hz, so 6826 - 6 + 1 = 6821 points are shown.
  EXPECT_NEAR(std::pow(10.0, x.front()), 17.578125, 1e-4);
  EXPECT_NEAR(std::pow(10.0, x.back()), 19998.046875, 0.01);
  double freq[kBinCount], mag[kBinCount];
  BiquadSection pass = BiquadSection::passThrough();
  cascadeResponse(&pass, 1, freq, mag);
  // The axis holds log10 of frequency. Bin 0, at 0 Hz, holds -18.
  EXPECT_EQ(freq[0], -18.0);
  EXPECT_EQ(mag[100], 0.0);
  EXPECT_FLOAT_EQ(static_cast<float>(freq[kFirstShownBin]), x.front());
}

// Each bin's index in the shown arrays is the bin minus kFirstShownBin. The reference bins run
// from 30 up to 6826, the last shown bin.
TEST(OutputResponse, MatchesTheImpulseMethodWhereTruncationDoesNotMatter) {
  const CrossoverBlock xo = designedBlock(FilterType::BandPass, 0, 200, 24, 4000, 24);
  const auto eq = eqBands({{17, 6.0}, {20, -9.0}, {25, 3.0}});
  OutputResponse r;
  r.updateCrossover(xo);
  r.updateEq(std::span<const BiquadSection, kEqBandCount>(eq.data(), kEqBandCount));

  const std::vector<int> bins = {30, 68, 150, 341, 500, 683, 1000, 1365, 2000, 4000, 6826};
  const auto refXo = impulseReferenceDb({xo.sections, xo.sections + xo.sectionCount}, bins);
  const auto refEq = impulseReferenceDb(eq, bins);
  for (std::size_t i = 0; i < bins.size(); ++i) {
    const std::size_t p = static_cast<std::size_t>(bins[i] - kFirstShownBin);
    EXPECT_NEAR(r.crossoverDb()[p], refXo[i], 1e-3) << bins[i];
    EXPECT_NEAR(r.eqDb()[p], refEq[i], 1e-3) << bins[i];
  }
}

// With flat EQ the combined curve must equal the crossover curve point for point. A full-range
// crossover is drawn along zero, a high pass along the floor.
TEST(OutputResponse, FlatCurvesAndTheirCombination) {
  OutputResponse r;
  const auto flat = eqBands({});
  r.updateEq(std::span<const BiquadSection, kEqBandCount>(flat.data(), kEqBandCount));
  r.updateCrossover(designedBlock(FilterType::FullRange, 1, 1000, 24, 1000, 24));
  for (float y : r.eqDb()) ASSERT_NEAR(y, 0.0f, 1e-9f);
  for (float y : r.crossoverDb()) ASSERT_NEAR(y, 0.0f, 1e-9f);
  EXPECT_EQ(r.crossoverStyle(), CurveStyle::AlongZero);

  r.updateCrossover(designedBlock(FilterType::HighPass, 1, 1000, 24, 300, 18));
  EXPECT_EQ(r.crossoverStyle(), CurveStyle::AlongFloor);
  const Curve combined = r.combinedCurve(0, 3);
  const Curve xo = r.crossoverCurve(0, 3);
  EXPECT_EQ(combined.id, 288 + 3);
  EXPECT_EQ(combined.kind, CurveKind::Combined);
  ASSERT_EQ(combined.points.size(), xo.points.size());
  for (std::size_t i = 0; i < xo.points.size(); ++i) ASSERT_EQ(combined.points[i].y, xo.points[i].y);
}

// Bin 341 lies at 341 × 2.9296875 ≈ 999.02 Hz, close enough to the 1000 Hz corner for ±0.05 dB.
TEST(OutputResponse, CornerReadsMinusSixForLinkwitzAndMinusThreeForButterworth) {
  // Bin 341 lies at 999.0 Hz.
  const std::size_t at1k = 341 - kFirstShownBin;
  OutputResponse lr, bw;
  lr.updateCrossover(designedBlock(FilterType::LowPass, 0, 1000, 24, 80, 12));
  bw.updateCrossover(designedBlock(FilterType::LowPass, 1, 1000, 24, 80, 12));
  EXPECT_NEAR(lr.crossoverDb()[at1k], -6.0, 0.05);
  EXPECT_NEAR(bw.crossoverDb()[at1k], -3.0, 0.05);
}

// updateEq returns how many bands it evaluated: 31 at first, 0 when nothing changed and 1 after
// one band edit. The bitwise comparison shows the incremental result equals a full recomputation.
TEST(OutputResponse, OneBandEditEvaluatesOneBandAndMatchesAFreshComputation) {
  auto bands = eqBands({{3, 4.0}, {12, -2.0}});
  OutputResponse cached;
  EXPECT_EQ(cached.updateEq(std::span<const BiquadSection, kEqBandCount>(bands.data(), kEqBandCount)), 31);
  EXPECT_EQ(cached.updateEq(std::span<const BiquadSection, kEqBandCount>(bands.data(), kEqBandCount)), 0);
  designEqBand(bands[12], std::pow(10.0, 5.5 / 20), 12);
  EXPECT_EQ(cached.updateEq(std::span<const BiquadSection, kEqBandCount>(bands.data(), kEqBandCount)), 1);

  OutputResponse fresh;
  fresh.updateEq(std::span<const BiquadSection, kEqBandCount>(bands.data(), kEqBandCount));
  EXPECT_EQ(std::memcmp(cached.eqDb().data(), fresh.eqDb().data(), sizeof(float) * kShownPoints), 0);
}

// Opposite polarity makes the two outputs cancel exactly, so every point sits at the -360 dB
// floor.
TEST(GroupSum, OppositePolarityCancelsToTheFloor) {
  const auto eq = eqBands({{10, 3.0}});
  OutputResponse a, b;
  for (OutputResponse* r : {&a, &b})
    r->updateEq(std::span<const BiquadSection, kEqBandCount>(eq.data(), kEqBandCount));
  a.updateCrossover(designedBlock(FilterType::BandPass, 1, 100, 12, 5000, 24, 0));
  b.updateCrossover(designedBlock(FilterType::BandPass, 1, 100, 12, 5000, 24, 1));
  const OutputResponse* members[] = {&a, &b};
  const Curve sum = groupSumCurve(members);
  EXPECT_EQ(sum.id, 432);
  EXPECT_EQ(sum.kind, CurveKind::GroupSum);
  for (const CurvePoint& p : sum.points) ASSERT_EQ(p.y, -360.0f);

  // The same polarity adds up: +6.02 dB over one output everywhere.
  const OutputResponse* same[] = {&a, &a};
  const Curve doubled = groupSumCurve(same);
  const Curve single = a.combinedCurve(0, 0);
  // Two equal outputs add in amplitude: 20·log10(2) = 6.0206 dB. Every 97th point is sampled.
  for (std::size_t i = 0; i < doubled.points.size(); i += 97)
    EXPECT_NEAR(doubled.points[i].y - single.points[i].y, 6.0206, 1e-3);
}

// Linkwitz 24 dB low and high passes at the same 2000 Hz corner sum to 0 dB within 1e-4 dB.
TEST(GroupSum, LinkwitzPairSumsFlat) {
  const auto flat = eqBands({});
  OutputResponse lo, hi;
  for (OutputResponse* r : {&lo, &hi})
    r->updateEq(std::span<const BiquadSection, kEqBandCount>(flat.data(), kEqBandCount));
  lo.updateCrossover(designedBlock(FilterType::LowPass, 0, 2000, 24, 80, 12));
  hi.updateCrossover(designedBlock(FilterType::HighPass, 0, 80, 12, 2000, 24));
  const OutputResponse* members[] = {&lo, &hi};
  for (const CurvePoint& p : groupSumCurve(members).points) ASSERT_NEAR(p.y, 0.0f, 1e-4f);
}

}  // namespace
}  // namespace t5
