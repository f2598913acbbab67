#pragma once

// The headless front end. run() takes the arguments after the program name,
// writes JSON to out and messages to err, and returns the exit code:
// 0 success, 1 failure, 2 bad usage.

#include <iosfwd>
#include <span>
#include <string_view>

#include "commands.h"

namespace t5::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

// What --help prints, in pieces, so that the manual page and the shell
// completion are made from the same text and cannot drift from it.
struct HelpText {
  std::string_view intro;                  // what the program is, where output goes
  std::span<const CommandInfo> commands;   // each command's synopsis and description
  std::string_view notes;                  // options several commands share
};
HelpText helpText();

// "t5dsp-cli A.B.C.D": the program version, the one written into setup files.
void printVersion(std::ostream& out);

}  // namespace t5::cli
