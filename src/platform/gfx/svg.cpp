/*
 * Renders an SVG document from memory once into a new surface. The surface is sized by the
 * document's intrinsic pixel size, rounded to the nearest pixel. A failure at any step gives an
 * invalid surface.
 */
#include "svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>

namespace t5::plat {

Surface renderSvg(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return {};
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error);
  if (!handle) {
    if (error) g_error_free(error);
    return {};
  }
  double w = 0, h = 0;
  // A document without an intrinsic size, or one under a pixel in either direction, is rejected.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || w < 1 || h < 1) {
    g_object_unref(handle);
    return {};
  }
  Surface out(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
  if (!out.valid()) {
    g_object_unref(handle);
    return {};
  }
  cairo_t* cr = cairo_create(out.cairo());
  const RsvgRectangle viewport{0, 0, w, h};
  const bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
  cairo_destroy(cr);
  g_object_unref(handle);
  if (error) g_error_free(error);
  if (!ok) return {};
  out.markDirty();
  return out;
}

}  // namespace t5::plat
