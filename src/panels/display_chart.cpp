#include "display_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/messages.h"
#include "ui/resources.h"

namespace t5::panels {

using namespace t5::plat;

namespace {

constexpr int kTrackPicture = 140;
constexpr int kThumbPicture = 141;
constexpr int kTrackTop = 7, kTrackBottom = 75;  // the travel the track picture is drawn for
constexpr float kZoomMin = 0.25f, kZoomMax = 2.0f;
constexpr int kZoomId = 0;
constexpr Argb kLabelColour = argb(190, 20, 20, 55);
constexpr Argb kGreyFill = argb(70, 150, 150, 150);
// Values far outside the plot (the floor of a sum that cancels) are drawn
// just beyond its edge, where the clip hides them.
constexpr float kBeyondEdge = 2.0f;

// How far, in pixels, a drawn line may stray from the curve it stands for.
// Well under what anti-aliasing can show.
constexpr float kTolerance = 0.15f;

// Drops the points of a line in pixels that lie within kTolerance of the
// line through their neighbours (Douglas-Peucker). A response curve is
// smooth, so a few hundred points are left of thousands; the rasteriser's
// cost grows with the number of segments, not with the pixels they cover.
std::vector<PointF> simplified(const std::vector<PointF>& in) {
  const std::size_t n = in.size();
  if (n < 3) return in;
  std::vector<char> keep(n, 0);
  keep[0] = keep[n - 1] = 1;
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, n - 1}};
  while (!spans.empty()) {
    const auto [a, b] = spans.back();
    spans.pop_back();
    if (b <= a + 1) continue;
    const float dx = in[b].x - in[a].x, dy = in[b].y - in[a].y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Distances times len (the cross product), so the loop needs no root or
    // division; coincident ends fall back to the distance from the end.
    float worst = -1.0f;
    std::size_t at = a;
    for (std::size_t k = a + 1; k < b; ++k) {
      const float ex = in[k].x - in[a].x, ey = in[k].y - in[a].y;
      const float d = len > 0.0f ? std::fabs(ex * dy - ey * dx) : std::sqrt(ex * ex + ey * ey);
      if (d > worst) worst = d, at = k;
    }
    if (worst > kTolerance * (len > 0.0f ? len : 1.0f)) {
      keep[at] = 1;
      spans.push_back({a, at});
      spans.push_back({at, b});
    }
  }
  std::vector<PointF> out;
  for (std::size_t k = 0; k < n; ++k)
    if (keep[k]) out.push_back(in[k]);
  return out;
}

Argb withAlpha(Argb c, int alpha) { return (c & 0x00FFFFFFu) | (static_cast<Argb>(alpha & 255) << 24); }
int alphaOf(Argb c) { return static_cast<int>(c >> 24); }

struct Geometry {
  Rect plot;
  Rect slider;
  Point maxLabel, minLabel;
};

constexpr Geometry kMain{{17, 18, 710, 106}, {718, 26, 737, 109}, {5, 23}, {1, 93}};
constexpr Geometry kLarge{{36, 13, 728, 143}, {742, 62, 761, 145}, {12, 10}, {12, 135}};

}  // namespace

DisplayChart::DisplayChart(Win parentWin, int x, int y, int bitmap)
    : FrameWnd(nullptr, parentWin, Rect::xywh(x, y, 50, 50), bitmap ? bitmap : kMainBitmap, 0xFF000000u,
               ui::FrameStyle{}),
      large_(bitmap != 0),
      xMin_(static_cast<float>(std::log10(19.69))),
      xMax_(static_cast<float>(std::log10(20000.0))) {
  const Geometry& g = large_ ? kLarge : kMain;
  plot_ = g.plot;
  maxLabel_ = g.maxLabel;
  minLabel_ = g.minLabel;
  if (!hwnd) return;
  // The slider shows the chart's own picture around it, with its track on it.
  sliderGround_ = background.valid() ? background.clone() : Surface(1, 1);
  if (const Surface* track = ui::picture(kTrackPicture)) {
    Painter p(sliderGround_);
    p.copy(*track, g.slider.topLeft());
  }
  ui::SliderLook look;
  look.background = &sliderGround_;
  look.backgroundOrigin = g.slider.topLeft();
  look.thumb = ui::picture(kThumbPicture);
  look.frameCount = 1;
  zoom_ = ui::make<ui::Slider>(hwnd, kZoomId, g.slider, look, 0, kTrackTop, g.slider.width(), kTrackBottom, kZoomMin,
                               kZoomMax);
  if (zoom_) zoom_->SetValue(1.0f);
  Draw(true);
}

DisplayChart::Record* DisplayChart::find(int key) {
  for (Record& r : curves_)
    if (r.id == key) return &r;
  return nullptr;
}

const DisplayChart::Record* DisplayChart::find(int key) const {
  for (const Record& r : curves_)
    if (r.id == key) return &r;
  return nullptr;
}

float DisplayChart::toX(float x) const {
  return static_cast<float>(plot_.l) + (x - xMin_) * static_cast<float>(plot_.width()) / (xMax_ - xMin_);
}

float DisplayChart::toY(float y) const {
  const float mid = static_cast<float>(plot_.t + plot_.b) / 2.0f;
  const float v = mid - y * static_cast<float>(plot_.height()) / (yMax_ - yMin_);
  return std::clamp(v, static_cast<float>(plot_.t) - kBeyondEdge, static_cast<float>(plot_.b) + kBeyondEdge);
}

// Keeps, per pixel column of the plot, the first, the lowest, the highest and
// the last point in their order: the stroke through them covers the same
// pixels as the stroke through all of them. The columns do not depend on the
// zoom, and the vertical scale keeps the order of values, so this is done
// once per store.
void DisplayChart::reduce(Record& r) const {
  r.reduced.clear();
  const int n = r.count - 3;
  if (n <= 0) return;
  const CurvePoint* pts = r.points.data();
  const float left = static_cast<float>(plot_.l), scale = static_cast<float>(plot_.width()) / (xMax_ - xMin_);
  const auto column = [&](float x) { return std::floor(left + (x - xMin_) * scale); };
  int i = 0;
  while (i < n) {
    const float col = column(pts[i].x);
    int j = i, lo = i, hi = i;
    while (j < n && column(pts[j].x) == col) {
      if (pts[j].y < pts[lo].y) lo = j;
      if (pts[j].y > pts[hi].y) hi = j;
      ++j;
    }
    const int last = j - 1;
    const int a = std::min(lo, hi), b = std::max(lo, hi);
    const auto keep = [&](int k) { r.reduced.push_back({pts[k].x, pts[k].y}); };
    keep(i);
    if (a != i && a != last) keep(a);
    if (b != a && b != i && b != last) keep(b);
    if (last != i) keep(last);
    i = j;
  }
}

void DisplayChart::StoreCurve(int key, int kind, std::span<const CurvePoint> points, int style, bool redraw) {
  Record* r = find(key);
  if (!r) {
    Record made;
    made.id = key;
    curves_.push_back(std::move(made));
    r = &curves_.back();
  }
  r->kind = kind;
  r->points.clear();
  r->count = 0;
  if (!points.empty()) {
    r->points.assign(points.begin(), points.end());
    const CurvePoint first = points.front(), last = points.back();
    if (style == CurveStyle::AlongZero) {
      r->points.push_back({last.x, 0.0f});
      r->points.push_back({first.x, 0.0f});
      r->points.push_back(first);
    } else if (style == CurveStyle::AlongFloor) {
      float lowest = first.y;
      for (const CurvePoint& p : points) lowest = std::min(lowest, p.y);
      const float floor = std::min(lowest, yMin_);
      r->points.push_back({last.x, floor});
      r->points.push_back({first.x, floor});
      r->points.push_back(first);
    } else {
      r->points.insert(r->points.end(), 3, last);
    }
    r->count = static_cast<int>(r->points.size());
  }
  reduce(*r);
  r->pixelsFor = std::numeric_limits<float>::quiet_NaN();
  if (redraw) Draw(true);
}

void DisplayChart::SetFillColour(int key, Argb colour, bool redraw) {
  if (Record* r = find(key)) r->fill = colour;
  if (redraw) Draw(true);
}

void DisplayChart::SetLineColour(int key, Argb colour, bool redraw) {
  if (Record* r = find(key)) r->line = colour;
  if (redraw) Draw(true);
}

void DisplayChart::ShowCurve(int key, bool shown, bool redraw) {
  if (Record* r = find(key)) r->shown = shown;
  if (redraw) Draw(true);
}

void DisplayChart::HideAll() {
  for (Record& r : curves_) r.shown = false;
}

bool DisplayChart::HasPoints(int key) const {
  const Record* r = find(key);
  return r && r->count > 0;
}

bool DisplayChart::IsShown(int key) const {
  const Record* r = find(key);
  return r && r->shown;
}

void DisplayChart::SetHighlight(int eqId, int crossoverId, int combinedId, bool redraw) {
  highlight_ = {eqId, crossoverId, combinedId};
  if (redraw) Draw(true);
}

void DisplayChart::Clear() {
  highlight_ = {-1, -1, -1};
  for (Record& r : curves_) {
    r.points.clear();
    r.count = 0;
    r.reduced.clear();
    r.pixelsFor = std::numeric_limits<float>::quiet_NaN();
  }
}

void DisplayChart::Freeze(bool on) {
  if (on) {
    ++frozen_;
  } else if (frozen_ > 0 && --frozen_ == 0) {
    Draw(true);
  }
}

std::optional<DisplayChart::CurveState> DisplayChart::Curve(int key) const {
  const Record* r = find(key);
  if (!r) return std::nullopt;
  return CurveState{r->kind, r->count, r->shown, r->filled, r->line, r->fill, r->points};
}

std::vector<int> DisplayChart::ShownCurves() const {
  std::vector<int> ids;
  for (auto it = curves_.rbegin(); it != curves_.rend(); ++it)
    if (it->shown && it->count > 0) ids.push_back(it->id);
  return ids;
}

const DisplayChart::Record& DisplayChart::pixels(const Record& r) const {
  if (r.pixelsFor == yMax_) return r;
  r.pixelLine.clear();
  for (const PointF& v : r.reduced) r.pixelLine.push_back({toX(v.x), toY(v.y)});
  r.pixelLine = simplified(r.pixelLine);
  r.pixelArea = r.pixelLine;
  for (int k = r.count - 3; k >= 0 && k < r.count; ++k) {
    const CurvePoint& c = r.points[static_cast<std::size_t>(k)];
    r.pixelArea.push_back({toX(c.x), toY(c.y)});
  }
  r.pixelsFor = yMax_;
  return r;
}

void DisplayChart::strokeLine(Painter& p, const Record& r, Argb colour, float width) const {
  p.polyline(pixels(r).pixelLine, colour, width);
}

void DisplayChart::fillArea(Painter& p, const Record& r, Argb colour) const {
  p.fillPolygon(pixels(r).pixelArea, colour);
}

void DisplayChart::drawLabels(Painter& p) const {
  const Font font{"Verdana", pt(6.0f)};
  char text[8];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(yMax_));
  text[4] = '\0';
  p.text(text, Rect::xywh(maxLabel_.x, maxLabel_.y, 16, 10), font, kLabelColour, TextFlag::HCenter | TextFlag::NoClip);
  std::snprintf(text, sizeof text, "%d", static_cast<int>(yMin_));
  text[5] = '\0';
  p.text(text, Rect::xywh(minLabel_.x, minLabel_.y, 16, 10), font, kLabelColour, TextFlag::HCenter | TextFlag::NoClip);
}

void DisplayChart::Draw(bool refresh) {
  if (frozen_ > 0 || !back.valid()) return;
  ++draws_;
  Painter p(back);
  if (background.valid()) p.copy(background, Point{0, 0});
  drawLabels(p);
  p.save();
  p.clip(plot_);
  // Sixteen curves and a sum: the full rasteriser would cost a
  // millisecond per thousand segments.
  p.setFastAntialias(true);
  const Record* sum = nullptr;
  std::vector<const Record*> lit;
  for (auto it = curves_.rbegin(); it != curves_.rend(); ++it) {
    const Record& r = *it;
    if (!r.shown) continue;
    if (r.kind == CurveKind::GroupSum && r.id == kGroupSumCurveId) {
      sum = &r;
      continue;
    }
    if (r.count <= 0) continue;
    if (std::find(highlight_.begin(), highlight_.end(), r.id) != highlight_.end()) {
      if (lit.size() < 3) lit.push_back(&r);
      continue;
    }
    const bool crossover = r.kind == CurveKind::Crossover;
    if (r.filled && !crossover) fillArea(p, r, kGreyFill);
    strokeLine(p, r, argb(crossover ? 180 : 100, 120, 120, 120), 1.0f);
  }
  for (const Record* r : lit) {
    const bool crossover = r->kind == CurveKind::Crossover;
    if (r->filled && !crossover) fillArea(p, *r, r->fill);
    strokeLine(p, *r, withAlpha(r->line, r->filled ? alphaOf(r->line) : 75), crossover ? 2.0f : 1.0f);
  }
  if (sum && sum->count > 0) strokeLine(p, *sum, withAlpha(sum->line, sum->filled ? alphaOf(sum->line) : 75), 2.0f);
  p.restore();
  if (refresh) Refresh();
}

void DisplayChart::Redraw(bool refresh) {
  if (frozen_ > 0) return;
  Draw(refresh);
}

std::intptr_t DisplayChart::OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  if (msg == ui::WM_SLIDER_CHANGED && ui::NotifyId(wparam) == kZoomId && zoom_) {
    const float half = zoom_->GetValue() * kScaleBase;
    yMin_ = -half;
    yMax_ = half;
    Draw(true);
    return 0;
  }
  return FrameWnd::OnAppMessage(from, msg, wparam, lparam);
}

void DisplayChart::OnMouseMove(int, int, unsigned) {
  if (pointerHook_) pointerHook_();
}

}  // namespace t5::panels
