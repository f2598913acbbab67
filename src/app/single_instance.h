#pragma once

// One running program per user: lock files held with flock for the life of
// the program. Their places depend on the user alone, never on the
// environment a program was started with (a second copy started from a
// shell without XDG_RUNTIME_DIR must find the first): the cache folder under
// the home folder of the user's account, and the user's runtime folder
// /run/user/<uid> when the system has one. Both are taken; another program
// holding either means this one should end. The kernel lets a lock go when
// the process ends, however it ends, so a crash never leaves the program
// locked out.
//
// T5DSP_INSTANCE_LOCK names one lock file to use instead: for tests that
// run the program beside a copy the user may have open.
//
// When no place can hold a lock the program runs all the same: two copies
// fighting over one unit is less harm than refusing to start.

#include <string>
#include <vector>

namespace t5::app {

class SingleInstance {
 public:
  // Takes the lock at each path (made with mode 0600 when missing); no
  // paths uses lockPaths().
  explicit SingleInstance(std::vector<std::string> paths = {});
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Another process holds a lock: this one should end at once.
  bool anotherIsRunning() const { return another_; }

  // Where the locks live for this user, their folders made when missing;
  // empty when nowhere.
  static std::vector<std::string> lockPaths();

 private:
  std::vector<int> fds_;
  bool another_ = false;
};

}  // namespace t5::app
