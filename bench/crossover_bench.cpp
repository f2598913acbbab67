// What one filter-type change in the crossover editor costs, end to end on
// the headless backend: the input event, the editor, the main panel's
// interlock with the neighbouring driver, the linked partner and its own
// neighbour, four crossover designs, their curves, one chart draw and the
// composed 1023 by 600 window.
//
// The target is the Front Left woofer of the factory layout in Standard
// mode: the Front Left tweeter is its interlocked neighbour and the Front
// Right woofer its linked partner. Each iteration moves the type between
// Band Pass and Low Pass, with an arrow key on the selected type box
// (argument 0) or through the type drop-down menu (argument 1, which adds
// opening, drawing and closing the menu window).

#include <benchmark/benchmark.h>

#include <memory>

#include "model/setup.h"
#include "panels/dsp_setting.h"
#include "panels/filter_settings.h"
#include "panel_host.h"
#include "platform/win/headless_backend.h"
#include "platform/win/window_system.h"
#include "ui/menu.h"

namespace t5 {
namespace {

using namespace t5::plat;
using panels::FilterSettings;

using bench_support::Black;
using bench_support::Owner;

void BM_CrossoverTypeChange(benchmark::State& state) {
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
  auto* panel = ui::make<panels::DSPSetting>(top, 0, 28, setup, owner, false);
  FilterSettings* xo = panel ? panels::AttachCrossoverEditor(*panel, owner) : nullptr;
  if (!xo) {
    state.SkipWithError("no crossover editor");
    return;
  }
  const auto compose = [&] {
    sys.processPending();
    sys.updateNow(top);
  };
  const auto clickAt = [&](Win w, Point p) {
    hb->advance(WindowSystem::kDoubleClickMs + 1);
    hb->click(sys.toScreen(w, p));
    compose();
  };
  const Rect row = panels::ChannelMap::RowRect(2);
  clickAt(panel->Map()->GetHwnd(), {row.l + 80, row.t + 8});
  const bool byMenu = state.range(0) == 1;
  const Rect typeBox = xo->FieldBox(FilterSettings::Field::Type);
  if (!byMenu) clickAt(xo->GetHwnd(), {typeBox.l + 3, typeBox.t + 3});
  if (xo->Block().filterType != FilterType::BandPass || setup.model.partnerOf(2) != 3) {
    state.SkipWithError("the woofer is not the expected band pass with a partner");
    return;
  }
  int wanted = FilterType::LowPass;
  for (auto _ : state) {
    if (byMenu) {
      bool chosen = false;
      hb->onIdle = [&] {
        const ui::Menu* m = xo->OpenMenu();
        if (chosen || !m) return false;
        const Rect item = ui::menuItemScreenRect(*m, wanted);
        hb->click({item.l + 10, item.t + item.height() / 2});
        chosen = true;
        return true;
      };
      clickAt(xo->DropDown(FilterSettings::Field::Type)->GetHwnd(), {5, 5});
      hb->onIdle = nullptr;
    } else {
      hb->key(wanted == FilterType::LowPass ? Key::Up : Key::Down, true);
      compose();
    }
    if (xo->Block().filterType != wanted || setup.model.record(-1, 3).crossover.filterType != wanted) {
      state.SkipWithError("the type did not change");
      break;
    }
    benchmark::DoNotOptimize(sys.frameOf(top)->pixel(500, 300));
    wanted = wanted == FilterType::LowPass ? FilterType::BandPass : FilterType::LowPass;
  }
  sys.destroy(top);
}
BENCHMARK(BM_CrossoverTypeChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace t5

BENCHMARK_MAIN();
