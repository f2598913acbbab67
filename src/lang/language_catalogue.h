#pragma once

// Language files: XML files that translate the menu captions and give the
// tooltip texts of the context help, with the fonts for tooltips and menus.
// Each file is checked against the built-in schema and a few rules before
// it is accepted; a file that breaks anything is skipped whole. Accepted
// languages are kept for the life of the program and never change, so the
// texts handed to tooltips and menus stay valid.
//
// Parsing never leaves the file: no network, no document type declaration,
// no external entity, and a size limit.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace t5::lang {

inline constexpr int kMaxNameChars = 39;
inline constexpr int kCodeChars = 4;
inline constexpr int kMaxHelpTextChars = 511;
inline constexpr int kMaxMenuTextChars = 39;
inline constexpr std::size_t kMaxFileBytes = 1024 * 1024;

// The questions whose texts a language file may carry.
inline constexpr int kMessageRecovery = 0;  // offer to restore unsaved changes; %s: when they were kept

struct LanguageText {
  int id = 0;
  std::string text;
};

// A font of the language; size 0 means the file gives none.
struct LanguageFont {
  std::string face;  // empty: no face given
  int size = 0;      // 10 to 20
  bool italic = false;
  bool bold = false;
  std::uint32_t colour = 0;  // red in bits 0-7, green 8-15, blue 16-23
};

struct LanguageRecord {
  LanguageFont helpFont;
  LanguageFont menuFont;
  std::string name;  // 1 to 39 characters
  std::string code;  // at most 4 characters
  std::vector<LanguageText> areas;      // help texts by area number, file order
  std::vector<LanguageText> menuTexts;  // menu captions by text number
  std::vector<LanguageText> menuHelp;   // menu tips by text number
  std::vector<LanguageText> messages;   // question texts by message number (see MessageText)
  std::string file;                     // where it was read from
};

struct LanguageLoad {
  bool accepted = false;
  std::string reason;  // the first rule the file breaks, when not accepted
  LanguageRecord record;
};

// The compiled schema, built once from the embedded text.
class LanguageSchema {
 public:
  static const LanguageSchema& builtin();
  explicit LanguageSchema(std::string_view xsd);
  ~LanguageSchema();
  LanguageSchema(const LanguageSchema&) = delete;
  LanguageSchema& operator=(const LanguageSchema&) = delete;
  bool ok() const { return schema_ != nullptr; }
  void* get() const { return schema_; }

 private:
  void* schema_ = nullptr;
};

std::string_view builtinSchemaText();

LanguageLoad parseLanguage(std::span<const std::uint8_t> bytes, const LanguageSchema& schema = LanguageSchema::builtin());
LanguageLoad loadLanguageFile(const std::string& path, const LanguageSchema& schema = LanguageSchema::builtin());

struct RejectedFile {
  std::string file;
  std::string reason;
};

class LanguageCatalogue {
 public:
  LanguageCatalogue() = default;

  // "Lang" beside the program file, then, for an installed program, the
  // shared data folder beside its bin folder. Only folders that exist.
  static std::vector<std::string> standardFolders();

  // Adds every accepted "*.xml" of the folder, in file-name order.
  void loadFolder(const std::string& folder, std::vector<RejectedFile>* rejected = nullptr);
  void add(LanguageRecord record);

  int Count() const { return static_cast<int>(records_.size()); }
  const LanguageRecord* record(int i) const;
  std::string GetName(int i) const;
  // Case-insensitive over at most maxChars characters; the first match wins.
  bool FindByName(std::string_view name, int maxChars, int& index) const;
  // The code cut to size - 1 characters.
  std::string GetCode(int i, int size) const;
  enum class Which { Menu = 0, Help = 1 };
  bool GetFont(int i, LanguageFont& font, Which which) const;
  int AreaCount(int i) const;
  bool AreaId(int i, int n, int& id) const;
  bool HasArea(int i, int id) const;
  // Null when the language or the entry is missing. The texts live as long
  // as the catalogue.
  const std::string* AreaText(int i, int id) const;
  bool HasMenuText(int i, int id) const;
  const std::string* MenuText(int i, int id) const;
  const std::string* MenuHelp(int i, int id) const;
  // A question of the program in this language, by its number (the
  // kMessage... numbers below); null when the file has none, and the
  // program then asks in English. "%s" stands for what the caller fills in.
  const std::string* MessageText(int i, int id) const;

 private:
  std::vector<std::unique_ptr<LanguageRecord>> records_;
};

// The current language: the one named by the preference, else "english"
// (storeName is then set to it), else the first. -1 only when empty.
int chooseLanguage(const LanguageCatalogue& catalogue, const std::string& preferred, std::string* storeName);

}  // namespace t5::lang
