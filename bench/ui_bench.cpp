// Drawing costs of the user interface: composing a full 1023 by 600 window
// from the back buffers of its panels, one response curve as the chart
// draws it (a filled 6821-point polygon and its 2-pixel outline with alpha
// on a 700 by 90 plot), and a click in an edit field holding 3000
// characters (finding the caret's place and redrawing the field).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/win/headless_backend.h"
#include "platform/win/window_system.h"
#include "ui/edit_box.h"
#include "ui/frame_wnd.h"

namespace t5 {
namespace {

using namespace t5::plat;

void BM_ComposeMainWindow(benchmark::State& state) {
  WindowSystem sys(std::make_unique<HeadlessBackend>());
  ui::Owned<ui::FrameWnd> main = ui::makeOwned<ui::FrameWnd>(nullptr, Win{0}, Rect::xywh(0, 0, 1023, 600), 0, rgb(20, 20, 20),
                                                              ui::FrameStyle{ui::WindowKind::Popup, true});
  // The main panel and the panels it hosts, each with its own back buffer.
  ui::FrameWnd* panel = ui::make<ui::FrameWnd>(nullptr, main->GetHwnd(), Rect::xywh(0, 28, 1023, 572), 0,
                                               rgb(40, 40, 40), ui::FrameStyle{ui::WindowKind::Child, true});
  const Rect hosted[] = {Rect::xywh(251, 0, 243, 242), Rect::xywh(0, 379, 251, 193), Rect::xywh(698, 0, 326, 109),
                         Rect::xywh(267, 254, 700, 120), Rect::xywh(251, 379, 773, 193), Rect::xywh(0, 22, 251, 357),
                         Rect::xywh(498, 5, 195, 99), Rect::xywh(494, 110, 530, 144)};
  for (const Rect& r : hosted)
    ui::make<ui::FrameWnd>(nullptr, panel->GetHwnd(), r, 0, rgb(60, 60, 60), ui::FrameStyle{ui::WindowKind::Child, true});
  for (auto _ : state) {
    sys.invalidate(main->GetHwnd());
    sys.updateNow(main->GetHwnd());
    benchmark::DoNotOptimize(sys.frameOf(main->GetHwnd())->pixel(500, 300));
  }
}
BENCHMARK(BM_ComposeMainWindow)->Unit(benchmark::kMillisecond);

void BM_ResponseCurve(benchmark::State& state) {
  Surface plot(700, 90);
  std::vector<PointF> polygon;
  for (int i = 0; i < 6821; ++i) {
    const double x = i * 700.0 / 6820.0;
    polygon.push_back({static_cast<float>(x), static_cast<float>(45 + 30 * std::sin(i / 300.0) - 10 * std::cos(i / 41.0))});
  }
  std::vector<PointF> outline = polygon;
  polygon.push_back({700, 90});
  polygon.push_back({0, 90});
  for (auto _ : state) {
    Painter p(plot);
    p.fill(plot.rect(), rgb(30, 30, 30));
    p.clip(plot.rect());
    p.fillPolygon(polygon, argb(120, 248, 177, 64));
    p.polyline(outline, argb(255, 255, 229, 193), 2.0f);
    benchmark::DoNotOptimize(plot.pixel(350, 45));
  }
}
BENCHMARK(BM_ResponseCurve)->Unit(benchmark::kMillisecond);

void BM_ClickInALongEditField(benchmark::State& state) {
  auto* backend = new HeadlessBackend();
  WindowSystem sys{std::unique_ptr<Backend>(backend)};
  ui::Owned<ui::FrameWnd> top = ui::makeOwned<ui::FrameWnd>(nullptr, Win{0}, Rect::xywh(100, 100, 400, 100), 0, rgb(20, 20, 20),
                                                             ui::FrameStyle{ui::WindowKind::Popup, true});
  ui::EditBox* field = ui::make<ui::EditBox>(top->GetHwnd(), Rect::xywh(10, 10, 200, 20), ui::EditStyle{}, true);
  field->setText(std::string(3000, 'x'));
  sys.setFocus(field->GetHwnd());
  sys.processPending();
  int x = 20;
  for (auto _ : state) {
    backend->advance(1000);  // never a double click
    backend->click(sys.toScreen(field->GetHwnd(), {x, 10}));
    sys.processPending();
    x = x == 20 ? 180 : 20;
    benchmark::DoNotOptimize(field->selection());
  }
}
BENCHMARK(BM_ClickInALongEditField)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace t5
