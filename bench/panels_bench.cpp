// What the main panel costs per user action, on the headless backend:
// - one equaliser band changed on a Front Left output in Standard mode (the
//   other Front Left output follows), end to end: model, band designs,
//   responses, chart draw and composing the 1023 by 600 window;
// - one chart draw with the 16 curves of eight outputs and the group sum;
// - a preset switch: eight outputs redesigned, their curves, one redraw and
//   the composed window.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "model/filter_design.h"
#include "model/output_response.h"
#include "model/response.h"
#include "model/setup.h"
#include "panels/display_chart.h"
#include "panels/dsp_setting.h"
#include "panels/panel_messages.h"
#include "panel_host.h"
#include "platform/win/headless_backend.h"
#include "platform/win/window_system.h"

namespace t5 {
namespace {

using namespace t5::plat;
using panels::DSPSetting;

using bench_support::Black;
using bench_support::Owner;

// The main window with the main panel, as the application builds it.
struct MainWindow {
  WindowSystem sys{std::make_unique<HeadlessBackend>()};
  Black host;
  Owner owner;
  Setup setup;
  Win top = 0;
  DSPSetting* panel = nullptr;
  MainWindow() {
    WindowSpec s;
    s.child = false;
    s.rect = Rect::xywh(0, 0, 1023, 600);
    s.visible = true;
    top = sys.create(s, &host);
    panel = ui::make<DSPSetting>(top, 0, 28, setup, owner, false);
    compose();
  }
  ~MainWindow() { sys.destroy(top); }
  void compose() {
    sys.processPending();
    sys.updateNow(top);
  }
};

void BM_EqBandChangeStandard(benchmark::State& state) {
  MainWindow w;
  // Output 2 is the Front Left woofer; output 0, the Front Left tweeter,
  // shares its position and takes every edit in Standard mode.
  w.panel->Map()->SelectRow(2);
  w.panel->OnAppMessage(0, panels::WM_MAP_SELECT, SpeakerPosition::FrontLeft, SpeakerType::Woofer);
  w.compose();
  panels::EqValues v = w.panel->Equaliser().Values();
  int step = 0;
  for (auto _ : state) {
    v.gains[12] = static_cast<float>(step++ % 24 - 12);
    w.panel->Equaliser().SetValues(v);
    w.panel->EqChanged(12);
    w.compose();
    benchmark::DoNotOptimize(w.sys.frameOf(w.top)->pixel(500, 300));
  }
}
BENCHMARK(BM_EqBandChangeStandard)->Unit(benchmark::kMillisecond);

void BM_ChartDrawSixteenCurvesAndSum(benchmark::State& state) {
  WindowSystem sys(std::make_unique<HeadlessBackend>());
  Black host;
  WindowSpec s;
  s.child = false;
  s.rect = Rect::xywh(0, 0, 800, 140);
  s.visible = true;
  const Win top = sys.create(s, &host);
  auto* chart = ui::make<panels::DisplayChart>(top, 0, 0);
  // Eight outputs with band passes and uneven equalisers: each a full
  // 6821-point equaliser curve and crossover curve.
  Curve lastCombined;
  for (int o = 0; o < kOutputCount; ++o) {
    CrossoverBlock xo{};
    xo.filterType = FilterType::BandPass;
    xo.butterworth = 0;
    xo.loPassFreq = static_cast<float>(100 << (o % 6));
    xo.loPassSlope = 24;
    xo.hiPassFreq = static_cast<float>(20000 >> (o % 4));
    xo.hiPassSlope = 24;
    designCrossover(xo);
    std::array<BiquadSection, kEqBandCount> eq{};
    for (int b = 0; b < kEqBandCount; ++b)
      designEqBand(eq[static_cast<std::size_t>(b)], std::pow(10.0, ((b * 7 + o) % 13 - 6) / 20.0), b);
    OutputResponse r;
    r.updateCrossover(xo);
    r.updateEq(eq);
    const Curve e = r.eqCurve(o, 0);
    const Curve x = r.crossoverCurve(o, 0);
    chart->StoreCurve(o * 2, e.kind, e.points, e.style, false);
    chart->StoreCurve(o * 2 + 1, x.kind, x.points, x.style, false);
    lastCombined = r.combinedCurve(o, 0);
  }
  // The sum: any full curve serves, stored as the group sum.
  const Curve sum = lastCombined;
  chart->StoreCurve(kGroupSumCurveId, CurveKind::GroupSum, sum.points, CurveStyle::RepeatLast, false);
  chart->SetHighlight(0, 1, -1, false);
  // Argument 1: every curve stored anew before each draw (a preset switch,
  // a zoom), so nothing of the last draw is reused.
  const bool cold = state.range(0) == 1;
  std::vector<std::optional<panels::DisplayChart::CurveState>> stored;
  for (int id = 0; id < 2 * kOutputCount; ++id) stored.push_back(chart->Curve(id));
  for (auto _ : state) {
    if (cold)
      for (int id = 0; id < 2 * kOutputCount; ++id) {
        const auto& c = stored[static_cast<std::size_t>(id)];
        chart->StoreCurve(id, c->kind, std::span(c->points).first(static_cast<std::size_t>(c->count - 3)),
                          c->kind == CurveKind::Crossover ? CurveStyle::AlongFloor : CurveStyle::AlongZero, false);
      }
    chart->Draw(false);
    benchmark::DoNotOptimize(chart->BackBuffer().pixel(300, 60));
  }
  sys.destroy(top);
}
BENCHMARK(BM_ChartDrawSixteenCurvesAndSum)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ChartDrawEmpty(benchmark::State& state) {
  WindowSystem sys(std::make_unique<HeadlessBackend>());
  Black host;
  WindowSpec s;
  s.child = false;
  s.rect = Rect::xywh(0, 0, 800, 140);
  s.visible = true;
  const Win top = sys.create(s, &host);
  auto* chart = ui::make<panels::DisplayChart>(top, 0, 0);
  for (auto _ : state) {
    chart->Draw(false);
    benchmark::DoNotOptimize(chart->BackBuffer().pixel(300, 60));
  }
  sys.destroy(top);
}
BENCHMARK(BM_ChartDrawEmpty)->Unit(benchmark::kMillisecond);

void BM_PresetSwitch(benchmark::State& state) {
  MainWindow w;
  int preset = 0;
  for (auto _ : state) {
    preset ^= 1;
    w.panel->SelectPreset(preset);
    w.compose();
    benchmark::DoNotOptimize(w.sys.frameOf(w.top)->pixel(500, 300));
  }
}
BENCHMARK(BM_PresetSwitch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace t5

BENCHMARK_MAIN();
