// Start-up of the program, headless, on the in-process simulated unit that
// answers at once: from making the application object to the first composed
// frame of the main window, CONNECT chosen in the start-up dialog (its 80 ms
// pressed look passes on the backend's clock, not the wall's). The pictures
// are rendered once per process, so the first start is reported apart
// ("cold_ms") from the timed ones, which find them rendered.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "app/korval.h"
#include "device/timing.h"
#include "platform/win/headless_backend.h"
#include "sim/simulated_unit.h"
#include "support/temp_dir.h"

namespace t5 {
namespace {

double startOnce(const std::string& prefsPath) {
  auto* hb = new plat::HeadlessBackend();
  plat::WindowSystem sys{std::unique_ptr<plat::Backend>(hb)};
  sim::SimulatedUnit unit;
  app::AppConfig config;
  config.port = &unit;
  config.simulatedUnit = true;
  config.timing = device::Timing::fast();
  config.preferencesPath = prefsPath;
  config.languageFolders = std::vector<std::string>{};
  const auto begin = std::chrono::steady_clock::now();
  app::KorVal korVal(std::move(config));
  bool clicked = false;
  hb->onIdle = [&] {
    hb->advance(5);
    app::StartupDlg* d = korVal.startupDialog();
    if (d && !clicked && sys.activeTopLevel() == d->GetHwnd()) {
      clicked = true;
      hb->click(sys.toScreen(d->Button(app::StartChoice::Connect)->GetHwnd(), {10, 10}));
    }
    return true;
  };
  if (!korVal.create()) return -1;
  sys.updateNow(korVal.mainWindow());
  benchmark::DoNotOptimize(sys.frameOf(korVal.mainWindow())->pixel(500, 300));
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  hb->onIdle = nullptr;
  return ms;
}

void BM_StartToFirstFrame(benchmark::State& state) {
  t5::test::TempDir dir;
  const std::string prefs = (dir.path / "preferences").string();
  static double cold = startOnce(prefs);
  for (auto _ : state) {
    const double ms = startOnce(prefs);
    if (ms < 0) state.SkipWithError("the main window could not be made");
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["cold_ms"] = cold;
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace t5

BENCHMARK_MAIN();
