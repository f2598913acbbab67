#pragma once

// Acts at a chosen moment of another thread's or process's work on a
// folder: the action runs on a thread of its own for every inotify event in
// the folder until it returns true. It lets a test change a file exactly
// when the code under test has opened, created or read one, the way another
// program could, without sleeping and hoping.

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace t5::test {

class FolderWatch {
 public:
  // The action gets the event's mask and the name of the file in the folder.
  using Action = std::function<bool(std::uint32_t mask, const std::string& name)>;

  FolderWatch(const std::filesystem::path& folder, std::uint32_t mask, Action action)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), action_(std::move(action)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), mask);
    thread_ = std::thread([this] { run(); });
  }
  ~FolderWatch() {
    stop_ = true;
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool done() const { return done_; }

 private:
  void run() {
    alignas(inotify_event) char buf[4096];
    while (!stop_ && !done_ && fd_ >= 0) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      for (ssize_t at = 0; n > 0 && at < n && !done_;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (action_(e->mask, e->len ? std::string(e->name) : std::string())) done_ = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

  int fd_;
  Action action_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace t5::test
