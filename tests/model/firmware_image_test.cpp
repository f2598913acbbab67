/*
 * Tests the firmware file reader against images built in memory. Image lays out a 12-character
 * marker, four version bytes, nine tagged auxiliary blocks and then Intel HEX text.
 * checkFirmwareImage judges the file and reports its version against the unit's. loadFirmwareImage
 * also copies the auxiliary blocks and the HEX data into caller-given regions. Each invalid case
 * must be refused by both functions.
 */
#include "model/firmware_image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace t5 {
namespace {

// Builds one Intel HEX record: a colon, the byte count, a 16-bit address, the type, the data, and
// a checksum equal to the two's complement of the byte sum, ended by CRLF. For example, type 1
// with no data sums to 1 and gives ":00000001FF\r\n".
std::string hexRecord(int type, int address, const std::vector<int>& data) {
  int sum = static_cast<int>(data.size()) + (address >> 8) + (address & 0xFF) + type;
  // 16 bytes hold the longest piece written at once: the 9-character record header plus the
  // terminator.
  char buf[16];
  std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<int>(data.size()), address, type);
  std::string r = buf;
  for (int d : data) {
    std::snprintf(buf, sizeof buf, "%02X", d);
    r += buf;
    sum += d;
  }
  std::snprintf(buf, sizeof buf, "%02X\r\n", (-sum) & 0xFF);
  return r + buf;
}

// A valid default image. Tests change one member, then call bytes() to get the file.
struct Image {
  std::array<std::uint8_t, 4> version{1, 2, 0, 5};
  // Nine auxiliary blocks of four bytes each.
  std::vector<int> auxLengths = std::vector<int>(9, 4);
  // An extended linear address record (type 4) with upper half 0x0001, a four-byte data record at
  // 0x0010, a one-byte record at 0, and the end record.
  std::string hex = hexRecord(4, 0, {0x00, 0x01}) + hexRecord(0, 0x0010, {0xDE, 0xAD, 0xBE, 0xEF}) +
                    hexRecord(0, 0x0000, {0x11}) + hexRecord(1, 0, {});

  std::vector<std::uint8_t> bytes() const {
    const std::string marker = "T5DSP_FWFILE";
    std::vector<std::uint8_t> b(marker.begin(), marker.end());
    for (std::uint8_t x : version) b.push_back(x);
    for (std::size_t i = 0; i < auxLengths.size(); ++i) {
      const int n = auxLengths[i];
      // Each block is tagged 0xA0 plus its index, followed by a 16-bit little-endian length and
      // then that many bytes equal to the index.
      b.push_back(static_cast<std::uint8_t>(0xA0 + i));
      b.push_back(static_cast<std::uint8_t>(n & 0xFF));
      b.push_back(static_cast<std::uint8_t>(n >> 8));
      b.insert(b.end(), static_cast<std::size_t>(n), static_cast<std::uint8_t>(i));
    }
    b.insert(b.end(), hex.begin(), hex.end());
    return b;
  }
};

FirmwareVersion v(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return FirmwareVersion{{a, b, c, d}}; }

TEST(FirmwareImage, VersionRules) {
  struct Case {
    std::optional<FirmwareVersion> unit;
    bool rescue;
    int result;
  };
  const Case cases[] = {
      {v(1, 2, 0, 5), false, FirmwareCheck::Valid},      // equal
      {v(1, 2, 0, 4), false, FirmwareCheck::Valid},      // the image has a newer build
      {v(1, 3, 0, 0), false, FirmwareCheck::Outdated},   // older minor version, newer build
      {v(2, 0, 0, 0), true, FirmwareCheck::Valid},       // rescue compares nothing
      {std::nullopt, false, FirmwareCheck::Valid},       // unit not identified
  };
  const auto file = Image{}.bytes();
  for (const Case& c : cases) {
    FirmwareVersion seen;
    EXPECT_EQ(checkFirmwareImage(file, c.unit, c.rescue, &seen), c.result);
    // The file's version is reported through seen whatever the outcome.
    EXPECT_EQ(seen, v(1, 2, 0, 5));
  }
  FirmwareImage img;
  // loadFirmwareImage refuses the same outdated image that checkFirmwareImage reports as Outdated.
  EXPECT_FALSE(loadFirmwareImage(file, v(1, 3, 0, 0), false, {}, img));
}

TEST(FirmwareImage, InvalidImages) {
  std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases;
  {
    Image i;
    auto b = i.bytes();
    // The HEX text is appended last, so it starts this many bytes before the end of the file.
    const std::size_t colon = b.size() - i.hex.size();
    // The first record with four data bytes is the data record; the record before it starts ":02".
    std::size_t pos = i.hex.find(":04");        // the data record
    // ":04001000DEADBEEF" is 17 characters, so index 17 is the first checksum digit. Swapping '0'
    // and '1' changes it whatever it was.
    b[colon + pos + 17] = b[colon + pos + 17] == '0' ? '1' : '0';  // one checksum digit
    cases.emplace_back("checksum digit", b);
  }
  {
    Image i;
    // The block lengths add up to 65600 data bytes, beyond the 65536 limit.
    i.auxLengths = {65000, 600, 0, 0, 0, 0, 0, 0, 0};
    cases.emplace_back("auxiliary above 65536 bytes", i.bytes());
  }
  {
    Image i;
    i.hex = "10" + i.hex;
    cases.emplace_back("record without colon", i.bytes());
  }
  {
    Image i;
    i.hex = ":04000000010203F6\r\n";  // claims four data bytes, holds three
    cases.emplace_back("length not matching the data", i.bytes());
  }
  {
    Image i;
    i.hex = hexRecord(0, 0, {1, 2}) + ":0G\r\n";
    cases.emplace_back("not hexadecimal", i.bytes());
  }
  {
    auto b = Image{}.bytes();
    // Byte 3 falls inside the marker.
    b[3] = 'x';
    cases.emplace_back("marker", b);
  }
  {
    auto b = Image{}.bytes();
    // The marker and version take 16 bytes and each four-byte block takes 7, so 30 bytes end after
    // the second of the nine blocks.
    b.resize(30);
    cases.emplace_back("cut inside the auxiliary blocks", b);
  }
  // Three images with nothing to program: an end record alone, an address record with an empty
  // data record, and data placed after the end record.
  for (const std::string& hex : {hexRecord(1, 0, {}), hexRecord(4, 0, {0, 1}) + hexRecord(0, 0x10, {}) + hexRecord(1, 0, {}),
                                 hexRecord(1, 0, {}) + hexRecord(0, 0x10, {1, 2})}) {
    Image i;
    i.hex = hex;
    cases.emplace_back("nothing to program", i.bytes());
  }
  cases.emplace_back("empty", std::vector<std::uint8_t>{});
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(checkFirmwareImage(bytes, std::nullopt, false), FirmwareCheck::Invalid) << name;
    FirmwareImage img;
    EXPECT_FALSE(loadFirmwareImage(bytes, std::nullopt, false, {}, img)) << name;
  }
}

TEST(FirmwareImage, SpacesInsideRecordsAreSkipped) {
  Image i;
  std::string rec = hexRecord(0, 0x10, {0xDE, 0xAD, 0xBE, 0xEF});
  // Spaces go in at descending positions so each insertion leaves the earlier indices unshifted.
  // They land after the colon, before the address, before the type, before the data, inside the
  // data and before the checksum.
  for (std::size_t at : {17u, 11u, 9u, 7u, 3u, 1u}) rec.insert(at, " ");
  i.hex = " " + rec + ":00000001FF \r\n";
  EXPECT_EQ(checkFirmwareImage(i.bytes(), std::nullopt, false), FirmwareCheck::Valid);
}

TEST(FirmwareImage, LoadFillsTheAuxiliaryBlockAndTheRegions) {
  Image i;
  // The address in a data record counts bytes, while region starts count 16-bit words, so address
  // 4 is word 2.
  i.hex = hexRecord(0, 0x0004, {0x01, 0x02}) +          // region 0 starts at address 2 = byte 4
          hexRecord(0, 0x0100, {0x55}) +                // in no region: ignored
          hexRecord(4, 0, {0x00, 0x01}) +               // upper half 0x0001
          hexRecord(0, 0x0002, {0xAA, 0xBB, 0xCC}) +    // byte 0x10002 = region 1 offset 2
          hexRecord(1, 0, {}) + hexRecord(0, 0x0004, {0x77});  // after the end record: not read
  // The expected buffer sizes are twice the word length plus two bytes: 4 words give 10 bytes and
  // 2 words give 6. Bytes no record writes read 0xFF.
  const MemoryRegion regions[] = {{2, 4}, {0x8000, 2}};
  FirmwareImage img;
  const auto bytes = i.bytes();
  ASSERT_TRUE(loadFirmwareImage(bytes, std::nullopt, false, regions, img));
  // The auxiliary copy keeps every block's three header bytes, so nine blocks take 9 × 7 bytes.
  EXPECT_EQ(img.auxiliary.size(), 9u * 7u);
  EXPECT_EQ(img.auxiliary[0], 0xA0);
  EXPECT_EQ(std::vector<std::uint8_t>(img.auxiliary.begin(), img.auxiliary.begin() + 7),
            (std::vector<std::uint8_t>{0xA0, 4, 0, 0, 0, 0, 0}));
  ASSERT_EQ(img.regions.size(), 2u);
  ASSERT_EQ(img.regions[0].size(), 10u);
  EXPECT_EQ(img.regions[0][0], 0x01);
  EXPECT_EQ(img.regions[0][1], 0x02);
  EXPECT_EQ(img.regions[0][2], 0xFF);
  ASSERT_EQ(img.regions[1].size(), 6u);
  EXPECT_EQ(img.regions[1][2], 0xAA);
  EXPECT_EQ(img.regions[1][4], 0xCC);
  EXPECT_EQ(img.regions[1][5], 0xFF);
}

// Eight bytes written from byte address 2 into a region that starts there with a 4-byte buffer:
// only the first four survive.
TEST(FirmwareImage, DataBeyondARegionsBufferIsCut) {
  Image i;
  i.hex = hexRecord(0, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}) + hexRecord(1, 0, {});
  const MemoryRegion regions[] = {{1, 1}};  // bytes 2 and 3, buffer of 4 bytes
  FirmwareImage img;
  ASSERT_TRUE(loadFirmwareImage(i.bytes(), std::nullopt, false, regions, img));
  EXPECT_EQ(img.regions[0], (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace t5
