#pragma once

// One function per subcommand, each given the arguments after its name.

#include <iosfwd>
#include <span>
#include <string_view>

namespace t5::cli {

struct Io {
  std::ostream& out;
  std::ostream& err;
};

using Command = int (*)(std::span<const std::string_view> args, Io& io);

struct CommandInfo {
  std::string_view name;
  std::string_view synopsis;
  Command run;
};

int cmdXover(std::span<const std::string_view> args, Io& io);
int cmdEq(std::span<const std::string_view> args, Io& io);
int cmdResponse(std::span<const std::string_view> args, Io& io);
int cmdSetup(std::span<const std::string_view> args, Io& io);
int cmdPreset(std::span<const std::string_view> args, Io& io);
int cmdFirmware(std::span<const std::string_view> args, Io& io);
int cmdExportCoeffs(std::span<const std::string_view> args, Io& io);
int cmdDevice(std::span<const std::string_view> args, Io& io);
int cmdLang(std::span<const std::string_view> args, Io& io);
int cmdOnline(std::span<const std::string_view> args, Io& io);
int cmdSim(std::span<const std::string_view> args, Io& io);

// Reports a usage error in one line and returns the usage exit code.
int usageError(Io& io, std::string_view command, std::string_view message);

}  // namespace t5::cli
