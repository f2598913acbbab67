/*
 * Converts between program values and the unit's wire forms: fixed-point integers, levels held as
 * the bit pattern of a single-precision linear gain, one-byte codes for frequencies, slopes,
 * filter types, speakers and sources, and big- or little-endian byte placement. Most decoders map
 * an unknown code to a default rather than failing.
 */
#include "encoding.h"

#include <bit>
#include <cmath>

#include "model/types.h"
#include "model/vocabulary.h"

namespace t5::device {

std::int32_t toFixed(double x, int bits) {
  // Example: q30(0.5) gives 0.5 * 2^30 = 536870912. Adding or subtracting 0.5 before the cast
  // makes -2.5 at 0 bits round to -3, not -2.
  const double product = x * std::ldexp(1.0, bits);
  const double rounded = product > 0 ? product + 0.5 : product - 0.5;
  // Values outside the 32-bit range are the caller's error; saturate instead
  // of invoking undefined behaviour.
  if (!(rounded > -2147483649.0)) return INT32_MIN;
  if (!(rounded < 2147483648.0)) return INT32_MAX;
  return static_cast<std::int32_t>(rounded);
}

double fromQ26(std::int32_t v) { return static_cast<double>(v) / 67108864.0; }

std::uint32_t gainPattern(double db) {
  // Example: -6 dB becomes a gain of about 0.501, sent as that float's IEEE bit pattern; 0 dB
  // becomes 1.0.
  return std::bit_cast<std::uint32_t>(static_cast<float>(std::pow(10.0, db / 20.0)));
}

std::uint32_t gainPatternWithFloor(double db, double floorDb) {
  // Pattern 0 reads back as the floor through levelFromPattern with the same floor. For example,
  // -70 dB against the -60 dB volume floor returns as -60.
  return db <= floorDb ? 0u : gainPattern(db);
}

double levelFromPattern(std::uint32_t pattern, double floorDb) {
  if (pattern == 0) return floorDb;
  return levelFromPattern(pattern);
}

double levelFromPattern(std::uint32_t pattern) {
  // A single-precision gain holds a level to about 1e-6 dB; rounding to
  // 1e-4 dB gives back the value that was sent, so setups survive the trip.
  const double db = 20.0 * std::log10(static_cast<double>(std::bit_cast<float>(pattern)));
  // A zero pattern gives -infinity and a negative float gives NaN; both are returned unrounded.
  return std::isfinite(db) ? std::round(db * 1e4) / 1e4 : db;
}

std::uint8_t frequencyCode(double hz) {
  for (int row = 0; row < FreqTable::kRows; ++row)
    if (FreqTable::valueAt(row) >= hz) return static_cast<std::uint8_t>(row + 2);
  return 69;
}

float frequencyFromCode(std::uint8_t code) {
  // Codes 0 and 1 and anything above 69 give -1.
  if (code < 2 || code > 69) return -1.0f;
  return FreqTable::valueAt(code - 2);
}

std::uint8_t slopeCode(double slopeDb) {
  // The comparisons are exact. Any other value, 6 dB included, becomes 0, which slopeFromCode
  // reads back as 6 dB.
  if (slopeDb == 12.0) return 1;
  if (slopeDb == 18.0) return 2;
  if (slopeDb == 24.0) return 3;
  return 0;
}

float slopeFromCode(std::uint8_t code) {
  // Only the low two bits count, so code 5 reads as 12 dB; filterTypeFromCode masks its code the
  // same way.
  switch (code & 3) {
    case 1: return 12.0f;
    case 2: return 18.0f;
    case 3: return 24.0f;
    default: return 6.0f;
  }
}

std::uint8_t filterTypeCode(int filterType) {
  switch (filterType) {
    case FilterType::LowPass: return 0;
    case FilterType::HighPass: return 1;
    case FilterType::BandPass: return 2;
    default: return 3;
  }
}

int filterTypeFromCode(std::uint8_t code) {
  switch (code & 3) {
    case 0: return FilterType::LowPass;
    case 1: return FilterType::HighPass;
    case 2: return FilterType::BandPass;
    default: return FilterType::FullRange;
  }
}

std::uint8_t speakerCode(int position, int type, int variant) {
  int code = 0;
  switch (position) {
    case SpeakerPosition::FrontLeft: code += 40; break;
    case SpeakerPosition::Center: code += 96; break;
    case SpeakerPosition::FrontRight: code += 48; break;
    case SpeakerPosition::RearRight: code += 80; break;
    case SpeakerPosition::Subwoofer: code += 128; break;
    case SpeakerPosition::RearLeft: code += 72; break;
    default: break;
  }
  // Variants 3 and 7 return before any type offset is added. They give 42 for front left or 50 for
  // front right, and otherwise only the position's base.
  if (variant == 3) return static_cast<std::uint8_t>(position == SpeakerPosition::FrontLeft ? 42 : code);
  if (variant == 7) return static_cast<std::uint8_t>(position == SpeakerPosition::FrontRight ? 50 : code);
  // Example: front right (48) with a tweeter (+3) gives 51; an unlisted position or type adds 0.
  switch (type) {
    case SpeakerType::Woofer: code += 4; break;
    case SpeakerType::Midrange: code += 1; break;
    case SpeakerType::Tweeter: code += 3; break;
    case SpeakerType::SubwooferR: code += 16; break;
    case SpeakerType::SubwooferL: code += 8; break;
    default: break;
  }
  return static_cast<std::uint8_t>(code);
}

std::uint8_t sourceCode(int selector) {
  switch (selector) {
    case 0: return 0xFF;
    case 1: return 0;
    case 2: return 2;
    default: return 1;
  }
}

// Inverse of sourceCode for its four codes. Any other byte, 1 included, reads as selector 3.
int sourceFromCode(std::uint8_t code) {
  switch (code) {
    case 0xFF: return 0;
    case 0: return 1;
    case 2: return 2;
    default: return 3;
  }
}

// There is no bounds check, so the span must hold the bytes from at onward. Example: 0x1234 is
// stored as 0x12 then 0x34.
void putU16(std::span<std::uint8_t> p, std::size_t at, std::uint16_t v) {
  p[at] = static_cast<std::uint8_t>(v >> 8);
  p[at + 1] = static_cast<std::uint8_t>(v);
}

void putU32(std::span<std::uint8_t> p, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

void putI32(std::span<std::uint8_t> p, std::size_t at, std::int32_t v) { putU32(p, at, static_cast<std::uint32_t>(v)); }

std::uint16_t getU16(std::span<const std::uint8_t> p, std::size_t at) {
  return static_cast<std::uint16_t>(p[at] << 8 | p[at + 1]);
}

std::uint32_t getU32(std::span<const std::uint8_t> p, std::size_t at) {
  return static_cast<std::uint32_t>(p[at]) << 24 | static_cast<std::uint32_t>(p[at + 1]) << 16 |
         static_cast<std::uint32_t>(p[at + 2]) << 8 | p[at + 3];
}

std::int32_t getI32(std::span<const std::uint8_t> p, std::size_t at) { return static_cast<std::int32_t>(getU32(p, at)); }

// Least significant byte first: 0x00010203 is stored as 03 02 01 00.
void putU32le(std::span<std::uint8_t> p, std::size_t at, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) p[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t getU32le(std::span<const std::uint8_t> p, std::size_t at) {
  return static_cast<std::uint32_t>(p[at]) | static_cast<std::uint32_t>(p[at + 1]) << 8 |
         static_cast<std::uint32_t>(p[at + 2]) << 16 | static_cast<std::uint32_t>(p[at + 3]) << 24;
}

}  // namespace t5::device
