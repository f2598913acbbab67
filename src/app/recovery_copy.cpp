/*
 * Keeps a setup file of the unsaved setup in a state folder, and reads back the one an earlier run
 * left. update() serialises the setup and compares the bytes with two copies: settled_, the last
 * settled setup, and written_, what is on disk. When they are equal to settled_, the file is
 * removed; when they equal written_, nothing is written. Writes are spaced at least kMinIntervalMs
 * apart unless forced. settle() moves the baseline, and remove() deletes the file and forgets what
 * it held.
 */
#include "recovery_copy.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "model/setup_file.h"
#include "platform/file_io.h"

namespace t5::app {

namespace fs = std::filesystem;

RecoveryCopy::RecoveryCopy(std::string folder, SoftwareVersion program)
    : folder_(folder.empty() ? defaultFolder() : std::move(folder)), program_(program) {}

std::string RecoveryCopy::defaultFolder() {
  // A relative or empty XDG_STATE_HOME is ignored, and HOME must be absolute too.
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && *xdg == '/') return (fs::path(xdg) / "t5dsp").string();
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return (fs::path(home) / ".local" / "state" / "t5dsp").string();
  return {};
}

std::string RecoveryCopy::path() const { return folder_.empty() ? std::string() : (fs::path(folder_) / kFileName).string(); }

std::optional<RecoveryCopy::Found> RecoveryCopy::find() const {
  const std::string p = path();
  std::error_code ec;
  if (p.empty() || !fs::is_regular_file(p, ec)) return std::nullopt;
  Found f;
  // Files over 1 MiB, or files that cannot be read, count as no copy.
  if (!platform::readWholeFile(p, 1 << 20, f.bytes).ok) return std::nullopt;
  // Written with whatever expansion that run had: read it as such.
  FileHeader header;
  // Only the writer's expansion flag is taken from the header, so the parse below matches how the
  // file was written.
  checkFileHeader(f.bytes, program_, 0, &header);
  SetupFileData data;
  const ParseResult r = parseSetupFile(f.bytes, program_, header.expansion, data);
  if (!r.ok || data.kind != SetupFileKind::Setup) return std::nullopt;
  struct stat st {};
  // keptAt stays 0 when stat fails.
  if (::stat(p.c_str(), &st) == 0) f.keptAt = st.st_mtime;
  return f;
}

void RecoveryCopy::settle(const Setup& setup, bool removeCopy) {
  settled_ = writeSetupFile(setup, program_);
  if (removeCopy) remove();
  else onDisk_ = true;
}

bool RecoveryCopy::update(const Setup& setup, bool unsaved, std::uint64_t nowMs, bool force) {
  // Without a folder nothing can be kept, and this is reported as success.
  if (folder_.empty()) return true;
  std::vector<std::uint8_t> now = writeSetupFile(setup, program_);
  // While nothing is unsaved, whatever the setup became (a unit's expansion
  // shown, a read back) is where it settled.
  if (!unsaved) settled_ = now;
  if (!unsaved || now == settled_) {
    if (onDisk_) remove();
    return true;
  }
  // The disk already holds exactly these bytes.
  if (onDisk_ && now == written_) return true;
  // With lastWrite_ at 5000 and nowMs at 12000, 7000 ms have passed, which is less than 10000, so
  // the write waits.
  if (!force && wroteOnce_ && nowMs - lastWrite_ < kMinIntervalMs) return true;
  std::error_code ec;
  // A failure here surfaces through the write below.
  fs::create_directories(folder_, ec);
  // Never rewritten in place: a crash in the middle leaves the last whole copy.
  const platform::FileResult r = platform::replaceFileAtomic(path(), now);
  if (!r.ok) {
    error_ = r.error;
    return false;
  }
  error_.clear();
  written_ = std::move(now);
  onDisk_ = true;
  wroteOnce_ = true;
  lastWrite_ = nowMs;
  return true;
}

void RecoveryCopy::remove() {
  std::error_code ec;
  if (const std::string p = path(); !p.empty()) fs::remove(p, ec);
  onDisk_ = false;
  // Cleared so that the next differing update writes again.
  written_.clear();
}

std::string keptAtText(std::time_t t) {
  std::tm local{};
  if (!localtime_r(&t, &local)) return {};
  char text[32];
  // Empty when the time cannot be converted or formatted.
  return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) ? std::string(text) : std::string();
}

}  // namespace t5::app
