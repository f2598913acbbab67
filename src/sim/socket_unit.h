#pragma once

// A simulated unit served to other processes over a Unix socket, so that a
// test or a curious user can pull its cable under a running program.
//
// UnitSocketServer serves one SimulatedUnit: every client that says it is a
// port gets its own handle on the unit (as another program opening the real
// unit would), sees every report the unit sends while its handle is open,
// and hears when the unit is unplugged and plugged back in. A client that
// says it is a cable pulls or reinserts the unit's cable; the unit keeps its
// running state, as a unit powered by the car does. Ending the server is a
// power cut: what was not finalized is gone.
//
// UnitSocketPort is the HidPort on the client side: present while the
// server answers and the unit is plugged in, reports moved one per message,
// arrival and removal reported through the change callback as the real
// unit's port does. When the server goes away the port fails and the unit
// counts as removed; a server started again at the same path is found
// within a fraction of a second and reported as an arrival.
// A write waits for the server's answer at most its time-out (and at least
// 2 s); a stop flag (see HidPort) ends that wait within milliseconds, so a
// server that froze does not hold up a program that is closing.
//
// Safety. The socket is made in a folder that belongs to the user and that
// nobody else may write, with mode 0600, and both sides check the peer's
// credentials (SO_PEERCRED): a process of another user is refused, so that
// nobody can drive or impersonate the unit of someone else.
//
// Wire: SOCK_SEQPACKET, one message per datagram, a kind byte first.
//   client -> server: 'H' "T5SIM1" role ('P' port, 'U' unplug, 'L' plug);
//                     'O' id4 (open); 'C' (close); 'W' id4 report65 (write)
//   server -> client: 'S' present1; 'o' id4 ok1; 'w' id4 result1 (0 ok,
//                     1 timed out, 2 failed); 'R' report65; 'K' (cable done)

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "simulated_unit.h"

namespace t5::sim {

// Whether a socket may be made at path: its folder belongs to the user and
// nobody else may write into it, and nothing but a stale socket is in the
// way. False with a sentence in error.
bool checkSocketPlace(const std::string& path, std::string& error);

class UnitSocketServer {
 public:
  // allowedUid: the only user whose processes are served (the server's own).
  explicit UnitSocketServer(SimulatedUnit& unit, uid_t allowedUid = ::geteuid());
  // Stops serving, ends every client and removes the socket.
  ~UnitSocketServer();
  UnitSocketServer(const UnitSocketServer&) = delete;
  UnitSocketServer& operator=(const UnitSocketServer&) = delete;

  // Makes the socket (see checkSocketPlace); a stale socket of an ended
  // server is replaced, a live one is refused.
  bool listen(const std::string& path, std::string& error);
  // Serves until stop(); call it on one thread.
  void run();
  // Any thread; run() returns soon after.
  void stop();
  // Connections refused because they came from another user.
  int refusedPeers() const { return refused_.load(); }

 private:
  struct Client;
  void serveClient(Client& c);
  void forward(Client& c);

  SimulatedUnit& unit_;
  uid_t allowedUid_;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::string path_;
  std::atomic<int> refused_{0};
  std::list<std::unique_ptr<Client>> clients_;  // touched by run() only
};

// Pulls (plug false) or reinserts (plug true) the cable of the unit served at path.
bool sendCableCommand(const std::string& path, bool plug, std::string& error);

class UnitSocketPort : public platform::HidPort {
 public:
  // Tries to reach the server at once (so that a command finds the unit
  // right away), then keeps trying in the background.
  explicit UnitSocketPort(std::string path);
  ~UnitSocketPort() override;
  UnitSocketPort(const UnitSocketPort&) = delete;
  UnitSocketPort& operator=(const UnitSocketPort&) = delete;

  bool present() override;
  bool open() override;
  void close() override;
  bool isOpen() const override;
  platform::HidIo write(std::span<const std::uint8_t, platform::kHidReportSize> report, int timeoutMs) override;
  platform::HidIo read(std::span<std::uint8_t, platform::kHidReportSize> report, int timeoutMs) override;
  void setChangeCallback(std::function<void()> onChange) override { callback_.set(std::move(onChange)); }
  std::string lastError() const override;

 private:
  struct Fd;
  std::shared_ptr<Fd> connectOnce();
  void run();
  bool receive(const std::shared_ptr<Fd>& fd);
  void dropConnection();
  // Sends a request and waits for its answer; false when none came.
  bool request(std::vector<std::uint8_t> message, std::uint32_t id, int timeoutMs, std::vector<std::uint8_t>& answer);

  std::string path_;
  int stopPipe_[2] = {-1, -1};
  mutable std::mutex lock_;  // everything below; never held while sending or receiving
  std::condition_variable changed_;
  std::shared_ptr<Fd> fd_;
  bool present_ = false;
  bool open_ = false;
  std::deque<std::array<std::uint8_t, platform::kHidReportSize>> reports_;
  std::map<std::uint32_t, std::vector<std::uint8_t>> answers_;
  std::uint32_t nextId_ = 1;
  std::string error_;
  platform::ChangeCallback callback_;
  std::thread thread_;
};

}  // namespace t5::sim
