// Response work the chart asks for while the user moves a control: one
// equaliser band edit through to its new curves, and the acoustic sum of
// eight outputs; each beside the impulse-and-FFT method it replaces.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "model/filter_design.h"
#include "model/output_response.h"
#include "reference_response.h"

namespace t5 {
namespace {

// One output as the benchmarks feed it: a crossover block plus its own equaliser sections, the two
// inputs OutputResponse takes.
struct Output {
  CrossoverBlock xo{};
  BiquadSection eq[kEqBandCount];
};

// Eight outputs of a typical car: two-way front, rear full range, centre, subwoofer.
std::vector<Output> typicalOutputs() {
  struct Role {
    int type, butterworth;
    float lo, loSlope, hi, hiSlope;
  };
  // Each row gives, in order, type, butterworth flag, low-pass frequency and slope, high-pass
  // frequency and slope, matching the assignments below.
  const Role roles[8] = {
      {FilterType::HighPass, 0, 16000, 12, 3500, 24}, {FilterType::HighPass, 0, 16000, 12, 3500, 24},
      {FilterType::BandPass, 0, 80, 24, 3500, 24},    {FilterType::BandPass, 0, 80, 24, 3500, 24},
      {FilterType::HighPass, 1, 5000, 12, 80, 18},    {FilterType::HighPass, 1, 5000, 12, 80, 18},
      {FilterType::BandPass, 1, 125, 12, 5500, 12},   {FilterType::BandPass, 0, 30, 24, 80, 24},
  };
  std::vector<Output> outs(8);
  for (int o = 0; o < 8; ++o) {
    const Role& r = roles[o];
    CrossoverBlock& b = outs[o].xo;
    b.filterType = r.type;
    b.butterworth = r.butterworth;
    b.loPassFreq = r.lo;
    b.loPassSlope = r.loSlope;
    b.hiPassFreq = r.hi;
    b.hiPassSlope = r.hiSlope;
    // Output 3 is inverted, so the sums include a phase-inverted member; the reference negates
    // that output's signal to match.
    b.invertPhase = o == 3 ? 1 : 0;
    designCrossover(b);
    // Band gains run from -4 to +4 dB; for k = 1 and o = 2, (7 + 2) % 9 - 4 gives -4 dB, a linear
    // gain of about 0.631.
    for (int k = 0; k < kEqBandCount; ++k)
      designEqBand(outs[o].eq[k], std::pow(10.0, ((k * 7 + o) % 9 - 4) / 20.0), k);
  }
  return outs;
}

// A fixed-extent span hands updateEq exactly kEqBandCount sections.
std::span<const BiquadSection, kEqBandCount> bands(const Output& o) {
  return std::span<const BiquadSection, kEqBandCount>(o.eq, kEqBandCount);
}

void BM_EqBandEdit(benchmark::State& state) {
  auto outs = typicalOutputs();
  Output& o = outs[2];
  OutputResponse r;
  // The crossover is set once; only the equaliser changes inside the loop.
  r.updateCrossover(o.xo);
  r.updateEq(bands(o));
  int step = 0;
  for (auto _ : state) {
    // step 0 gives -12 dB, step 24 gives +12 dB, and step 25 wraps back to -12.
    const double db = (step++ % 25) - 12.0;  // the fader moves: every edit is a new gain
    designEqBand(o.eq[17], std::pow(10.0, db / 20), 17);
    r.updateEq(bands(o));
    Curve eq = r.eqCurve(0, 1);
    Curve combined = r.combinedCurve(0, 1);
    benchmark::DoNotOptimize(eq.points.data());
    benchmark::DoNotOptimize(combined.points.data());
  }
}
BENCHMARK(BM_EqBandEdit)->Unit(benchmark::kMillisecond);

void BM_EqBandEditReference(benchmark::State& state) {
  auto outs = typicalOutputs();
  Output& o = outs[2];
  bench::ReferenceResponse ref;
  std::vector<double> signal;
  std::vector<float> xoDb(kShownPoints), eqDb(kShownPoints), combined(kShownPoints);
  bench::ReferenceResponse::impulse(signal);
  // The crossover's dB curve is computed once before the loop, so each iteration pays only for the
  // equaliser.
  bench::ReferenceResponse::filter(o.xo.sections, o.xo.sectionCount, signal);
  ref.shownDb(signal, xoDb.data(), false);
  int step = 0;
  for (auto _ : state) {
    const double db = (step++ % 25) - 12.0;
    designEqBand(o.eq[17], std::pow(10.0, db / 20), 17);
    bench::ReferenceResponse::impulse(signal);
    bench::ReferenceResponse::filter(o.eq, kEqBandCount, signal);
    ref.shownDb(signal, eqDb.data(), false);
    // The crossover and equaliser run in series, so their dB curves add; this sum is the combined
    // curve.
    for (int i = 0; i < kShownPoints; ++i) combined[i] = eqDb[i] + xoDb[i];
    benchmark::DoNotOptimize(combined.data());
  }
}
BENCHMARK(BM_EqBandEditReference)->Unit(benchmark::kMillisecond);

// The sum as the chart recomputes it when the selection changes: every
// output's curves are already on the chart, so their spectra are cached.
void BM_GroupSum(benchmark::State& state) {
  const auto outs = typicalOutputs();
  std::vector<std::unique_ptr<OutputResponse>> responses;
  std::vector<const OutputResponse*> members;
  for (const Output& o : outs) {
    responses.push_back(std::make_unique<OutputResponse>());
    responses.back()->updateCrossover(o.xo);
    responses.back()->updateEq(bands(o));
    members.push_back(responses.back().get());
  }
  for (auto _ : state) {
    // The responses are all prepared before the loop, so only the sum itself is timed.
    Curve sum = groupSumCurve(members);
    benchmark::DoNotOptimize(sum.points.data());
  }
}
BENCHMARK(BM_GroupSum)->Unit(benchmark::kMillisecond);

// The same sum after every output changed (a preset switch): the caches
// exist, but every section of every output is evaluated again.
void BM_GroupSumAllOutputsChanged(benchmark::State& state) {
  const auto presetA = typicalOutputs();
  auto presetB = typicalOutputs();
  for (Output& o : presetB)
    for (int k = 0; k < kEqBandCount; ++k) designEqBand(o.eq[k], std::pow(10.0, (k % 5 - 2) / 20.0), k);
  // Scaling each first numerator coefficient makes every preset B crossover differ from preset
  // A's, so each switch changes the crossovers as well as the equalisers.
  for (Output& o : presetB) o.xo.sections[0].b[0] *= 1.0001;
  std::vector<std::unique_ptr<OutputResponse>> responses;
  std::vector<const OutputResponse*> members;
  for (int i = 0; i < 8; ++i) {
    responses.push_back(std::make_unique<OutputResponse>());
    members.push_back(responses.back().get());
  }
  int step = 0;
  for (auto _ : state) {
    // Even steps load preset A and odd steps load preset B, so every iteration changes all eight
    // outputs.
    const auto& outs = (step++ % 2) ? presetB : presetA;
    for (int i = 0; i < 8; ++i) {
      responses[i]->updateCrossover(outs[i].xo);
      responses[i]->updateEq(bands(outs[i]));
    }
    Curve sum = groupSumCurve(members);
    benchmark::DoNotOptimize(sum.points.data());
  }
}
BENCHMARK(BM_GroupSumAllOutputsChanged)->Unit(benchmark::kMillisecond);

void BM_GroupSumReference(benchmark::State& state) {
  const auto outs = typicalOutputs();
  bench::ReferenceResponse ref;
  std::vector<double> acc(kImpulseLength), signal;
  std::vector<float> y(kShownPoints);
  for (auto _ : state) {
    // acc collects the sum, so it is cleared before each pass.
    std::fill(acc.begin(), acc.end(), 0.0);
    for (const Output& o : outs) {
      bench::ReferenceResponse::impulse(signal);
      bench::ReferenceResponse::filter(o.xo.sections, o.xo.sectionCount, signal);
      if (o.xo.invertPhase)
        for (double& v : signal) v = -v;
      bench::ReferenceResponse::filter(o.eq, kEqBandCount, signal);
      // Filtering is linear, so adding the impulse responses adds the complex spectra, and outputs
      // cancel or reinforce by phase as in the acoustic sum.
      for (int i = 0; i < kImpulseLength; ++i) acc[i] += signal[i];
    }
    // The sum can cancel deeply, so its magnitudes are clamped at the floor rather than offset by
    // it.
    ref.shownDb(acc, y.data(), true);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_GroupSumReference)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace t5

BENCHMARK_MAIN();
