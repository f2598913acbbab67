/*
 * Wraps a HidPort so that each report moved in either direction is also written as one text line
 * to a file opened by open. The seconds on each line are counted from the moment the port is
 * constructed. write and read pass through to the wrapped port and call log only when it returns
 * HidIo::Ok. log builds the line with formatLine. After the first failed write, failed_ makes log
 * return before formatting anything.
 */
#include "packet_log.h"

#include <cerrno>
#include <cstring>

namespace t5::device {

std::unique_ptr<PacketLogPort> PacketLogPort::open(platform::HidPort& inner, const std::string& path,
                                                   std::string& error) {
  // Mode "w" truncates a log that already exists, so each run starts an empty file.
  std::FILE* f = std::fopen(path.c_str(), "we");
  if (!f) {
    error = "cannot write the packet log '" + path + "': " + std::strerror(errno);
    return nullptr;
  }
  // Line by line, so that the log can be followed while the program runs.
  std::setvbuf(f, nullptr, _IOLBF, 0);
  // The constructor is private, so make_unique cannot reach it. The port takes over f and closes
  // it in its destructor.
  return std::unique_ptr<PacketLogPort>(new PacketLogPort(inner, f, path));
}

PacketLogPort::PacketLogPort(platform::HidPort& inner, std::FILE* file, std::string path)
    : inner_(inner), file_(file), path_(std::move(path)), start_(std::chrono::steady_clock::now()) {}

PacketLogPort::~PacketLogPort() { std::fclose(file_); }

std::string PacketLogPort::formatLine(double seconds, bool toUnit,
                                      std::span<const std::uint8_t, platform::kHidReportSize> report) {
  static constexpr char kHex[] = "0123456789abcdef";
  char head[48];
  // Byte 0 of the report is left out. The command field is report[1], and the hex pairs start at
  // byte 1 as well.
  std::snprintf(head, sizeof head, "%.6f %c %u ", seconds, toUnit ? '>' : '<', static_cast<unsigned>(report[1]));
  std::string line = head;
  line.reserve(line.size() + 128);
  for (std::size_t i = 1; i < report.size(); ++i) {
    // Each byte gives two digits, high nibble first: 0x3a appends '3' and then 'a'.
    line += kHex[report[i] >> 4];
    line += kHex[report[i] & 15];
  }
  return line;
}

void PacketLogPort::log(bool toUnit, std::span<const std::uint8_t, platform::kHidReportSize> report) {
  // Measured on steady_clock, so a change of the wall clock during a run cannot make the seconds
  // jump or run backwards.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (failed_) return;
  const std::string line = formatLine(seconds, toUnit, report);
  // Cleared first so that a non-zero errno after the call belongs to this write. When the library
  // leaves it at zero, the message says only "write error".
  errno = 0;
  // ferror also reports an error left on the stream by an earlier line, so a failure is noticed
  // even when this fprintf itself returns a count.
  if (std::fprintf(file_, "%s\n", line.c_str()) < 0 || std::ferror(file_)) {
    const int reason = errno;
    failed_ = true;
    std::fprintf(stderr, "cannot write the packet log '%s': %s; no more reports are logged\n", path_.c_str(),
                 reason ? std::strerror(reason) : "write error");
  }
}

platform::HidIo PacketLogPort::write(std::span<const std::uint8_t, platform::kHidReportSize> report, int timeoutMs) {
  const platform::HidIo r = inner_.write(report, timeoutMs);
  if (r == platform::HidIo::Ok) log(true, report);
  return r;
}

platform::HidIo PacketLogPort::read(std::span<std::uint8_t, platform::kHidReportSize> report, int timeoutMs) {
  const platform::HidIo r = inner_.read(report, timeoutMs);
  if (r == platform::HidIo::Ok) log(false, report);
  return r;
}

}  // namespace t5::device
