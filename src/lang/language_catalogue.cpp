/*
 * Reads language XML files into LanguageRecords and keeps them in a catalogue indexed by load
 * order. parseLanguage caps the size and parses with libxml2 with network access off. It then
 * rejects any DOCTYPE and validates against a compiled LanguageSchema. After that, extract pulls
 * the name, code, two fonts and four text lists through XPath, stopping at the first broken rule
 * with a reason. loadLanguageFile reads one file and stamps its path, and loadFolder runs it over
 * a folder's .xml files in name order, adding the accepted records. Every catalogue lookup takes a
 * language index and gives null, false, empty or zero when the index or the entry is missing.
 */
#include "language_catalogue.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <libxml/xpath.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <set>

#include "platform/file_io.h"
#include "platform/utf8.h"

namespace t5::lang {
namespace {

namespace fs = std::filesystem;

// Options for every document: no network, and neither entity substitution
// nor DTD loading, so nothing outside the file is ever read.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// xmlInitParser runs once per process through a function-local static, whose initialisation C++
// makes thread-safe; both public entry points call this first.
void initOnce() {
  static const bool done = [] {
    xmlInitParser();
    return true;
  }();
  (void)done;
}

// Holds one libxml2 pointer and calls Free on it at scope exit when it is non-null; it cannot be
// copied, so no pointer is freed twice.
template <typename T, void (*Free)(T*)>
struct Owned {
  T* p = nullptr;
  explicit Owned(T* v) : p(v) {}
  ~Owned() {
    if (p) Free(p);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// Counts UTF-8 characters, not bytes.
int utf8Length(std::string_view s) { return static_cast<int>(utf8::length(s)); }

// Negative counts are clamped to 0, which gives an empty prefix.
std::string utf8Prefix(std::string_view s, int chars) {
  return std::string(utf8::prefix(s, static_cast<std::size_t>(std::max(0, chars))));
}

// Strips spaces, tabs, CR and LF from both ends; an all-whitespace string becomes empty.
std::string trimmed(std::string s) {
  const auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && ws(s.back())) s.pop_back();
  std::size_t b = 0;
  while (b < s.size() && ws(s[b])) ++b;
  return s.substr(b);
}

// Removes only trailing CR and LF; a null message gives an empty string.
std::string firstLine(const char* message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Keeps only the first error, as "line N: message", in the string passed as user data; later
// errors and null errors are ignored.
void collectFirstError(void* user, xmlErrorPtr error) {
  auto* out = static_cast<std::string*>(user);
  if (!out->empty() || !error) return;
  *out = "line " + std::to_string(error->line) + ": " + firstLine(error->message);
}

// The nodes an expression selects, in document order.
std::vector<xmlNodePtr> select(xmlXPathContextPtr ctx, const char* expr) {
  std::vector<xmlNodePtr> out;
  // The result is freed on return, while the node pointers copied out stay valid because they
  // point into the document.
  Owned<xmlXPathObject, xmlXPathFreeObject> result(xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expr), ctx));
  if (result && result->nodesetval)
    for (int k = 0; k < result->nodesetval->nodeNr; ++k) out.push_back(result->nodesetval->nodeTab[k]);
  return out;
}

// Copies the attribute and frees libxml2's string; when the attribute is absent it returns false
// and leaves value untouched.
bool attribute(xmlNodePtr node, const char* name, std::string& value) {
  xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!v) return false;
  value = reinterpret_cast<const char*>(v);
  xmlFree(v);
  return true;
}

// Text of the node and all its descendants; a null result gives an empty string.
std::string content(xmlNodePtr node) {
  xmlChar* v = xmlNodeGetContent(node);
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

// Whitespace around the number and one leading '+' are allowed, but the whole trimmed text must
// parse as a long. " +12 " gives 12, while "12a", "+", "" and out-of-range values fail.
bool integer(const std::string& text, long& value) {
  const std::string s = trimmed(text);
  const char* b = s.data();
  if (!s.empty() && s[0] == '+') ++b;
  const auto [p, ec] = std::from_chars(b, s.data() + s.size(), value);
  return ec == std::errc() && p == s.data() + s.size() && b != s.data() + s.size();
}

// One font: every part only when its element is there; a part that exists
// and breaks its rule rejects the file.
bool readFont(xmlXPathContextPtr ctx, const std::string& base, LanguageFont& font, std::string& reason) {
  // Only "//Help/Font" is labelled help; any other base is called the menu font in reasons.
  const std::string what = base == "//Help/Font" ? "help font" : "menu font";
  if (const auto n = select(ctx, (base + "/name").c_str()); !n.empty()) {
    font.face = content(n.front());
    const int len = utf8Length(font.face);
    // Characters are counted, not bytes; an empty name element fails with "has 0".
    if (len < 1 || len > kMaxNameChars) {
      reason = what + " name must be 1 to 39 characters (has " + std::to_string(len) + ")";
      return false;
    }
  }
  if (const auto n = select(ctx, (base + "/size").c_str()); !n.empty()) {
    long v = 0;
    if (!integer(content(n.front()), v)) {
      reason = what + " size is not a number";
      return false;
    }
    // Out-of-range sizes are clamped, not rejected: 8 becomes 10 and 25 becomes 20. Without a size
    // element the font keeps its size.
    font.size = static_cast<int>(std::clamp(v, 10L, 20L));
  }
  if (const auto n = select(ctx, (base + "/style").c_str()); !n.empty()) {
    std::string italics, bold;
    // Both attributes must be present; a style element missing either one rejects the file.
    if (!attribute(n.front(), "italics", italics) || !attribute(n.front(), "bold", bold)) {
      reason = what + " style needs both italics and bold";
      return false;
    }
    // Only the exact word switches a style on; "1" does not.
    font.italic = italics == "true";
    font.bold = bold == "true";
  }
  if (const auto n = select(ctx, (base + "/color").c_str()); !n.empty()) {
    long rgb[3] = {};
    const char* names[] = {"R", "G", "B"};
    for (int k = 0; k < 3; ++k) {
      std::string s;
      // Each channel must parse as an integer and is then clamped to 0..255, so R="300" becomes
      // 255.
      if (!attribute(n.front(), names[k], s) || !integer(s, rgb[k])) {
        reason = what + " color needs numbers R, G and B";
        return false;
      }
      rgb[k] = std::clamp(rgb[k], 0L, 255L);
    }
    // Red goes in the low byte: R=255, G=128, B=0 packs to 0x0080FF.
    font.colour = static_cast<std::uint32_t>(rgb[0]) | static_cast<std::uint32_t>(rgb[1]) << 8 |
                  static_cast<std::uint32_t>(rgb[2]) << 16;
  }
  return true;
}

enum class TextKind { Help, Menu };

// Two passes as the rules have it: any repeated ID rejects the file before
// anything is kept.
bool readTexts(xmlXPathContextPtr ctx, const char* path, const char* what, TextKind kind, bool required,
               std::vector<LanguageText>& out, std::string& reason) {
  // An absent list fails only when required; an absent optional list returns true and leaves out
  // unchanged.
  const auto nodes = select(ctx, path);
  if (nodes.empty()) {
    if (required) reason = std::string("no ") + what;
    return !required;
  }
  std::set<long> seen;
  for (xmlNodePtr node : nodes) {
    std::string s;
    long id = 0;
    if (!attribute(node, "ID", s) || !integer(s, id)) {
      reason = std::string(what) + " without a numeric ID";
      return false;
    }
    // IDs are compared as numbers, so "3", " 3" and "+3" all collide as ID 3.
    if (!seen.insert(id).second) {
      reason = std::string("duplicate ") + what + " ID " + std::to_string(id);
      return false;
    }
  }
  // The IDs were already checked, so these results go unchecked here; a missing text attribute
  // gives an empty text.
  for (xmlNodePtr node : nodes) {
    std::string id, text;
    attribute(node, "ID", id);
    attribute(node, "text", text);
    long v = 0;
    integer(id, v);
    if (kind == TextKind::Menu) {
      // A menu text is cut to 39 characters before CR and LF are removed, so it can end up
      // shorter. Help texts keep their line breaks up to 511 characters.
      text = utf8Prefix(text, kMaxMenuTextChars);
      std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    } else {
      text = utf8Prefix(text, kMaxHelpTextChars);
    }
    // Appends in document order; out is not cleared first.
    out.push_back({static_cast<int>(v), std::move(text)});
  }
  return true;
}

bool extract(xmlDocPtr doc, LanguageRecord& r, std::string& reason) {
  // The XPath context is freed on every return path.
  Owned<xmlXPathContext, xmlXPathFreeContext> ctx(xmlXPathNewContext(doc));
  if (!ctx) {
    reason = "out of memory";
    return false;
  }
  // If several elements match, only the first Language element is read.
  const auto language = select(ctx.p, "//Language");
  if (language.empty()) {
    reason = "no Language element";
    return false;
  }
  std::string code;
  if (!attribute(language.front(), "name", r.name) || !attribute(language.front(), "code", code)) {
    reason = "Language needs name and code";
    return false;
  }
  // Both values must have 1 to 39 characters before the code is cut to kCodeChars: "eng-US" passes
  // and is kept as "eng-".
  for (const auto& [label, value] : {std::pair{"name", &r.name}, std::pair{"code", &code}}) {
    const int len = utf8Length(*value);
    if (len < 1 || len > kMaxNameChars) {
      reason = std::string(label) + " must be 1 to 39 characters (has " + std::to_string(len) + ")";
      return false;
    }
  }
  r.code = utf8Prefix(code, kCodeChars);
  // Short-circuits at the first failing part, which sets reason. r may already hold name, code and
  // earlier parts, so only accepted tells a complete record.
  return readFont(ctx.p, "//Help/Font", r.helpFont, reason) && readFont(ctx.p, "//Menus/Font", r.menuFont, reason) &&
         readTexts(ctx.p, "//Help/Areas/Area", "help area", TextKind::Help, true, r.areas, reason) &&
         readTexts(ctx.p, "//Menus/Items/Item", "menu text", TextKind::Menu, true, r.menuTexts, reason) &&
         readTexts(ctx.p, "//Help/MenuItems/Item", "menu tip", TextKind::Help, false, r.menuHelp, reason) &&
         readTexts(ctx.p, "//Messages/Item", "message", TextKind::Help, false, r.messages, reason);
}

// Only A to Z are folded; other bytes, including all non-ASCII letters, compare unchanged.
std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Linear scan in which the first match wins; readTexts leaves no duplicate IDs in parsed records.
const LanguageText* findText(const std::vector<LanguageText>& list, int id) {
  for (const LanguageText& t : list)
    if (t.id == id) return &t;
  return nullptr;
}

}  // namespace

// On any failure schema_ stays null and ok() is false. Parse errors go to a local string that is
// dropped, rather than to libxml2's default handler.
LanguageSchema::LanguageSchema(std::string_view xsd) {
  initOnce();
  xmlSchemaParserCtxtPtr pctx = xmlSchemaNewMemParserCtxt(xsd.data(), static_cast<int>(xsd.size()));
  if (!pctx) return;
  std::string ignored;
  xmlSchemaSetParserStructuredErrors(pctx, collectFirstError, &ignored);
  schema_ = xmlSchemaParse(pctx);
  xmlSchemaFreeParserCtxt(pctx);
}

LanguageSchema::~LanguageSchema() {
  if (schema_) xmlSchemaFree(static_cast<xmlSchemaPtr>(schema_));
}

// Compiled on first use and kept until exit; as a function-local static, concurrent first calls
// still build it once.
const LanguageSchema& LanguageSchema::builtin() {
  static const LanguageSchema schema(builtinSchemaText());
  return schema;
}

LanguageLoad parseLanguage(std::span<const std::uint8_t> bytes, const LanguageSchema& schema) {
  initOnce();
  LanguageLoad out;
  if (!schema.ok()) {
    out.reason = "the program's language schema is broken";
    return out;
  }
  // The size check comes before any parsing; a file of exactly kMaxFileBytes is still allowed.
  if (bytes.size() > kMaxFileBytes) {
    out.reason = "file larger than 1 MiB";
    return out;
  }
  Owned<xmlParserCtxt, xmlFreeParserCtxt> pctx(xmlNewParserCtxt());
  if (!pctx) {
    out.reason = "out of memory";
    return out;
  }
  Owned<xmlDoc, xmlFreeDoc> doc(xmlCtxtReadMemory(pctx.p, reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions));
  // A document can come back from a parse that was not well-formed, so wellFormed is checked as
  // well. The reason adds the last error's line and text when there is one.
  if (!doc || !pctx->wellFormed) {
    const xmlError* e = xmlCtxtGetLastError(pctx.p);
    out.reason = "not well-formed XML" + (e ? ": line " + std::to_string(e->line) + ": " + firstLine(e->message) : "");
    return out;
  }
  // A document type declaration could define entities that reach outside
  // the file; a language file has no use for one.
  if (doc->intSubset || doc->extSubset) {
    out.reason = "a document type declaration (DOCTYPE) is not allowed";
    return out;
  }
  // Each call gets a fresh validation context, so one compiled schema serves every parse.
  Owned<xmlSchemaValidCtxt, xmlSchemaFreeValidCtxt> vctx(xmlSchemaNewValidCtxt(static_cast<xmlSchemaPtr>(schema.get())));
  if (!vctx) {
    out.reason = "out of memory";
    return out;
  }
  std::string firstError;
  xmlSchemaSetValidStructuredErrors(vctx.p, collectFirstError, &firstError);
  // Any non-zero result rejects, whether it is a validation failure or an internal error.
  if (xmlSchemaValidateDoc(vctx.p, doc.p) != 0) {
    out.reason = "does not match the language schema" + (firstError.empty() ? "" : ": " + firstError);
    return out;
  }
  // extract writes out.record and out.reason directly; accepted is set only after it succeeds.
  if (!extract(doc.p, out.record, out.reason)) return out;
  out.accepted = true;
  return out;
}

LanguageLoad loadLanguageFile(const std::string& path, const LanguageSchema& schema) {
  std::vector<std::uint8_t> bytes;
  // The same byte cap is passed to the read, and a read error becomes the reason as it stands.
  const platform::FileResult read = platform::readWholeFile(path, kMaxFileBytes, bytes);
  if (!read.ok) {
    LanguageLoad out;
    out.reason = read.error;
    return out;
  }
  LanguageLoad out = parseLanguage(bytes, schema);
  // The path is recorded even when the file is rejected.
  out.record.file = path;
  return out;
}

std::vector<std::string> LanguageCatalogue::standardFolders() {
  std::vector<std::string> out;
  std::error_code ec;
  // Relies on /proc/self/exe; if that link cannot be read, no folders are returned.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return out;
  const fs::path dir = exe.parent_path();
  // The folder beside the program comes first, then ../share/t5dsp/Lang. Canonical paths drop the
  // second when both resolve to the same folder.
  for (const fs::path& candidate : {dir / "Lang", dir.parent_path() / "share" / "t5dsp" / "Lang"}) {
    if (!fs::is_directory(candidate, ec)) continue;
    const fs::path canon = fs::canonical(candidate, ec);
    if (ec) continue;
    if (std::find(out.begin(), out.end(), canon.string()) == out.end()) out.push_back(canon.string());
  }
  return out;
}

void LanguageCatalogue::loadFolder(const std::string& folder, std::vector<RejectedFile>* rejected) {
  std::error_code ec;
  std::vector<fs::path> files;
  // An error opening or advancing the iterator ends the scan but keeps the files found so far.
  // Only regular files whose extension is exactly ".xml" are taken.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() == ".xml" && it->is_regular_file(ec)) files.push_back(p);
  }
  // Directory order differs between file systems; name order is the same everywhere.
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    // Each file is checked against the built-in schema through the default argument.
    LanguageLoad l = loadLanguageFile(p.string());
    if (l.accepted) add(std::move(l.record));
    else if (rejected) rejected->push_back({p.string(), l.reason});
  }
}

void LanguageCatalogue::add(LanguageRecord record) {
  // Each record lives on the heap, so text pointers handed out stay valid when records_ grows.
  records_.push_back(std::make_unique<LanguageRecord>(std::move(record)));
}

const LanguageRecord* LanguageCatalogue::record(int i) const {
  // Every index out of range, including a negative one, gives null, and each lookup below relies
  // on that.
  return i >= 0 && i < Count() ? records_[static_cast<std::size_t>(i)].get() : nullptr;
}

std::string LanguageCatalogue::GetName(int i) const {
  const LanguageRecord* r = record(i);
  return r ? r->name : std::string();
}

bool LanguageCatalogue::FindByName(std::string_view name, int maxChars, int& index) const {
  if (name.empty() || maxChars <= 0) return false;
  // Both sides are cut to maxChars characters and then lowercased: with maxChars 3, "ENGlish"
  // matches a record named "eng".
  const std::string wanted = lowerAscii(utf8Prefix(name, maxChars));
  for (int i = 0; i < Count(); ++i) {
    if (lowerAscii(utf8Prefix(records_[static_cast<std::size_t>(i)]->name, maxChars)) == wanted) {
      index = i;
      return true;
    }
  }
  return false;
}

std::string LanguageCatalogue::GetCode(int i, int size) const {
  const LanguageRecord* r = record(i);
  if (!r || size <= 0) return {};
  // size counts room for a terminator: 5 gives at most 4 characters, and 1 gives an empty string.
  return utf8Prefix(r->code, size - 1);
}

bool LanguageCatalogue::GetFont(int i, LanguageFont& font, Which which) const {
  const LanguageRecord* r = record(i);
  if (!r) return false;
  // The font is copied; fields the file left out keep their defaults.
  font = which == Which::Help ? r->helpFont : r->menuFont;
  return true;
}

int LanguageCatalogue::AreaCount(int i) const {
  const LanguageRecord* r = record(i);
  return r ? static_cast<int>(r->areas.size()) : 0;
}

// n is a position in file order, not an area ID.
bool LanguageCatalogue::AreaId(int i, int n, int& id) const {
  const LanguageRecord* r = record(i);
  if (!r || n < 0 || n >= static_cast<int>(r->areas.size())) return false;
  id = r->areas[static_cast<std::size_t>(n)].id;
  return true;
}

bool LanguageCatalogue::HasArea(int i, int id) const { return AreaText(i, id) != nullptr; }

const std::string* LanguageCatalogue::AreaText(int i, int id) const {
  const LanguageRecord* r = record(i);
  const LanguageText* t = r ? findText(r->areas, id) : nullptr;
  return t ? &t->text : nullptr;
}

bool LanguageCatalogue::HasMenuText(int i, int id) const { return MenuText(i, id) != nullptr; }

const std::string* LanguageCatalogue::MenuText(int i, int id) const {
  const LanguageRecord* r = record(i);
  const LanguageText* t = r ? findText(r->menuTexts, id) : nullptr;
  return t ? &t->text : nullptr;
}

const std::string* LanguageCatalogue::MenuHelp(int i, int id) const {
  const LanguageRecord* r = record(i);
  const LanguageText* t = r ? findText(r->menuHelp, id) : nullptr;
  return t ? &t->text : nullptr;
}

const std::string* LanguageCatalogue::MessageText(int i, int id) const {
  const LanguageRecord* r = record(i);
  const LanguageText* t = r ? findText(r->messages, id) : nullptr;
  return t ? &t->text : nullptr;
}

// Names are compared over 40 characters, and an empty preference never matches. storeName is
// written only on the "english" fallback, not when index 0 is used.
int chooseLanguage(const LanguageCatalogue& catalogue, const std::string& preferred, std::string* storeName) {
  if (catalogue.Count() == 0) return -1;
  int index = 0;
  if (catalogue.FindByName(preferred, 40, index)) return index;
  if (catalogue.FindByName("english", 40, index)) {
    if (storeName) *storeName = "english";
    return index;
  }
  return 0;
}

}  // namespace t5::lang
