#pragma once

// Whole-file reads with a size limit, and saves that never leave a file
// that is neither the old one nor the new one where that can be avoided.
//
// Reads refuse anything but a regular file, and look before they open: a
// FIFO or a device is never opened, so nothing blocks and no device acts on
// an open.
//
// A save behaves towards the target as writing it would, and keeps what
// writing it would keep:
// - Through symbolic links it writes the file they name; the links stay.
// - The target is opened once, for writing, without following a link and
//   without blocking, and must be the regular file looked at before (same
//   device and inode). A file the user may not write is refused with that
//   error. Everything after works on that descriptor, or checks that the
//   name still names it, so a name swapped meanwhile (for a link to another
//   file, or a FIFO) is never followed and never waited on.
// - Replacing by rename is atomic, and is used whenever the replacement can
//   be the old file in all but content: a single link, a temporary file in
//   the same folder that can take the target's owner, group and mode. The
//   bytes go to that temporary file, are flushed, and the name still naming
//   the opened file, it takes the target's place. A new file is made the
//   same way and gets the permissions the umask gives.
// - Otherwise (other hard links, an owner or group the user cannot give,
//   a folder where no file can be made) the target is rewritten in place
//   through its descriptor, which keeps its inode, links, owner and mode.
//   Room for the new bytes is reserved first, so a full disk fails before a
//   byte changes where the file system can reserve. The old bytes are kept
//   in memory and written back if the rewrite fails part way; only a crash
//   in that moment or a failure to write them back leaves a mixed file.
//
// Any thread may call these; they change no process-wide state and leave no
// temporary file behind.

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

// See above. On failure the error names the path; the target holds its old
// bytes unless the message says it may be incomplete.
FileResult writeFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes);
FileResult writeFileAtomic(const std::string& path, const std::string& text);

// A process with a file-size limit is killed by SIGXFSZ when a write passes
// it. Each executable calls this once at start-up, before any thread starts,
// so that such a save fails with an error and cleans up instead.
void ignoreFileSizeLimitSignal();

}  // namespace t5::platform
