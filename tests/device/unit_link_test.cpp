// How a program reaches a unit besides USB: a simulated unit served over a
// Unix socket (its cable pulled and reinserted from outside, the server
// ended and started again), and the packet log written for any unit.

#include <gtest/gtest.h>
#include <sys/stat.h>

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
