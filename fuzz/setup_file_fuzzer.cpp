// Any bytes as a setup or preset file: loading must never crash, a refused
// file must change nothing, and what loads must save and load again. What
// loads must also be a setup the program could have made itself: every value
// finite and in its range, every design finite, and every packet the unit
// would be sent buildable without a conversion overflowing (the fuzz build's
// undefined-behaviour checks include float-cast-overflow).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "device/packets.h"
#include "model/coefficient_export.h"
#include "model/output_response.h"
#include "model/setup_file.h"
#include "model/vocabulary.h"
#include "t5/version.h"

namespace {

// One setup serves every input that is refused, since a refused file leaves
// it as it was; it is rebuilt only after a load changed it.
t5::Setup& shared() {
  static std::unique_ptr<t5::Setup> setup = [] {
    auto s = std::make_unique<t5::Setup>();
    s->resetToFactory();
    return s;
  }();
  return *setup;
}

void require(bool condition) {
  if (!condition) std::abort();
}

bool finite(const t5::BiquadSection& s) {
  for (int i = 0; i < 13; ++i)
    if (!std::isfinite(s.b[i]) || !std::isfinite(s.a[i])) return false;
  return true;
}

bool withinOne(double v) { return v >= -1.0 && v <= 1.0; }

// Written from the ranges the editors offer, not from the reader's checks,
// so that the two can catch each other out.
void checkRecord(const t5::ChannelRecord& r, int slot) {
  using namespace t5;
  require(r.outputIndex == -1 || r.outputIndex == slot);
  const CrossoverBlock& x = r.crossover;
  require(x.filterType >= 0 && x.filterType <= 3 && (x.butterworth == 0 || x.butterworth == 1));
  for (float f : {x.loPassFreq, x.hiPassFreq})
    require(FreqTable::indexOfValue(f) >= 0 || (!r.isAssigned() && f == 0.0f));
  for (float s : {x.loPassSlope, x.hiPassSlope})
    require(slopeCommand(s) != -1 || (!r.isAssigned() && s == 0.0f));
  // A role is set or cleared whole; an assigned block holds what the
  // editor keeps: band pass corners in order, Linkwitz in use at 12 or 24 dB.
  require(r.isAssigned() || (r.outputIndex == -1 && r.position == -1 && r.speakerType == -1));
  require(x.filterType != FilterType::BandPass || x.loPassFreq < x.hiPassFreq);
  if (x.butterworth == 0) {
    const bool low = x.filterType == FilterType::LowPass || x.filterType == FilterType::BandPass;
    const bool high = x.filterType == FilterType::HighPass || x.filterType == FilterType::BandPass;
    require(!low || x.loPassSlope == 12.0f || x.loPassSlope == 24.0f);
    require(!high || x.hiPassSlope == 12.0f || x.hiPassSlope == 24.0f);
  }
  require(x.distance >= 0 && x.distance <= kMaxDelaySamples && x.delay >= 0 && x.delay <= kMaxDelaySamples);
  require(x.delay + x.fineDelay >= 0 && x.delay + x.fineDelay <= kMaxDelaySamples);
  require(x.sectionCount >= 0 && x.sectionCount <= kCrossoverSectionCapacity);
  for (const BiquadSection& s : x.sections) require(finite(s));
  for (const StageParams& p : {x.hpStage(), x.lpStage()}) {
    require(withinOne(p.gain));
    for (int i = 0; i < 2; ++i)
      require(withinOne(p.coef[i]) && withinOne(p.cosw[i]) && (p.kind[i] == -1 || p.kind[i] == 0 || p.kind[i] == 1));
  }
  for (int b = 0; b < kEqBandCount; ++b) {
    require(r.eqGain[b] >= -12.0f && r.eqGain[b] <= 12.0f);
    require(finite(r.eqSections[b]));
  }
}

// Everything the unit could be sent from the loaded setup.
void buildPackets(const t5::Setup& setup) {
  for (int p = 0; p < t5::kPresetCount; ++p) {
    for (int o = 0; o < t5::kOutputCount; ++o) {
      const t5::ChannelRecord& r = setup.model.record(p, o);
      checkRecord(r, o);
      // Both presets drive the same speakers.
      const t5::ChannelRecord& other = setup.model.record(1 - p, o);
      require(r.outputIndex == other.outputIndex && r.position == other.position &&
              r.speakerType == other.speakerType);
      const t5::CrossoverBlock& x = r.crossover;
      require(!t5::device::buildCrossover(p, o, x).empty());
      require(!t5::device::buildDelay(p, o, x.distance, x.delay, x.fineDelay).empty());
      for (int b = 0; b < t5::kEqBandCount; ++b)
        require(!t5::device::buildEqBand(p, o, b, r.eqGain[b], r.eqMark[b]).empty());
    }
    for (int o = 0; o < t5::kOutputCount; ++o) require(setup.levels.level(p, o) >= -40.0f && setup.levels.level(p, o) <= 0.0f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  t5::Setup& setup = shared();

  const t5::FileOutcome loaded = t5::loadSetupFile(setup, bytes, t5::kProgramVersion);
  if (loaded.applied) {
    const auto again = t5::writeSetupFile(setup, t5::kProgramVersion);
    auto second = std::make_unique<t5::Setup>();
    require(t5::loadSetupFile(*second, again, t5::kProgramVersion).applied);
    buildPackets(setup);
    // Designs, curves and the export stay finite. The chart shows assigned
    // outputs only; one of them, chosen by the input, is drawn.
    const t5::ChannelRecord& rec = setup.model.record(static_cast<int>(size % 2), static_cast<int>(size % 8));
    if (rec.isAssigned()) {
      t5::OutputResponse r;
      r.updateCrossover(rec.crossover);
      r.updateEq(std::span<const t5::BiquadSection, t5::kEqBandCount>(rec.eqSections, t5::kEqBandCount));
      for (float v : r.crossoverDb()) require(std::isfinite(v));
      for (float v : r.eqDb()) require(std::isfinite(v));
    }
    for (int p = 0; p < t5::kPresetCount; ++p) require(t5::exportCoefficientHeader(setup.model, p).has_value());
    setup.resetToFactory();
  } else {
    require(!loaded.messages.empty());  // a refusal always tells the user why
  }
  for (int which : {-1, 0}) {
    if (t5::loadPresetFile(setup, bytes, which, t5::kProgramVersion).applied) {
      buildPackets(setup);
      setup.resetToFactory();
    }
  }
  return 0;
}
