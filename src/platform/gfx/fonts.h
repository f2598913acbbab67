#pragma once

// Fonts by family name: families loaded from memory (the embedded display
// font) first, then whatever fontconfig finds, which falls back to the
// system's sans-serif face. Sizes are pixels; pt() converts points at 96 dpi.

#include <cstdint>
#include <span>
#include <string>

typedef struct _cairo_font_face cairo_font_face_t;

namespace t5::plat {

struct Font {
  std::string family;
  float px = 12.0f;
  bool bold = false;
  bool italic = false;
};

inline constexpr float pt(float points) { return points * 96.0f / 72.0f; }

// Adds a TrueType/OpenType font held in memory; returns its family name,
// empty when the bytes are not a font. The bytes are copied.
std::string addFontFromMemory(std::span<const std::uint8_t> bytes);

// The face for a font; never null. Faces are cached for the process.
cairo_font_face_t* fontFace(const Font& font);

// The family fontconfig or the memory fonts would really use.
std::string resolvedFamily(const Font& font);

}  // namespace t5::plat
