#pragma once

// An exclusive advisory lock (flock) for reading, changing and saving a file
// that several processes share. The lock is taken on the folder that holds
// the file: saving replaces the file itself by a rename, which would leave a
// lock on the file behind on the old copy. Held for as long as the object
// lives; waits while another process holds it.

#include <string>

namespace t5::platform {

class FolderLock {
 public:
  explicit FolderLock(const std::string& filePath);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  bool locked() const { return fd_ >= 0; }
  // A sentence for the user when the lock could not be taken.
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace t5::platform
