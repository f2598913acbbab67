#pragma once

// The command line of t5dsp:
//
//   t5dsp [--simulated-unit[=STATEFILE] | --unit-socket PATH] [--packet-log FILE]
//   t5dsp --help | --version
//
// The unit options are those of every t5dsp-cli device command (see
// sim/unit_port.h). Anything else, an option given twice, or a value
// missing, is a usage error: one line on standard error and exit code 2.

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "sim/unit_port.h"

namespace t5::app {

struct CommandLine {
  enum class Action { Run, Help, Version, Usage } action = Action::Run;
  sim::UnitOptions unit;
  std::string error;  // with Usage
};

CommandLine parseCommandLine(std::span<const std::string_view> args);
void printHelp(std::ostream& out);
void printVersion(std::ostream& out);

inline constexpr int kExitUsage = 2;

}  // namespace t5::app
