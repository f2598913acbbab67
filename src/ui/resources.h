#pragma once

// The program's resources by (kind, id): numbered pictures drawn from SVG
// and rendered once, PNG pictures with alpha, cursors, icons, the embedded
// font and data files. A missing id gives nothing, never a failure.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/painter.h"
#include "platform/gfx/surface.h"

namespace t5::ui {

enum class ResKind { Bitmap = 1, Png = 2, Cursor = 3, Icon = 4, Font = 5, Data = 6 };

struct ResourceInfo {
  ResKind kind;
  int id;
  std::string name;
  std::size_t size;
};

std::span<const std::uint8_t> resourceBytes(ResKind kind, int id);
std::vector<ResourceInfo> allResources();

// Rendered on first use and kept; null when the id is missing or broken.
const plat::Surface* picture(int id);     // a numbered picture (bitmap)
const plat::Surface* pngPicture(int id);  // a PNG picture with alpha
const plat::Surface* cursorPicture(int id);
const plat::Surface* iconPicture(int id);

// Loads an embedded font once; returns its family name, or empty.
std::string loadEmbeddedFont(int id);

inline constexpr int kEmbeddedFontId = 50001;

// The device display (picture 104): four lines of light dots on its amber
// glass, every stroke two pixels wide so that it reads in a bright workshop.
// The dots are a point smaller than the panel's other text and the lines
// 19 px apart, so that the serial number and the connection state under it
// (lines 2 and 3, often the only neighbours shown) stand clear of each
// other, descenders included, and the longest serial line keeps a margin.
inline constexpr plat::Argb kDisplayText = 0xFFFFEDD8u;
inline constexpr plat::Rect kDisplayGlass{6, 25, 320, 104};  // in the picture
inline constexpr int kDisplayFirstLine = 30;
inline constexpr int kDisplayLineStep = 19;
inline constexpr float kDisplayTextPt = 11.0f;
// Draws line n (0-3) of the display whose picture sits at `display`.
void drawDisplayLine(plat::Painter& p, plat::Point display, int n, std::string_view text);

}  // namespace t5::ui
