#pragma once

// Firmware image files: a marker, the firmware version, nine auxiliary
// blocks for the update loader, then the program as Intel HEX text. Check
// validates a file; Load turns it into the auxiliary block and the memory
// images of the loader's regions.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace t5 {

struct FirmwareVersion {
  std::array<std::uint8_t, 4> parts{};
  friend auto operator<=>(const FirmwareVersion&, const FirmwareVersion&) = default;
};

namespace FirmwareCheck {
inline constexpr int Valid = 1;
inline constexpr int Invalid = 0;
inline constexpr int Outdated = -1;
}  // namespace FirmwareCheck

namespace FirmwareMessage {
inline constexpr std::string_view NotValid = "T5 DSP firmware not valid.";
inline constexpr std::string_view Outdated =
    "Image firmware is outdated\ncompared with device firmware.\nDowngrade is not allowed.";
}  // namespace FirmwareMessage

inline constexpr std::size_t kAuxiliaryCapacity = 65536;
inline constexpr int kAuxiliaryBlocks = 9;
inline constexpr int kMaxLoaderRegions = 6;

// A region of the loader's memory, in addresses of two bytes each.
struct MemoryRegion {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
};

struct FirmwareImage {
  FirmwareVersion version;
  std::vector<std::uint8_t> auxiliary;               // the nine blocks as they stand in the file
  std::vector<std::vector<std::uint8_t>> regions;    // (length + 1) * 2 bytes each
};

// unitVersion: the firmware the unit reported, or none when it is not known.
// In rescue mode the version is not compared.
int checkFirmwareImage(std::span<const std::uint8_t> file, std::optional<FirmwareVersion> unitVersion, bool rescue,
                       FirmwareVersion* version = nullptr);
bool loadFirmwareImage(std::span<const std::uint8_t> file, std::optional<FirmwareVersion> unitVersion, bool rescue,
                       std::span<const MemoryRegion> regions, FirmwareImage& out);

}  // namespace t5
