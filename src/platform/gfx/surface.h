#pragma once

// A picture in memory: premultiplied ARGB pixels that cairo draws into and
// from. Back buffers, decoded pictures and window frames are all surfaces.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace t5::plat {

class Surface {
 public:
  Surface() = default;
  Surface(int width, int height);  // cleared to transparent black
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  Surface(Surface&& o) noexcept;
  Surface& operator=(Surface&& o) noexcept;

  bool valid() const { return surface_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  Rect rect() const { return {0, 0, width_, height_}; }
  cairo_surface_t* cairo() const { return surface_; }

  // Pixel access for tests and snapshots: unpremultiplied 0xAARRGGBB.
  Argb pixel(int x, int y) const;
  std::uint8_t* data();
  int stride() const;
  void markDirty();

  Surface clone() const;
  bool writePng(const std::string& path) const;
  static Surface fromPng(std::span<const std::uint8_t> bytes);  // invalid surface when undecodable
  static Surface wrap(cairo_surface_t* s);                      // takes ownership

 private:
  cairo_surface_t* surface_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace t5::plat
