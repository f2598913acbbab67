#pragma once

// Whole-file reads with a size limit, and saves that never leave a file half
// written: the bytes go to a temporary file in the same folder, are flushed
// to disk, and only then take the target's place.
//
// Reads refuse anything but a regular file, and never block on one that is
// not (a FIFO, a device). Saves behave towards the target as opening it for
// writing would: through a symbolic link they write the file it names; a
// file the user may not write is refused with that error; a file with other
// hard links keeps its identity (see writeFileAtomic). Any thread may call
// these; they change no process-wide state.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace t5::platform {

struct FileResult {
  bool ok = false;
  std::string error;  // a sentence for the user when !ok
};

FileResult readWholeFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out);

// A new file gets the permissions the umask gives; an existing one keeps its
// own. When the target has a single link it is replaced by renaming, which is
// atomic. When it has several, the new bytes are first written and flushed in
// full to a temporary file (so that a full disk or a file-size limit fails
// before the target is touched) and then written over the target in place,
// which keeps the links but is not atomic against a crash in that moment.
// On failure no temporary file is left behind.
FileResult writeFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes);
FileResult writeFileAtomic(const std::string& path, const std::string& text);

// A process with a file-size limit is killed by SIGXFSZ when a write passes
// it. Each executable calls this once at start-up, before any thread starts,
// so that such a save fails with an error and cleans up instead.
void ignoreFileSizeLimitSignal();

}  // namespace t5::platform
