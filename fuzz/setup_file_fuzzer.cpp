// Any bytes as a setup or preset file: loading must never crash, a refused
// file must change nothing, and what loads must save and load again.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "model/coefficient_export.h"
#include "model/output_response.h"
#include "model/setup_file.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  t5::Setup& setup = shared();

  const t5::FileOutcome loaded = t5::loadSetupFile(setup, bytes, t5::kProgramVersion);
  if (loaded.applied) {
    const auto again = t5::writeSetupFile(setup, t5::kProgramVersion);
    auto second = std::make_unique<t5::Setup>();
    if (!t5::loadSetupFile(*second, again, t5::kProgramVersion).applied) std::abort();
    // Whatever the records hold, designs, curves and the export stay in bounds.
    t5::OutputResponse r;
    const t5::ChannelRecord& rec = setup.model.record(0, 0);
    r.updateCrossover(rec.crossover);
    r.updateEq(std::span<const t5::BiquadSection, t5::kEqBandCount>(rec.eqSections, t5::kEqBandCount));
    (void)t5::exportCoefficientHeader(setup.model, 1);
    setup.resetToFactory();
  } else if (loaded.messages.empty()) {
    std::abort();  // a refusal always tells the user why
  }
  for (int which : {-1, 0}) {
    if (t5::loadPresetFile(setup, bytes, which, t5::kProgramVersion).applied) setup.resetToFactory();
  }
  return 0;
}
