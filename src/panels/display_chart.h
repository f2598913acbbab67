#pragma once

// The response chart: frequency responses of the outputs being edited on a
// logarithmic frequency axis (19.69 Hz to 20 kHz) and a decibel axis
// centred on 0 dB, whose range the user zooms with a small slider (±3 to
// ±24 dB). Curves are stored by identifier (see model/response.h): the
// highlighted output's equaliser is drawn filled in orange with its
// crossover as a red line, the other shown outputs in grey, and the
// acoustic sum of a group in green on top.
//
// A curve of thousands of points spans a few hundred pixel columns, so each
// is reduced once when stored to what its columns show (the first, lowest,
// highest and last point of each column); drawing strokes that. While the
// chart is frozen nothing is drawn; freezes nest, and the last unfreeze
// draws once, so one user action costs one draw.
//
// Owned by its window (see ui/wnd.h), a child of the main panel; made with
// make<DisplayChart>(parent, x, y). Sends nothing to its parent; it handles
// its zoom slider itself. Holds no capture; on destruction its curves go
// with it.

#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "model/response.h"
#include "ui/frame_wnd.h"
#include "ui/slider.h"

namespace t5::panels {

using plat::Argb;
using plat::Win;

class DisplayChart : public ui::FrameWnd {
 public:
  static constexpr int kMainBitmap = 106;
  static constexpr float kScaleBase = 12.0f;

  // bitmapId 0: the main window's chart on picture 106; any other picture
  // makes the large variant with its own plot and slider places.
  DisplayChart(Win parent, int x, int y, int bitmapId = 0);

  // Replaces the points of the curve with this identifier, or makes a new
  // curve (default colours, shown, filled) at the head of the list.
  // No points: the curve is empty and gets no closing points.
  void StoreCurve(int key, int kind, std::span<const CurvePoint> points, int style, bool redraw);
  void SetFillColour(int key, Argb colour, bool redraw);
  void SetLineColour(int key, Argb colour, bool redraw);
  void ShowCurve(int key, bool shown, bool redraw);
  void HideAll();
  bool HasPoints(int key) const;
  bool IsShown(int key) const;
  void SetHighlight(int eqId, int crossoverId, int combinedId, bool redraw);
  // Highlight ids -1 and every curve emptied.
  void Clear();
  // Nested: drawing resumes (and happens once) when the last freeze ends.
  void Freeze(bool on);
  bool Frozen() const { return frozen_ > 0; }
  void Draw(bool refresh);

  float YMin() const { return yMin_; }
  float YMax() const { return yMax_; }
  plat::Rect PlotRect() const { return plot_; }
  ui::Slider* Zoom() const { return zoom_; }
  // For the pointer's help tip.
  void SetPointerHook(std::function<void()> hook) { pointerHook_ = std::move(hook); }

  // What a curve holds, for the main panel's questions and for tests.
  struct CurveState {
    int kind = 0;
    int count = 0;  // points including the three closing points
    bool shown = false;
    bool filled = false;
    Argb line = 0, fill = 0;
    std::vector<CurvePoint> points;
  };
  std::optional<CurveState> Curve(int key) const;
  std::vector<int> ShownCurves() const;  // newest first
  std::array<int, 3> Highlight() const { return highlight_; }
  long DrawCount() const { return draws_; }

  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;
  void OnMouseMove(int x, int y, unsigned keys) override;
  void Redraw(bool refresh) override;

 protected:
  ~DisplayChart() override = default;

 private:
  struct Record {
    int id = -1;
    int kind = 0;
    std::vector<CurvePoint> points;  // with the closing points
    int count = 0;
    Argb line = plat::argb(115, 200, 200, 250);
    Argb fill = plat::argb(120, 120, 120, 255);
    bool shown = true;
    bool filled = true;
    std::vector<plat::PointF> reduced;  // the line in data units, reduced per pixel column
    // The line and the area in pixels at the range they were made for
    // (NaN: none yet); made again after a store or a zoom.
    mutable float pixelsFor = std::numeric_limits<float>::quiet_NaN();
    mutable std::vector<plat::PointF> pixelLine, pixelArea;
  };
  // The record's line and area in pixels for the current range.
  const Record& pixels(const Record& r) const;
  Record* find(int key);
  const Record* find(int key) const;
  void reduce(Record& r) const;
  float toX(float x) const;
  float toY(float y) const;
  void strokeLine(plat::Painter& p, const Record& r, Argb colour, float width) const;
  void fillArea(plat::Painter& p, const Record& r, Argb colour) const;
  void drawLabels(plat::Painter& p) const;

  bool large_;
  plat::Rect plot_;
  plat::Point maxLabel_, minLabel_;
  float xMin_, xMax_;
  float yMin_ = -12.0f, yMax_ = 12.0f;
  std::array<int, 3> highlight_{-1, -1, -1};
  int frozen_ = 0;
  long draws_ = 0;
  std::vector<Record> curves_;  // oldest first; drawing walks it newest first
  plat::Surface sliderGround_;  // the chart picture with the zoom track on it
  ui::Slider* zoom_ = nullptr;
  std::function<void()> pointerHook_;
};

}  // namespace t5::panels
