/*
 * Holds an exclusive flock, for the object's lifetime, on target + ".lock" beside the file the
 * path resolves to. It tries to create the lock file read-write, then to open an existing one
 * read-only, and last to open the folder itself. When no descriptor is obtained, or flock fails,
 * error_ is set and the object stays unlocked.
 */
#include "file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_io.h"

namespace t5::platform {

FileLock::FileLock(const std::string& filePath) {
  std::string target;
  const FileResult resolved = fileSavedAt(filePath, target);
  if (!resolved.ok) {
    error_ = resolved.error;
    return;
  }
  const std::string lockPath = target + ".lock";
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
  if (fd < 0) fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) {
    error_ = "Cannot make the lock file '" + lockPath + "': " + std::strerror(errno);
    return;
  }
  int r = 0;
  // flock waits while another process holds the lock, and a signal that interrupts the wait
  // (EINTR) just restarts it.
  while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
  }
  if (r != 0) {
    error_ = "Cannot lock '" + filePath + "': " + std::strerror(errno);
    ::close(fd);
    return;
  }
  fd_ = fd;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the only descriptor releases the lock
}

}  // namespace t5::platform
