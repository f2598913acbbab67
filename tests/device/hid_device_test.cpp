/*
 * Checks how HidDevice frames reports, reads replies, identifies a unit, tracks a lost connection
 * and sends keep-alives, running over either a scripted port or the simulated unit. ScriptPort
 * records every 65-byte report it is sent and answers reads from a queue of replies, sleeping out
 * the timeout when the queue is empty. The simulated unit's configuration, its fault plan and its
 * plug and unplug calls drive the identification, mode and failure cases, and RecordingEvents
 * counts the events HidDevice reports. The last tests cover the change-callback holder and
 * HidapiPort's device-node polling without udev.
 */
#include "device/hid_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "platform/hidapi_port.h"
#include "recording_events.h"
#include "sim/simulated_unit.h"
#include "support/temp_dir.h"

namespace t5::device {
namespace {

using test::RecordingEvents;
using namespace std::chrono_literals;

// A port that records raw reports and answers from a script.
class ScriptPort : public platform::HidPort {
 public:
  bool present() override { return true; }
  bool open() override { return open_ = true; }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  // Keeps a copy of each report, byte 0 included, so the tests can look at the padding.
  platform::HidIo write(std::span<const std::uint8_t, platform::kHidReportSize> r, int) override {
    written.emplace_back(r.begin(), r.end());
    return platform::HidIo::Ok;
  }
  // With no reply queued it sleeps for the whole timeout and reports TimedOut, as a silent device
  // would.
  platform::HidIo read(std::span<std::uint8_t, platform::kHidReportSize> r, int timeoutMs) override {
    if (replies.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      return platform::HidIo::TimedOut;
    }
    std::fill(r.begin(), r.end(), 0);
    // The reply is placed from byte 1 on, with byte 0 left at zero, matching the layout of written
    // reports.
    std::copy(replies.front().begin(), replies.front().end(), r.begin() + 1);
    // Replies are used up oldest first.
    replies.erase(replies.begin());
    return platform::HidIo::Ok;
  }
  void setChangeCallback(std::function<void()>) override {}
  std::vector<std::vector<std::uint8_t>> written;
  std::vector<std::vector<std::uint8_t>> replies;
  bool open_ = false;
};

TEST(HidDevice, ReportsArePaddedAndLimited) {
  ScriptPort port;
  HidDevice d(port, false, nullptr, Timing::fast());
  ASSERT_TRUE(d.open(false, true));  // loader mode: no identification
  const std::uint8_t one[] = {Cmd::LoaderErase};
  ASSERT_TRUE(d.write(one, false));
  // Each report is 65 bytes: a leading 0, then the payload, with the rest filled with 0xFF.
  ASSERT_EQ(port.written.back().size(), 65u);
  EXPECT_EQ(port.written.back()[0], 0);
  EXPECT_EQ(port.written.back()[1], Cmd::LoaderErase);
  for (std::size_t i = 2; i < 65; ++i) ASSERT_EQ(port.written.back()[i], 0xFF);
  // A 64-byte payload fills the report exactly; 65 bytes cannot fit, so that write is refused.
  const std::vector<std::uint8_t> full(64, Cmd::LoaderProgram), tooLong(65, Cmd::LoaderProgram);
  EXPECT_TRUE(d.write(full, false));
  const std::size_t before = port.written.size();
  EXPECT_FALSE(d.write(tooLong, false));
  // The loader hears nothing but its own commands and identification.
  EXPECT_FALSE(d.write(buildWorkingMode(1), false));
  EXPECT_EQ(port.written.size(), before);

  // A reply to another command is dropped; the connection stays open.
  port.replies = {{93, 1}};
  std::vector<std::uint8_t> reply;
  EXPECT_FALSE(d.read(Cmd::ActivePreset, reply, 50, true));
  EXPECT_TRUE(d.isOpen());
}

TEST(HidDevice, PolledReadsWaitAtLeastOneStep) {
  ScriptPort port;
  HidDevice d(port, false, nullptr, Timing::fast());
  ASSERT_TRUE(d.open(false, true));
  std::vector<std::uint8_t> reply;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(d.readPolled(Cmd::TestProgress, reply, 10, nullptr, false), HidDevice::PollTimedOut);
  // A 10 ms timeout must still take at least 15 ms before PollTimedOut is returned.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));
  // With the abort flag already set, the poll returns PollAborted even with a timeout of -1.
  std::atomic<int> abort{1};
  EXPECT_EQ(d.readPolled(Cmd::TestProgress, reply, -1, &abort, false), HidDevice::PollAborted);
}

TEST(HidDevice, IdentifiesTheUnitAndComparesVersions) {
  struct Case {
    std::array<std::uint8_t, 4> firmware;
    int result;
  };
  for (const Case& c : {Case{{1, 1, 7, 2}, 1}, Case{{1, 2, 0, 0}, -1}, Case{{1, 0, 9, 9}, -2}, Case{{2, 0, 0, 0}, -1}}) {
    sim::UnitConfig cfg;
    cfg.firmware = c.firmware;
    cfg.remote = {1, 5};
    sim::SimulatedUnit unit(cfg);
    RecordingEvents ev;
    HidDevice d(unit, false, &ev, Timing::fast());
    ASSERT_TRUE(d.open(true, false));
    EXPECT_EQ(d.compareVersion(1, 1), c.result);
    EXPECT_TRUE(d.remote().present);
    EXPECT_EQ(d.remote().version, (std::array<std::uint8_t, 2>{1, 5}));
    const auto serial = d.serial();
    EXPECT_EQ(std::string(serial.begin(), serial.end()), "T5DSP-SIM-0001");
    // Opening the device identifies the unit once, so each event is reported exactly once.
    EXPECT_EQ(ev.count("version4"), 1);
    EXPECT_EQ(ev.count("serial"), 1);
  }
}

TEST(HidDevice, WrongModeAndExpansionAreReported) {
  sim::UnitConfig inLoader;
  inLoader.loaderMode = true;
  inLoader.expansion = false;
  sim::SimulatedUnit a(inLoader);
  RecordingEvents ev;
  HidDevice target(a, false, &ev, Timing::fast());
  // A unit in its loader, opened by a device that is not in rescue mode, is refused with
  // mismatch-3 and also reports the missing expansion.
  EXPECT_FALSE(target.open(true, false));
  EXPECT_EQ(ev.count("mismatch-3"), 1);
  EXPECT_EQ(ev.count("expansion0"), 1);

  sim::SimulatedUnit b;
  RecordingEvents ev2;
  HidDevice rescue(b, true, &ev2, Timing::fast());
  // A rescue device opening a unit in normal mode is refused with mismatch-4.
  EXPECT_FALSE(rescue.open(true, false));
  EXPECT_EQ(ev2.count("mismatch-4"), 1);

  sim::SimulatedUnit c(inLoader);
  RecordingEvents ev3;
  HidDevice rescueOk(c, true, &ev3, Timing::fast());
  // A rescue device opening a loader unit succeeds and reads the loader's version.
  EXPECT_TRUE(rescueOk.open(true, false));
  EXPECT_EQ(ev3.count("version5"), 1);
  EXPECT_EQ(ev3.count("loader-version"), 1);
}

TEST(HidDevice, LostRefusesEverythingUntilCleared) {
  sim::SimulatedUnit unit;
  RecordingEvents ev;
  HidDevice d(unit, false, &ev, Timing::fast());
  ASSERT_TRUE(d.open(true, false));
  unit.unplug();
  // A write to an unplugged unit marks the device as lost and closes it, reporting "lost" once.
  EXPECT_FALSE(d.write(buildKeepAlive(), true));
  EXPECT_TRUE(d.isLost());
  EXPECT_FALSE(d.isOpen());
  EXPECT_EQ(ev.count("lost"), 1);
  unit.plug();
  // Once lost, open keeps failing even after the unit is plugged back in, until clearLost is
  // called.
  EXPECT_FALSE(d.open(true, false));  // still lost
  d.clearLost();
  EXPECT_TRUE(d.open(true, false));

  sim::SimulatedUnit absent;
  absent.unplug();
  RecordingEvents ev2;
  HidDevice none(absent, false, &ev2, Timing::fast());
  EXPECT_FALSE(none.open(true, false));
  EXPECT_EQ(ev2.count("lost-notfound"), 1);
}

TEST(HidDevice, KeepAliveGoesOutOnEveryTwentySecondCall) {
  sim::SimulatedUnit unit;
  HidDevice d(unit, false, nullptr, Timing::fast());
  ASSERT_TRUE(d.open(true, false));
  unit.clearPacketLog();
  // With a keep-alive on every twentieth call, 44 calls send one on the 20th and one on the 40th,
  // so 2 in all.
  for (int i = 0; i < 44; ++i) d.keepAlive();
  int keepAlives = 0;
  for (const auto& e : unit.packetLog()) keepAlives += e.fromHost && e.bytes[0] == Cmd::KeepAlive ? 1 : 0;
  EXPECT_EQ(keepAlives, 2);
}

TEST(HidDevice, AWriteTimeOutKeepsTheConnectionAGoneUnitDoesNot) {
  for (bool unplug : {false, true}) {
    sim::SimulatedUnit unit;
    RecordingEvents ev;
    HidDevice d(unit, false, &ev, Timing::fast());
    ASSERT_TRUE(d.open(true, false));
    if (unplug) unit.unplug();
    else unit.setFaults({.timeOutWrite = unit.packetsReceived() + 1});
    EXPECT_FALSE(d.write(buildWorkingMode(0), true));
    EXPECT_EQ(d.isOpen(), !unplug);
    EXPECT_EQ(d.isLost(), unplug);
    EXPECT_EQ(ev.count("lost"), unplug ? 1 : 0);
    std::vector<std::uint8_t> reply;
    // After a timed-out write the connection still works for a request and its reply; after an
    // unplug it does not.
    EXPECT_EQ(d.exchange(buildRequest(Cmd::WorkingMode), reply, 300), !unplug);
  }
}

TEST(HidDevice, OpenTellsWhyItFailed) {
  struct Case {
    const char* name;
    bool plugged;
    sim::FaultPlan faults;
    bool loader;
    HidDevice::OpenFailure failure;
  };
  const Case cases[] = {
      {"no unit", false, {}, false, HidDevice::OpenFailure::NotFound},
      {"no answer to the identification", true, {.dropReplyTo = 1}, false, HidDevice::OpenFailure::NotIdentified},
      {"in its loader", true, {}, true, HidDevice::OpenFailure::WrongMode},
      {"fine", true, {}, false, HidDevice::OpenFailure::None},
  };
  for (const Case& c : cases) {
    sim::UnitConfig cfg;
    cfg.loaderMode = c.loader;
    sim::SimulatedUnit unit(cfg);
    if (!c.plugged) unit.unplug();
    unit.setFaults(c.faults);
    HidDevice d(unit, false, nullptr, Timing::fast());
    // open returns true only when there is no failure, and lastOpenFailure gives the reason in
    // every case.
    EXPECT_EQ(d.open(false, false), c.failure == HidDevice::OpenFailure::None) << c.name;
    EXPECT_EQ(d.lastOpenFailure(), c.failure) << c.name;
  }
}

TEST(HidPort, ReplacingTheChangeCallbackWaitsForACallUnderWay) {
  platform::ChangeCallback callback;
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  callback.set([&] {
    entered.set_value();
    released.wait();
  });
  // The notifier stays inside the callback until release is set.
  std::thread notifier([&] { callback.notify(); });
  entered.get_future().wait();
  std::atomic<bool> replaced{false};
  // Replacing the callback must block while the old one is still running.
  std::thread replacer([&] {
    callback.set(nullptr);
    replaced = true;
  });
  std::this_thread::sleep_for(50ms);
  // 50 ms is enough time for the replacer to finish if set did not wait.
  EXPECT_FALSE(replaced);  // the owner of the old callback must not go away yet
  release.set_value();
  replacer.join();
  notifier.join();
  EXPECT_TRUE(replaced);
}

TEST(HidapiPort, WithoutTheUdevMonitorItLooksAtTheDeviceNodes) {
  t5::test::TempDir dev;
  // Without udev the port checks nodeFolder every 10 ms for changes.
  platform::HidapiPort port({.useUdev = false, .nodeFolder = dev.path.string(), .pollMs = 10});
  std::atomic<int> changes{0};
  port.setChangeCallback([&] { ++changes; });
  EXPECT_FALSE(port.monitoring());
  // Waits up to 300 steps of 10 ms for the count to reach n, then returns whatever count was
  // reached.
  const auto waitFor = [&](int n) {
    for (int i = 0; i < 300 && changes < n; ++i) std::this_thread::sleep_for(10ms);
    return changes.load();
  };
  // Creating and then removing a hidraw node each give exactly one change.
  dev.put("hidraw7", "");
  EXPECT_EQ(waitFor(1), 1);
  std::filesystem::remove(dev.path / "hidraw7");
  EXPECT_EQ(waitFor(2), 2);
  // Cleared before the lambda's captured counter and the temporary folder go out of scope.
  port.setChangeCallback(nullptr);
}

// A port made and dropped beside another in use, as a start-up check beside
// the worker does: neither may disturb hidapi's shared state (before, the
// second port's init and exit freed it under the first).
TEST(HidapiPort, PortsInOneProcessShareHidapi) {
  const platform::HotplugOptions options{.useUdev = false, .nodeFolder = "/nonexistent", .pollMs = 5};
  // The worker is used on another thread while short-lived ports are created and destroyed beside
  // it.
  platform::HidapiPort worker(options);
  std::atomic<bool> run{true};
  std::thread user([&] {
    while (run) {
      (void)worker.present();
      (void)worker.open();
    }
  });
  // 300 ports, each created, asked whether a unit is present, and destroyed, give many chances to
  // disturb the worker's use.
  for (int i = 0; i < 300; ++i) {
    platform::HidapiPort other(options);
    (void)other.present();
  }
  run = false;
  user.join();
  // No unit is present, so the worker must end the test closed.
  EXPECT_FALSE(worker.isOpen());
}

}  // namespace
}  // namespace t5::device
