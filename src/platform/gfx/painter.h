#pragma once

// Drawing on a surface with cairo: opaque copies and alpha pictures with
// source rectangles (frames of a strip), fills, anti-aliased lines,
// polylines and polygons with alpha, clipping, translation, and text laid
// out in a box.

#include <span>
#include <string_view>
#include <vector>

#include "fonts.h"
#include "geometry.h"
#include "surface.h"

typedef struct _cairo cairo_t;

namespace t5::plat {

namespace TextFlag {
inline constexpr unsigned Left = 0;
inline constexpr unsigned HCenter = 1;
inline constexpr unsigned Right = 2;
inline constexpr unsigned VCenter = 4;
inline constexpr unsigned Bottom = 8;
inline constexpr unsigned Wrap = 16;    // break lines at spaces to fit the box; "\n" always breaks
inline constexpr unsigned NoClip = 32;  // let text overflow the box
}  // namespace TextFlag

struct TextSize {
  int width = 0;
  int height = 0;
};

class Painter {
 public:
  explicit Painter(Surface& target);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  cairo_t* cairo() const { return cr_; }
  void save();
  void restore();
  void translate(Point by);
  void clip(const Rect& r);
  // Clips to r minus the given rectangles (which must lie inside r and not overlap).
  void clipExcluding(const Rect& r, std::span<const Rect> holes);
  void setAntialias(bool on);

  // Pixel copy of src's rectangle to dst, alpha included.
  void copy(const Surface& src, const Rect& srcRect, Point dst);
  void copy(const Surface& src, Point dst) { copy(src, src.rect(), dst); }
  // Alpha-blended draw of src's rectangle scaled into dst.
  void drawImage(const Surface& src, const Rect& srcRect, const Rect& dst, float opacity = 1.0f);
  void fill(const Rect& r, Argb color);
  void frame(const Rect& r, Argb color, float width = 1.0f);
  void line(PointF a, PointF b, Argb color, float width = 1.0f);
  void polyline(std::span<const PointF> points, Argb color, float width = 1.0f);
  void fillPolygon(std::span<const PointF> points, Argb color);
  // Polylines and polygons of any length with the faster rasteriser (still
  // anti-aliased, with fewer coverage levels); long ones always use it. For
  // pictures of many curves, where rasterising costs per segment.
  void setFastAntialias(bool on) { fastAntialias_ = on; }
  void checkMark(const Rect& box, Argb color);

  void text(std::string_view utf8, const Rect& box, const Font& font, Argb color, unsigned flags = TextFlag::Wrap);
  TextSize measure(std::string_view utf8, const Font& font, int wrapWidth = 0);

 private:
  cairo_t* cr_;
  bool fastAntialias_ = false;
};

// Line breaking used by text(): the lines a text takes in a box of the given width.
std::vector<std::string> layoutLines(cairo_t* cr, std::string_view utf8, int width, bool wrap);

}  // namespace t5::plat
