#include "file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>

namespace t5::platform {
namespace {

FileResult failure(const std::string& what, const std::string& path, int err) {
  return FileResult{false, what + " '" + path + "': " + std::strerror(err)};
}

FileResult notRegular(const std::string& path) { return FileResult{false, "'" + path + "' is not a regular file"}; }

FileResult changed(const std::string& path) {
  return FileResult{false, "'" + path + "' was replaced by another file while it was being read or saved"};
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Closes on every way out.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes now, reporting what close reports (a late write error on some file systems).
  int close() {
    const int r = ::close(fd);
    fd = -1;
    return r;
  }
};

bool writeAll(int fd, std::span<const std::uint8_t> bytes, bool atStart) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = atStart ? ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done))
                              : ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The file a path names once the symbolic links of its last component are
// followed, as open() follows them; a link to nothing names the file open()
// would create there. Links are often how a configuration file kept elsewhere
// is put in place, so a save writes the file, not over the link.
bool followLinks(const std::string& path, std::string& target, int& err) {
  constexpr int kMaxHops = 40;  // the kernel's own limit
  target = path;
  for (int hop = 0; hop < kMaxHops; ++hop) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return true;
      err = errno;
      return false;
    }
    if (!S_ISLNK(st.st_mode)) return true;
    std::string link(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0 || n == 0 || static_cast<std::size_t>(n) >= link.size()) {
      err = n < 0 ? errno : n == 0 ? ENOENT : ENAMETOOLONG;
      return false;
    }
    link.resize(static_cast<std::size_t>(n));
    target = link.front() == '/' ? link : folderOf(target) + "/" + link;
  }
  err = ELOOP;
  return false;
}

// A new file in folder under a short name of its own, so that a target whose
// name is already as long as names may be still gets a neighbour. The mode
// 0666 lets the kernel apply the umask (and a folder's default ACL) as it
// does for any new file.
int createTemporary(const std::string& folder, std::string& name) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string leaf = ".t5-";
    for (int i = 0; i < 8; ++i) leaf += kChars[random() % (sizeof kChars - 1)];
    name = folder + "/" + leaf;
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

FileResult readWholeFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out) {
  // Opening a FIFO waits for a writer, and opening a device may make it act:
  // the type is checked first, and the open neither blocks nor accepts
  // another file put under the name meanwhile.
  struct stat first {};
  if (::stat(path.c_str(), &first) != 0) return failure("Cannot open", path, errno);
  if (!S_ISREG(first.st_mode)) return notRegular(path);
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.fd < 0) return failure("Cannot open", path, errno);
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0) return failure("Cannot read", path, errno);
  if (!S_ISREG(st.st_mode)) return notRegular(path);
  if (!sameFile(st, first)) return changed(path);
  std::vector<std::uint8_t> data;
  std::uint8_t buf[65536];
  while (true) {
    const ssize_t n = ::read(fd.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure("Cannot read", path, errno);
    }
    if (n == 0) break;
    if (data.size() + static_cast<std::size_t>(n) > maxBytes)
      return FileResult{false, "'" + path + "' is larger than " + std::to_string(maxBytes) + " bytes"};
    data.insert(data.end(), buf, buf + n);
  }
  out = std::move(data);
  return FileResult{true, {}};
}

namespace {

// The new bytes in a temporary file that takes the target's place by a
// rename. When the target exists, the temporary file first takes its owner,
// group and mode; false (and nothing left behind) when it cannot, with
// *replaced false, so that the caller writes in place instead.
FileResult replaceByRename(const std::string& path, const std::string& target, std::span<const std::uint8_t> bytes,
                           const struct stat* existing, bool* replaced) {
  *replaced = false;
  std::string tmp;
  Fd fd(createTemporary(folderOf(target), tmp));
  if (fd.fd < 0) return failure("Cannot create a file next to", path, errno);
  const auto abandon = [&](const char* what, int why) {
    if (fd.fd >= 0) fd.close();
    ::unlink(tmp.c_str());
    return failure(what, path, why);
  };
  if (existing) {
    struct stat mine {};
    if (::fstat(fd.fd, &mine) != 0) return abandon("Cannot save", errno);
    // The owner first: changing it clears the set-user and set-group bits.
    if ((mine.st_uid != existing->st_uid || mine.st_gid != existing->st_gid) &&
        ::fchown(fd.fd, existing->st_uid, existing->st_gid) != 0)
      return abandon("Cannot give the owner of", errno);
    if (::fchmod(fd.fd, existing->st_mode & 07777) != 0) return abandon("Cannot set permissions for", errno);
  }
  *replaced = true;  // from here on a failure is the save's, not a reason to write in place
  if (!writeAll(fd.fd, bytes, false) || ::fsync(fd.fd) != 0) return abandon("Cannot write", errno);
  if (fd.close() != 0) return abandon("Cannot write", errno);
  if (existing) {
    // Another program may have put something else under the name meanwhile:
    // that is not the file this save was asked to replace.
    struct stat now {};
    if (::lstat(target.c_str(), &now) != 0 || !sameFile(now, *existing)) {
      ::unlink(tmp.c_str());
      return changed(path);
    }
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) return abandon("Cannot save", errno);
  // Make the rename itself durable.
  Fd dir(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd >= 0) ::fsync(dir.fd);
  return FileResult{true, {}};
}

// Larger old contents are not held in memory to put back; such a file is
// not rewritten in place.
constexpr off_t kMaxKeptBytes = 64 * 1024 * 1024;

FileResult writeInPlace(const std::string& path, int fd, const struct stat& st, bool readable,
                        std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> old;
  if (readable) {
    if (st.st_size > kMaxKeptBytes)
      return FileResult{false, "Cannot save over '" + path + "': it is too large to keep a copy of while it is rewritten"};
    old.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < old.size()) {
      const ssize_t n = ::pread(fd, old.data() + done, old.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return failure("Cannot read", path, n < 0 ? errno : EIO);
      done += static_cast<std::size_t>(n);
    }
  }
  const off_t newSize = static_cast<off_t>(bytes.size());
  if (newSize > st.st_size &&
      ::fallocate(fd, FALLOC_FL_KEEP_SIZE, st.st_size, newSize - st.st_size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    const int why = errno;
    ::ftruncate(fd, st.st_size);  // gives back what was reserved beyond the end
    return failure("Cannot write", path, why);
  }
  if (writeAll(fd, bytes, true) && ::ftruncate(fd, newSize) == 0 && ::fsync(fd) == 0) return FileResult{true, {}};
  const int why = errno;
  const bool restored = readable && writeAll(fd, old, true) && ::ftruncate(fd, st.st_size) == 0 && ::fsync(fd) == 0;
  FileResult r = failure("Cannot write", path, why);
  if (!restored) r.error += "; it may be incomplete";
  return r;
}

}  // namespace

FileResult writeFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::string target;
  int err = 0;
  if (!followLinks(path, target, err)) return failure("Cannot save", path, err);
  struct stat first {};
  if (::lstat(target.c_str(), &first) != 0) {
    if (errno != ENOENT) return failure("Cannot save", path, errno);
    bool unused = false;
    return replaceByRename(path, target, bytes, nullptr, &unused);
  }
  if (!S_ISREG(first.st_mode)) return notRegular(path);

  bool readable = true;
  Fd fd(::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.fd < 0 && errno == EACCES) {
    readable = false;  // a file that may be written but not read
    fd.fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  }
  if (fd.fd < 0) return errno == ELOOP || errno == ENXIO ? changed(path) : failure("Cannot open", path, errno);
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0) return failure("Cannot save", path, errno);
  if (!S_ISREG(st.st_mode) || !sameFile(st, first)) return changed(path);

  if (st.st_nlink == 1) {
    bool replaced = false;
    const FileResult r = replaceByRename(path, target, bytes, &st, &replaced);
    if (replaced) return r;
  }
  return writeInPlace(path, fd.fd, st, readable, bytes);
}

FileResult writeFileAtomic(const std::string& path, const std::string& text) {
  return writeFileAtomic(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                                             text.size()));
}

void ignoreFileSizeLimitSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace t5::platform
