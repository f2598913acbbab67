#pragma once

// A scripted HTTP server on 127.0.0.1 with a port of the system's choosing,
// for tests that must see real connections: it records the head of every
// request it receives and answers each with the same script of raw bytes,
// pauses and a final close (or a silence that lasts until the client goes
// or the server is destroyed). A connection that closes before a complete
// request head, as a connectivity probe does, is not recorded.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace t5::test {

struct ReplyStep {
  std::chrono::milliseconds pause{0};  // before the bytes are sent
  std::string bytes;
};

struct ServerScript {
  std::vector<ReplyStep> steps;
  bool hold = false;  // after the steps, keep the connection open instead of closing it
};

class LoopbackServer {
 public:
  explicit LoopbackServer(ServerScript script);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  std::vector<std::string> requests() const;
  // Waits until n requests have arrived; false when the limit passes first.
  bool waitForRequests(std::size_t n, std::chrono::milliseconds limit) const;

 private:
  void serve();
  void answer(int client);
  // Waits for fd to become readable; false when the server is stopping.
  bool waitReadable(int fd) const;
  // Sleeps; false when the server is stopping.
  bool pause(std::chrono::milliseconds ms) const;

  ServerScript script_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

// A loopback port nothing listens on (bound once, then released).
int closedLoopbackPort();

}  // namespace t5::test
