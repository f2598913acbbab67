#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/gfx/painter.h"
#include "ui/picture_inventory.h"
#include "ui/resources.h"

namespace t5::ui {
namespace {

TEST(Pictures, InventoryIsComplete) {
  int bitmaps = 0, pngs = 0;
  std::set<std::pair<int, bool>> seen;
  for (const PictureSpec& p : pictureInventory()) {
    SCOPED_TRACE(testing::Message() << p.id << " " << p.what);
    EXPECT_TRUE(seen.insert({p.id, p.png}).second) << "listed twice";
    (p.png ? pngs : bitmaps) += 1;
    const plat::Surface* s = p.png ? pngPicture(p.id) : picture(p.id);
    if (!s) {
      ADD_FAILURE() << "no picture";
      continue;
    }
    if (p.width) {
      EXPECT_EQ(s->width(), p.width);
      EXPECT_EQ(s->height(), p.height);
    }
    if (p.maxWidth) EXPECT_LE(s->width(), p.maxWidth);
    if (p.maxHeight) EXPECT_LE(s->height(), p.maxHeight);
    if (p.layout == FrameLayout::SideBySide) EXPECT_EQ(s->width() % p.frames, 0) << s->width() << " wide";
    if (p.layout == FrameLayout::Stacked) EXPECT_EQ(s->height() % p.frames, 0) << s->height() << " high";
  }
  EXPECT_EQ(bitmaps, 204);
  EXPECT_EQ(pngs, 2);
  // Nothing is embedded that the program does not use.
  for (const ResourceInfo& r : allResources()) {
    if (r.kind == ResKind::Bitmap || r.kind == ResKind::Png)
      EXPECT_NE(findPicture(r.id, r.kind == ResKind::Png), nullptr) << r.name << " is not in the inventory";
  }
}

// The device display's dot-matrix face: found by its family name, and every
// character as wide as the next, so that its columns line up.
TEST(Pictures, DotMatrixFontIsEmbeddedAndMonospaced) {
  const std::string family = loadEmbeddedFont(kEmbeddedFontId);
  ASSERT_EQ(family, "LCD5x8H");
  plat::Surface s(10, 10);
  plat::Painter p(s);
  const plat::Font font{family, plat::pt(12.0f)};
  const int one = p.measure("i", font).width;
  EXPECT_GT(one, 4);
  EXPECT_EQ(p.measure("W", font).width, one);
  EXPECT_EQ(p.measure("FW: v. 1.1.0.23", font).width, one * 15);
}

// WCAG contrast of two opaque colours.
double contrast(plat::Argb a, plat::Argb b) {
  const auto luminance = [](plat::Argb c) {
    const auto channel = [](unsigned v) {
      const double s = v / 255.0;
      return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c >> 16 & 255) + 0.7152 * channel(c >> 8 & 255) + 0.0722 * channel(c & 255);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The device display is read in a bright workshop: its text keeps 4.5:1
// against every pixel of the glass it is written on.
TEST(Pictures, DisplayTextIsReadableEverywhereOnTheGlass) {
  const plat::Surface* display = picture(104);
  ASSERT_NE(display, nullptr);
  double worst = 100;
  for (int y = kDisplayGlass.t + 2; y < kDisplayGlass.b - 2; ++y)
    for (int x = kDisplayGlass.l + 4; x < kDisplayGlass.r - 4; ++x)
      worst = std::min(worst, contrast(kDisplayText, display->pixel(x, y)));
  EXPECT_GE(worst, 4.5);
  // Four lines fit on the glass with room between them.
  EXPECT_LE(kDisplayFirstLine + 3 * kDisplayLineStep + 16, kDisplayGlass.b);
}

}  // namespace
}  // namespace t5::ui
