/*
 * Turns the language catalogue's fonts and area texts into tooltip tools. It also keeps, for each
 * help-area number, the set of windows registered under it, so an area can be removed as a whole.
 * HelpTips wraps one Tooltip: Add creates a tool and records its window in areas_, while
 * RemoveArea and RemoveAll undo both together. HelpService looks up the text for its current
 * language before calling Add, either for one dialog's targets or, in RefreshHelp, for every area
 * the language lists after clearing all tools.
 */
#include "help_tips.h"

#include <algorithm>

#include "platform/gfx/fonts.h"

namespace t5::ui {

using namespace t5::plat;

namespace {

// Red comes from bits 0-7, green from 8-15 and blue from 16-23, so 0x0000FF gives pure red.
plat::Argb fromColourRef(std::uint32_t c) {
  return rgb(static_cast<std::uint8_t>(c & 0xFF), static_cast<std::uint8_t>(c >> 8 & 0xFF),
             static_cast<std::uint8_t>(c >> 16 & 0xFF));
}

// Compares whole strings without regard to case; strings of different lengths never match, so a
// prefix does not count.
bool sameFamily(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                std::tolower(static_cast<unsigned char>(y)); });
}

}  // namespace

HelpFont defaultHelpFont() {
  HelpFont f;
  f.colour = kDefaultHelpTextColour;
  return f;
}

HelpFont languageFont(const lang::LanguageCatalogue* languages, int index, lang::LanguageCatalogue::Which which) {
  lang::LanguageFont lf;
  // An entry with size 0 and no face counts as no font data at all.
  if (!languages || !languages->GetFont(index, lf, which) || (lf.size == 0 && lf.face.empty())) return defaultHelpFont();
  HelpFont f;
  f.height = lf.size;
  f.italic = lf.italic;
  f.bold = lf.bold;
  f.colour = lf.colour;
  f.face = lf.face;
  return f;
}

HelpTips::HelpTips(Win owner, int maxWidth, int autoPopMs, int initialMs, int reshowMs,
                   const lang::LanguageCatalogue* languages)
    : tip_(owner, false), languages_(languages) {
  tip_.setMaxWidth(maxWidth);
  // Each delay that is given, within what the tooltip can hold.
  const auto limit = [](int ms) { return std::clamp(ms, 0, 0xFFFF); };
  // A zero delay selects the built-in value (500 ms initial, 5000 ms auto-pop, 100 ms reshow), so
  // an argument of 0 can never set a zero delay; -5 becomes 0 and 70000 becomes 65535.
  tip_.setDelays(initialMs ? limit(initialMs) : 500, autoPopMs ? limit(autoPopMs) : 5000,
                 reshowMs ? limit(reshowMs) : 100);
  // Every SetFont starts from this saved font, so a family left unset there reverts to the
  // tooltip's own instead of keeping the previous language's.
  baseFont_ = tip_.font();
  tip_.setColors(rgb(212, 208, 200), tip_.textColor());
  tip_.setMargin(2);
}

void HelpTips::SetFont(const HelpFont& f) {
  Font font = baseFont_;
  // A request of 8 becomes 10 and one of 32 becomes 20.
  font.px = static_cast<float>(std::clamp(f.height, 10, 20));
  font.bold = f.bold;
  font.italic = f.italic;
  // A face the system does not have falls back to the tooltip's own.
  if (!f.face.empty() && sameFamily(resolvedFamily(Font{f.face, font.px, f.bold, f.italic}), f.face))
    font.family = f.face;
  tip_.setFont(font);
  tip_.setTextColor(fromColourRef(f.colour));
}

bool HelpTips::HasArea(int area) const {
  const auto it = areas_.find(area);
  return it != areas_.end() && !it->second.empty();
}

bool HelpTips::Add(Win window, int area, Rect rect, const std::string* text) {
  if (!window || !languages_ || !text) return false;
  auto& windows = areas_[area];
  // A duplicate pair is refused before the tooltip is touched, which keeps areas_ and the
  // tooltip's tools one-to-one.
  if (windows.count(window)) return false;
  if (!tip_.addTool(window, area, rect, *text)) return false;
  windows.insert(window);
  return true;
}

void HelpTips::RemoveArea(int area) {
  const auto it = areas_.find(area);
  if (it == areas_.end()) return;
  for (Win w : it->second) tip_.removeTool(w, area);
  areas_.erase(it);
}

// RemoveArea erases the entry it is given, so this takes the first area until the map is empty.
void HelpTips::RemoveAll() {
  while (!areas_.empty()) RemoveArea(areas_.begin()->first);
}

bool HelpService::RegisterHelpArea(std::span<const HelpTarget> targets, int area) {
  if (!tips_ || !languages_ || tips_->HasArea(area)) return false;
  const std::string* text = languages_->AreaText(language_, area);
  if (!text) return false;
  bool any = false;
  // Add comes before the ||, so every target is tried even after one has succeeded; the result is
  // true if at least one was added.
  for (const HelpTarget& t : targets) any = tips_->Add(t.window, area, t.rect, text) || any;
  return any;
}

void HelpService::UnregisterHelpArea(int area) {
  if (tips_) tips_->RemoveArea(area);
}

void HelpService::RefreshHelp(const std::function<std::vector<HelpTarget>(int area)>& areaTable) {
  if (!tips_) return;
  // Clearing happens even without a catalogue, so texts from a previous language never survive a
  // refresh.
  tips_->RemoveAll();
  if (!languages_) return;
  // Walks the language's areas by index; an index without an id, or an id without text, registers
  // nothing.
  for (int n = 0; n < languages_->AreaCount(language_); ++n) {
    int area = 0;
    if (!languages_->AreaId(language_, n, area)) continue;
    const std::string* text = languages_->AreaText(language_, area);
    if (!text) continue;
    for (const HelpTarget& t : areaTable(area)) tips_->Add(t.window, area, t.rect, text);
  }
}

}  // namespace t5::ui
