#include "single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace t5::app {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v == '/' ? std::string(v) : std::string();
}

}  // namespace

std::string SingleInstance::lockPath() {
  if (const std::string runtime = env("XDG_RUNTIME_DIR"); !runtime.empty()) return runtime + "/t5dsp.lock";
  std::string cache = env("XDG_CACHE_HOME");
  if (cache.empty()) {
    const std::string home = env("HOME");
    if (home.empty()) return {};
    cache = home + "/.cache";
  }
  ::mkdir(cache.c_str(), 0700);  // a cache folder that is named but not made yet
  const std::string folder = cache + "/t5dsp";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return folder + "/instance.lock";
}

SingleInstance::SingleInstance(std::string path) : path_(path.empty() ? lockPath() : std::move(path)) {
  if (path_.empty()) return;
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    another_ = errno == EWOULDBLOCK;
    ::close(fd_);
    fd_ = -1;
  }
}

SingleInstance::~SingleInstance() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace t5::app
