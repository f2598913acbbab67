// Any bytes as a language file: checking never crashes, and an accepted
// file keeps every limit its texts and fonts must respect.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "lang/language_catalogue.h"

namespace {

// Counts UTF-8 characters by skipping continuation bytes (top bits 10). For example, "é" as C3 A9
// counts 1, since A9 & 0xC0 is 0x80.
int chars(const std::string& s) {
  int n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

void checkFont(const t5::lang::LanguageFont& f) {
  // A size of 0 is allowed. Any other size must lie in 10..20 inclusive, so 9 or 21 aborts.
  if (f.size != 0 && (f.size < 10 || f.size > 20)) std::abort();
  if (chars(f.face) > t5::lang::kMaxNameChars) std::abort();
  // The colour must fit in 24 bits: 0xFFFFFF passes and 0x1000000 aborts.
  if (f.colour > 0xFFFFFF) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const t5::lang::LanguageLoad l = t5::lang::parseLanguage(std::span<const std::uint8_t>(data, size));
  if (!l.accepted) {
    // Every refusal has to carry a reason.
    if (l.reason.empty()) std::abort();
    return 0;
  }
  const t5::lang::LanguageRecord& r = l.record;
  if (chars(r.name) < 1 || chars(r.name) > t5::lang::kMaxNameChars || chars(r.code) > t5::lang::kCodeChars) std::abort();
  if (r.areas.empty()) std::abort();
  for (const auto& t : r.areas)
    if (chars(t.text) > t5::lang::kMaxHelpTextChars) std::abort();
  for (const auto& t : r.menuTexts)
    if (chars(t.text) > t5::lang::kMaxMenuTextChars || t.text.find_first_of("\r\n") != std::string::npos) std::abort();
  checkFont(r.helpFont);
  checkFont(r.menuFont);
  return 0;
}
