/*
 * Tests how language files are parsed, checked and looked up. A Parts value holds each replaceable
 * fragment of a language document, document() joins the fragments in a fixed element order, and
 * parse() passes the bytes to parseLanguage. parseLanguage returns a LanguageLoad with an accepted
 * flag, a reason and the record. The tests cover what is refused and with what reason, how values
 * are cut and clamped, the refusal of DOCTYPE prologs and oversized files, folder loading and
 * lookups by index and ID in a LanguageCatalogue, how chooseLanguage picks and stores a language,
 * and whether the shipped languages cover every help area and menu text the UI uses.
 */
#include "lang/language_catalogue.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "ui/help_areas.h"
#include "ui/menu_texts.h"

namespace t5::lang {
namespace {

namespace fs = std::filesystem;

// The defaults form a minimal document that the "plain" case below expects to be accepted. Each
// test changes only the fields it needs.
struct Parts {
  std::string name = "english";
  std::string code = "en";
  std::string helpFont;
  std::string areas = R"(<Area ID="1" text="one"/><Area ID="2" text="two"/>)";
  std::string menuItems;
  std::string menuFont;
  std::string items = R"(<Item ID="0" text="Load"/>)";
  std::string messages;  // the whole optional Messages element
  std::string prolog;
};

// The prolog goes between the XML declaration and the root element, so a test can insert a DOCTYPE
// there. Empty optional parts simply leave their element out.
std::string document(const Parts& p) {
  return "<?xml version=\"1.0\"?>\n" + p.prolog + "<Language name=\"" + p.name + "\" code=\"" + p.code + "\"><Help>" +
         p.helpFont + "<Areas>" + p.areas + "</Areas>" + p.menuItems + "</Help><Menus>" + p.menuFont + "<Items>" +
         p.items + "</Items></Menus>" + p.messages + "</Language>\n";
}

// Parses the string's own bytes, with no terminator and no file involved.
LanguageLoad parse(const std::string& text) {
  return parseLanguage({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

using test::TempDir;

// Each row changes one part of the default document and gives the expected verdict and a fragment
// the reason must contain. The catalogue checks at the end show that message texts are kept for
// each language separately.
TEST(LanguageFile, RulesTable) {
  struct Case {
    const char* what;
    Parts parts;
    bool accepted;
    const char* reasonHas;
  };
  // Builds a Parts value from the defaults plus one change, so each row's difference from "plain"
  // is all its lambda shows.
  auto with = [](auto change) {
    Parts p;
    change(p);
    return p;
  };
  const Case cases[] = {
      {"plain", Parts{}, true, ""},
      {"39-character name", with([](Parts& p) { p.name = std::string(39, 'n'); }), true, ""},
      {"40-character name", with([](Parts& p) { p.name = std::string(40, 'n'); }), false, "name must be 1 to 39"},
      {"empty code", with([](Parts& p) { p.code = ""; }), false, "code must be 1 to 39"},
      {"duplicate area", with([](Parts& p) { p.areas = R"(<Area ID="3" text="a"/><Area ID="3" text="b"/>)"; }), false,
       "duplicate help area ID 3"},
      {"duplicate menu text", with([](Parts& p) { p.items = R"(<Item ID="4" text="a"/><Item ID="4" text="b"/>)"; }),
       false, "duplicate menu text ID 4"},
      {"no areas", with([](Parts& p) { p.areas = ""; }), false, "schema"},
      {"area id above a byte", with([](Parts& p) { p.areas = R"(<Area ID="300" text="a"/>)"; }), false, "schema"},
      {"40-character font face",
       with([](Parts& p) { p.helpFont = "<Font><name>" + std::string(40, 'f') + "</name></Font>"; }), false,
       "help font name"},
      {"empty menu font face", with([](Parts& p) { p.menuFont = "<Font><name></name></Font>"; }), false,
       "menu font name"},
      {"colour on the menu font", with([](Parts& p) { p.menuFont = R"(<Font><color R="1" G="2" B="3"/></Font>)"; }),
       false, "schema"},
      {"colour missing a part", with([](Parts& p) { p.helpFont = R"(<Font><color R="1" G="2"/></Font>)"; }), false,
       "schema"},
      {"elements out of order", with([](Parts& p) { p.helpFont = "<Font><size>12</size><name>x</name></Font>"; }),
       false, "schema"},
      {"not well formed", with([](Parts& p) { p.areas = "<Area ID=\"1\" text=\"a\">"; }), false, "well-formed"},
      {"question texts", with([](Parts& p) { p.messages = R"(<Messages><Item ID="0" text="Restore %s?"/></Messages>)"; }),
       true, ""},
      {"duplicate question text",
       with([](Parts& p) { p.messages = R"(<Messages><Item ID="0" text="a"/><Item ID="0" text="b"/></Messages>)"; }),
       false, "duplicate message ID 0"},
  };
  // The reason is streamed with each failure, so a broken row shows both its own name and the
  // parser's explanation.
  for (const Case& c : cases) {
    const LanguageLoad l = parse(document(c.parts));
    EXPECT_EQ(l.accepted, c.accepted) << c.what << ": " << l.reason;
    EXPECT_NE(l.reason.find(c.reasonHas), std::string::npos) << c.what << ": " << l.reason;
  }
  // Language 0 has a Messages element and language 1 has none, so the lookups below tell the two
  // records apart.
  LanguageCatalogue cat;
  cat.add(parse(document(with([](Parts& p) { p.messages = R"(<Messages><Item ID="0" text="Restore %s?"/></Messages>)"; })))
              .record);
  cat.add(parse(document(with([](Parts& p) { p.name = "plain"; }))).record);
  ASSERT_NE(cat.MessageText(0, kMessageRecovery), nullptr);
  EXPECT_EQ(*cat.MessageText(0, kMessageRecovery), "Restore %s?");
  EXPECT_EQ(cat.MessageText(1, kMessageRecovery), nullptr);  // a file without questions: asked in English
}

// Shows what happens to values that parse but are out of range: they are cut, clamped or cleaned,
// and the file is still accepted.
TEST(LanguageFile, ValuesAreCutClampedAndCleaned) {
  Parts p;
  p.code = "it-IT";
  // Size 8 is raised to 10, and the italics value "1" does not count as true. R, G and B of 10, 20
  // and 30 pack into 0x1E140A, with red in the lowest byte.
  p.helpFont = R"(<Font><name>Serif Face</name><size>8</size><style italics="1" bold="true"/><color R="10" G="20" B="30"/></Font>)";
  p.menuFont = R"(<Font><size>30</size><style italics="true" bold="false"/></Font>)";
  // A 600-character area text comes back as 511 characters.
  p.areas = R"(<Area ID="5" text=")" + std::string(600, 'a') + R"("/>)";
  // The CR and LF character references are removed, which gives "LoadSetup". The 50-character menu
  // text is cut to 39.
  p.items = R"(<Item ID="7" text="Load&#13;&#10;Setup"/><Item ID="8" text=")" + std::string(50, 'm') + R"("/>)";
  p.menuItems = R"(<MenuItems><Item ID="7" text="tip"/></MenuItems>)";
  const LanguageLoad l = parse(document(p));
  ASSERT_TRUE(l.accepted) << l.reason;
  const LanguageRecord& r = l.record;
  // The five-character code "it-IT" is cut to its first four characters.
  EXPECT_EQ(r.code, "it-I");
  EXPECT_EQ(r.helpFont.face, "Serif Face");
  EXPECT_EQ(r.helpFont.size, 10);
  EXPECT_FALSE(r.helpFont.italic);  // only the word "true" counts
  EXPECT_TRUE(r.helpFont.bold);
  EXPECT_EQ(r.helpFont.colour, 0x1E140Au);
  // The menu font's size of 30 is lowered to 20. It has no name element, so its face stays empty.
  EXPECT_EQ(r.menuFont.size, 20);
  EXPECT_TRUE(r.menuFont.italic);
  EXPECT_TRUE(r.menuFont.face.empty());
  EXPECT_EQ(r.areas.at(0).text.size(), 511u);
  EXPECT_EQ(r.menuTexts.at(0).text, "LoadSetup");
  EXPECT_EQ(r.menuTexts.at(1).text, std::string(39, 'm'));
  EXPECT_EQ(r.menuHelp.at(0).text, "tip");

  // Limits count characters, not bytes.
  Parts wide;
  std::string name;
  // Each appended pair of bytes counts as one character. So 39 of them (78 bytes) are accepted,
  // and a 40th makes the name too long.
  for (int i = 0; i < 39; ++i) name += "\xC3\xA8";
  wide.name = name;
  EXPECT_TRUE(parse(document(wide)).accepted);
  wide.name += "\xC3\xA8";
  EXPECT_FALSE(parse(document(wide)).accepted);
}

// Each of the three prologs declares a DOCTYPE: an entity read from a file, an external subset,
// and nested entities (b expands to ten copies of a, which is 100 characters). Each is refused
// with a reason naming DOCTYPE, and none of the file's text reaches the font face.
TEST(LanguageFile, NothingOutsideTheFileIsRead) {
  TempDir d;
  const std::string secret = d.put("secret.txt", "TOP-SECRET-CONTENT");
  const std::string sys = "<!DOCTYPE Language [<!ENTITY x SYSTEM \"file://" + secret + "\">]>\n";
  const std::string ext = "<!DOCTYPE Language SYSTEM \"file://" + secret + "\">\n";
  const std::string bomb =
      "<!DOCTYPE Language [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n";
  for (const auto& [prolog, ref] : {std::pair{sys, "&x;"}, std::pair{ext, ""}, std::pair{bomb, "&b;"}}) {
    Parts p;
    p.prolog = prolog;
    p.helpFont = std::string("<Font><name>") + ref + "</name></Font>";
    const LanguageLoad l = parse(document(p));
    EXPECT_FALSE(l.accepted);
    EXPECT_NE(l.reason.find("DOCTYPE"), std::string::npos) << l.reason;
    EXPECT_EQ(l.record.helpFont.face.find("TOP-SECRET"), std::string::npos);
  }
  // An oversized file is refused before parsing.
  const std::string big = d.put("big.xml", std::string(kMaxFileBytes + 1, ' '));
  // The file holds kMaxFileBytes + 1 spaces, one byte over the limit.
  EXPECT_FALSE(loadLanguageFile(big).accepted);
}

// Of the four files, the one ending in .txt is skipped, the truncated one is rejected with its
// file name, and the two valid files are both loaded even though they share a name.
TEST(LanguageCatalogue, FolderLoadingAndLookups) {
  TempDir d;
  Parts first;
  first.name = "Deutsch";
  first.code = "de";
  first.areas = R"(<Area ID="9" text="nine"/><Area ID="2" text="two"/>)";
  first.items = R"(<Item ID="3" text="Laden"/>)";
  Parts second = first;
  second.code = "xx";
  d.put("a-deutsch.xml", document(first));
  d.put("b-broken.xml", "<Language name=");
  d.put("c-deutsch-again.xml", document(second));
  d.put("d-ignored.txt", document(first));
  LanguageCatalogue cat;
  std::vector<RejectedFile> rejected;
  cat.loadFolder(d.path.string(), &rejected);
  ASSERT_EQ(cat.Count(), 2);
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_NE(rejected[0].file.find("b-broken.xml"), std::string::npos);

  int index = -1;
  // Names are compared without regard to case. The second argument limits how many characters are
  // compared.
  EXPECT_TRUE(cat.FindByName("DEUTSCH", 40, index));
  EXPECT_EQ(index, 0);  // the first of two with the same name
  EXPECT_FALSE(cat.FindByName("", 40, index));
  // With a limit of 7, only "Deutsch" of "Deutschland" is compared, so it matches.
  EXPECT_TRUE(cat.FindByName("Deutschland", 7, index));
  EXPECT_EQ(cat.GetCode(1, 5), "xx");
  // The second argument acts as a buffer size that includes a terminator: 5 holds all of "xx",
  // while 2 leaves room for only "d".
  EXPECT_EQ(cat.GetCode(0, 2), "d");
  // AreaCount and AreaId work by position in the file, while AreaText, HasArea and the menu
  // lookups take an ID. So position 2 is past the end, yet ID 2 is found.
  EXPECT_EQ(cat.AreaCount(0), 2);
  int id = -1;
  EXPECT_TRUE(cat.AreaId(0, 0, id));
  EXPECT_EQ(id, 9);  // file order
  EXPECT_FALSE(cat.AreaId(0, 2, id));
  ASSERT_NE(cat.AreaText(0, 2), nullptr);
  EXPECT_EQ(*cat.AreaText(0, 2), "two");
  EXPECT_FALSE(cat.HasArea(0, 5));
  EXPECT_TRUE(cat.HasMenuText(0, 3));
  EXPECT_EQ(cat.MenuHelp(0, 3), nullptr);
  // Language index 7 does not exist, so the lookup returns null rather than failing.
  EXPECT_EQ(cat.AreaText(7, 2), nullptr);
  LanguageFont f;
  EXPECT_FALSE(cat.GetFont(-1, f, LanguageCatalogue::Which::Help));
  EXPECT_TRUE(cat.GetFont(0, f, LanguageCatalogue::Which::Help));
  // A file without a Font element still gives a font, with size 0.
  EXPECT_EQ(f.size, 0);

  // No folder: nothing loaded, nothing thrown.
  LanguageCatalogue none;
  none.loadFolder((d.path / "missing").string());
  EXPECT_EQ(none.Count(), 0);
}

// chooseLanguage returns the index of the language to use and may write the chosen name into the
// store. The cases cover an empty catalogue, an empty stored name, an unknown name and a match
// that differs only in case.
TEST(LanguageCatalogue, ChoiceOfTheCurrentLanguage) {
  auto named = [](const char* n) {
    LanguageRecord r;
    r.name = n;
    return r;
  };
  LanguageCatalogue cat;
  std::string store;
  EXPECT_EQ(chooseLanguage(cat, "english", &store), -1);
  cat.add(named("italiano"));
  EXPECT_EQ(chooseLanguage(cat, "", &store), 0);  // the first, and nothing stored
  EXPECT_EQ(store, "");
  cat.add(named("English"));
  // An unknown name falls back to the language named English, and "english" is written to the
  // store in lower case.
  EXPECT_EQ(chooseLanguage(cat, "klingon", &store), 1);
  EXPECT_EQ(store, "english");
  store.clear();
  // A case-insensitive match is used as it stands and leaves the store untouched.
  EXPECT_EQ(chooseLanguage(cat, "ITALIANO", &store), 0);
  EXPECT_EQ(store, "");
}

// Checks the languages shipped in the folder set at build time. Every rejected file is reported,
// exactly two languages must load, and each must define every help area and menu text the UI
// refers to.
TEST(LanguageCatalogue, ShippedLanguagesAreComplete) {
  LanguageCatalogue cat;
  std::vector<RejectedFile> rejected;
  cat.loadFolder(T5DSP_SHIPPED_LANG_DIR, &rejected);
  for (const RejectedFile& r : rejected) ADD_FAILURE() << r.file << ": " << r.reason;
  ASSERT_EQ(cat.Count(), 2);
  for (int i = 0; i < cat.Count(); ++i) {
    // Every ID from AbIndicator to WizardOutputs must be present, so the help area enumeration is
    // taken to be contiguous over this range.
    for (int area = ui::help::AbIndicator; area <= ui::help::WizardOutputs; ++area)
      EXPECT_TRUE(cat.HasArea(i, area)) << cat.GetName(i) << " area " << area;
    EXPECT_TRUE(cat.HasArea(i, ui::help::MuteButtons)) << cat.GetName(i);
    // The set joins the two separately named text numbers with every slot number, so a number used
    // more than once is checked only once.
    std::set<int> numbers{ui::kLanguagePackTextNumber, ui::kRestoreFactoryTextNumber};
    for (const ui::MenuTextSlot& s : ui::kMenuTextSlots) numbers.insert(s.number);
    for (int n : numbers) {
      EXPECT_TRUE(cat.HasMenuText(i, n)) << cat.GetName(i) << " menu text " << n;
      // Every menu text has a tip except the languages entry, which must have none.
      EXPECT_EQ(cat.MenuHelp(i, n) != nullptr, n != ui::kLanguagesTextNumber) << cat.GetName(i) << " tip " << n;
    }
    const std::string* recovery = cat.MessageText(i, kMessageRecovery);
    ASSERT_NE(recovery, nullptr) << cat.GetName(i);
    EXPECT_NE(recovery->find("%s"), std::string::npos) << cat.GetName(i);
  }
}

}  // namespace
}  // namespace t5::lang
