// lang check | lang list: the language files as the program would load them.

#include <filesystem>
#include <ostream>

#include "args.h"
#include "commands.h"
#include "cli.h"
#include "json_writer.h"
#include "lang/language_catalogue.h"

namespace t5::cli {
namespace {

using lang::LanguageCatalogue;
using lang::LanguageFont;
using lang::LanguageRecord;

// Writes null when the font has neither a size nor a face. A face can be null while a size is
// still given.
void writeFont(JsonWriter& j, const LanguageFont& f, bool withColour) {
  if (f.size == 0 && f.face.empty()) {
    j.null();
    return;
  }
  j.beginObject();
  if (f.face.empty()) j.key("face").null();
  else j.key("face").value(f.face);
  j.key("size").value(f.size).key("italic").value(f.italic).key("bold").value(f.bold);
  if (withColour) {
    // The colour is read low byte first, with bits 24 to 31 ignored: 0x00FF8040 gives [64, 128,
    // 255].
    const int rgb[3] = {static_cast<int>(f.colour & 0xFF), static_cast<int>(f.colour >> 8 & 0xFF),
                        static_cast<int>(f.colour >> 16 & 0xFF)};
    j.key("colour").array(rgb, 3);
  }
  j.endObject();
}

// Counts only; the "menuTips" key counts the entries in menuHelp.
void writeSummary(JsonWriter& j, const LanguageRecord& r) {
  j.key("name").value(r.name).key("code").value(r.code);
  j.key("areas").value(static_cast<int>(r.areas.size()));
  j.key("menuTexts").value(static_cast<int>(r.menuTexts.size()));
  j.key("menuTips").value(static_cast<int>(r.menuHelp.size()));
}

// A rejected file still prints JSON with the reason on stdout, repeats the reason on stderr and
// exits with failure.
int langCheck(std::span<const std::string_view> args, Io& io) {
  Args a;
  if (!a.parse(args, {})) return usageError(io, "lang check", a.error());
  if (a.positional().size() != 1) return usageError(io, "lang check", "give one language file");
  const std::string path(a.positional()[0]);
  const lang::LanguageLoad l = lang::loadLanguageFile(path);
  JsonWriter j;
  j.beginObject().key("file").value(path).key("accepted").value(l.accepted);
  if (!l.accepted) {
    j.key("reason").value(l.reason).endObject();
    io.out << j.str();
    io.err << "t5dsp-cli lang check: " << oneLine(path) << ": " << oneLine(l.reason) << "\n";
    return kExitFailure;
  }
  writeSummary(j, l.record);
  j.key("helpFont");
  // Only the help font carries a colour.
  writeFont(j, l.record.helpFont, true);
  j.key("menuFont");
  writeFont(j, l.record.menuFont, false);
  j.endObject();
  io.out << j.str();
  return kExitOk;
}

// Without a folder, the standard folders are used; a named folder must exist as a directory.
int langList(std::span<const std::string_view> args, Io& io) {
  Args a;
  if (!a.parse(args, {})) return usageError(io, "lang list", a.error());
  if (a.positional().size() > 1) return usageError(io, "lang list", "give at most one folder");
  std::vector<std::string> folders;
  if (a.positional().empty()) {
    folders = LanguageCatalogue::standardFolders();
  } else {
    const std::string folder(a.positional()[0]);
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
      io.err << "t5dsp-cli lang list: " << oneLine(folder) << ": no such folder\n";
      return kExitFailure;
    }
    folders.push_back(folder);
  }
  LanguageCatalogue catalogue;
  std::vector<lang::RejectedFile> rejected;
  // One catalogue gathers every folder, and rejected files from all of them collect in one list.
  for (const std::string& f : folders) catalogue.loadFolder(f, &rejected);
  JsonWriter j;
  j.beginObject().key("folders").beginArray();
  for (const std::string& f : folders) j.value(f);
  j.endArray().key("languages").beginArray();
  for (int i = 0; i < catalogue.Count(); ++i) {
    const LanguageRecord& r = *catalogue.record(i);
    j.beginObject();
    writeSummary(j, r);
    j.key("file").value(r.file).endObject();
  }
  j.endArray().key("rejected").beginArray();
  // Each rejected file is listed with its reason, after the accepted languages.
  for (const lang::RejectedFile& r : rejected) j.beginObject().key("file").value(r.file).key("reason").value(r.reason).endObject();
  j.endArray().endObject();
  io.out << j.str();
  return kExitOk;
}

}  // namespace

// The first word picks check or list, and the rest is passed on.
int cmdLang(std::span<const std::string_view> args, Io& io) {
  if (args.empty()) return usageError(io, "lang", "give check or list");
  if (args[0] == "check") return langCheck(args.subspan(1), io);
  if (args[0] == "list") return langList(args.subspan(1), io);
  return usageError(io, "lang", "unknown subcommand '" + std::string(args[0]) + "' (check or list)");
}

}  // namespace t5::cli
