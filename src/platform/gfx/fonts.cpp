/*
 * Resolves a Font to a cairo face: first from fonts loaded from memory, then from fontconfig, and
 * last from cairo's toy sans-serif face. One process-wide Registry, guarded by its mutex, holds
 * the FreeType library and the memory fonts with their bytes. It also holds two maps keyed by
 * lowercased family plus style, for the face handed out and the family it resolved to. Adding a
 * memory font clears the face cache.
 */
#include "fonts.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace t5::plat {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// FreeType reads a memory face from these bytes in place, so they must live as long as face does.
struct MemoryFont {
  std::vector<std::uint8_t> bytes;
  FT_Face face = nullptr;
  cairo_font_face_t* cairoFace = nullptr;
  std::string family;
  bool bold = false;
  bool italic = false;
};

struct Registry {
  std::mutex lock;
  FT_Library library = nullptr;
  std::vector<std::unique_ptr<MemoryFont>> memory;
  std::map<std::string, cairo_font_face_t*> cache;
  std::map<std::string, std::string> resolved;

  Registry() {
    FcInit();
    FT_Init_FreeType(&library);
  }
};

Registry& registry() {
  static Registry* r = new Registry();  // lives to the end of the process with the faces it hands out
  return *r;
}

// Size is not in the key, so every px of one family and style shares a face: {"Mono", bold} gives
// "mono|b", and bold plus italic gives "mono|bi".
std::string key(const Font& f) { return lower(f.family) + (f.bold ? "|b" : "|") + (f.italic ? "i" : ""); }

}  // namespace

std::string addFontFromMemory(std::span<const std::uint8_t> bytes) {
  Registry& r = registry();
  std::scoped_lock l(r.lock);
  auto font = std::make_unique<MemoryFont>();
  font->bytes.assign(bytes.begin(), bytes.end());
  if (!r.library || font->bytes.empty() ||
      FT_New_Memory_Face(r.library, font->bytes.data(), static_cast<FT_Long>(font->bytes.size()), 0, &font->face) != 0)
    return {};
  font->family = font->face->family_name ? font->face->family_name : "";
  font->bold = (font->face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  font->italic = (font->face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  font->cairoFace = cairo_ft_font_face_create_for_ft_face(font->face, 0);
  const std::string family = font->family;
  r.memory.push_back(std::move(font));
  // A family cached earlier as a fontconfig match can now resolve to the newly loaded font.
  r.cache.clear();
  return family;
}

cairo_font_face_t* fontFace(const Font& font) {
  Registry& r = registry();
  std::scoped_lock l(r.lock);
  const std::string k = key(font);
  if (auto it = r.cache.find(k); it != r.cache.end()) return it->second;

  const std::string wanted = lower(font.family);
  // Memory fonts match on family alone, ignoring bold and italic, and the first one added with
  // that family wins.
  for (const auto& m : r.memory)
    if (lower(m->family) == wanted) {
      r.cache[k] = m->cairoFace;
      r.resolved[k] = m->family;
      return m->cairoFace;
    }

  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.family.c_str()));
  // The program's texts were laid out for narrow faces: a missing face falls
  // back to one with their widths before the system's (often wider) default.
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Liberation Sans"));
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcPatternAddInteger(pattern, FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Substitutions and defaults are applied before FcFontMatch, so the user's aliases and rules
  // take part in the match.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  cairo_font_face_t* face = nullptr;
  std::string family = "sans-serif";
  if (match) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
      family = reinterpret_cast<const char*>(name);
    face = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  // The toy face keeps the promise of a non-null face when fontconfig matches nothing or cairo
  // rejects the pattern.
  if (!face || cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS)
    face = cairo_toy_font_face_create("sans-serif", font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                      font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  r.cache[k] = face;
  r.resolved[k] = family;
  return face;
}

std::string resolvedFamily(const Font& font) {
  // Called only so that resolved holds an entry for this key before the lookup below.
  fontFace(font);
  Registry& r = registry();
  std::scoped_lock l(r.lock);
  return r.resolved[key(font)];
}

}  // namespace t5::plat
