#pragma once

// Context help: tooltips whose texts come from the current language, kept
// by help-area number. An area is a piece of the interface that may span
// several windows, each with its own rectangle; a tool is one (window, area)
// pair. HelpService is what the application and its dialogs use: it knows
// the current language and registers an area only when that language has a
// text for it.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "lang/language_catalogue.h"
#include "tooltip.h"

namespace t5::ui {

// A font request as the language gives it; colour is red in bits 0-7.
struct HelpFont {
  int height = 10;
  bool italic = false;
  bool bold = false;
  std::uint32_t colour = 0;
  std::string face;  // empty: the tooltip's own face
};

// Without font data in the language. The text is dark: the tip's background
// is light grey, and white text on it could not be read.
inline constexpr std::uint32_t kDefaultHelpTextColour = 0x000000;
HelpFont defaultHelpFont();
// The language's help or menu font, or the default when it has none.
HelpFont languageFont(const lang::LanguageCatalogue* languages, int index, lang::LanguageCatalogue::Which which);

class HelpTips {
 public:
  HelpTips(Win owner, int maxWidth, int autoPopMs, int initialMs, int reshowMs,
           const lang::LanguageCatalogue* languages);

  void SetActive(bool on) { tip_.activate(on); }
  bool Active() const { return tip_.active(); }
  void SetFont(const HelpFont& font);
  bool HasArea(int area) const;
  // False when the window, the catalogue or the text is missing, or the
  // pair is registered already. An empty rectangle is the whole client area.
  bool Add(Win window, int area, plat::Rect rect, const std::string* text);
  void RemoveArea(int area);
  void RemoveAll();
  int ToolCount() const { return tip_.toolCount(); }

  Tooltip& tooltip() { return tip_; }

 private:
  Tooltip tip_;
  const lang::LanguageCatalogue* languages_;
  plat::Font baseFont_;
  std::map<int, std::set<Win>> areas_;
};

struct HelpTarget {
  Win window = 0;
  plat::Rect rect{};  // empty: the whole client area
};

class HelpService {
 public:
  HelpService(HelpTips* tips, const lang::LanguageCatalogue* languages, int languageIndex)
      : tips_(tips), languages_(languages), language_(languageIndex) {}

  void SetLanguage(int index) { language_ = index; }
  int Language() const { return language_; }
  HelpTips* Tips() const { return tips_; }

  // For dialogs: their own controls under one area, unless the area is held
  // already or the language has no text for it.
  bool RegisterHelpArea(std::span<const HelpTarget> targets, int area);
  void UnregisterHelpArea(int area);
  // Every area the language defines, through the application's table of
  // targets; areas without targets or text register nothing.
  void RefreshHelp(const std::function<std::vector<HelpTarget>(int area)>& areaTable);

 private:
  HelpTips* tips_;
  const lang::LanguageCatalogue* languages_;
  int language_;
};

}  // namespace t5::ui
