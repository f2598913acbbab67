/*
 * Helpers for the setup-reading commands. loadSetupForCommand chains the others: it reads the file
 * with a size bound, settles the expansion, checks the header against it, and then loads the file
 * into the Setup.
 */
#include "setup_io.h"

#include <ostream>

#include "args.h"
#include "cli.h"
#include "json_writer.h"
#include "platform/file_io.h"
#include "t5/version.h"

namespace t5::cli {

bool readInputFile(Io& io, std::string_view command, const std::string& path, std::size_t maxBytes,
                   std::vector<std::uint8_t>& bytes) {
  const platform::FileResult r = platform::readWholeFile(path, maxBytes, bytes);
  if (!r.ok) io.err << "t5dsp-cli " << command << ": " << oneLine(r.error) << "\n";
  return r.ok;
}

std::optional<int> presetFromName(std::string_view name) {
  if (name == "A" || name == "a") return 0;
  if (name == "B" || name == "b") return 1;
  return std::nullopt;
}

// Any value other than 1 is named "A".
const char* presetName(int preset) { return preset == 1 ? "B" : "A"; }

std::string versionText(const SoftwareVersion& v) {
  return std::to_string(v.parts[0]) + "." + std::to_string(v.parts[1]) + "." + std::to_string(v.parts[2]) + "." +
         std::to_string(v.parts[3]);
}

// When --expansion is absent, out is left untouched and true is returned; only "0" and "1" are
// accepted.
bool expansionOption(Args& a, std::optional<int>& out, std::string& error) {
  const auto v = a.get("expansion");
  if (!v) return true;
  if (*v != "0" && *v != "1") {
    error = "--expansion must be 0 or 1, not '" + std::string(*v) + "'";
    return false;
  }
  out = *v == "1" ? 1 : 0;
  return true;
}

int loadSetupForCommand(Io& io, std::string_view command, const std::string& path,
                        std::optional<int> expansion, Setup& setup) {
  std::vector<std::uint8_t> bytes;
  if (!readInputFile(io, command, path, kMaxSetupFileBytes, bytes)) return kExitFailure;
  // Without --expansion the file's own header flag is taken, so the mismatch check below can then
  // only fail when an expansion was given.
  if (!expansion) {
    FileHeader h;
    checkFileHeader(bytes, kProgramVersion, 1, &h);
    expansion = h.expansion ? 1 : 0;
  }
  // The unit, sources and input are all given the expansion before the header check and the load.
  setup.unit.setExpansionPresent(*expansion);
  setup.sources.setExpansion(*expansion);
  setup.input.setExpansion(*expansion);
  // The program's own load names a version for both header refusals; here,
  // where the expansion can be given, the message names the real reason.
  if (checkFileHeader(bytes, kProgramVersion, *expansion) == HeaderResult::ExpansionMismatch) {
    io.err << "t5dsp-cli " << command << ": " << oneLine(path) << ": " << FileMessage::InvalidExpansion << "\n";
    return kExitFailure;
  }
  const FileOutcome outcome = loadSetupFile(setup, bytes, kProgramVersion);
  if (!outcome.applied) {
    for (std::string_view m : outcome.messages)
      io.err << "t5dsp-cli " << command << ": " << oneLine(path) << ": " << m << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace t5::cli
