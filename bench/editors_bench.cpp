// What the equaliser window costs per stroke: a right-button stroke across
// all 31 bands, replayed as 120 pointer motions on the headless backend,
// end to end: the bands the stroke crosses, the model's band designs for the
// target and the outputs that follow it (Standard mode, linked fronts), the
// response curves, the chart (at most one draw per motion) and the window
// composition. Target: 60 ms for the whole stroke.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "model/setup.h"
#include "panels/dsp_setting.h"
#include "panels/eq_settings.h"
#include "panels/panel_messages.h"
#include "panel_host.h"
#include "platform/win/headless_backend.h"
#include "platform/win/window_system.h"

namespace t5 {
namespace {

using namespace t5::plat;
using panels::DSPSetting;
using panels::EqSettings;

using bench_support::Black;
using bench_support::Owner;

void BM_EqStrokeAcrossAllBands(benchmark::State& state) {
  auto* hb = new HeadlessBackend();
  WindowSystem sys{std::unique_ptr<Backend>(hb)};
  Black host;
  Owner owner;
  Setup setup;
  WindowSpec s;
  s.child = false;
  s.rect = Rect::xywh(0, 0, 1023, 600);
  s.visible = true;
  const Win top = sys.create(s, &host);
  DSPSetting* panel = ui::make<DSPSetting>(top, 0, 28, setup, owner, false);
  panel->AttachCarAndEqualiser();
  // Output 2, the Front Left woofer: the tweeter at its position and both
  // Front Right partners follow every band.
  panel->Map()->SelectRow(2);
  panel->OnAppMessage(0, panels::WM_MAP_SELECT, SpeakerPosition::FrontLeft, SpeakerType::Woofer);
  sys.processPending();
  sys.updateNow(top);
  auto* eq = dynamic_cast<EqSettings*>(&panel->Equaliser());
  if (!eq) {
    state.SkipWithError("no equaliser window");
    return;
  }
  constexpr int kMotions = 120;
  const Rect first = EqSettings::BandRect(0), last = EqSettings::BandRect(30);
  const int x0 = first.l + 2, x1 = last.r - 3;
  long draws = 0, strokes = 0;
  double phase = 0.0;
  const auto pointAt = [&](int i) {
    const int x = x0 + (x1 - x0) * i / kMotions;
    const double db = 9.0 * std::sin(phase + 6.0 * i / kMotions);
    return sys.toScreen(eq->GetHwnd(), {x, EqSettings::GainY(static_cast<float>(db))});
  };
  for (auto _ : state) {
    const long before = panel->Chart()->DrawCount();
    hb->mouseMove(pointAt(0));
    hb->button(2, true);
    sys.processPending();
    for (int i = 1; i <= kMotions; ++i) {
      hb->mouseMove(pointAt(i));
      sys.processPending();
    }
    hb->button(2, false);
    sys.processPending();
    sys.updateNow(top);
    draws += panel->Chart()->DrawCount() - before;
    ++strokes;
    phase += 0.7;  // the next stroke paints other heights: every band is really redesigned
    hb->advance(1000);
  }
  state.counters["chart_draws_per_motion"] = static_cast<double>(draws) / static_cast<double>(strokes * (kMotions + 1));
  sys.destroy(top);
}
BENCHMARK(BM_EqStrokeAcrossAllBands)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace t5

BENCHMARK_MAIN();
