/*
 * Serves a SimulatedUnit over a SOCK_SEQPACKET Unix socket and gives the client side a HidPort
 * that talks to it. On the server, run() accepts same-user peers and starts one serveClient thread
 * per client. That thread reads the greeting and, for a port, answers open and write requests
 * while a forward thread pushes state and reports. On the client, UnitSocketPort's background
 * thread connects, reconnects and files incoming messages under lock_. Callers' open and write
 * then wait on changed_ for the answer carrying their id.
 */
#include "socket_unit.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>

namespace t5::sim {
namespace {

using platform::HidIo;
using platform::kHidReportSize;

constexpr char kMagic[] = "T5SIM1";
constexpr std::size_t kMagicLength = 6;
// Sized for the 'W' message, the largest a client sends: kind byte, 4-byte id, then one report.
constexpr std::size_t kMaxMessage = 1 + 4 + kHidReportSize;
constexpr int kAnswerWaitMs = 2000;
constexpr int kReconnectMs = 200;
constexpr std::size_t kMaxQueuedReports = 4096;
// A wait for an answer looks at the stop flag this often.
constexpr int kStopSliceMs = 10;

std::string errnoText() { return std::strerror(errno); }

// One message (packets: all or nothing). A peer that stops reading fills
// the socket; the send then waits for room at most timeoutMs, looking at
// stop between slices, so neither a stop nor a closing server hangs on it.
bool sendMessage(int fd, const std::vector<std::uint8_t>& m, const std::function<bool()>& stop = {},
                 int timeoutMs = kAnswerWaitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const ssize_t n = ::send(fd, m.data(), m.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // A SOCK_SEQPACKET send moves the whole message or nothing, so a short count counts as
    // failure.
    if (n >= 0) return n == static_cast<ssize_t>(m.size());
    // EAGAIN means the socket is full, since MSG_DONTWAIT never blocks; EINTR is retried the same
    // way.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    if (stop && stop()) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kStopSliceMs)));
  }
}

// Writes the id big-endian: 0x01020304 becomes the bytes 01 02 03 04, which getId reads back.
void putId(std::vector<std::uint8_t>& m, std::uint32_t id) {
  for (int shift = 24; shift >= 0; shift -= 8) m.push_back(static_cast<std::uint8_t>(id >> shift));
}

std::uint32_t getId(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Builds the greeting of 'H', the six magic bytes and the role byte, eight bytes in all.
std::vector<std::uint8_t> hello(char role) {
  std::vector<std::uint8_t> m(2 + kMagicLength);
  m[0] = 'H';
  std::copy(kMagic, kMagic + kMagicLength, m.begin() + 1);
  m.back() = static_cast<std::uint8_t>(role);
  return m;
}

bool address(const std::string& path, sockaddr_un& a, std::string& error) {
  a = {};
  a.sun_family = AF_UNIX;
  // The path plus its terminating NUL must fit sun_path; with Linux's 108 bytes, paths of up to
  // 107 bytes pass.
  if (path.empty() || path.size() >= sizeof a.sun_path) {
    error = "the socket path '" + path + "' is empty or longer than " + std::to_string(sizeof a.sun_path - 1) +
            " bytes";
    return false;
  }
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Reads the connected peer's credentials from the kernel; a failed getsockopt counts as a foreign
// peer.
bool peerIs(int fd, uid_t uid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == uid;
}

// Connects to the socket at path; -1 with error set when nothing answers.
int connectTo(const std::string& path, std::string& error) {
  sockaddr_un a;
  if (!address(path, a, error)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = "cannot make a socket: " + errnoText();
    return -1;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    error = "no simulated unit is served at '" + path + "' (" + errnoText() + ")";
    ::close(fd);
    return -1;
  }
  // The client refuses a server run by another effective user, so it never talks to a unit someone
  // else serves.
  if (!peerIs(fd, ::geteuid())) {
    error = "the server at '" + path + "' belongs to another user";
    ::close(fd);
    return -1;
  }
  return fd;
}

// One message, waiting at most timeoutMs; 0 when none came, the peer left
// or stopFd became readable.
ssize_t receiveWithin(int fd, std::uint8_t* buffer, std::size_t size, int timeoutMs, int stopFd = -1) {
  pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  // A timeout, a poll error or a readable stopFd all return 0, so callers cannot tell them apart.
  // Each of them counts as no answer.
  if (::poll(p, stopFd >= 0 ? 2 : 1, timeoutMs) <= 0 || p[1].revents != 0) return 0;
  const ssize_t n = ::recv(fd, buffer, size, 0);
  return n > 0 ? n : 0;
}

}  // namespace

bool checkSocketPlace(const std::string& path, std::string& error) {
  sockaddr_un a;
  if (!address(path, a, error)) return false;
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has no parent, so the check falls back to the working folder.
  if (folder.empty()) folder = ".";
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "the socket's folder '" + folder.string() + "' cannot be used (" + errnoText() + ")";
    return false;
  }
  // Refuses a folder owned by someone else or writable by group or others.
  if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error = "the socket's folder '" + folder.string() +
            "' must belong to you and be writable by you alone (for example a folder made with mkdir -m 700)";
    return false;
  }
  if (::lstat(path.c_str(), &st) != 0) {
    // A missing path is the ordinary case: nothing is in the way.
    if (errno == ENOENT) return true;
    error = "cannot look at '" + path + "': " + errnoText();
    return false;
  }
  if (!S_ISSOCK(st.st_mode)) {
    error = "'" + path + "' exists and is not a socket";
    return false;
  }
  std::string ignored;
  // An old socket cannot be told from a live one by its file alone. A connection that succeeds
  // means a server still answers there.
  const int fd = connectTo(path, ignored);
  if (fd >= 0) {
    ::close(fd);
    error = "a simulated unit is served at '" + path + "' already";
    return false;
  }
  return true;  // a socket left behind by a server that ended
}

// --- the server ---

struct UnitSocketServer::Client {
  int fd = -1;
  std::unique_ptr<platform::HidPort> handle;
  std::atomic<bool> done{false};      // the connection ended
  std::atomic<bool> finished{false};  // its threads have ended
  // Counts state changes not yet sent; forward sends one 'S' for any number of them.
  std::atomic<int> changes{0};
  std::mutex m;
  std::condition_variable wake;
  std::thread requests;

  // Taking and dropping m first means a forward thread already waiting under m is woken. One
  // between its check and its wait can still miss the wake, but its 20 ms wait bounds the delay.
  void poke() {
    { std::scoped_lock l(m); }
    wake.notify_all();
  }
  // Joins the serving thread before closing fd, so that thread never uses a closed or reused
  // descriptor.
  ~Client() {
    if (requests.joinable()) requests.join();
    if (fd >= 0) ::close(fd);
  }
};

UnitSocketServer::UnitSocketServer(SimulatedUnit& unit, uid_t allowedUid) : unit_(unit), allowedUid_(allowedUid) {
  // On failure both ends are -1; listen then reports the error and stop() does nothing.
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) stopPipe_[0] = stopPipe_[1] = -1;
}

UnitSocketServer::~UnitSocketServer() {
  stop();
  // Shutting down each socket makes the blocking recv in serveClient return, so the joins in
  // clear() can end.
  for (auto& c : clients_) ::shutdown(c->fd, SHUT_RDWR);
  clients_.clear();  // joins each client's threads
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(path_.c_str());
  }
  for (int fd : stopPipe_)
    if (fd >= 0) ::close(fd);
}

bool UnitSocketServer::listen(const std::string& path, std::string& error) {
  if (stopPipe_[0] < 0) {
    error = "cannot make a pipe: " + errnoText();
    return false;
  }
  if (!checkSocketPlace(path, error)) return false;
  ::unlink(path.c_str());  // a stale socket, when there is one
  sockaddr_un a;
  if (!address(path, a, error)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = "cannot make a socket: " + errnoText();
    return false;
  }
  // The folder admits nobody else, and the socket itself only its owner.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, 16) != 0) {
    error = "cannot serve at '" + path + "': " + errnoText();
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  listenFd_ = fd;
  path_ = path;
  return true;
}

void UnitSocketServer::stop() {
  if (stopPipe_[1] >= 0) {
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &c, 1);
  }
}

void UnitSocketServer::run() {
  if (listenFd_ < 0) return;
  while (true) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    ::poll(fds, 2, 200);
    if (fds[1].revents != 0) break;
    // Only clients whose threads have ended are destroyed, so the raw pointer given to each thread
    // stays valid.
    clients_.remove_if([](const std::unique_ptr<Client>& c) { return c->finished.load(); });
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Connections from other users are closed at once and counted for refusedPeers().
    if (!peerIs(fd, allowedUid_)) {
      ++refused_;
      ::close(fd);
      continue;
    }
    auto c = std::make_unique<Client>();
    c->fd = fd;
    Client* raw = c.get();
    c->requests = std::thread([this, raw] { serveClient(*raw); });
    clients_.push_back(std::move(c));
  }
  for (auto& c : clients_) ::shutdown(c->fd, SHUT_RDWR);
  clients_.clear();
}

void UnitSocketServer::serveClient(Client& c) {
  // The buffer is a little larger than kMaxMessage.
  std::uint8_t buffer[kMaxMessage + 8];
  const ssize_t n = receiveWithin(c.fd, buffer, sizeof buffer, kAnswerWaitMs);
  // The greeting must be exactly the eight bytes hello() builds; anything else leaves role 0, and
  // the connection ends.
  const bool greeted = n == static_cast<ssize_t>(2 + kMagicLength) && buffer[0] == 'H' &&
                       std::memcmp(buffer + 1, kMagic, kMagicLength) == 0;
  const char role = greeted ? static_cast<char>(buffer[1 + kMagicLength]) : 0;
  // Cable commands are answered with 'K' and then fall through to end the connection, as they are
  // one-shot.
  if (role == 'U' || role == 'L') {
    if (role == 'U') unit_.unplug();
    else unit_.plug(SimulatedUnit::Reinsert::Cable);
    sendMessage(c.fd, {'K'});
  }
  if (role != 'P') {
    c.done = true;
    c.finished = true;
    return;
  }
  c.handle = unit_.secondPort();
  Client* self = &c;
  // The callback runs on the unit's side and only bumps a counter and wakes forward; all sending
  // stays on forward's thread.
  c.handle->setChangeCallback([self] {
    self->changes.fetch_add(1);
    self->poke();
  });
  // The client's connectOnce waits for this first two-byte 'S' before it counts as connected.
  c.changes = 1;  // the unit's state goes out first
  std::thread forwarder([this, &c] { forward(c); });
  while (true) {
    const ssize_t got = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    const auto size = static_cast<std::size_t>(got);
    // An open answer echoes the request's id and carries 1 or 0, so 'o' id4 ok1 is six bytes.
    if (buffer[0] == 'O' && size >= 5) {
      const bool ok = c.handle->open();
      std::vector<std::uint8_t> m{'o'};
      putId(m, getId(buffer + 1));
      m.push_back(ok ? 1 : 0);
      sendMessage(c.fd, m);
      c.poke();
    } else if (buffer[0] == 'W' && size >= 5 + kHidReportSize) {
      const std::span<const std::uint8_t, kHidReportSize> report(buffer + 5, kHidReportSize);
      const HidIo io = c.handle->write(report, 0);
      std::vector<std::uint8_t> m{'w'};
      putId(m, getId(buffer + 1));
      // Maps the write result to the wire byte: Ok 0, TimedOut 1, anything else 2.
      m.push_back(io == HidIo::Ok ? 0 : io == HidIo::TimedOut ? 1 : 2);
      sendMessage(c.fd, m);
    } else if (buffer[0] == 'C') {
      c.handle->close();
    }
  }
  // A recv of 0 or an error means the client left or the server shut the socket down.
  c.done = true;
  c.poke();
  forwarder.join();
  // The callback is cleared before the handle closes and before finished is set. After that point
  // nothing calls into this Client, which run() may destroy next.
  c.handle->setChangeCallback(nullptr);
  c.handle->close();
  c.handle.reset();
  c.finished = true;
}

// Sends the unit's state on every change and every report the client's
// handle receives while it is open.
void UnitSocketServer::forward(Client& c) {
  std::array<std::uint8_t, kHidReportSize> report{};
  while (!c.done) {
    // exchange(0) takes any number of pending changes, say 3, and sends a single 'S' with the
    // present state.
    if (c.changes.exchange(0) > 0) sendMessage(c.fd, {'S', static_cast<std::uint8_t>(c.handle->present() ? 1 : 0)});
    // After a report it loops without waiting, so queued reports drain at once. The 20 ms read
    // also paces the loop while the handle is open.
    if (c.handle->isOpen() && c.handle->read(report, 20) == HidIo::Ok) {
      std::vector<std::uint8_t> m{'R'};
      m.insert(m.end(), report.begin(), report.end());
      sendMessage(c.fd, m);
      continue;
    }
    std::unique_lock l(c.m);
    c.wake.wait_for(l, std::chrono::milliseconds(20));
  }
}

bool sendCableCommand(const std::string& path, bool plug, std::string& error) {
  const int fd = connectTo(path, error);
  if (fd < 0) return false;
  std::uint8_t answer[8];
  // The server answers a cable command with a single 'K' byte; a longer or missing answer is a
  // failure.
  const bool ok = sendMessage(fd, hello(plug ? 'L' : 'U')) && receiveWithin(fd, answer, sizeof answer, kAnswerWaitMs) == 1 &&
                  answer[0] == 'K';
  ::close(fd);
  if (!ok) error = "the server at '" + path + "' did not answer";
  return ok;
}

// --- the client's port ---

struct UnitSocketPort::Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() { ::close(fd); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

UnitSocketPort::UnitSocketPort(std::string path) : path_(std::move(path)) {
  if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    error_ = "cannot make a pipe: " + errnoText();
    return;
  }
  // Connecting before starting the thread lets present() be right as soon as the constructor
  // returns.
  connectOnce();
  thread_ = std::thread([this] { run(); });
}

UnitSocketPort::~UnitSocketPort() {
  if (stopPipe_[1] >= 0) {
    const char c = 1;
    // Wakes the background thread from either of its polls, so join returns promptly.
    [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &c, 1);
  }
  if (thread_.joinable()) thread_.join();
  fd_.reset();
  for (int fd : stopPipe_)
    if (fd >= 0) ::close(fd);
}

// Connects, greets and takes the unit's first state.
std::shared_ptr<UnitSocketPort::Fd> UnitSocketPort::connectOnce() {
  std::string error;
  const int raw = connectTo(path_, error);
  if (raw < 0) {
    std::scoped_lock l(lock_);
    error_ = error;
    return nullptr;
  }
  auto fd = std::make_shared<Fd>(raw);
  std::uint8_t state[8];
  // The port's destructor does not wait for a server that does not answer.
  if (!sendMessage(fd->fd, hello('P')) || receiveWithin(fd->fd, state, sizeof state, kAnswerWaitMs, stopPipe_[0]) != 2 ||
      state[0] != 'S') {
    std::scoped_lock l(lock_);
    error_ = "the server at '" + path_ + "' did not answer";
    return nullptr;
  }
  std::scoped_lock l(lock_);
  fd_ = fd;
  present_ = state[1] != 0;
  error_.clear();
  return fd;
}

void UnitSocketPort::run() {
  while (true) {
    std::shared_ptr<Fd> fd;
    {
      std::scoped_lock l(lock_);
      fd = fd_;
    }
    if (!fd) {
      pollfd p{stopPipe_[0], POLLIN, 0};
      // With no connection it waits kReconnectMs, or less on stop, and retries, so a restarted
      // server is found within about 200 ms.
      if (::poll(&p, 1, kReconnectMs) > 0) return;
      if (connectOnce()) {
        bool arrived;
        {
          std::scoped_lock l(lock_);
          arrived = present_;
        }
        // A fresh connection to a plugged-in unit is reported as an arrival.
        if (arrived) callback_.notify();
      }
      continue;
    }
    pollfd p[2] = {{fd->fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    ::poll(p, 2, -1);
    if (p[1].revents != 0) return;
    // Any event, a hang-up included, leads to a recv; a failed recv means the server is gone.
    if (p[0].revents != 0 && !receive(fd)) dropConnection();
  }
}

bool UnitSocketPort::receive(const std::shared_ptr<Fd>& fd) {
  std::uint8_t buffer[kMaxMessage + 8];
  const ssize_t got = ::recv(fd->fd, buffer, sizeof buffer, 0);
  if (got <= 0) return false;
  const auto size = static_cast<std::size_t>(got);
  bool notify = false;
  {
    std::scoped_lock l(lock_);
    if (buffer[0] == 'S' && size >= 2) {
      const bool present = buffer[1] != 0;
      notify = present != present_;
      present_ = present;
      // When the unit goes away the port closes and queued reports are dropped, as with a real
      // unit.
      if (!present) {
        open_ = false;
        reports_.clear();
      }
    } else if (buffer[0] == 'R' && size >= 1 + kHidReportSize) {
      // Reports are kept only while open; past kMaxQueuedReports further ones are dropped.
      if (open_ && reports_.size() < kMaxQueuedReports) {
        std::array<std::uint8_t, kHidReportSize> r;
        std::copy(buffer + 1, buffer + 1 + kHidReportSize, r.begin());
        reports_.push_back(r);
      }
    } else if ((buffer[0] == 'o' || buffer[0] == 'w') && size >= 6) {
      // Answers are filed by id; request picks its own and ignores the rest.
      answers_[getId(buffer + 1)] = std::vector<std::uint8_t>(buffer, buffer + size);
    }
  }
  // Wakes request and read waiters after any message, a state change included.
  changed_.notify_all();
  if (notify) callback_.notify();
  return true;
}

void UnitSocketPort::dropConnection() {
  bool wasPresent;
  {
    std::scoped_lock l(lock_);
    wasPresent = present_;
    present_ = false;
    open_ = false;
    // Resetting fd_ ends every request waiting on the old connection, since their over() sees a
    // different fd.
    fd_.reset();
    reports_.clear();
    error_ = "the simulated unit's server at '" + path_ + "' ended";
  }
  changed_.notify_all();
  if (wasPresent) callback_.notify();
}

bool UnitSocketPort::request(std::vector<std::uint8_t> message, std::uint32_t id, int timeoutMs,
                             std::vector<std::uint8_t>& answer) {
  std::shared_ptr<Fd> fd;
  {
    std::scoped_lock l(lock_);
    fd = fd_;
    // Answers that came after their request gave up are of no use any more.
    answers_.erase(answers_.begin(), answers_.lower_bound(id));
  }
  // The send gives up as soon as the stop flag is set, not only after its 2 s limit.
  if (!fd || !sendMessage(fd->fd, message, [this] { return stopRequested(); })) return false;
  std::unique_lock l(lock_);
  // Nothing but the stop flag tells a stop request: the wait is cut into
  // slices that look at it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Also over when fd_ changed: the connection dropped or was replaced, so no answer can come.
  const auto over = [&] { return answers_.count(id) > 0 || fd_ != fd; };
  while (!over() && !stopRequested() && std::chrono::steady_clock::now() < deadline)
    changed_.wait_until(l, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopSliceMs)),
                        over);
  const auto it = answers_.find(id);
  if (it == answers_.end()) return false;
  answer = std::move(it->second);
  answers_.erase(it);
  return true;
}

bool UnitSocketPort::present() {
  std::scoped_lock l(lock_);
  return fd_ && present_;
}

bool UnitSocketPort::open() {
  std::uint32_t id;
  {
    std::scoped_lock l(lock_);
    if (!fd_ || !present_) return false;
    id = nextId_++;
    // Set before the request goes out, so reports that arrive before or with the answer are
    // queued.
    open_ = true;  // reports that come with the answer are kept
    reports_.clear();
  }
  std::vector<std::uint8_t> m{'O'};
  putId(m, id);
  std::vector<std::uint8_t> answer;
  // answer[5] is the ok byte after the kind and the 4-byte id.
  const bool ok = request(std::move(m), id, kAnswerWaitMs, answer) && answer.size() >= 6 && answer[5] == 1;
  std::scoped_lock l(lock_);
  // The connection or the unit may have gone while waiting, so both are checked again.
  open_ = ok && fd_ && present_;
  if (!open_) {
    reports_.clear();
    if (error_.empty()) error_ = "the simulated unit at '" + path_ + "' could not be opened";
  }
  return open_;
}

void UnitSocketPort::close() {
  std::shared_ptr<Fd> fd;
  {
    std::scoped_lock l(lock_);
    if (!open_) return;
    open_ = false;
    reports_.clear();
    fd = fd_;
  }
  // The server is told without waiting for any answer; the port is already closed on this side.
  if (fd) sendMessage(fd->fd, {'C'}, [this] { return stopRequested(); });
}

bool UnitSocketPort::isOpen() const {
  std::scoped_lock l(lock_);
  return open_;
}

HidIo UnitSocketPort::write(std::span<const std::uint8_t, kHidReportSize> report, int timeoutMs) {
  std::uint32_t id;
  {
    std::scoped_lock l(lock_);
    if (!open_) return HidIo::Failed;
    id = nextId_++;
  }
  std::vector<std::uint8_t> m{'W'};
  putId(m, id);
  m.insert(m.end(), report.begin(), report.end());
  std::vector<std::uint8_t> answer;
  // The wait is at least kAnswerWaitMs: a timeoutMs of 500 still waits 2000 ms for the answer.
  if (!request(std::move(m), id, std::max(timeoutMs, kAnswerWaitMs), answer) || answer.size() < 6) {
    std::scoped_lock l(lock_);
    // No answer counts as a time-out while the port is still open. If the unit or connection went
    // away meanwhile, it counts as a failure.
    return open_ ? HidIo::TimedOut : HidIo::Failed;
  }
  if (answer[5] == 0) return HidIo::Ok;
  if (answer[5] == 1) return HidIo::TimedOut;
  // Result 2 means the server's handle failed, so the port closes here too.
  std::scoped_lock l(lock_);
  open_ = false;
  reports_.clear();
  return HidIo::Failed;
}

HidIo UnitSocketPort::read(std::span<std::uint8_t, kHidReportSize> report, int timeoutMs) {
  std::unique_lock l(lock_);
  if (!open_) return HidIo::Failed;
  // A negative timeout is treated as 0, which just checks the queue. Closing the port, or the unit
  // leaving, also ends the wait.
  changed_.wait_for(l, std::chrono::milliseconds(std::max(timeoutMs, 0)), [&] { return !reports_.empty() || !open_; });
  if (!open_) return HidIo::Failed;
  if (reports_.empty()) return HidIo::TimedOut;
  std::copy(reports_.front().begin(), reports_.front().end(), report.begin());
  reports_.pop_front();
  return HidIo::Ok;
}

std::string UnitSocketPort::lastError() const {
  std::scoped_lock l(lock_);
  return error_;
}

}  // namespace t5::sim
