/*
 * Finds embedded resources by (kind, id) by scanning the generated table up to its null-data
 * entry, and turns pictures into surfaces only once, keeping each in a shared cache guarded by one
 * mutex. Embedded fonts are registered once and their family names kept in the same cache. A
 * display line loads the embedded font, falls back to "monospace" when it has no family name, and
 * draws its text twice, one pixel apart.
 */
#include "resources.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/gfx/fonts.h"
#include "platform/gfx/svg.h"
#include "resource_table.h"

namespace t5::ui {
namespace {

struct Cache {
  std::mutex lock;
  // Keyed by (kind, id), so a PNG and a numbered picture with the same id are cached apart.
  std::map<std::pair<int, int>, std::unique_ptr<plat::Surface>> surfaces;
  std::map<int, std::string> fonts;
};

Cache& cache() {
  static Cache c;
  return c;
}

const plat::Surface* rendered(ResKind kind, int id) {
  Cache& c = cache();
  std::scoped_lock l(c.lock);
  const auto key = std::make_pair(static_cast<int>(kind), id);
  if (auto it = c.surfaces.find(key); it != c.surfaces.end()) return it->second.get();
  const std::span<const std::uint8_t> bytes = resourceBytes(kind, id);
  auto surface = std::make_unique<plat::Surface>(kind == ResKind::Png ? plat::Surface::fromPng(bytes)
                                                                      : plat::renderSvg(bytes));
  // A surface that fails to load is stored as null, so later calls get null from the cache without
  // decoding again.
  if (!surface->valid()) surface.reset();
  const plat::Surface* out = surface.get();
  c.surfaces[key] = std::move(surface);
  return out;
}

}  // namespace

std::span<const std::uint8_t> resourceBytes(ResKind kind, int id) {
  // The first matching entry wins; no match gives an empty span.
  for (const EmbeddedResource* r = kEmbeddedResources; r->data; ++r)
    if (r->kind == static_cast<int>(kind) && r->id == id) return {r->data, r->size};
  return {};
}

std::vector<ResourceInfo> allResources() {
  std::vector<ResourceInfo> out;
  for (const EmbeddedResource* r = kEmbeddedResources; r->data; ++r)
    out.push_back({static_cast<ResKind>(r->kind), r->id, r->name, r->size});
  return out;
}

const plat::Surface* picture(int id) { return rendered(ResKind::Bitmap, id); }
const plat::Surface* pngPicture(int id) { return rendered(ResKind::Png, id); }
const plat::Surface* cursorPicture(int id) { return rendered(ResKind::Cursor, id); }
const plat::Surface* iconPicture(int id) { return rendered(ResKind::Icon, id); }

std::string loadEmbeddedFont(int id) {
  Cache& c = cache();
  std::scoped_lock l(c.lock);
  if (auto it = c.fonts.find(id); it != c.fonts.end()) return it->second;
  const std::string family = plat::addFontFromMemory(resourceBytes(ResKind::Font, id));
  // An empty family is cached too, so a font that fails to register is not tried again.
  c.fonts[id] = family;
  return family;
}

void drawDisplayLine(plat::Painter& p, plat::Point display, int n, std::string_view text) {
  const std::string family = loadEmbeddedFont(kEmbeddedFontId);
  const plat::Font font{family.empty() ? "monospace" : family, plat::pt(kDisplayTextPt)};
  // Line n's box starts 12 px in and 30 + 19·n px down; for n = 2 its top is display.y + 68, 295
  // by 22 px.
  const plat::Rect box = plat::Rect::xywh(display.x + 12, display.y + kDisplayFirstLine + kDisplayLineStep * n, 295, 22);
  // The face's strokes are one pixel wide: a second pass one pixel to the right doubles them.
  p.text(text, box, font, kDisplayText, plat::TextFlag::Left);
  p.text(text, box.offset(1, 0), font, kDisplayText, plat::TextFlag::Left);
}

}  // namespace t5::ui
