#include "loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace t5::test {
namespace {

int boundLoopbackSocket(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

int closedLoopbackPort() {
  int port = 0;
  ::close(boundLoopbackSocket(port));
  return port;
}

LoopbackServer::LoopbackServer(ServerScript script) : script_(std::move(script)) {
  listen_ = boundLoopbackSocket(port_);
  if (::listen(listen_, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("listen failed");
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  const char stop = 1;
  (void)!::write(wake_[1], &stop, 1);
  thread_.join();
  ::close(listen_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::vector<std::string> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LoopbackServer::waitForRequests(std::size_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= n; });
}

bool LoopbackServer::waitReadable(int fd) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  int n = 0;
  do n = ::poll(fds, 2, -1);
  while (n < 0 && errno == EINTR);
  return n > 0 && !(fds[1].revents & POLLIN);
}

bool LoopbackServer::pause(std::chrono::milliseconds ms) const {
  pollfd wake{wake_[0], POLLIN, 0};
  int n = 0;
  do n = ::poll(&wake, 1, static_cast<int>(ms.count()));
  while (n < 0 && errno == EINTR);
  return n == 0;
}

void LoopbackServer::serve() {
  for (;;) {
    if (!waitReadable(listen_)) return;
    const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    answer(client);
    ::close(client);
  }
}

void LoopbackServer::answer(int client) {
  std::string head;
  char buf[1024];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (!waitReadable(client)) return;
    const ssize_t n = ::recv(client, buf, sizeof buf, 0);
    if (n <= 0) return;  // closed before asking: a probe
    head.append(buf, static_cast<std::size_t>(n));
  }
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(head.substr(0, head.find("\r\n\r\n") + 2));
  }
  arrived_.notify_all();
  for (const ReplyStep& step : script_.steps) {
    if (step.pause.count() > 0 && !pause(step.pause)) return;
    if (!step.bytes.empty() && ::send(client, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL) < 0) return;
  }
  // Holding: until the client gives up or the server stops.
  while (script_.hold && waitReadable(client) && ::recv(client, buf, sizeof buf, 0) > 0) {
  }
}

}  // namespace t5::test
