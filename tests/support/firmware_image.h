#pragma once

// Firmware images for the simulated loader, as the tests of the transfer,
// the firmware dialog and the application build them: the file's marker,
// the version, nine auxiliary blocks (the first carries the version again)
// and the program as Intel HEX records.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace t5::test {

struct HexRecord {
  int type;
  int address;
  std::vector<int> data;
};

// checksumError is added to every record's checksum (0: valid records).
inline std::vector<std::uint8_t> firmwareImageWith(std::array<std::uint8_t, 4> version,
                                                   const std::vector<HexRecord>& records, int checksumError = 0) {
  std::string text = "T5DSP_FWFILE";
  std::vector<std::uint8_t> out(text.begin(), text.end());
  out.insert(out.end(), version.begin(), version.end());
  for (int b = 0; b < 9; ++b) {
    out.push_back(b == 0 ? 'V' : static_cast<std::uint8_t>(b));
    out.push_back(4);
    out.push_back(0);
    if (b == 0) out.insert(out.end(), version.begin(), version.end());
    else out.insert(out.end(), 4, static_cast<std::uint8_t>(b));
  }
  for (const HexRecord& rec : records) {
    int sum = static_cast<int>(rec.data.size()) + (rec.address >> 8) + (rec.address & 0xFF) + rec.type;
    char buf[16];
    std::snprintf(buf, sizeof buf, ":%02X%04X%02X", static_cast<int>(rec.data.size()), rec.address, rec.type);
    std::string r = buf;
    for (int x : rec.data) {
      std::snprintf(buf, sizeof buf, "%02X", x);
      r += buf;
      sum += x;
    }
    std::snprintf(buf, sizeof buf, "%02X\r\n", (-sum + checksumError) & 0xFF);
    r += buf;
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

}  // namespace t5::test
