// Any bytes as a firmware image: checking and loading never crash, and an
// image that checks valid also loads.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "model/firmware_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  static constexpr t5::MemoryRegion kRegions[] = {{0, 64}, {0x800, 256}, {0x7FFF0000, 0x20000}};
  const t5::FirmwareVersion unit{{1, 1, 0, 0}};
  const int check = t5::checkFirmwareImage(bytes, unit, false);
  t5::FirmwareImage image;
  const bool loaded = t5::loadFirmwareImage(bytes, unit, false, kRegions, image);
  if (check == t5::FirmwareCheck::Valid && !loaded) std::abort();
  if (loaded && (image.auxiliary.empty() || image.auxiliary.size() > t5::kAuxiliaryCapacity)) std::abort();
  t5::checkFirmwareImage(bytes, std::nullopt, true);
  return 0;
}
