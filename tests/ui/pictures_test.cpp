#include <gtest/gtest.h>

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

}  // namespace
}  // namespace t5::ui
