// How a program reaches a unit besides USB: a simulated unit served over a
// Unix socket (its cable pulled and reinserted from outside, the server
// ended and started again), and the packet log written for any unit.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <thread>

#include "device/packet_log.h"
#include "device/packets.h"
#include "device/worker.h"
#include "recording_events.h"
#include "sim/socket_unit.h"
#include "support/temp_dir.h"
#include "t5/version.h"

namespace t5::device::test {
namespace {

using namespace std::chrono_literals;

// One simulated unit served from a private folder.
struct Served {
  t5::test::TempDir dir;
  std::string path = (dir.path / "unit.sock").string();
  sim::SimulatedUnit unit;
  std::unique_ptr<sim::UnitSocketServer> server;
  std::thread serving;

  void start() {
    server = std::make_unique<sim::UnitSocketServer>(unit);
    std::string error;
    ASSERT_TRUE(server->listen(path, error)) << error;
    serving = std::thread([this] { server->run(); });
  }
  void end() {
    if (!server) return;
    server->stop();
    serving.join();
    server.reset();
  }
  ~Served() { end(); }
};

TEST(SocketUnit, TheWorkerFollowsTheCableAndTheServer) {
  Served s;
  s.start();
  sim::UnitSocketPort port(s.path);
  auto setup = std::make_unique<t5::Setup>();
  setup->resetToFactory();
  RecordingEvents events;
  Worker worker(port, *setup, events, WorkerOptions{false, Timing::fast(), kProgramVersion});
  worker.start();
  ASSERT_TRUE(events.waitFor("sync-read"));
  worker.jobs().readJob = 1;
  ASSERT_TRUE(events.waitFor("read-ok"));
  worker.jobs().readJob = 0;
  EXPECT_EQ(worker.readBackResult().exchanges, 557);

  // The unit keeps running while its cable is out: what it was sent survives.
  sim::UnitState tuned = s.unit.running();
  tuned.startupDelay = 3100;
  s.unit.setRunning(tuned);
  events.clear();
  std::string error;
  ASSERT_TRUE(sim::sendCableCommand(s.path, false, error)) << error;
  ASSERT_TRUE(events.waitFor("lost"));
  ASSERT_TRUE(sim::sendCableCommand(s.path, true, error)) << error;
  // As the user interface does when the user asks to reconnect: the worker
  // reopens, and the setup is read again.
  const auto readAgain = [&] {
    events.clear();
    worker.jobs().readDone = 0;
    worker.jobs().readJob = 1;
    worker.requestReconnect();
    const bool ok = events.waitFor("read-ok");
    worker.jobs().readJob = 0;
    return ok;
  };
  ASSERT_TRUE(readAgain());
  EXPECT_EQ(s.unit.running().startupDelay, 3100);

  // Ending the server is a power cut: the unit is gone; a new server at the
  // same path is found as an arrival.
  events.clear();
  s.end();
  ASSERT_TRUE(events.waitFor("lost"));
  s.start();
  for (int i = 0; i < 500 && !port.present(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(port.present()) << "the new server was found";
  ASSERT_TRUE(readAgain());
  worker.stop();
}

// A server that shows a unit and opens it, then answers nothing more: a
// served unit whose process was stopped. A deaf one no longer even reads,
// so the program's messages fill the socket.
struct FrozenServer {
  explicit FrozenServer(bool deafAfterOpen = false) : deaf(deafAfterOpen) { serve(); }
  bool deaf;
  std::atomic<bool> openAnswered{false};
  t5::test::TempDir dir;
  std::string path = (dir.path / "unit.sock").string();
  int listenFd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  std::atomic<bool> writeSeen{false};
  std::atomic<bool> done{false};
  std::thread serving;

  void serve() {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd, 4) != 0) return;
    serving = std::thread([this] {
      int client = -1;
      while (!done && client < 0) {
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      }
      std::uint8_t m[128];
      while (!done && client >= 0) {
        if (deaf && openAnswered) {
          std::this_thread::sleep_for(10ms);
          continue;
        }
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::recv(client, m, sizeof m, 0);
        if (n <= 0) break;
        if (m[0] == 'H') {
          const std::uint8_t present[] = {'S', 1};
          ::send(client, present, sizeof present, MSG_NOSIGNAL);
        } else if (m[0] == 'O' && n >= 5) {
          const std::uint8_t opened[] = {'o', m[1], m[2], m[3], m[4], 1};
          ::send(client, opened, sizeof opened, MSG_NOSIGNAL);
          openAnswered = true;
        } else if (m[0] == 'W') {
          writeSeen = true;  // and never an answer
        }
      }
      if (client >= 0) ::close(client);
    });
  }
  ~FrozenServer() {
    done = true;
    if (serving.joinable()) serving.join();
    ::close(listenFd);
  }
};

// Closing the program stops the worker while its write waits for a server
// that froze: the stop ends that wait, not the write's 5 s time-out.
TEST(SocketUnit, AStopEndsAWriteWaitingForAFrozenServer) {
  FrozenServer server;
  ASSERT_TRUE(server.serving.joinable()) << "cannot serve at " << server.path;
  sim::UnitSocketPort port(server.path);
  auto setup = std::make_unique<t5::Setup>();
  setup->resetToFactory();
  RecordingEvents events;
  Worker worker(port, *setup, events, WorkerOptions{false, Timing{}, kProgramVersion});
  ASSERT_GE(Timing{}.writeTimeoutMs, 5000);
  worker.start();
  for (int i = 0; i < 500 && !server.writeSeen; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(server.writeSeen) << "the worker's first request reached the server";
  std::this_thread::sleep_for(50ms);  // well inside the wait for its answer
  EXPECT_TRUE(worker.stop(1000)) << "the worker still waits for the write's answer";
}

// A server that stops reading lets the socket fill; once it is full a send
// would wait for room for ever, so a stop must end that wait too.
TEST(SocketUnit, AStopEndsAWriteTheServerNoLongerReads) {
  FrozenServer server(true);
  ASSERT_TRUE(server.serving.joinable()) << "cannot serve at " << server.path;
  std::atomic<int> stop{0};
  std::atomic<bool> finished{false};
  {
    sim::UnitSocketPort port(server.path);
    for (int i = 0; i < 200 && !port.present(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(port.open());
    port.setStopFlag(&stop);
    stop = 1;  // the program is closing
    std::thread writer([&] {
      std::array<std::uint8_t, platform::kHidReportSize> r{};
      for (int i = 0; i < 2000; ++i) port.write(r, 5000);  // far more than the socket holds
      finished = true;
    });
    for (int i = 0; i < 300 && !finished; ++i) std::this_thread::sleep_for(10ms);
    const bool ended = finished.load();
    if (!ended) server.done = true;  // lets the stuck send go when the server closes
    writer.join();
    port.setStopFlag(nullptr);
    EXPECT_TRUE(ended) << "a write with the stop flag raised waited for room in the socket";
  }
}

TEST(SocketUnit, IsServedOnlyFromAPrivateFolder) {
  t5::test::TempDir dir;
  sim::SimulatedUnit unit;
  std::string error;
  const std::string path = (dir.path / "unit.sock").string();

  ::chmod(dir.path.c_str(), 0777);
  sim::UnitSocketServer open(unit);
  EXPECT_FALSE(open.listen(path, error));
  EXPECT_NE(error.find("writable by you alone"), std::string::npos) << error;

  ::chmod(dir.path.c_str(), 0700);
  std::ofstream(dir.path / "file.sock") << "x";
  EXPECT_FALSE(open.listen((dir.path / "file.sock").string(), error));
  EXPECT_NE(error.find("is not a socket"), std::string::npos) << error;

  {
    sim::UnitSocketServer first(unit);
    ASSERT_TRUE(first.listen(path, error)) << error;
    std::thread serving([&] { first.run(); });
    sim::UnitSocketServer second(unit);
    EXPECT_FALSE(second.listen(path, error)) << "a live server keeps its socket";
    EXPECT_NE(error.find("served at"), std::string::npos) << error;
    first.stop();
    serving.join();
  }
  EXPECT_FALSE(std::filesystem::exists(path)) << "the socket goes with its server";
}

TEST(PacketLog, WritesEveryReportMovedAndNothingElse) {
  t5::test::TempDir dir;
  sim::SimulatedUnit unit;
  std::string error;
  const std::string path = (dir.path / "packets.log").string();
  auto log = PacketLogPort::open(unit, path, error);
  ASSERT_NE(log, nullptr) << error;
  ASSERT_TRUE(log->open());
  std::array<std::uint8_t, platform::kHidReportSize> request{};
  const Packet identify = buildRequest(Cmd::Identify);
  std::copy(identify.begin(), identify.end(), request.begin() + 1);
  ASSERT_EQ(log->write(request, 1000), platform::HidIo::Ok);
  std::array<std::uint8_t, platform::kHidReportSize> reply{};
  ASSERT_EQ(log->read(reply, 1000), platform::HidIo::Ok);
  EXPECT_EQ(log->read(reply, 20), platform::HidIo::TimedOut) << "nothing more to read";
  unit.unplug();
  EXPECT_NE(log->write(request, 100), platform::HidIo::Ok);
  log.reset();

  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u) << "a read that brought nothing and a failed write leave no line";
  const auto fields = [](const std::string& l) {
    std::istringstream f(l);
    double seconds = -1;
    std::string direction, hex;
    int command = -1;
    f >> seconds >> direction >> command >> hex;
    return std::make_tuple(seconds >= 0, direction, command, hex);
  };
  const auto [time0, dir0, cmd0, hex0] = fields(lines[0]);
  const auto [time1, dir1, cmd1, hex1] = fields(lines[1]);
  EXPECT_TRUE(time0 && time1);
  EXPECT_EQ(dir0, ">");
  EXPECT_EQ(dir1, "<");
  EXPECT_EQ(cmd0, Cmd::Identify);
  EXPECT_EQ(cmd1, Cmd::Identify);
  EXPECT_EQ(hex0.size(), 128u);
  EXPECT_EQ(hex0.substr(0, 4), "ccff") << "the 64 bytes after the report number";
  EXPECT_EQ(hex1.size(), 128u);
}

TEST(PacketLog, AFileThatCannotBeWrittenIsReportedOnce) {
  sim::SimulatedUnit unit;
  std::string error;
  auto log = PacketLogPort::open(unit, "/dev/full", error);
  ASSERT_NE(log, nullptr) << error;
  ASSERT_TRUE(log->open());
  std::array<std::uint8_t, platform::kHidReportSize> request{}, reply{};
  const Packet identify = buildRequest(Cmd::Identify);
  std::copy(identify.begin(), identify.end(), request.begin() + 1);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(log->write(request, 1000), platform::HidIo::Ok) << "the unit is served all the same";
    EXPECT_EQ(log->read(reply, 1000), platform::HidIo::Ok);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot write the packet log '/dev/full'"), std::string::npos) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << "once: " << said;
}

}  // namespace
}  // namespace t5::device::test
