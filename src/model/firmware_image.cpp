/*
 * Reads a firmware file made of a 12-byte marker, a version, a fixed number of auxiliary blocks (a
 * tag, a 16-bit length and that many bytes each), then Intel HEX text. readPreamble handles
 * everything before the HEX text, and walkHex parses and checksums the records. checkFirmwareImage
 * only counts the data bytes that precede the end record. loadFirmwareImage copies the auxiliary
 * bytes and writes data records into 0xFF-filled buffers, one per memory region. Both calls need
 * at least one data byte.
 */
#include "firmware_image.h"

#include <cstring>

#include "byte_io.h"

namespace t5 {
namespace {

constexpr char kMarker[12] = {'T', '5', 'D', 'S', 'P', '_', 'F', 'W', 'F', 'I', 'L', 'E'};

// Outdated is kept apart from Fail so that callers can report an older image separately from a
// broken one.
enum class Step { Ok, Fail, Outdated };

// Marker, version and the measured size of the auxiliary blocks.
Step readPreamble(ByteReader& in, std::optional<FirmwareVersion> unit, bool rescue, FirmwareVersion& version,
                  std::size_t& auxStart, std::size_t& auxSize) {
  std::uint8_t marker[12];
  if (!in.bytes(marker) || std::memcmp(marker, kMarker, sizeof marker) != 0) return Step::Fail;
  if (!in.bytes(version.parts)) return Step::Fail;
  // An older image is refused only when rescue is off and the unit's version is known. Equal or
  // newer versions pass.
  if (!rescue && unit && version != *unit && version < *unit) return Step::Outdated;
  auxStart = in.position();
  std::size_t total = 0;
  for (int b = 0; b < kAuxiliaryBlocks; ++b) {
    std::uint8_t tag = 0;
    std::uint16_t length = 0;
    // Each block adds 3 header bytes to its length. For example, blocks of 4 and 0 bytes give a
    // total of 10.
    if (!in.u8(tag) || !in.u16(length) || !in.skip(length)) return Step::Fail;
    total += 3u + length;
  }
  if (total < 1 || total > kAuxiliaryCapacity) return Step::Fail;
  auxSize = total;
  return Step::Ok;
}

// Gives the value of a hex digit in either case, or -1 for anything else.
int hexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct HexRecord {
  std::uint8_t type = 0;
  std::uint16_t address = 0;
  std::vector<std::uint8_t> data;
};

// Walks the records of the HEX text: spaces are skipped anywhere, each record
// starts with a colon and ends at CR LF (or at the end of the text). The
// visitor returns false to stop early with success.
template <typename Visit>
bool walkHex(std::span<const std::uint8_t> text, Visit visit) {
  std::size_t i = 0;
  // Returns -1 at the end of the text, which hexValue also rejects because it arrives as 255.
  const auto next = [&]() -> int {
    while (i < text.size() && text[i] == ' ') ++i;
    return i < text.size() ? text[i++] : -1;
  };
  std::vector<std::uint8_t> bytes;
  while (true) {
    int c = next();
    // The end of the text between records is success. Anything other than a colon there, including
    // a stray line feed, fails.
    if (c == -1) return true;
    if (c != ':') return false;
    bytes.clear();
    bool ended = false;
    while (!ended) {
      c = next();
      if (c == -1) break;
      if (c == '\r') {
        // A CR must be followed by an LF, or the text fails.
        if (next() != '\n') return false;
        ended = true;
        break;
      }
      const int hi = hexValue(static_cast<std::uint8_t>(c));
      // An odd number of digits makes this read a CR, an end or a bad character, and the record is
      // refused.
      const int lo = hexValue(static_cast<std::uint8_t>(next()));
      if (hi < 0 || lo < 0) return false;
      bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    // Length, two address bytes, type and checksum at least, and the stated
    // length must be what the record holds.
    if (bytes.size() < 5 || bytes[0] != bytes.size() - 5) return false;
    std::uint8_t sum = 0;
    for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
    // All bytes of a record, checksum included, must add up to 0 modulo 256.
    if (sum != 0) return false;
    HexRecord r;
    // The address is big-endian. The data excludes the length, address and type bytes at the front
    // and the checksum at the end.
    r.address = static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]);
    r.type = bytes[3];
    r.data.assign(bytes.begin() + 4, bytes.end() - 1);
    if (!visit(r)) return true;
  }
}

}  // namespace

int checkFirmwareImage(std::span<const std::uint8_t> file, std::optional<FirmwareVersion> unitVersion, bool rescue,
                       FirmwareVersion* version) {
  ByteReader in(file);
  FirmwareVersion v;
  std::size_t auxStart = 0, auxSize = 0;
  const Step s = readPreamble(in, unitVersion, rescue, v, auxStart, auxSize);
  // The version is written even when reading fails, and may then hold only part of what was read.
  if (version) *version = v;
  if (s == Step::Outdated) return FirmwareCheck::Outdated;
  if (s == Step::Fail) return FirmwareCheck::Invalid;
  // An image without a single data byte would have the unit erased for nothing.
  // Every record is checked; the data counted is what loading would take.
  std::size_t dataBytes = 0;
  bool ended = false;
  // Records after the end record (type 1) must still parse and check out, but their data is not
  // counted.
  const bool ok = walkHex(file.subspan(in.position()), [&](const HexRecord& r) {
    if (r.type == 1) ended = true;
    if (r.type == 0 && !ended) dataBytes += r.data.size();
    return true;
  });
  return ok && dataBytes > 0 ? FirmwareCheck::Valid : FirmwareCheck::Invalid;
}

bool loadFirmwareImage(std::span<const std::uint8_t> file, std::optional<FirmwareVersion> unitVersion, bool rescue,
                       std::span<const MemoryRegion> regions, FirmwareImage& out) {
  ByteReader in(file);
  FirmwareImage image;
  std::size_t auxStart = 0, auxSize = 0;
  if (readPreamble(in, unitVersion, rescue, image.version, auxStart, auxSize) != Step::Ok) return false;
  // The auxiliary blocks are copied raw, tags and lengths included.
  image.auxiliary.assign(file.begin() + static_cast<std::ptrdiff_t>(auxStart),
                         file.begin() + static_cast<std::ptrdiff_t>(auxStart + auxSize));
  // Region starts and lengths are doubled to get byte offsets. Each buffer holds (length + 1) * 2
  // bytes of 0xFF. For example, a length of 0x10 gives a 34-byte buffer.
  for (const MemoryRegion& r : regions.first(std::min<std::size_t>(regions.size(), kMaxLoaderRegions)))
    image.regions.emplace_back((static_cast<std::size_t>(r.length) + 1) * 2, std::uint8_t{0xFF});

  std::uint32_t upper = 0;
  std::size_t dataBytes = 0;
  const bool ok = walkHex(file.subspan(in.position()), [&](const HexRecord& rec) {
    // Loading stops at the end record, so any text after it goes unchecked here.
    if (rec.type == 1) return false;
    if (rec.type == 0) dataBytes += rec.data.size();
    // A type 4 record supplies the upper 16 address bits for the data records that follow it.
    if (rec.type == 4 && rec.data.size() >= 2) upper = static_cast<std::uint32_t>(rec.data[0] << 8 | rec.data[1]);
    if (rec.type != 0) return true;
    const std::uint64_t a = static_cast<std::uint64_t>(upper) * 65536 + rec.address;
    for (std::size_t i = 0; i < image.regions.size(); ++i) {
      const std::uint64_t start = static_cast<std::uint64_t>(regions[i].start) * 2;
      const std::uint64_t end = (static_cast<std::uint64_t>(regions[i].start) + regions[i].length) * 2;
      // A record goes to the first region containing its start address. Bytes past that buffer's
      // end are dropped.
      if (a < start || a >= end) continue;
      std::vector<std::uint8_t>& buffer = image.regions[i];
      const std::uint64_t offset = a - start;
      for (std::size_t k = 0; k < rec.data.size() && offset + k < buffer.size(); ++k)
        buffer[static_cast<std::size_t>(offset + k)] = rec.data[k];
      break;
    }
    return true;
  });
  // On failure, out is left as it was.
  if (!ok || dataBytes == 0) return false;
  out = std::move(image);
  return true;
}

}  // namespace t5
