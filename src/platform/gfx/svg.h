#pragma once

// SVG pictures rendered once into surfaces, at the size the document gives.

#include <cstdint>
#include <span>

#include "surface.h"

namespace t5::plat {

// An invalid surface when the bytes are not a renderable SVG document.
Surface renderSvg(std::span<const std::uint8_t> bytes);

}  // namespace t5::plat
