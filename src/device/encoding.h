#pragma once

// Number encodings of the unit's packets: big-endian fixed point, level
// gains as single-precision patterns, and the one-byte codes for cut-off
// frequencies, slopes, filter types, speakers and input sources.

#include <cstdint>
#include <span>

namespace t5::device {

// x * 2^bits rounded half away from zero, truncated to 32 bits.
std::int32_t toFixed(double x, int bits);
inline std::int32_t q30(double x) { return toFixed(x, 30); }
inline std::int32_t q31(double x) { return toFixed(x, 31); }
inline std::int32_t q17(double x) { return toFixed(x, 17); }
inline std::int32_t q26(double x) { return toFixed(x, 26); }
double fromQ26(std::int32_t v);

// Level in dB as the bit pattern of 10^(dB/20); at or below floorDb (when
// given) the pattern is 0.
std::uint32_t gainPattern(double db);
std::uint32_t gainPatternWithFloor(double db, double floorDb);
// A pattern back to dB; 0 reads as floorDb.
double levelFromPattern(std::uint32_t pattern, double floorDb);
double levelFromPattern(std::uint32_t pattern);  // per-channel levels: always 20 log10(g)

inline constexpr double kVolumeFloorDb = -60.0;
inline constexpr double kSubVolFloorDb = -12.0;

// Cut-off frequency code 2..69 (first row at or above f; above 19000 Hz: 69).
std::uint8_t frequencyCode(double hz);
float frequencyFromCode(std::uint8_t code);  // -1 outside 2..69

std::uint8_t slopeCode(double slopeDb);  // 12 -> 1, 18 -> 2, 24 -> 3, else 0
float slopeFromCode(std::uint8_t code);  // 0 -> 6 dB

std::uint8_t filterTypeCode(int filterType);  // LP 0, HP 1, BP 2, Full 3
int filterTypeFromCode(std::uint8_t code);

std::uint8_t speakerCode(int position, int type, int variant);

std::uint8_t sourceCode(int selector);   // 0 -> 0xFF, 1 -> 0, 2 -> 2, 3 -> 1
int sourceFromCode(std::uint8_t code);   // 0xFF -> 0, 0 -> 1, 2 -> 2, other -> 3

// Big-endian helpers for packet bytes.
void putU16(std::span<std::uint8_t> p, std::size_t at, std::uint16_t v);
void putU32(std::span<std::uint8_t> p, std::size_t at, std::uint32_t v);
void putI32(std::span<std::uint8_t> p, std::size_t at, std::int32_t v);
std::uint16_t getU16(std::span<const std::uint8_t> p, std::size_t at);
std::uint32_t getU32(std::span<const std::uint8_t> p, std::size_t at);
std::int32_t getI32(std::span<const std::uint8_t> p, std::size_t at);
// Little-endian, for the loader's addresses and offsets.
void putU32le(std::span<std::uint8_t> p, std::size_t at, std::uint32_t v);
std::uint32_t getU32le(std::span<const std::uint8_t> p, std::size_t at);

}  // namespace t5::device
