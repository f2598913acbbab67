#pragma once

// One running program per user: a lock file held with flock for the life
// of the program, in $XDG_RUNTIME_DIR (the session's private folder), or in
// the cache folder ($XDG_CACHE_HOME or ~/.cache) when there is none. The
// kernel lets the lock go when the process ends, however it ends, so a
// crash never leaves the program locked out.
//
// When no folder can hold the lock the program runs all the same: two
// copies fighting over one unit is less harm than refusing to start.

#include <string>

namespace t5::app {

class SingleInstance {
 public:
  // Takes the lock at path (made with mode 0600 when missing); an empty path
  // uses lockPath().
  explicit SingleInstance(std::string path = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Another process holds the lock: this one should end at once.
  bool anotherIsRunning() const { return another_; }
  const std::string& path() const { return path_; }

  // Where the lock lives, its folder made when missing; empty when nowhere.
  static std::string lockPath();

 private:
  std::string path_;
  int fd_ = -1;
  bool another_ = false;
};

}  // namespace t5::app
