/*
 * Owns one cairo image surface and its size. An invalid surface holds a null pointer and a 0x0
 * size. Surfaces are made blank, by taking over a cairo surface (wrap), by decoding a PNG from
 * memory, or by clone. A move hands the surface over and leaves the source invalid. data() flushes
 * before giving out the raw pixels, and markDirty must follow any direct writes so cairo sees
 * them. pixel() undoes the premultiplication for one pixel.
 */
#include "surface.h"

#include <cairo.h>

#include <cstring>

namespace t5::plat {

Surface::Surface(int width, int height) {
  // A zero or negative size, or a creation cairo reports as failed, leaves the surface invalid at
  // 0x0.
  if (width <= 0 || height <= 0) return;
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    return;
  }
  width_ = width;
  height_ = height;
}

Surface::~Surface() {
  if (surface_) cairo_surface_destroy(surface_);
}

Surface::Surface(Surface&& o) noexcept : surface_(o.surface_), width_(o.width_), height_(o.height_) {
  o.surface_ = nullptr;
  o.width_ = o.height_ = 0;
}

Surface& Surface::operator=(Surface&& o) noexcept {
  // Without this check, self-assignment would destroy the surface it keeps.
  if (this != &o) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = o.surface_;
    width_ = o.width_;
    height_ = o.height_;
    o.surface_ = nullptr;
    o.width_ = o.height_ = 0;
  }
  return *this;
}

Surface Surface::wrap(cairo_surface_t* s) {
  Surface out;
  // A null surface or one in an error state gives an invalid Surface. The error surface is still
  // destroyed, since ownership was passed in.
  if (!s || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    if (s) cairo_surface_destroy(s);
    return out;
  }
  out.surface_ = s;
  out.width_ = cairo_image_surface_get_width(s);
  out.height_ = cairo_image_surface_get_height(s);
  return out;
}

std::uint8_t* Surface::data() {
  if (!surface_) return nullptr;
  // Pending drawing is written into memory before the pointer is handed out.
  cairo_surface_flush(surface_);
  return cairo_image_surface_get_data(surface_);
}

int Surface::stride() const { return surface_ ? cairo_image_surface_get_stride(surface_) : 0; }

void Surface::markDirty() {
  if (surface_) cairo_surface_mark_dirty(surface_);
}

Argb Surface::pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  cairo_surface_flush(surface_);
  const std::uint8_t* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
  std::uint32_t v;
  // ARGB32 stores each pixel as a native-endian 32-bit word, so one memcpy yields 0xAARRGGBB.
  std::memcpy(&v, row + 4 * x, 4);
  const std::uint32_t a = v >> 24;
  if (a == 0) return 0;
  // Undoes premultiplication with rounding. At alpha 128, a stored red of 64 gives (64*255+64)/128
  // = 128. min caps channels stored above their alpha.
  const auto un = [a](std::uint32_t c) { return std::min<std::uint32_t>(255, (c * 255 + a / 2) / a); };
  return a << 24 | un((v >> 16) & 255) << 16 | un((v >> 8) & 255) << 8 | un(v & 255);
}

Surface Surface::clone() const {
  Surface out(width_, height_);
  if (!out.valid()) return out;
  cairo_t* cr = cairo_create(out.surface_);
  // SOURCE copies the pixels exactly, alpha included. Cloning an invalid surface gives a 0x0,
  // invalid result.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return out;
}

bool Surface::writePng(const std::string& path) const {
  return surface_ && cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

namespace {

struct PngReader {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  // cairo asks for an exact byte count. With fewer bytes left, the read error ends the decode. at
  // never exceeds the size, so the subtraction cannot wrap.
  if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->bytes.data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Surface Surface::fromPng(std::span<const std::uint8_t> bytes) {
  // Fewer than 8 bytes cannot hold the PNG signature.
  if (bytes.size() < 8) return {};
  PngReader reader{bytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &reader);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return {};
  }
  // Always hand out ARGB32 so every surface can be drawn into.
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
    // Painting onto a new transparent ARGB32 surface copies the decoded pixels into that format.
    Surface converted(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(converted.cairo());
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return converted;
  }
  return wrap(s);
}

}  // namespace t5::plat
