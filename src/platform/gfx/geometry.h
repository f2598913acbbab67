/*
 * Small value types for window-system geometry and colours: integer Point and half-open Rect,
 * float PointF, and packed ARGB colours.
 */
#pragma once

// Integer points and rectangles of the window system (rectangles are
// left, top, right, bottom with the right and bottom edges excluded), and
// float points for drawing.

#include <algorithm>
#include <cstdint>

namespace t5::plat {

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(Point, Point) = default;
  Point operator+(Point o) const { return {x + o.x, y + o.y}; }
  Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct PointF {
  float x = 0;
  float y = 0;
};

struct Rect {
  int l = 0, t = 0, r = 0, b = 0;
  friend bool operator==(const Rect&, const Rect&) = default;

  // xywh(10, 20, 30, 40) is {10, 20, 40, 60}.
  static Rect xywh(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }
  int width() const { return r - l; }
  int height() const { return b - t; }
  bool empty() const { return r <= l || b <= t; }
  bool contains(Point p) const { return p.x >= l && p.x < r && p.y >= t && p.y < b; }
  Point topLeft() const { return {l, t}; }
  Rect offset(int dx, int dy) const { return {l + dx, t + dy, r + dx, b + dy}; }
  Rect offset(Point d) const { return offset(d.x, d.y); }
  Rect intersect(const Rect& o) const {
    Rect x{std::max(l, o.l), std::max(t, o.t), std::min(r, o.r), std::min(b, o.b)};
    // Disjoint rectangles give {0,0,0,0}: {0,0,5,5} with {10,10,20,20} yields l=10, r=5, which is
    // empty.
    return x.empty() ? Rect{} : x;
  }
  Rect unite(const Rect& o) const {
    // An empty operand is ignored instead of stretching the union towards its coordinates.
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(l, o.l), std::min(t, o.t), std::max(r, o.r), std::max(b, o.b)};
  }
  // Negative amounts grow the rectangle, and large positive ones may leave it empty.
  Rect inset(int dx, int dy) const { return {l + dx, t + dy, r - dx, b - dy}; }
};

// Colours as 0xAARRGGBB.
using Argb = std::uint32_t;
constexpr Argb argb(int a, int r, int g, int b) {
  // Each channel is masked to 8 bits, so argb(255, 256, 0, 1) is 0xFF000001.
  return static_cast<Argb>((a & 255) << 24 | (r & 255) << 16 | (g & 255) << 8 | (b & 255));
}
constexpr Argb rgb(int r, int g, int b) { return argb(255, r, g, b); }

}  // namespace t5::plat
