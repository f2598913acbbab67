#pragma once

// Setup files (.t5p), all-presets files (.prs) and current-preset files
// (.pro). A file is read whole and validated in every section before
// anything changes; writers produce the exact bytes to store.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "setup.h"

namespace t5 {

enum class SetupFileKind { Setup, AllPresets, CurrentPreset };

inline constexpr std::size_t kSetupFileSize = 218392;
inline constexpr std::size_t kAllPresetsFileSize = 218378;
inline constexpr std::size_t kCurrentPresetFileSize = 109222;

namespace FileMessage {
inline constexpr std::string_view InvalidFile = "Invalid file.";
inline constexpr std::string_view UnsupportedVersion = "Unsupported file version.";
inline constexpr std::string_view InvalidExpansion = "Invalid expansion property.";
inline constexpr std::string_view InvalidFileVersion = "Invalid file version.";
inline constexpr std::string_view PresetMismatch = "Unable to load preset in your current DSP setup.";
}  // namespace FileMessage

namespace HeaderResult {
inline constexpr int Valid = 1;
inline constexpr int Invalid = 0;
inline constexpr int ExpansionMismatch = -1;
inline constexpr int Newer = -2;
}  // namespace HeaderResult

struct FileHeader {
  SoftwareVersion version;
  std::uint8_t expansion = 0;
};

// The header check shared by every kind.
int checkFileHeader(std::span<const std::uint8_t> data, const SoftwareVersion& program, int expansionPresent,
                    FileHeader* header = nullptr);

struct StoredPreset {
  std::uint32_t index = 0;
  SetupModel::PresetRecords records{};
};

// A file as read, before it is applied. The kind follows from the content:
// a preset tag makes a preset file, holding both presets or one.
struct SetupFileData {
  SetupFileKind kind = SetupFileKind::Setup;
  FileHeader header;
  bool tagA = false;
  bool tagB = false;
  std::uint32_t workingMode = 0;  // stored, never applied
  std::vector<StoredPreset> presets;
  int listeningPoint[kPresetCount] = {};
  std::vector<float> levels;
  std::array<int, 4> sourceFlags{};
  int inputType = 0;
  std::uint16_t startupDelay = 0;
  std::uint16_t shutdownDelay = 0;
  bool hasOptions = false;
  std::uint8_t options[2] = {};
};

struct ParseResult {
  int header = HeaderResult::Invalid;
  bool ok = false;  // header valid and every section complete and in range
};

ParseResult parseSetupFile(std::span<const std::uint8_t> data, const SoftwareVersion& program,
                           int expansionPresent, SetupFileData& out);

// What a load did and what the user must be told, in order.
struct FileOutcome {
  bool applied = false;
  std::vector<std::string_view> messages;
};

FileOutcome loadSetupFile(Setup& setup, std::span<const std::uint8_t> data, const SoftwareVersion& program);
// which: -1 both presets, 0 or 1 the current preset.
FileOutcome loadPresetFile(Setup& setup, std::span<const std::uint8_t> data, int which,
                           const SoftwareVersion& program);
// Whether every stored preset has the layout of the preset it would load
// into: preset A and B of an all-presets file, the current preset otherwise.
FileOutcome checkPresetCompatibility(const Setup& setup, std::span<const std::uint8_t> data,
                                     const SoftwareVersion& program);

std::vector<std::uint8_t> writeSetupFile(const Setup& setup, const SoftwareVersion& program);
std::vector<std::uint8_t> writePresetFile(const Setup& setup, int which, const SoftwareVersion& program);

}  // namespace t5
