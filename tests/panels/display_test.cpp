// What the panels show: the device display's lines, the chart's curves,
// zoom, freezing and drawing, and the context-help areas.

#include <cairo.h>

#include <cmath>

#include "lang/language_catalogue.h"
#include "model/filter_design.h"
#include "panel_fixture.h"
#include "ui/help_areas.h"
#include "ui/help_tips.h"

namespace t5::panels::test {
namespace {

using namespace t5::plat;

// Fixture whose info() hands back the panel's device-information display by reference, so each
// check reads the lines the panel holds at that moment.
class Display : public PanelTest {
 protected:
  const DeviceInfo& info() { return *panel->Info(); }
};

TEST_F(Display, VersionLinesForEveryKindAndState) {
  struct Case {
    std::array<std::uint8_t, 4> v;
    int kind;
    bool connected;
    const char* line0;
    const char* line3;
  };
  // In this table kind 1 adds the "BL" prefix. Kind 2 shows "Update Mode" only with all-zero bytes
  // and leaves the line empty for 1.2.3.4. Disconnected, kind 0 reads "Offline Mode" and kind 1
  // reads nothing.
  const Case cases[] = {
      {{1, 1, 0, 23}, 0, true, "FW: v. 1.1.0.23", "T5 DSP connected."},
      {{1, 0, 0, 4}, 1, true, "BL FW: v. 1.0.0.4", "T5 DSP connected."},
      {{0, 0, 0, 0}, 2, true, "Update Mode", "T5 DSP connected."},
      {{0, 0, 0, 0}, 0, false, "Offline Mode", "T5 DSP disconnected."},
      {{0, 0, 0, 0}, 1, false, "", "T5 DSP disconnected."},
      {{1, 2, 3, 4}, 2, true, "", "T5 DSP connected."},
  };
  for (const Case& c : cases) {
    panel->SetVersion(&c.v, c.kind, c.connected);
    EXPECT_EQ(info().Line(0), c.line0);
    EXPECT_EQ(info().Line(3), c.line3);
  }
  // Without a version only the connection line changes.
  panel->SetVersion(&cases[0].v, 0, true);
  // The earlier call sets a known first line, so the check below proves a null version leaves it
  // untouched.
  panel->SetVersion(nullptr, 0, false);
  EXPECT_EQ(info().Line(0), "FW: v. 1.1.0.23");
  EXPECT_EQ(info().Line(3), "T5 DSP disconnected.");
}

TEST_F(Display, SerialBytesThatAreNoCharactersShowAsSpaces) {
  // The printable bytes are mixed with control bytes, 0x7F, 0xFF, 0xE9 and a NUL. The expectation
  // below shows each one that gives no character as one space.
  const std::array<std::uint8_t, 14> serial{'T', '5', 0x01, 0x1F, 0xFF, 'A', 0x7F, 0xE9, '9', '9', 0x00, 'Z', '0', '1'};
  panel->SetSerial(serial);
  // The expected text is split into two literals so that the "99" after the hex escape is not read
  // as more hex digits.
  EXPECT_EQ(info().Line(2), "Serial: T5   A \xC3\xA9" "99 Z01");
  panel->ClearSerial();
  EXPECT_EQ(info().Line(2), "");
  panel->SetSerial(serial);
  panel->SetRemoteInfo({true, 1, 5});
  panel->SetDisconnected();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(info().Line(i), "") << i;
  EXPECT_EQ(info().Line(3), "T5 DSP disconnected.");
}

TEST_F(Display, TheRemoteControlLineIsRefreshedEveryTwoSeconds) {
  panel->RemoteTimer(true);
  owner.remote = {true, 1, 5};
  hb->advance(1999);
  run();
  // One millisecond short of the period the line still holds its single space.
  EXPECT_EQ(info().Line(1), " ");
  hb->advance(1);
  run();
  EXPECT_EQ(info().Line(1), "DRC: v. 1.05");
  owner.remote = {true, 2, 10};
  hb->advance(2000);
  run();
  EXPECT_EQ(info().Line(1), "DRC: v. 2.10");
  owner.remote = {};
  hb->advance(2000);
  run();
  EXPECT_EQ(info().Line(1), "");
  panel->RemoteTimer(false);
  owner.remote = {true, 3, 0};
  hb->advance(4000);
  run();
  EXPECT_EQ(info().Line(1), "");
  panel->Info()->SetLine(0, std::string(80, 'x'));
  // SetLine cuts an 80-character text down to 63 characters.
  EXPECT_EQ(info().Line(0).size(), 63u);
}

TEST_F(Display, EveryMainWindowHelpAreaOfThePanelsIsRegistered) {
  lang::LanguageCatalogue cat;
  lang::LanguageRecord en;
  en.name = "english";
  namespace H = ui::help;
  for (int a : {H::InputSource, H::ChannelMap, H::DeviceInfo, H::ChannelFaders, H::FaderLink, H::SoloLamps,
                H::MasterVolume, H::SubVolume, H::ResponseChart, H::MuteButtons})
    en.areas.push_back({a, "help " + std::to_string(a)});
  cat.add(en);
  ui::HelpTips tips(top, 300, 30000, 1500, 1000, &cat);
  ui::HelpService service(&tips, &cat, 0);
  service.RefreshHelp([&](int area) { return panel->HelpTargets(area); });
  // The expected total is the sum of the tools per area, in the listed order. That is one each for
  // the input source, channel map and device info, eight faders, one link, eight solo lamps, one
  // each for the two volumes, two for the chart and eight mute buttons: 32 in all.
  EXPECT_EQ(tips.ToolCount(), 1 + 1 + 1 + 8 + 1 + 8 + 1 + 1 + 2 + 8);
  hb->mouseMove(at(panel->Map()->GetHwnd(), 100, 100));
  run();
  hb->advance(1500);
  run();
  EXPECT_TRUE(tips.tooltip().visible());
  // Hovering the map shows its area's catalogue text, which was built as "help " followed by the
  // area number.
  EXPECT_EQ(tips.tooltip().shownText(), "help 13");
  tips.tooltip().pop();
}

// --- the chart on its own ---

struct Host : Handler {
  std::intptr_t onMessage(Win self, const Event& e) override {
    if (e.id == Msg::Paint) {
      const auto* ctx = reinterpret_cast<const PaintContext*>(e.l);
      const Point size = ws().clientSize(self);
      ctx->painter->fill(Rect{0, 0, size.x, size.y}, rgb(0, 0, 0));
      return 0;
    }
    // Messages from Msg::App upward are answered with 0; all others get default handling.
    return e.id >= Msg::App ? 0 : kDefault;
  }
};

class Chart : public testing::Test {
 protected:
  // hb must be declared before sys: sys takes ownership of the backend, and hb stays usable as a
  // raw pointer for as long as sys lives.
  HeadlessBackend* hb = new HeadlessBackend();
  WindowSystem sys{std::unique_ptr<Backend>(hb)};
  Host host;
  Win top = 0;
  DisplayChart* chart = nullptr;
  void SetUp() override {
    WindowSpec s;
    s.child = false;
    s.rect = Rect::xywh(100, 100, 800, 200);
    s.visible = true;
    top = sys.create(s, &host);
    chart = ui::make<DisplayChart>(top, 0, 0);
    ASSERT_NE(chart, nullptr);
  }
  void TearDown() override { sys.destroy(top); }
  // Builds a curve at one constant level, with one point per x of the shown axis.
  static std::vector<CurvePoint> flat(float db) {
    std::vector<CurvePoint> pts;
    for (float x : shownAxis()) pts.push_back({x, db});
    return pts;
  }
  // A pixel of the plot at a frequency and level.
  Argb pixelAt(double hz, double db) const {
    const Rect p = chart->PlotRect();
    // x is log-scaled from 19.69 Hz at the left edge of the plot to 20 kHz at the right. 1000 Hz
    // lands at (3 - 1.294) / 3.007, about 57% of the width.
    const double x = p.l + (std::log10(hz) - std::log10(19.69)) * p.width() / (std::log10(20000.0) - std::log10(19.69));
    // 0 dB is the vertical middle, and the full height spans YMax - YMin. At ±12, a level of 3 dB
    // sits an eighth of the height above the middle.
    const double y = (p.t + p.b) / 2.0 - db * p.height() / (chart->YMax() - chart->YMin());
    return chart->BackBuffer().pixel(static_cast<int>(x), static_cast<int>(y));
  }
};

TEST_F(Chart, TheZoomSliderSetsASymmetricRange) {
  EXPECT_EQ(chart->YMax(), 12.0f);
  ws().setFocus(chart->Zoom()->GetHwnd());
  hb->key(Key::End, true);
  sys.processPending();
  // Zooming always keeps YMin at -YMax: End gives ±3, Home ±24, and the start is ±12.
  EXPECT_EQ(chart->YMax(), 3.0f);
  EXPECT_EQ(chart->YMin(), -3.0f);
  hb->key(Key::Home, true);
  sys.processPending();
  EXPECT_EQ(chart->YMax(), 24.0f);
  EXPECT_EQ(chart->YMin(), -24.0f);
}

TEST_F(Chart, CurvesAreClosedByTheirStyleAndKeepTheirColours) {
  const std::vector<CurvePoint> pts = {{1.5f, -2.0f}, {2.0f, 5.0f}, {3.0f, -20.0f}};
  struct Case {
    int style;
    CurvePoint a, b, c;
  };
  const Case cases[] = {{CurveStyle::AlongZero, {3.0f, 0}, {1.5f, 0}, {1.5f, -2.0f}},
                        {CurveStyle::AlongFloor, {3.0f, -20.0f}, {1.5f, -20.0f}, {1.5f, -2.0f}},
                        {CurveStyle::RepeatLast, {3.0f, -20.0f}, {3.0f, -20.0f}, {3.0f, -20.0f}}};
  for (const Case& c : cases) {
    chart->StoreCurve(5, CurveKind::Eq, pts, c.style, false);
    const auto r = chart->Curve(5);
    // Three closing points follow the three given ones. AlongZero drops to 0 at the last and first
    // x and returns to the first point. RepeatLast repeats the last point three times.
    ASSERT_EQ(r->count, 6);
    for (const auto& [k, want] : {std::pair{3, c.a}, {4, c.b}, {5, c.c}}) {
      EXPECT_EQ(r->points[static_cast<std::size_t>(k)].x, want.x) << c.style;
      EXPECT_EQ(r->points[static_cast<std::size_t>(k)].y, want.y) << c.style;
    }
  }
  // Along the floor: the floor is yMin when the curve stays above it.
  chart->StoreCurve(6, CurveKind::Crossover, flat(1.0f), CurveStyle::AlongFloor, false);
  EXPECT_EQ(chart->Curve(6)->points.back().y, 1.0f);
  EXPECT_EQ(chart->Curve(6)->points[kShownPoints].y, -12.0f);
  chart->SetLineColour(5, argb(200, 1, 2, 3), false);
  chart->StoreCurve(5, CurveKind::Eq, flat(2.0f), CurveStyle::AlongZero, false);
  // A line colour set before the curve is stored again is kept by StoreCurve.
  EXPECT_EQ(chart->Curve(5)->line, argb(200, 1, 2, 3));
  EXPECT_EQ(chart->Curve(5)->count, kShownPoints + 3);
  // No points: an empty curve without closing points.
  chart->StoreCurve(7, CurveKind::Eq, {}, CurveStyle::AlongZero, true);
  EXPECT_EQ(chart->Curve(7)->count, 0);
  EXPECT_TRUE(chart->Curve(7)->points.empty());
  EXPECT_FALSE(chart->HasPoints(7));
  chart->Clear();
  EXPECT_FALSE(chart->HasPoints(5));
  // Clear also resets the highlight to -1.
  EXPECT_EQ(chart->Highlight()[0], -1);
}

TEST_F(Chart, ACrossoverCurveIsNeverFilled) {
  const Argb empty = pixelAt(1000, 3);
  for (const int kind : {CurveKind::Eq, CurveKind::Crossover}) {
    chart->Clear();
    chart->StoreCurve(10, kind, flat(6.0f), CurveStyle::AlongZero, false);
    chart->SetFillColour(10, argb(255, 255, 0, 0), false);
    chart->SetHighlight(10, -1, -1, true);
    // The 3 dB pixel lies between the 6 dB line and zero, so only the filled Eq curve changes it.
    EXPECT_EQ(pixelAt(1000, 3) != empty, kind == CurveKind::Eq) << kind;
    EXPECT_NE(pixelAt(1000, 6), empty) << kind;  // the line itself
  }
}

TEST_F(Chart, FrozenChartsDrawOnceWhenTheLastFreezeEnds) {
  const long draws = chart->DrawCount();
  chart->Freeze(true);
  chart->Freeze(true);
  chart->StoreCurve(1, CurveKind::Eq, flat(2.0f), CurveStyle::AlongZero, true);
  chart->SetLineColour(1, rgb(1, 1, 1), true);
  chart->Freeze(false);
  // Freezes nest: the first unfreeze leaves one freeze open and draws nothing, even though both
  // updates asked for a redraw.
  EXPECT_EQ(chart->DrawCount(), draws);
  chart->Freeze(false);
  EXPECT_EQ(chart->DrawCount(), draws + 1);
}

TEST_F(Chart, ACancelledSumStaysBelowThePlot) {
  chart->Draw(true);
  const Surface before = chart->BackBuffer().clone();
  // Two outputs of opposite polarity cancel to the -360 dB floor.
  chart->StoreCurve(kGroupSumCurveId, CurveKind::GroupSum, flat(-360.0f), CurveStyle::RepeatLast, false);
  chart->SetLineColour(kGroupSumCurveId, argb(255, 202, 254, 198), true);
  const Rect p = chart->PlotRect();
  int changed = 0;
  for (int y = p.t; y < p.b; ++y)
    for (int x = p.l; x < p.r; ++x) changed += chart->BackBuffer().pixel(x, y) != before.pixel(x, y) ? 1 : 0;
  EXPECT_EQ(changed, 0);
}

// Reducing each curve to what its pixel columns show must look the same as
// stroking every point.
TEST_F(Chart, ReducedCurvesLookLikeEveryPointStroked) {
  CrossoverBlock xo{};
  xo.filterType = FilterType::BandPass;
  xo.butterworth = 0;
  xo.loPassFreq = 80;
  xo.loPassSlope = 24;
  xo.hiPassFreq = 3500;
  xo.hiPassSlope = 24;
  designCrossover(xo);
  std::array<BiquadSection, kEqBandCount> eq{};
  // The band gains cycle through (b * 7) % 13 - 6 dB and are passed as linear factors. For
  // example, band 1 gets +1 dB and band 2 gets -5 dB.
  for (int b = 0; b < kEqBandCount; ++b) designEqBand(eq[static_cast<std::size_t>(b)], std::pow(10.0, ((b * 7) % 13 - 6) / 20.0), b);
  OutputResponse r;
  r.updateCrossover(xo);
  r.updateEq(eq);
  // Above a few hundred hertz every pixel column holds dozens of points.
  const Curve curve = r.combinedCurve(0, 1);

  chart->Draw(true);
  // The reference starts as the empty chart. The reference drawing below strokes every point with
  // cairo, while the chart draws its own reduced curve.
  Surface reference = chart->BackBuffer().clone();
  chart->StoreCurve(curve.id, curve.kind, curve.points, curve.style, false);
  chart->SetFillColour(curve.id, argb(120, 248, 177, 64), false);
  chart->SetLineColour(curve.id, argb(255, 255, 229, 193), false);
  chart->SetHighlight(-1, -1, curve.id, true);
  const Surface& reduced = chart->BackBuffer();

  const Rect p = chart->PlotRect();
  const double sx = p.width() / (std::log10(20000.0) - std::log10(19.69));
  // Pixels per decade and pixels per dB; 24 dB over the height matches the default ±12 range.
  const double sy = p.height() / 24.0;
  cairo_t* cr = cairo_create(reference.cairo());
  cairo_rectangle(cr, p.l, p.t, p.width(), p.height());
  cairo_clip(cr);
  const auto path = [&](bool close) {
    cairo_new_path(cr);
    for (const CurvePoint& c : curve.points)
      cairo_line_to(cr, p.l + (c.x - std::log10(19.69)) * sx, (p.t + p.b) / 2.0 - std::clamp<double>(c.y, -40, 40) * sy);
    if (close) {
      const std::vector<CurvePoint> pts = chart->Curve(curve.id)->points;
      // The last three stored points are the closing points StoreCurve appended, so the reference
      // fill encloses the same area.
      for (std::size_t k = pts.size() - 3; k < pts.size(); ++k)
        cairo_line_to(cr, p.l + (pts[k].x - std::log10(19.69)) * sx, (p.t + p.b) / 2.0 - pts[k].y * sy);
      cairo_close_path(cr);
    }
  };
  path(true);
  cairo_set_source_rgba(cr, 248 / 255.0, 177 / 255.0, 64 / 255.0, 120 / 255.0);
  cairo_fill(cr);
  path(false);
  cairo_set_source_rgba(cr, 1.0, 229 / 255.0, 193 / 255.0, 1.0);
  cairo_set_line_width(cr, 1.0);
  cairo_stroke(cr);
  cairo_destroy(cr);
  reference.markDirty();

  int inked = 0, different = 0;
  const Surface& blank = reference;
  for (int y = p.t; y < p.b; ++y)
    for (int x = p.l; x < p.r; ++x) {
      const Argb a = reduced.pixel(x, y), b = blank.pixel(x, y);
      int worst = 0;
      // Only bits 0 to 23, the three colour channels, are compared; a pixel counts as different
      // when any channel is off by more than 64.
      for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
      different += worst > 64 ? 1 : 0;
      // Inked counts reference pixels that differ from the plot's top-left pixel, which lies in
      // the empty background.
      inked += b != chart->BackBuffer().pixel(p.l, p.t) ? 1 : 0;
    }
  EXPECT_GT(inked, 5000);  // the curve and its area cover much of the plot
  // At most one plot pixel in 500 may differ.
  EXPECT_LE(different, p.width() * p.height() / 500) << different;
}

}  // namespace
}  // namespace t5::panels::test
