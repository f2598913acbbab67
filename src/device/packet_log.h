#pragma once

// A record of every report exchanged with a unit, real or simulated, for bug
// reports and tests: PacketLogPort wraps any HidPort and writes one line per
// report that went out or came in,
//
//   seconds direction command hex
//
// where seconds count from the opening of the log (six decimals), direction
// is '>' for a report to the unit and '<' for one from it, command is the
// packet's first byte in decimal and hex its 64 bytes in lower-case pairs.
// Only reports that were moved are written: a write that timed out or
// failed, and a read that brought nothing, leave no line.
//
// A log that cannot be written (a full disk, a closed pipe) says so once,
// on standard error with the file's name and the reason, and is not
// written any more; the unit is served all the same.
//
// The log is written by whichever thread uses the port (one at a time, as
// the HidPort contract wants), line by line, so that it can be read while
// the program runs and holds every report up to a crash. Everything else is
// passed to the wrapped port unchanged.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/hid_port.h"

namespace t5::device {

class PacketLogPort : public platform::HidPort {
 public:
  // Null with a sentence in error when the file cannot be created.
  static std::unique_ptr<PacketLogPort> open(platform::HidPort& inner, const std::string& path, std::string& error);
  ~PacketLogPort() override;
  PacketLogPort(const PacketLogPort&) = delete;
  PacketLogPort& operator=(const PacketLogPort&) = delete;

  bool present() override { return inner_.present(); }
  bool open() override { return inner_.open(); }
  void close() override { inner_.close(); }
  bool isOpen() const override { return inner_.isOpen(); }
  platform::HidIo write(std::span<const std::uint8_t, platform::kHidReportSize> report, int timeoutMs) override;
  platform::HidIo read(std::span<std::uint8_t, platform::kHidReportSize> report, int timeoutMs) override;
  void setChangeCallback(std::function<void()> onChange) override { inner_.setChangeCallback(std::move(onChange)); }
  std::string lastError() const override { return inner_.lastError(); }
  void setStopFlag(const std::atomic<int>* stop) override { inner_.setStopFlag(stop); }

  // One line as it is written, without the line break.
  static std::string formatLine(double seconds, bool toUnit, std::span<const std::uint8_t, platform::kHidReportSize> report);

 private:
  PacketLogPort(platform::HidPort& inner, std::FILE* file, std::string path);
  void log(bool toUnit, std::span<const std::uint8_t, platform::kHidReportSize> report);

  platform::HidPort& inner_;
  std::FILE* file_;
  std::string path_;
  bool failed_ = false;  // the port's user thread only
  std::chrono::steady_clock::time_point start_;
};

}  // namespace t5::device
