/*
 * Draws on a Surface through one cairo context, which is created on it and released in the
 * destructor. Clip, translation and antialias changes stay on the context until restore(). copy,
 * drawImage, polyline, fillPolygon, text and measure wrap their own changes in a save/restore
 * pair. Polylines and polygons are first thinned by decimate, and a long thinned result switches
 * to the fast rasteriser. text and measure share layoutLines: text places each line by font
 * extents and flags, and measure reports the widest advance and the total line height.
 */
#include "painter.h"

#include <cairo.h>

#include <cmath>
#include <string>

#include "platform/utf8.h"

namespace t5::plat {
namespace {

void source(cairo_t* cr, Argb c) {
  // c is 0xAARRGGBB and each byte is scaled to 0..1, so 0x80FF0000 gives red 1.0 and alpha
  // 128/255, about 0.502.
  cairo_set_source_rgba(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0,
                        ((c >> 24) & 255) / 255.0);
}

void useFont(cairo_t* cr, const Font& f) {
  cairo_set_font_face(cr, fontFace(f));
  cairo_set_font_size(cr, f.px);
}

double advance(cairo_t* cr, const std::string& s) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  // The pen advance, not the ink box, so trailing spaces count towards a line's width.
  return e.x_advance;
}

// Paths this long are response curves; the faster rasteriser keeps them
// smooth at a fraction of the cost.
constexpr std::size_t kLongPath = 512;

// Consecutive points inside one pixel column become at most four (the first,
// the lowest, the highest and the last): what a curve of thousands of points
// across a few hundred pixels rasterises to, at a fraction of the work.
std::vector<PointF> decimate(std::span<const PointF> in) {
  std::vector<PointF> out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    // Only consecutive points whose floor(x) matches share a run, so a curve that comes back to a
    // column starts a new run there.
    const float column = std::floor(in[i].x);
    std::size_t j = i;
    std::size_t lo = i, hi = i;
    while (j < in.size() && std::floor(in[j].x) == column) {
      if (in[j].y < in[lo].y) lo = j;
      if (in[j].y > in[hi].y) hi = j;
      ++j;
    }
    out.push_back(in[i]);
    // The kept points are pushed in their original order, and lo and hi are skipped where they are
    // the run's first or last point, so no point is pushed twice. For x 10.1, 10.4, 10.7, 10.9
    // with y 5, 2, 3, 6: lo is 1, hi is 3 (the last point), and the output is points 0, 1 and 3.
    const std::size_t a = std::min(lo, hi), b = std::max(lo, hi);
    if (a != i && a != j - 1) out.push_back(in[a]);
    if (b != a && b != i && b != j - 1) out.push_back(in[b]);
    if (j - 1 != i) out.push_back(in[j - 1]);
    i = j;
  }
  return out;
}

}  // namespace

Painter::Painter(Surface& target) : cr_(cairo_create(target.cairo())) {}

Painter::~Painter() { cairo_destroy(cr_); }

void Painter::save() { cairo_save(cr_); }
void Painter::restore() { cairo_restore(cr_); }
void Painter::translate(Point by) { cairo_translate(cr_, by.x, by.y); }

void Painter::clip(const Rect& r) {
  cairo_rectangle(cr_, r.l, r.t, r.width(), r.height());
  cairo_clip(cr_);
}

void Painter::clipExcluding(const Rect& r, std::span<const Rect> holes) {
  // Under even-odd, an area inside both r and a hole is covered twice and so is left out of the
  // clip. Clamping each hole to r first keeps parts outside r from being added. Overlapping holes
  // would cancel each other back in.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_rectangle(cr_, r.l, r.t, r.width(), r.height());
  for (const Rect& h : holes) {
    const Rect x = h.intersect(r);
    if (!x.empty()) cairo_rectangle(cr_, x.l, x.t, x.width(), x.height());
  }
  cairo_clip(cr_);
  // The fill rule is part of the context state, so it is set back to winding for later fills.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
}

void Painter::setAntialias(bool on) { cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE); }

void Painter::copy(const Surface& src, const Rect& s, Point dst) {
  if (!src.valid() || s.empty()) return;
  cairo_save(cr_);
  // SOURCE replaces the destination pixels, alpha included, instead of blending with them. The
  // clip limits this to a rectangle the size of s at dst.
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr_, dst.x, dst.y, s.width(), s.height());
  cairo_clip(cr_);
  // The source is offset so that pixel (s.l, s.t) lands on dst. For s at (32,0) and dst (100,50),
  // the surface origin sits at (68,50).
  cairo_set_source_surface(cr_, src.cairo(), dst.x - s.l, dst.y - s.t);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void Painter::drawImage(const Surface& src, const Rect& s, const Rect& d, float opacity) {
  if (!src.valid() || s.empty() || d.empty()) return;
  cairo_save(cr_);
  cairo_rectangle(cr_, d.l, d.t, d.width(), d.height());
  cairo_clip(cr_);
  cairo_translate(cr_, d.l, d.t);
  // Maps s's size onto d's size: a source 16 wide drawn 32 wide gets an x scale of 2. The source
  // is set after this, so -s.l and -s.t are in source pixels.
  cairo_scale(cr_, static_cast<double>(d.width()) / s.width(), static_cast<double>(d.height()) / s.height());
  cairo_set_source_surface(cr_, src.cairo(), -s.l, -s.t);
  // The smoothing filter is set only when the size changes; a 1:1 draw keeps the default filter.
  if (d.width() != s.width() || d.height() != s.height())
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(cr_, opacity);
  cairo_restore(cr_);
}

void Painter::fill(const Rect& r, Argb color) {
  source(cr_, color);
  cairo_rectangle(cr_, r.l, r.t, r.width(), r.height());
  cairo_fill(cr_);
}

void Painter::frame(const Rect& r, Argb color, float width) {
  source(cr_, color);
  cairo_set_line_width(cr_, width);
  // A stroke is centred on its path, so insetting by half the width keeps it inside r. Width 2 on
  // a 10-wide rectangle strokes a path at 1..9, which covers 0..10.
  const double half = width / 2.0;
  cairo_rectangle(cr_, r.l + half, r.t + half, r.width() - 2 * half, r.height() - 2 * half);
  cairo_stroke(cr_);
}

void Painter::line(PointF a, PointF b, Argb color, float width) {
  source(cr_, color);
  cairo_set_line_width(cr_, width);
  cairo_move_to(cr_, a.x, a.y);
  cairo_line_to(cr_, b.x, b.y);
  cairo_stroke(cr_);
}

void Painter::polyline(std::span<const PointF> points, Argb color, float width) {
  // The check is on the input points. decimate keeps at least the first and last point of each
  // run, so two or more points stay two or more.
  if (points.size() < 2) return;
  const std::vector<PointF> pts = decimate(points);
  source(cr_, color);
  cairo_save(cr_);
  // kLongPath is compared with the thinned count, not the input count.
  if (fastAntialias_ || pts.size() > kLongPath) cairo_set_antialias(cr_, CAIRO_ANTIALIAS_FAST);
  cairo_set_line_width(cr_, width);
  // Bevel joins keep sharp turns in dense curves from growing miter spikes.
  cairo_set_line_join(cr_, CAIRO_LINE_JOIN_BEVEL);
  cairo_move_to(cr_, pts[0].x, pts[0].y);
  for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr_, pts[i].x, pts[i].y);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void Painter::fillPolygon(std::span<const PointF> points, Argb color) {
  if (points.size() < 3) return;
  const std::vector<PointF> pts = decimate(points);
  source(cr_, color);
  cairo_save(cr_);
  if (fastAntialias_ || pts.size() > kLongPath) cairo_set_antialias(cr_, CAIRO_ANTIALIAS_FAST);
  cairo_move_to(cr_, pts[0].x, pts[0].y);
  for (std::size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr_, pts[i].x, pts[i].y);
  // Closing the path joins the last point back to the first before the fill.
  cairo_close_path(cr_);
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void Painter::checkMark(const Rect& box, Argb color) {
  const auto at = [&box](double fx, double fy) {
    return PointF{static_cast<float>(box.l + box.width() * fx), static_cast<float>(box.t + box.height() * fy)};
  };
  const PointF pts[] = {at(0.2, 0.55), at(0.42, 0.78), at(0.82, 0.25)};
  // The stroke width is an eighth of the box width but at least 1.5: a 24-wide box gives 3.
  polyline(pts, color, static_cast<float>(std::max(1.5, box.width() / 8.0)));
}

std::vector<std::string> layoutLines(cairo_t* cr, std::string_view utf8, int width, bool wrap) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The <= lets empty input give one empty line, and a trailing newline give a final empty line.
  // For "a\n": "a" and then "".
  while (start <= utf8.size()) {
    std::size_t end = utf8.find('\n', start);
    if (end == std::string_view::npos) end = utf8.size();
    std::string paragraph(utf8.substr(start, end - start));
    // Drops the carriage return of CRLF line ends.
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    // With no wrap, a width of zero or less, or a paragraph that fits, the paragraph stays one
    // line.
    if (!wrap || width <= 0 || advance(cr, paragraph) <= width) {
      lines.push_back(paragraph);
    } else {
      // Greedy filling at spaces; a word wider than the box is broken between characters.
      std::string line;
      std::size_t i = 0;
      while (i < paragraph.size()) {
        std::size_t wordEnd = paragraph.find(' ', i);
        if (wordEnd == std::string::npos) wordEnd = paragraph.size();
        const std::string word = paragraph.substr(i, wordEnd - i);
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (advance(cr, candidate) <= width) {
          line = candidate;
        } else if (!line.empty() && advance(cr, word) <= width) {
          lines.push_back(line);
          line = word;
        } else {
          if (!line.empty()) {
            lines.push_back(line);
            line.clear();
          }
          for (std::size_t k = 0; k < word.size();) {
            const std::size_t n = utf8::sequenceAt(word, k);
            const std::string next = line + word.substr(k, n);
            // A line always takes its first piece, even one wider than the box, so k advances on
            // every pass. The word's last pieces stay in line, and the next word may join them.
            if (!line.empty() && advance(cr, next) > width) {
              lines.push_back(line);
              line = word.substr(k, n);
            } else {
              line = next;
            }
            k += n;
          }
        }
        // Skips the space. For the last word, wordEnd is the paragraph size, so i passes the end
        // and the loop stops.
        i = wordEnd + 1;
      }
      // The last line is pushed even when empty.
      lines.push_back(line);
    }
    if (end == utf8.size()) break;
    start = end + 1;
  }
  return lines;
}

void Painter::text(std::string_view utf8, const Rect& box, const Font& font, Argb color, unsigned flags) {
  cairo_save(cr_);
  useFont(cr_, font);
  // The clip is set inside the save, so restore removes it.
  if (!(flags & TextFlag::NoClip)) clip(box);
  cairo_font_extents_t fe;
  cairo_font_extents(cr_, &fe);
  const std::vector<std::string> lines = layoutLines(cr_, utf8, box.width(), flags & TextFlag::Wrap);
  // The font height is the distance from one baseline to the next, so lines are stacked by it.
  const double lineHeight = fe.height;
  const double total = lineHeight * static_cast<double>(lines.size());
  double y = box.t;
  // A box 40 high with two lines of 15 gives total 30, and VCenter starts at t+5. VCenter wins
  // when Bottom is also set.
  if (flags & TextFlag::VCenter) y = box.t + (box.height() - total) / 2;
  else if (flags & TextFlag::Bottom) y = box.b - total;
  source(cr_, color);
  for (const std::string& line : lines) {
    const double w = advance(cr_, line);
    double x = box.l;
    // HCenter wins over Right. Left is 0, so without either flag the line starts at box.l.
    if (flags & TextFlag::HCenter) x = box.l + (box.width() - w) / 2;
    else if (flags & TextFlag::Right) x = box.r - w;
    // y is the top of the line, and adding the ascent moves the pen to the baseline.
    cairo_move_to(cr_, x, y + fe.ascent);
    cairo_show_text(cr_, line.c_str());
    y += lineHeight;
  }
  cairo_restore(cr_);
}

TextSize Painter::measure(std::string_view utf8, const Font& font, int wrapWidth) {
  cairo_save(cr_);
  useFont(cr_, font);
  cairo_font_extents_t fe;
  cairo_font_extents(cr_, &fe);
  // Wrapping is on only when wrapWidth is positive.
  const std::vector<std::string> lines = layoutLines(cr_, utf8, wrapWidth, wrapWidth > 0);
  double w = 0;
  for (const std::string& line : lines) w = std::max(w, advance(cr_, line));
  cairo_restore(cr_);
  // Both sizes are rounded up: 3 lines of height 14.2 give 42.6, returned as 43.
  return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(fe.height * static_cast<double>(lines.size())))};
}

}  // namespace t5::plat
