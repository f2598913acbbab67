#pragma once

// Shared by the commands that read setup files: loading a file into a Setup
// with the same checks and messages as the program.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "model/setup.h"
#include "model/setup_file.h"

namespace t5::cli {

inline constexpr std::size_t kMaxSetupFileBytes = 1 << 20;
inline constexpr std::size_t kMaxFirmwareFileBytes = 64 << 20;

// Reads a whole file; on failure reports it on err and returns false.
bool readInputFile(Io& io, std::string_view command, const std::string& path, std::size_t maxBytes,
                   std::vector<std::uint8_t>& bytes);

// "A" or "B" (either case) to 0 or 1; nullopt otherwise.
std::optional<int> presetFromName(std::string_view name);
const char* presetName(int preset);

std::string versionText(const SoftwareVersion& v);

// Loads a setup file into setup. expansion: the unit's expansion to check
// against; without it the file's own is taken. Returns the exit code
// (0 when loaded) and reports failures on err.
int loadSetupForCommand(Io& io, std::string_view command, const std::string& path,
                        std::optional<int> expansion, Setup& setup);

// Reads "--expansion 0|1" when present.
bool expansionOption(class Args& a, std::optional<int>& out, std::string& error);

}  // namespace t5::cli
