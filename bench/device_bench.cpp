// The program's own share of talking to the unit: a full read-back over a
// simulated unit that answers at once (a real unit needs about 2 ms per
// exchange on full-speed USB), and the time from a model edit to its packet
// leaving the worker thread paced at 25 ms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "device/transfer.h"
#include "device/worker.h"
#include "sim/simulated_unit.h"
#include "t5/version.h"

namespace t5 {
namespace {

using Clock = std::chrono::steady_clock;

void BM_ReadBackPerExchange(benchmark::State& state) {
  sim::SimulatedUnit unit;
  device::HidDevice d(unit, false, nullptr, device::Timing::fast());
  if (!d.open(false, false)) {
    state.SkipWithError("the simulated unit did not open");
    return;
  }
  auto setup = std::make_unique<Setup>();
  device::TransferContext c{d, *setup, nullptr, nullptr};
  device::ReadBackResult r;
  for (auto _ : state) {
    unit.clearPacketLog();
    if (!device::readBack(c, r)) state.SkipWithError("read-back failed");
  }
  state.counters["exchanges"] = r.exchanges;
  state.counters["per_exchange"] =
      benchmark::Counter(r.exchanges, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadBackPerExchange)->Unit(benchmark::kMillisecond);

// Edits arrive at random moments of the worker's pass; each iteration
// measures one edit until its packet reached the unit.
void BM_EditToPacket(benchmark::State& state) {
  sim::SimulatedUnit unit;
  auto setup = std::make_unique<Setup>();
  setup->resetToFactory();
  device::DeviceEvents events;
  device::Timing timing = device::Timing::fast();
  timing.workerPaceMs = 25;  // the program's pace
  device::Worker worker(unit, *setup, events, device::WorkerOptions{false, timing, kProgramVersion});
  worker.start();
  while (!worker.device().isReady()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Every connection begins by reading the unit's setup; edits go out after it.
  worker.jobs().readJob = 1;
  while (!worker.jobs().readDone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  device::applyReadBack(*setup, worker.readBackResult());
  worker.jobs().readJob = 0;
  float gain = 0.0f;
  int n = 0;
  double worst = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(3001 * (n++ % 8)));
    const int before = unit.packetsReceived();
    const auto start = Clock::now();
    {
      std::scoped_lock l(setup->model.lock(ItemLock::Eq));
      setup->model.record(0, 2).eqGain[9] = (gain += 0.5f);
    }
    setup->model.recomputeEqBand(0, 2, 9);
    while (unit.packetsReceived() == before) std::this_thread::sleep_for(std::chrono::microseconds(50));
    const auto log = unit.packetLog();
    const double seconds = std::chrono::duration<double>(log.back().time - start).count();
    worst = std::max(worst, seconds);
    state.SetIterationTime(seconds);
  }
  state.counters["worst_ms"] = worst * 1000;
  worker.stop(2000);
}
BENCHMARK(BM_EditToPacket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace t5
