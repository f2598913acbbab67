#include "single_instance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace t5::app {

namespace {

// The account's home folder, as the system knows it: HOME may differ
// between two shells of the same user.
std::string accountHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
      found->pw_dir[0] != '/')
    return {};
  return found->pw_dir;
}

// A folder of ours: a real folder (not a link) owned by this user.
bool ownFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

}  // namespace

std::vector<std::string> SingleInstance::lockPaths() {
  std::vector<std::string> paths;
  if (const char* chosen = std::getenv("T5DSP_INSTANCE_LOCK"); chosen && *chosen == '/') return {chosen};
  if (const std::string home = accountHome(); !home.empty()) {
    const std::string cache = home + "/.cache", folder = cache + "/t5dsp";
    ::mkdir(cache.c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    if (ownFolder(folder)) paths.push_back(folder + "/instance.lock");
  }
  if (const std::string runtime = "/run/user/" + std::to_string(::getuid()); ownFolder(runtime))
    paths.push_back(runtime + "/t5dsp.lock");
  return paths;
}

SingleInstance::SingleInstance(std::vector<std::string> paths) {
  if (paths.empty()) paths = lockPaths();
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      another_ = another_ || errno == EWOULDBLOCK;
      ::close(fd);
      continue;
    }
    fds_.push_back(fd);
  }
}

SingleInstance::~SingleInstance() {
  for (const int fd : fds_) ::close(fd);
}

}  // namespace t5::app
