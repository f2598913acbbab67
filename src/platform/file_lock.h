#pragma once

// An exclusive advisory lock (flock) for reading, changing and saving a file
// that several processes share. The lock is on a lock file beside the file
// the path leads to (its symbolic links followed), named after it with
// ".lock" added: a save replaces the file itself by a rename, which would
// leave a lock on the file behind on the old copy, and every path to the
// same file, link or not, meets at the same lock file. A lock file that may
// not be written is still locked (flock needs no write access); where there
// is none and none can be made, the folder itself is locked. Held for as
// long as the object lives; waits while another process holds it.

#include <string>

namespace t5::platform {

class FileLock {
 public:
  explicit FileLock(const std::string& filePath);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool locked() const { return fd_ >= 0; }
  // A sentence for the user when the lock could not be taken.
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace t5::platform
