/*
 * Checks the painter's text helpers against real Cairo rendering: wrapping by layoutLines inside a
 * given width, text drawn centred in a rectangle, and how font families are resolved, including
 * fonts loaded from bytes. Each test builds its own Surface and Painter, and the font face and
 * size are set on the Cairo context before layoutLines is called, because the same context is then
 * used to measure the lines.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <fstream>
#include <vector>

#include "platform/gfx/painter.h"

namespace t5::plat {
namespace {

TEST(TextLayout, WrapsInsideTheBoxAndHonoursLineBreaks) {
  Surface s(300, 200);
  Painter p(s);
  const Font f{"sans-serif", pt(12.0f)};
  cairo_set_font_face(p.cairo(), fontFace(f));
  cairo_set_font_size(p.cairo(), f.px);
  const std::string text = "Reset to factory default successful.\nT5 DSP application will now close.";
  // With wrapping on, the two sentences must come out as at least four lines, and each line's
  // x_advance, measured on the same context, must fit within 150.
  const auto lines = layoutLines(p.cairo(), text, 150, true);
  ASSERT_GE(lines.size(), 4u);
  for (const std::string& line : lines) {
    cairo_text_extents_t e;
    cairo_text_extents(p.cairo(), line.c_str(), &e);
    EXPECT_LE(e.x_advance, 150.0) << line;
  }
  // With wrapping off, only the explicit newline splits the text, so there are exactly two lines.
  EXPECT_EQ(layoutLines(p.cairo(), text, 150, false).size(), 2u);
  // A word longer than the box is broken rather than overflowing it.
  for (const std::string& line : layoutLines(p.cairo(), std::string(60, 'W'), 100, true)) {
    cairo_text_extents_t e;
    cairo_text_extents(p.cairo(), line.c_str(), &e);
    EXPECT_LE(e.x_advance, 100.0);
  }
}

TEST(TextLayout, CentredBothWays) {
  Surface s(200, 100);
  Painter p(s);
  p.fill(s.rect(), rgb(0, 0, 0));
  p.text("Master", Rect{0, 0, 200, 100}, Font{"sans-serif", pt(13.0f), true}, rgb(255, 255, 255),
         TextFlag::HCenter | TextFlag::VCenter);
  // The bounds start inverted so that the first lit pixel sets them, and maxX stays -1 if nothing
  // was drawn, which the ASSERT below catches.
  int minX = 200, maxX = -1, minY = 100, maxY = -1;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      if ((s.pixel(x, y) & 0xFF) > 0x80) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0);
  EXPECT_NEAR((minX + maxX) / 2.0, 100.0, 3.0);
  // The centre of the ink must lie within 3 pixels of x = 100 and within 6 pixels of y = 50.
  EXPECT_NEAR((minY + maxY) / 2.0, 50.0, 6.0);
  const TextSize size = p.measure("Master", Font{"sans-serif", pt(13.0f), true});
  // The ink spans maxX - minX + 1 pixels because both ends are included, and the measured width
  // must be within 4 of that.
  EXPECT_NEAR(size.width, maxX - minX + 1, 4);
}

TEST(Fonts, UnknownFamiliesFallBackToSansSerifAndMemoryFontsLoad) {
  EXPECT_FALSE(resolvedFamily(Font{"TitilliumText25L-not-installed", 12}).empty());
  // A hundred bytes of 7 are not a font, so no family name is returned.
  EXPECT_TRUE(addFontFromMemory(std::vector<std::uint8_t>(100, 7)).empty());
  // A font given as bytes is found by its family name before fontconfig is asked.
  std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  ASSERT_FALSE(bytes.empty()) << "fonts-dejavu-core is part of the set-up";
  EXPECT_EQ(addFontFromMemory(bytes), "DejaVu Sans Mono");
  EXPECT_EQ(resolvedFamily(Font{"dejavu sans mono", 12}), "DejaVu Sans Mono");
}

}  // namespace
}  // namespace t5::plat
