/*
 * Turns t5dsp's argument words into a CommandLine whose action says whether to run, print help,
 * print the version or report a usage error. Each word is split at its first '=' into an option
 * name and an inline value. Any error returns at once through usage() with its message. Only a Run
 * result has its unit options checked and its socket path length limited. printHelp and
 * printVersion write their text to the given stream.
 */
#include "command_line.h"

#include <sys/un.h>

#include <ostream>
#include <set>

#include "t5/version.h"

namespace t5::app {

namespace {

// Every parse error comes back through here as action Usage with the message, so the caller needs
// only these two fields.
CommandLine usage(std::string message) {
  CommandLine c;
  c.action = CommandLine::Action::Usage;
  c.error = std::move(message);
  return c;
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string_view> args) {
  CommandLine c;
  std::set<std::string_view> seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    // For "--packet-log=x" the name is "--packet-log" and the inline value is "x"; a word without
    // '=' has no value of its own.
    const std::size_t eq = a.find('=');
    const std::string_view name = a.substr(0, eq);
    const bool hasValue = eq != std::string_view::npos;
    const std::string_view inlineValue = hasValue ? a.substr(eq + 1) : std::string_view();
    // A duplicate is judged by name alone, so "--packet-log=a --packet-log b" counts as given
    // twice; a word consumed as a value is never entered in the set.
    if (!seen.insert(name).second && name.starts_with("--")) return usage("'" + std::string(name) + "' is given twice");
    // A value in the next word, as "--unit-socket PATH".
    const auto value = [&](std::string& out) -> bool {
      if (hasValue) {
        out = std::string(inlineValue);
      } else if (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
        out = std::string(args[++i]);
      } else {
        return false;
      }
      // An empty value fails as well, so "--unit-socket=" is a usage error.
      return !out.empty();
    };
    // "--help=x" has a value and so falls through to the unknown-argument error.
    if (name == "--help" && !hasValue) {
      c.action = CommandLine::Action::Help;
    } else if (name == "--version" && !hasValue) {
      c.action = CommandLine::Action::Version;
    } else if (name == "--simulated-unit") {
      // The state file only with "=": a word after it is not taken.
      c.unit.simulated = true;
      c.unit.stateFile = std::string(inlineValue);
      if (hasValue && c.unit.stateFile.empty()) return usage("--simulated-unit= needs a state file after '='");
    } else if (name == "--unit-socket") {
      if (!value(c.unit.socketPath)) return usage("--unit-socket needs a socket path");
    } else if (name == "--packet-log") {
      if (!value(c.unit.packetLog)) return usage("--packet-log needs a file");
    } else {
      return usage("unknown argument '" + std::string(a) + "'");
    }
  }
  // When both --help and --version are given, the one given last sets the action, and neither is
  // checked further.
  if (c.action != CommandLine::Action::Run) return c;
  std::string error;
  if (!sim::checkUnitOptions(c.unit, error)) return usage(error);
  // A longer path cannot be connected to at all; without this the unit would
  // only seem absent.
  if (c.unit.socketPath.size() >= sizeof(sockaddr_un{}.sun_path))
    return usage("--unit-socket path is " + std::to_string(c.unit.socketPath.size()) +
                 " bytes long; a socket path holds at most " + std::to_string(sizeof(sockaddr_un{}.sun_path) - 1));
  return c;
}

void printHelp(std::ostream& out) {
  out << "t5dsp: the configuration program of the T5 DSP.\n\n"
         "Usage: t5dsp "
      << sim::kUnitOptionsUsage
      << "\n"
         "       t5dsp --help | --version\n\n"
         "Without options the program talks to the T5 DSP on USB.\n"
         "  --simulated-unit[=STATEFILE]  a simulated unit inside the program; what it stores\n"
         "                                (FINALIZE, firmware) survives in STATEFILE\n"
         "  --unit-socket PATH            a simulated unit served by t5dsp-cli sim serve --socket PATH\n"
         "  --packet-log FILE             write every report exchanged with the unit, one line\n"
         "                                each: seconds, > to the unit or < from it, the command,\n"
         "                                the 64 bytes in hex (send it with a problem report)\n"
         "Only one t5dsp runs at a time; a second one ends at once.\n";
}

void printVersion(std::ostream& out) {
  const auto& v = kProgramVersion.parts;
  out << "t5dsp " << v[0] << "." << v[1] << "." << v[2] << "." << v[3] << "\n";
}

}  // namespace t5::app
