// The sequences against the simulated unit, through the real HidDevice, and
// the worker thread running them as the program does.

#include "device/transfer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

#include "device/encoding.h"
#include "device/worker.h"
#include "model/filter_design.h"
#include "model/setup_file.h"
#include "model/setup_listener.h"
#include "platform/file_lock.h"
#include "recording_events.h"
#include "sim/simulated_unit.h"
#include "support/firmware_image.h"
#include "support/temp_dir.h"
#include "t5/version.h"

namespace t5::device {
namespace {

using test::RecordingEvents;
using namespace std::chrono_literals;

// A setup that differs from the factory one in every kind of item.
void customise(Setup& s) {
  s.resetToFactory();
  SetupModel& m = s.model;
  m.record(0, 2).eqGain[4] = 5.5f;
  m.record(1, 3).eqGain[30] = -11.25f;
  m.record(1, 3).eqMark[30] = 1;
  m.record(0, 0).crossover.invertPhase = 1;
  m.record(1, 6).crossover.filterType = FilterType::LowPass;
  m.record(1, 6).crossover.butterworth = 1;
  m.record(1, 6).crossover.loPassSlope = 18;
  m.record(1, 6).crossover.loPassFreq = 2750;
  m.record(0, 5).eqOff = 1;
  m.setDelayInputs(0, 4, 300, 120, -6);
  m.setDelayInputs(1, 1, 10, 700, 20);
  m.setListeningPoint(0, 2);
  m.setListeningPoint(1, 3);
  m.recomputeAll(0);
  m.recomputeAll(1);
  s.levels.setLevel(0, 1, -12.5f);
  s.levels.setLevel(1, 7, -30.0f);
  s.levels.setVolume(-20.0f);
  s.levels.setSubVol(-6.0f);
  s.unit.setDelays(1500, 3000);
  s.unit.setOutputSetting(1, 0);
  s.unit.setWorkingMode(0);
}

void expectSameSetup(t5::Setup& a, t5::Setup& b) {
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(a.model.listeningPoint(p), b.model.listeningPoint(p));
    for (int o = 0; o < 8; ++o) {
      SCOPED_TRACE(testing::Message() << "preset " << p << " output " << o);
      const ChannelRecord& x = a.model.record(p, o);
      const ChannelRecord& y = b.model.record(p, o);
      EXPECT_EQ(x.outputIndex, y.outputIndex);
      EXPECT_EQ(x.position, y.position);
      EXPECT_EQ(x.speakerType, y.speakerType);
      EXPECT_EQ(x.speakerVariant, y.speakerVariant);
      EXPECT_EQ(x.crossover.filterType, y.crossover.filterType);
      EXPECT_EQ(x.crossover.butterworth, y.crossover.butterworth);
      EXPECT_EQ(x.crossover.loPassFreq, y.crossover.loPassFreq);
      EXPECT_EQ(x.crossover.hiPassFreq, y.crossover.hiPassFreq);
      EXPECT_EQ(x.crossover.loPassSlope, y.crossover.loPassSlope);
      EXPECT_EQ(x.crossover.invertPhase, y.crossover.invertPhase);
      EXPECT_EQ(x.crossover.lrLink, y.crossover.lrLink);
      EXPECT_EQ(x.crossover.distance, y.crossover.distance);
      EXPECT_EQ(x.crossover.delay, y.crossover.delay);
      EXPECT_EQ(x.crossover.fineDelay, y.crossover.fineDelay);
      EXPECT_EQ(std::memcmp(x.eqGain, y.eqGain, sizeof x.eqGain), 0);
      EXPECT_EQ(std::memcmp(x.eqMark, y.eqMark, sizeof x.eqMark), 0);
      EXPECT_EQ(x.eqOff, y.eqOff);
      EXPECT_EQ(x.eqLink, y.eqLink);
      EXPECT_NEAR(a.levels.level(p, o), b.levels.level(p, o), 1e-4);
    }
  }
  EXPECT_NEAR(a.levels.volume(), b.levels.volume(), 1e-4);
  EXPECT_NEAR(a.levels.subVol(), b.levels.subVol(), 1e-4);
  EXPECT_EQ(a.unit.startupDelay(), b.unit.startupDelay());
  EXPECT_EQ(a.unit.shutdownDelay(), b.unit.shutdownDelay());
  EXPECT_EQ(a.unit.outputSetting(0), b.unit.outputSetting(0));
  EXPECT_EQ(a.unit.workingMode(), b.unit.workingMode());
}

struct Direct {
  sim::SimulatedUnit unit;
  RecordingEvents events;
  HidDevice device{unit, false, &events, Timing::fast()};
  explicit Direct(sim::UnitConfig cfg = {}) : unit(cfg) {}
};

bool writeSetup(Direct& d, t5::Setup& s) {
  TransferContext c{d.device, s, &d.events, nullptr};
  std::atomic<int> state{UpdateState::Confirmed}, wizard{0};
  return writeAll(c, state, wizard) && state == UpdateState::Success;
}

int countPackets(const sim::SimulatedUnit& u, std::uint8_t command, int channel = -1) {
  int n = 0;
  for (const auto& e : u.packetLog())
    if (e.fromHost && e.bytes[0] == command && e.bytes[1] == kWriteMarker && (channel < 0 || e.bytes[3] == channel))
      ++n;
  return n;
}

TEST(Transfer, WriteAllThenReadBackGivesTheSameSetup) {
  Direct d;
  ASSERT_TRUE(d.device.open(true, false));
  auto a = std::make_unique<t5::Setup>();
  customise(*a);
  ASSERT_TRUE(writeSetup(d, *a));

  auto b = std::make_unique<t5::Setup>();
  b->resetToFactory();
  TransferContext c{d.device, *b, &d.events, nullptr};
  ReadBackResult r;
  ASSERT_TRUE(readBack(c, r));
  EXPECT_EQ(r.exchanges, 557);
  applyReadBack(*b, r);
  expectSameSetup(*a, *b);
  for (int f = 0; f < kFlagsPerOutput; ++f) EXPECT_EQ(b->model.changeFlag(1, 3, f), 0);
}

int countPackets(const sim::SimulatedUnit& u, std::uint8_t command, int preset, int channel) {
  int n = 0;
  for (const auto& e : u.packetLog())
    if (e.fromHost && e.bytes[0] == command && e.bytes[1] == kWriteMarker && e.bytes[2] == preset &&
        e.bytes[3] == channel)
      ++n;
  return n;
}

TEST(Transfer, UnassignedOutputsAreNeverSent) {
  Direct d;
  ASSERT_TRUE(d.device.open(true, false));
  auto s = std::make_unique<t5::Setup>();
  s->resetToFactory();
  for (int p = 0; p < 2; ++p) {
    ChannelRecord& r = s->model.record(p, 7);
    r.outputIndex = r.position = r.speakerType = -1;
  }
  ASSERT_TRUE(writeSetup(d, *s));
  for (std::uint8_t c : {Cmd::EqBand, Cmd::Crossover, Cmd::Delay}) EXPECT_EQ(countPackets(d.unit, c, 7), 0) << int(c);
  EXPECT_EQ(countPackets(d.unit, Cmd::Crossover, 6), 2);
}

// An item the unit cannot take is not sent, and the write says it failed:
// otherwise the unit keeps other settings than the program shows as written.
TEST(Transfer, AnItemThatCannotBeSentFailsTheWrite) {
  struct Case {
    const char* what;
    std::uint8_t command;
    std::function<void(SetupModel&)> edit;  // of preset A, output 5 (a Linkwitz high pass)
  };
  const Case cases[] = {
      {"Linkwitz 18 dB on the side in use", Cmd::Crossover,
       [](SetupModel& m) {
         m.record(0, 5).crossover.hiPassSlope = 18.0f;
         m.record(0, 5).crossover.hiPassSlopeCmd = 40019;
       }},
      {"Linkwitz 6 dB on the side in use", Cmd::Crossover, [](SetupModel& m) { m.record(0, 5).crossover.hiPassSlope = 6.0f; }},
      {"721 samples of delay", Cmd::Delay, [](SetupModel& m) { m.setDelayInputs(0, 5, 0, 700, 21); }},
  };
  for (const Case& c : cases) {
    Direct d;
    ASSERT_TRUE(d.device.open(true, false));
    auto s = std::make_unique<t5::Setup>();
    s->resetToFactory();
    c.edit(s->model);
    EXPECT_FALSE(writeSetup(d, *s)) << c.what;
    EXPECT_EQ(countPackets(d.unit, c.command, 0, 5), 0) << c.what;
    EXPECT_EQ(countPackets(d.unit, c.command, 1, 5), 1) << c.what;  // everything else still went
    EXPECT_EQ(s->model.changeFlag(0, 5, c.command == Cmd::Delay ? Flag::Delay : Flag::Crossover), 0) << c.what;
  }
}

TEST(Transfer, AMalformedReplyFailsTheReadAndChangesNothing) {
  // Exchanges 6, 40 and 300 answer crossover, band and delay requests, 540 a
  // level request: each names what it answers, and a wrong name fails.
  for (int corrupt : {6, 40, 300, 540}) {
    Direct d;
    ASSERT_TRUE(d.device.open(true, false));
    const int before = d.unit.packetsReceived();
    d.unit.setFaults({.corruptReplyTo = before + corrupt});
    auto s = std::make_unique<t5::Setup>();
    s->resetToFactory();
    const auto saved = writeSetupFile(*s, kProgramVersion);
    TransferContext c{d.device, *s, nullptr, nullptr};
    ReadBackResult r;
    EXPECT_FALSE(readBack(c, r)) << corrupt;
    EXPECT_EQ(writeSetupFile(*s, kProgramVersion), saved);
  }
}

TEST(Transfer, LateAndStrayRepliesDoNotPoisonTheConnection) {
  // A reply that missed its time-out still arrives, and every handle on the
  // unit hears the replies to another program's requests.
  {
    Direct d;
    ASSERT_TRUE(d.device.open(true, false));
    auto s = std::make_unique<t5::Setup>();
    TransferContext c{d.device, *s, nullptr, nullptr};
    d.unit.setFaults({.delayReplyTo = d.unit.packetsReceived() + 20, .delayMs = 450});
    ReadBackResult r;
    EXPECT_FALSE(readBack(c, r));
    EXPECT_EQ(r.exchanges, 20);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(readBack(c, r)) << i;  // the late reply lands in the first
  }
  {
    Direct d;
    ASSERT_TRUE(d.device.open(true, false));
    auto other = d.unit.secondPort();
    ASSERT_TRUE(other->open());
    std::atomic<bool> reading{true};
    std::thread chatter([&] {
      std::array<std::uint8_t, platform::kHidReportSize> report{};
      report[1] = Cmd::WorkingMode;
      report[2] = kRequestMarker;
      while (reading) {
        other->write(report, 100);
        std::this_thread::sleep_for(200us);
      }
    });
    auto s = std::make_unique<t5::Setup>();
    TransferContext c{d.device, *s, nullptr, nullptr};
    ReadBackResult r;
    const bool ok = readBack(c, r);
    reading = false;
    chatter.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(r.exchanges, 557);
  }
}

TEST(Transfer, DelayRepliesAreSignedAndLandInTheModelsRange) {
  struct Case {
    std::int16_t distance, delay, fine;
    int wantDistance, wantDelay, wantFine;
  };
  for (const Case& k : {Case{-1, -1, 0, 0, 0, 0}, Case{300, 120, -6, 300, 120, -6}, Case{900, 800, 0, 720, 720, 0},
                        Case{10, 700, 40, 10, 700, 20}, Case{10, 5, -30, 10, 5, -5}}) {
    Direct d;
    ASSERT_TRUE(d.device.open(true, false));
    sim::UnitState u = d.unit.running();
    u.presets[1][2].distance = k.distance;
    u.presets[1][2].delay = k.delay;
    u.presets[1][2].fineDelay = k.fine;
    d.unit.setRunning(u);
    auto s = std::make_unique<t5::Setup>();
    s->resetToFactory();
    TransferContext c{d.device, *s, nullptr, nullptr};
    ReadBackResult r;
    ASSERT_TRUE(readBack(c, r));
    applyReadBack(*s, r);
    const CrossoverBlock& x = s->model.record(1, 2).crossover;
    EXPECT_EQ(x.distance, k.wantDistance) << k.distance;
    EXPECT_EQ(x.delay, k.wantDelay) << k.delay;
    EXPECT_EQ(x.fineDelay, k.wantFine) << k.fine;
  }
}

// A gain the editors cannot show is shown at the end of the range and sent
// back at once, so the unit plays what the sliders say; nothing else is sent.
TEST(Transfer, EqGainsBeyondTheRangeAreClampedAndSentBackAlone) {
  Direct d;
  ASSERT_TRUE(d.device.open(true, false));
  sim::UnitState u = d.unit.running();
  u.presets[0][2].eqGain[4] = q26(15.0);
  u.presets[0][2].eqGain[5] = q26(-12.0);  // the end itself is kept
  u.presets[1][6].eqGain[30] = q26(-40.0);
  d.unit.setRunning(u);
  auto s = std::make_unique<t5::Setup>();
  s->resetToFactory();
  TransferContext c{d.device, *s, nullptr, nullptr};
  ReadBackResult r;
  ASSERT_TRUE(readBack(c, r));
  applyReadBack(*s, r);
  EXPECT_EQ(s->model.record(0, 2).eqGain[4], 12.0f);
  EXPECT_EQ(s->model.record(0, 2).eqGain[5], -12.0f);
  EXPECT_EQ(s->model.record(1, 6).eqGain[30], -12.0f);
  // Redesigned: the band's section is the one a 12 dB edit gives.
  BiquadSection twelve{};
  designEqBand(twelve, std::pow(10.0, 12.0 / 20.0), 4);
  EXPECT_EQ(std::memcmp(&twelve, &s->model.record(0, 2).eqSections[4], sizeof twelve), 0);
  d.unit.clearPacketLog();
  ASSERT_TRUE(liveUpdate(c));
  std::vector<std::array<int, 3>> sent;
  for (const sim::PacketLogEntry& e : d.unit.packetLog())
    if (e.fromHost) sent.push_back({e.bytes[0] == Cmd::EqBand ? e.bytes[2] : -1, e.bytes[3], e.bytes[4]});
  EXPECT_EQ(sent, (std::vector<std::array<int, 3>>{{0, 2, 4}, {1, 6, 30}}));
  EXPECT_EQ(d.unit.running().presets[0][2].eqGain[4], q26(12.0));
}

TEST(Transfer, WizardAbortWithAProgressReportInFlight) {
  Direct d;
  ASSERT_TRUE(d.device.open(true, false));
  d.unit.setMeasureStepMs(60);
  auto s = std::make_unique<t5::Setup>();
  WizardLink w;
  TransferContext c{d.device, *s, &d.events, &w};
  w.pageLeft[10] = 1;
  auto step = std::async(std::launch::async, [&] {
    bool sent = false;
    return wizardStep(c, sent);
  });
  for (int i = 0; i < 2000 && w.outputsFinished < 1; ++i) std::this_thread::sleep_for(1ms);
  w.pageCancelled[11] = 1;
  // The output under way reports between request 180 and its reply.
  EXPECT_TRUE(step.get());
  EXPECT_EQ(d.events.count("test-failed0"), 1);
  EXPECT_TRUE(d.device.isOpen());
}

// An ending left by an earlier opening goes before the new opening's entry
// into the wizard mode; within one opening the entry comes first.
TEST(Transfer, AnEarlierOpeningsEndingGoesBeforeTheNewEntry) {
  struct Case {
    const char* what;
    bool earlier, finished;
    std::vector<std::uint8_t> order;
  };
  const std::vector<Case> cases{
      {"cancel of an earlier opening", true, false, {Cmd::LeaveWizard, Cmd::EnterWizard}},
      {"finish of an earlier opening", true, true, {Cmd::WizardFinished, Cmd::LeaveWizard, Cmd::EnterWizard}},
      {"cancel of this opening", false, false, {Cmd::EnterWizard, Cmd::LeaveWizard}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Direct d;
    ASSERT_TRUE(d.device.open(true, false));
    auto s = std::make_unique<t5::Setup>();
    WizardLink w;
    TransferContext c{d.device, *s, &d.events, &w};
    if (k.finished) w.finished = 1;
    else w.pageCancelled[4] = 1;
    w.earlierEnding = k.earlier ? 1 : 0;
    w.pageLeft[0] = 1;
    bool sent = false;
    ASSERT_TRUE(wizardStep(c, sent));
    EXPECT_TRUE(sent);
    std::vector<std::uint8_t> order;
    for (const auto& e : d.unit.packetLog())
      if (e.fromHost && (e.bytes[0] == Cmd::EnterWizard || e.bytes[0] == Cmd::LeaveWizard || e.bytes[0] == Cmd::WizardFinished))
        order.push_back(e.bytes[0]);
    EXPECT_EQ(order, k.order);
    EXPECT_EQ(w.earlierEnding.load(), 0);
  }
}

TEST(Transfer, UnplugAtEveryPacketOfAReadBackAndAWriteAll) {
  auto setup = std::make_unique<t5::Setup>();
  customise(*setup);
  int readPackets = 0, writePackets = 0;
  {
    Direct d;
    ASSERT_TRUE(d.device.open(true, false));
    const int start = d.unit.packetsReceived();
    ASSERT_TRUE(writeSetup(d, *setup));
    writePackets = d.unit.packetsReceived() - start;
    TransferContext c{d.device, *setup, nullptr, nullptr};
    ReadBackResult r;
    const int mid = d.unit.packetsReceived();
    ASSERT_TRUE(readBack(c, r));
    readPackets = d.unit.packetsReceived() - mid;
  }
  EXPECT_EQ(readPackets, 557);
  for (int n = 1; n <= readPackets; ++n) {
    Direct d;
    ASSERT_TRUE(d.device.open(true, false));
    d.unit.setFaults({.unplugAfterPacket = d.unit.packetsReceived() + n});
    TransferContext c{d.device, *setup, &d.events, nullptr};
    ReadBackResult r;
    ASSERT_FALSE(readBack(c, r)) << n;
    ASSERT_TRUE(d.device.isLost());
    if (n % 97 == 0) {  // and the connection comes back
      d.unit.plug();
      d.device.clearLost();
      ASSERT_TRUE(d.device.open(true, false));
      ASSERT_TRUE(readBack(c, r));
    }
  }
  for (int n = 1; n <= writePackets; ++n) {
    Direct d;
    ASSERT_TRUE(d.device.open(true, false));
    d.unit.setFaults({.unplugAfterPacket = d.unit.packetsReceived() + n});
    TransferContext c{d.device, *setup, &d.events, nullptr};
    std::atomic<int> state{UpdateState::Confirmed}, wizard{0};
    // The packet that unplugged the unit was received; the sequence fails at the next one.
    const bool ok = writeAll(c, state, wizard);
    ASSERT_EQ(ok, n == writePackets) << n;
    ASSERT_EQ(state, ok ? UpdateState::Success : UpdateState::Failure);
  }
}

// --- the worker thread ---

struct WorkerRig {
  sim::SimulatedUnit unit;
  std::unique_ptr<t5::Setup> setup = std::make_unique<t5::Setup>();
  RecordingEvents events;
  std::unique_ptr<Worker> worker;

  explicit WorkerRig(sim::UnitConfig cfg = {}, bool rescue = false) : unit(cfg) {
    setup->resetToFactory();
    worker = std::make_unique<Worker>(unit, *setup, events,
                                      WorkerOptions{rescue, Timing::fast(), kProgramVersion});
  }
  // Starts the worker and completes the read every connection begins with.
  void connect() {
    worker->start();
    ASSERT_TRUE(events.waitFor("sync-read"));
    worker->jobs().readDone = 0;
    worker->jobs().readJob = 1;
    ASSERT_TRUE(events.waitFor("read-ok"));
    applyReadBack(*setup, worker->readBackResult());
    worker->jobs().readJob = 0;
  }
  void passes(int n) {
    const long target = worker->passes() + n;
    while (worker->passes() < target) std::this_thread::sleep_for(1ms);
  }
};

TEST(Worker, ConnectsAndReadsTheUnitsSetup) {
  auto unitSetup = std::make_unique<t5::Setup>();
  customise(*unitSetup);
  WorkerRig rig;
  {
    Direct preload;  // the unit already holds a tuned setup
    ASSERT_TRUE(preload.device.open(true, false));
    ASSERT_TRUE(writeSetup(preload, *unitSetup));
    rig.unit.setRunning(preload.unit.running());
  }
  rig.connect();
  EXPECT_EQ(rig.worker->readBackResult().exchanges, 557);
  expectSameSetup(*unitSetup, *rig.setup);
}

TEST(Worker, OneBandEditSendsOnePacketOnTheNextPass) {
  WorkerRig rig;
  rig.connect();
  rig.passes(2);
  rig.unit.clearPacketLog();
  {
    std::scoped_lock l(rig.setup->model.lock(ItemLock::Eq));
    rig.setup->model.record(0, 3).eqGain[12] = 2.5f;
  }
  rig.setup->model.recomputeEqBand(0, 3, 12);
  rig.passes(3);
  int setupPackets = 0;
  for (const auto& e : rig.unit.packetLog())
    if (e.fromHost && e.bytes[0] != Cmd::KeepAlive) ++setupPackets;
  EXPECT_EQ(countPackets(rig.unit, Cmd::EqBand), 1);
  EXPECT_EQ(setupPackets, 1);
  EXPECT_EQ(rig.unit.running().presets[0][3].eqGain[12], q26(2.5));
}

TEST(Worker, FinalizeWithAndWithoutAConnection) {
  WorkerRig rig;
  rig.connect();
  rig.setup->levels.setVolume(-33.0f);
  rig.passes(2);
  rig.worker->jobs().finalizeJob = 1;
  rig.worker->updateDialogState() = UpdateState::Confirmed;
  ASSERT_TRUE(rig.events.waitFor("finalize-1"));
  EXPECT_EQ(rig.worker->updateDialogState(), UpdateState::Success);
  EXPECT_EQ(rig.unit.flash().volumePattern, gainPattern(-33.0));
  rig.worker->jobs().finalizeJob = 0;
  rig.worker->updateDialogState() = UpdateState::Idle;

  rig.unit.unplug();
  ASSERT_TRUE(rig.events.waitFor("lost"));
  rig.worker->jobs().finalizeJob = 1;
  rig.worker->updateDialogState() = UpdateState::Confirmed;
  ASSERT_TRUE(rig.events.waitFor("finalize-failed"));
  EXPECT_EQ(rig.worker->updateDialogState(), UpdateState::Success);
  EXPECT_EQ(rig.worker->jobs().finalizeJob, 0);
}

TEST(Worker, FactoryResetSucceedsOrFails) {
  WorkerRig rig;
  rig.connect();
  rig.setup->levels.setVolume(-50.0f);
  rig.passes(2);
  rig.worker->jobs().factoryResetRequested = 1;
  ASSERT_TRUE(rig.events.waitFor("reset-ok"));
  EXPECT_EQ(rig.unit.flash(), sim::SimulatedUnit::factoryState());

  rig.passes(1);
  rig.unit.setFaults({.corruptReplyTo = rig.unit.packetsReceived() + 1});
  rig.worker->jobs().factoryResetRequested = 1;
  ASSERT_TRUE(rig.events.waitFor("reset-failed"));
}

TEST(Worker, VersionMismatchStopsBeforeAnyData) {
  for (auto [firmware, result] : {std::pair{std::array<std::uint8_t, 4>{1, 2, 0, 0}, -1},
                                  std::pair{std::array<std::uint8_t, 4>{1, 0, 9, 9}, -2}}) {
    sim::UnitConfig cfg;
    cfg.firmware = firmware;
    WorkerRig rig(cfg);
    rig.worker->start();
    ASSERT_TRUE(rig.events.waitFor("mismatch" + std::to_string(result)));
    rig.worker->stop(2000);
    EXPECT_EQ(rig.events.count("sync-read"), 0);
    EXPECT_FALSE(rig.worker->running());
  }
}

TEST(Worker, UnplugDuringIdleWorkAndReconnect) {
  WorkerRig rig;
  rig.connect();
  rig.events.clear();
  rig.unit.unplug();
  ASSERT_TRUE(rig.events.waitFor("lost"));
  rig.passes(3);
  EXPECT_EQ(rig.events.count("lost"), 1);  // the worker stays off the lost connection
  rig.unit.plug();
  rig.worker->requestReconnect();
  rig.worker->jobs().readDone = 0;
  rig.worker->jobs().readJob = 1;
  ASSERT_TRUE(rig.events.waitFor("read-ok"));
}

TEST(Worker, NothingIsWrittenBeforeTheUnitsSetupWasRead) {
  // The user interface takes its time to start the read every connection
  // begins with; the unit keeps its own tuning until then.
  WorkerRig rig;
  sim::UnitState tuned = rig.unit.running();
  tuned.volumePattern = gainPattern(-10.0);
  tuned.presets[0][4].levelPattern = gainPattern(-30.0);
  tuned.sourceCode = sourceCode(InputSources::kAux);
  rig.unit.setRunning(tuned);
  rig.worker->start();
  ASSERT_TRUE(rig.events.waitFor("sync-read"));
  std::this_thread::sleep_for(100ms);
  rig.worker->jobs().readJob = 1;
  ASSERT_TRUE(rig.events.waitFor("read-ok"));
  const ReadBackResult r = rig.worker->readBackResult();
  EXPECT_NEAR(r.levels[17], -10.0, 1e-3);
  EXPECT_NEAR(r.levels[4], -30.0, 1e-3);
  EXPECT_EQ(r.source, InputSources::kAux);
  for (const auto& e : rig.unit.packetLog()) {
    if (!e.fromHost) continue;
    if (e.bytes[0] == Cmd::OpenReadBack) break;
    const bool identification = e.bytes[0] == Cmd::Identify || e.bytes[0] == Cmd::Serial ||
                                e.bytes[0] == Cmd::RemoteVersion || e.bytes[0] == Cmd::KeepAlive;
    EXPECT_TRUE(identification) << "packet " << int(e.bytes[0]) << " before the read";
  }
}

TEST(Worker, AUnitInItsLoaderHearsOnlyIdentificationAndTheUpdate) {
  sim::UnitConfig cfg;
  cfg.loaderMode = true;
  WorkerRig rig(cfg, true);
  rig.worker->start();
  std::this_thread::sleep_for(60ms);
  rig.worker->jobs().factoryResetRequested = 1;
  rig.worker->jobs().readJob = 1;
  ASSERT_TRUE(rig.events.waitFor("read-failed"));
  ASSERT_TRUE(rig.events.waitFor("reset-failed"));
  rig.worker->jobs().readJob = 0;
  rig.passes(5);
  for (const auto& e : rig.unit.packetLog())
    if (e.fromHost)
      EXPECT_TRUE(e.bytes[0] == Cmd::Identify || e.bytes[0] == Cmd::Serial || e.bytes[0] == Cmd::KeepAlive)
          << int(e.bytes[0]);
}

TEST(Worker, StopEndsASequenceThatIsWaitingForTheUnit) {
  WorkerRig rig;
  rig.connect();
  rig.unit.setFaults({.ignoreCommand = Cmd::Finalize});  // finalize waits its full two minutes
  rig.worker->jobs().finalizeJob = 1;
  rig.worker->updateDialogState() = UpdateState::Confirmed;
  std::this_thread::sleep_for(50ms);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(rig.worker->stop(500));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// Around every connection the unit hears nothing it was not asked for: not
// the values a fresh setup marks pending, and not the wizard's requests made
// while it was away, which wait for the read back of the new connection.
TEST(Worker, NothingUnaskedReachesTheUnitAroundAConnection) {
  WorkerRig rig;
  sim::UnitState tuned = rig.unit.running();
  tuned.options = {1, 1};
  tuned.startupDelay = 61000;  // beyond what the program holds: not taken, and not overwritten
  rig.unit.setRunning(tuned);
  const auto sentSince = [&rig](std::size_t from) {
    std::string sent;
    const auto log = rig.unit.packetLog();
    for (std::size_t i = from; i < log.size(); ++i) {
      const std::uint8_t c = log[i].bytes[0];
      if (log[i].fromHost && c != Cmd::Identify && c != Cmd::Serial && c != Cmd::RemoteVersion && c != Cmd::KeepAlive)
        sent += std::to_string(c) + " ";
    }
    return sent;
  };
  rig.connect();
  std::size_t mark = rig.unit.packetLog().size();
  rig.passes(10);
  EXPECT_EQ(sentSince(mark), "") << "after the first read back";
  EXPECT_EQ(rig.unit.running().startupDelay, 61000);

  rig.worker->jobs().wizardExists = 1;
  rig.worker->jobs().wizardJob = 1;
  rig.unit.unplug();
  ASSERT_TRUE(rig.events.waitFor("lost"));
  WizardLink& w = rig.worker->wizard();
  w.pageLeft[0] = 1;
  w.pageLeft[14] = 1;
  w.finished = 1;
  rig.passes(3);
  rig.unit.plug();
  mark = rig.unit.packetLog().size();
  rig.worker->requestReconnect();
  rig.passes(10);
  EXPECT_EQ(sentSince(mark), "") << "after the reconnection, before its read back";
  EXPECT_TRUE(rig.worker->writesHeld());

  rig.events.clear();
  rig.worker->jobs().readDone = 0;
  rig.worker->jobs().readJob = 1;
  ASSERT_TRUE(rig.events.waitFor("read-ok"));
  applyReadBack(*rig.setup, rig.worker->readBackResult());
  rig.worker->jobs().readJob = 0;
  ASSERT_TRUE(rig.events.waitFor("wizard-finished"));
  // The wizard's steps held over the reconnection go in their order, its
  // entry before its ending, and all of it before the read, which then reads
  // what the wizard left on the unit.
  const std::string sent = " " + sentSince(mark);
  const auto at = [&sent](int cmd) { return sent.find(" " + std::to_string(cmd) + " "); };
  ASSERT_NE(at(Cmd::EnterWizard), std::string::npos) << sent;
  EXPECT_LT(at(Cmd::EnterWizard), at(Cmd::WizardFinished)) << sent;
  EXPECT_LT(at(Cmd::WizardFinished), at(Cmd::OpenReadBack)) << sent;
  rig.worker->stop(2000);
}

// Edits held after a failed read back are told to the user interface, and a
// reconnection asked for while a read job is up leaves its read standing.
TEST(Worker, HeldEditsAreToldAndALiveConnectionIsNotReconnected) {
  WorkerRig rig;
  rig.worker->start();
  ASSERT_TRUE(rig.events.waitFor("sync-read"));
  rig.unit.setFaults({.ignoreCommand = Cmd::OpenReadBack});
  rig.worker->jobs().readJob = 1;
  ASSERT_TRUE(rig.events.waitFor("read-failed"));
  EXPECT_TRUE(rig.events.waitFor("edits-held"));
  EXPECT_TRUE(rig.worker->writesHeld());
  rig.worker->jobs().readJob = 0;
  rig.unit.setFaults({});

  rig.worker->jobs().readDone = 0;
  rig.worker->jobs().readJob = 1;
  ASSERT_TRUE(rig.events.waitFor("read-ok"));
  rig.worker->requestReconnect();  // while the read job is still up
  rig.passes(3);
  applyReadBack(*rig.setup, rig.worker->readBackResult());
  rig.worker->jobs().readJob = 0;
  rig.passes(3);
  EXPECT_FALSE(rig.worker->writesHeld());
  rig.setup->levels.setVolume(-17.0f);
  rig.passes(5);
  EXPECT_EQ(rig.unit.running().volumePattern, gainPattern(-17.0));
}

// The user interface's side of the model while the worker writes it all:
// edits under the item locks, roles under all of them, and a listener that
// must only ever hear from the user interface thread.
TEST(Worker, WriteAllWhileTheUserInterfaceEdits) {
  struct Listener : SetupListener {
    std::thread::id ui = std::this_thread::get_id();
    std::atomic<int> otherThread{0};
    void allChangesMarked() override { otherThread += std::this_thread::get_id() != ui; }
    void allChangesCleared() override { otherThread += std::this_thread::get_id() != ui; }
    void presetReplaced(int) override { otherThread += std::this_thread::get_id() != ui; }
  } listener;
  WorkerRig rig;
  rig.connect();
  t5::Setup& s = *rig.setup;
  SetupModel& m = s.model;
  m.setListener(&listener);
  WizardLink& w = rig.worker->wizard();
  int i = 0, writes = 0;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (writes < 3 && std::chrono::steady_clock::now() < deadline) {
    if (rig.worker->updateDialogState() != UpdateState::Running &&
        rig.worker->updateDialogState() != UpdateState::Confirmed) {
      if (rig.worker->updateDialogState() == UpdateState::Success) ++writes;
      if (rig.worker->updateDialogState() == UpdateState::Failure) break;
      rig.worker->jobs().writeWithWizardConfig = 1;
      rig.worker->jobs().writeJob = 1;
      rig.worker->updateDialogState() = UpdateState::Confirmed;
    }
    const int o = i % 8, p = (i / 8) % 2;
    {
      std::scoped_lock l(m.lock(ItemLock::Eq));
      m.record(p, o).eqGain[i % 31] = static_cast<float>(i % 12);
    }
    m.recomputeEqBand(p, o, i % 31);
    {
      std::scoped_lock l(m.lock(ItemLock::Crossover));
      m.record(p, o).crossover.invertPhase ^= 1;
    }
    m.recomputeCrossover(p, o);
    m.setDelayInputs(p, o, i % 300, i % 200, 0);
    m.assignSpeaker(7, i % 2 ? SpeakerPosition::RearLeft : SpeakerPosition::RearRight, SpeakerType::Full, -1);
    m.setListeningPoint(p, i % 4);
    s.levels.setVolume(-static_cast<float>(i % 40));
    s.levels.setLevel(p, o, -static_cast<float>(i % 20));
    s.sources.select(i % 2 ? InputSources::kAux : InputSources::kMaster);
    s.unit.setDelays(1000 + i % 100, 2000);
    // Reset Settings rebuilds the layout (variants and wizard codes, which
    // the channel map reads) and the equaliser switches.
    if (i % 16 == 0) m.resetSettings();
    s.input.inputType = i % InputType::Count;
    {
      std::scoped_lock l(w.lock);
      w.inputType = i % InputType::Count;
      w.sourceEnables = {1, i % 2, 1};
    }
    ++i;
  }
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(listener.otherThread, 0);
  rig.worker->stop(2000);
  m.setListener(nullptr);
}

// The expansion change is sent synchronously: while the worker waits for the
// user interface to handle it, the interface may be asking the worker's
// connection for the unit's identity or for a reconnection.
TEST(Worker, TheUserInterfaceNeverWaitsForTheWorkersIo) {
  struct SendingEvents : RecordingEvents {
    Worker* worker = nullptr;
    std::atomic<int> uiStuck{0};
    void expansionChanged(int e) override {
      RecordingEvents::expansionChanged(e);
      auto done = std::make_shared<std::promise<void>>();
      std::thread([w = worker, done] {
        std::array<std::uint8_t, 4> fw{};
        w->device().firmwareVersion(fw);
        (void)w->device().remote();
        w->requestReconnect();
        done->set_value();
      }).detach();
      if (done->get_future().wait_for(2s) != std::future_status::ready) ++uiStuck;
    }
  };
  sim::UnitConfig cfg;
  cfg.expansion = false;  // differs from what was last broadcast: a synchronous notification
  sim::SimulatedUnit unit(cfg);
  auto setup = std::make_unique<t5::Setup>();
  setup->resetToFactory();
  SendingEvents events;
  Worker worker(unit, *setup, events, WorkerOptions{false, Timing::fast(), kProgramVersion});
  events.worker = &worker;
  worker.start();
  ASSERT_TRUE(events.waitFor("sync-read"));
  EXPECT_EQ(events.uiStuck, 0);
  worker.stop(2000);
}

TEST(Worker, WizardMeasurementWithProgressAndAbort) {
  sim::UnitConfig cfg;
  cfg.measureStepMs = 5;
  WorkerRig rig(cfg);
  rig.connect();
  WizardLink& w = rig.worker->wizard();
  rig.worker->jobs().wizardExists = 1;
  rig.worker->jobs().wizardJob = 1;
  w.pageLeft[0] = 1;
  w.pageLeft[7] = 1;
  ASSERT_TRUE(rig.events.waitFor("test-ok64"));  // 0x40: the head unit is equalised
  EXPECT_EQ(w.outputsFinished, 8);
  EXPECT_EQ(w.outputInProgress, 7);

  // A slow de-equalisation, cancelled once the first output reported.
  rig.unit.setMeasureStepMs(100);
  w.outputsFinished = 0;
  w.pageLeft[10] = 1;
  while (w.outputsFinished < 1) std::this_thread::sleep_for(1ms);
  w.pageCancelled[11] = 1;
  ASSERT_TRUE(rig.events.waitFor("test-failed0"));
  rig.passes(3);
  int leaves = 0;
  for (const auto& e : rig.unit.packetLog())
    if (e.fromHost && e.bytes[0] == Cmd::LeaveWizard && e.bytes[2] == 0) ++leaves;
  EXPECT_EQ(leaves, 1);  // cancelling returns the unit to normal
  for (const auto& f : w.pageCancelled) EXPECT_EQ(f, 0);
}

using t5::test::HexRecord;

// A firmware image with the given HEX records after its nine auxiliary
// blocks, the first of which carries the version.
std::vector<std::uint8_t> imageWith(std::array<std::uint8_t, 4> version, const std::vector<HexRecord>& records) {
  return t5::test::firmwareImageWith(version, records);
}

// Region 0 of the simulated loader starts at address 0x400 (byte 0x800):
// data at its start and again after a blank stretch.
std::vector<std::uint8_t> firmwareImage(std::array<std::uint8_t, 4> version) {
  return imageWith(version, {{0, 0x0800, {0x11, 0x22, 0x33, 0x44}}, {0, 0x0C00, {0x55, 0x66}}, {1, 0, {}}});
}

TEST(Worker, FirmwareUpdateSkipsBlankBlocks) {
  WorkerRig rig;
  rig.connect();
  rig.worker->setFirmwareImage(firmwareImage({1, 1, 9, 1}));
  rig.unit.clearPacketLog();
  rig.worker->jobs().firmwareJob = 1;
  rig.worker->firmwareStage() = FirmwareStage::Confirmed;
  ASSERT_TRUE(rig.events.waitFor("firmware-ok", 10000));
  EXPECT_EQ(rig.worker->firmwareStage(), FirmwareStage::Finished);
  const auto memory = rig.unit.programMemory();
  EXPECT_EQ(memory.at(0x800), 0x11);
  EXPECT_EQ(memory.at(0x803), 0x44);
  EXPECT_EQ(memory.at(0xC01), 0x66);
  EXPECT_EQ(rig.unit.firmwareVersion(), (std::array<std::uint8_t, 4>{1, 1, 9, 1}));
  EXPECT_FALSE(rig.unit.inLoader());
  // Blocks: one at the start, blanks skipped, a program-complete before the next.
  std::vector<int> sequence;
  for (const auto& e : rig.unit.packetLog())
    if (e.fromHost && (e.bytes[0] == Cmd::LoaderProgram || e.bytes[0] == Cmd::LoaderProgramComplete))
      sequence.push_back(e.bytes[0]);
  ASSERT_GE(sequence.size(), 4u);
  EXPECT_EQ(sequence[0], Cmd::LoaderProgram);
  EXPECT_EQ(sequence[1], Cmd::LoaderProgramComplete);
  EXPECT_EQ(sequence[2], Cmd::LoaderProgram);
  EXPECT_EQ(sequence[3], Cmd::LoaderProgramComplete);
}

TEST(Worker, ABadImageNeverSwitchesTheUnitToItsLoader) {
  WorkerRig rig;
  rig.connect();
  auto image = firmwareImage({1, 1, 9, 1});
  image[image.size() - 3] ^= 1;  // one checksum digit of the last record
  rig.worker->setFirmwareImage(image);
  rig.unit.clearPacketLog();
  rig.worker->jobs().firmwareJob = 1;
  rig.worker->firmwareStage() = FirmwareStage::Confirmed;
  ASSERT_TRUE(rig.events.waitFor("firmware-failed"));
  EXPECT_FALSE(rig.unit.inLoader());
  for (const auto& e : rig.unit.packetLog()) EXPECT_NE(e.bytes[0], Cmd::EnterLoader);
}

TEST(Transfer, UnplugAtEveryPacketOfAFirmwareUpdate) {
  const auto image = firmwareImage({1, 1, 9, 1});
  int total = 0;
  {
    Direct d;
    ASSERT_TRUE(d.device.open(true, false));
    auto s = std::make_unique<t5::Setup>();
    TransferContext c{d.device, *s, nullptr, nullptr};
    FirmwareJob job{image, nullptr};
    const int start = d.unit.packetsReceived();
    ASSERT_TRUE(firmwareUpdate(c, job));
    total = d.unit.packetsReceived() - start;
  }
  ASSERT_GT(total, 8);
  for (int n = 1; n < total; ++n) {
    Direct d;
    ASSERT_TRUE(d.device.open(true, false));
    d.unit.setFaults({.unplugAfterPacket = d.unit.packetsReceived() + n});
    auto s = std::make_unique<t5::Setup>();
    TransferContext c{d.device, *s, nullptr, nullptr};
    FirmwareJob job{image, nullptr};
    ASSERT_FALSE(firmwareUpdate(c, job)) << n;
  }
}

// A stop while blocks are programmed ends the update at once: nothing more
// is programmed or finished, and the unit stays in its loader for rescue mode.
TEST(Transfer, AStopDuringProgrammingEndsTheUpdateAtOnce) {
  struct StopOnProgress : RecordingEvents {
    std::atomic<int> stop{0};
    void firmwareProgress(std::size_t, std::size_t) override { stop = 1; }
  } events;
  sim::SimulatedUnit unit;
  HidDevice device(unit, false, &events, Timing::fast());
  device.setStopFlag(&events.stop);
  ASSERT_TRUE(device.open(true, false));
  auto s = std::make_unique<t5::Setup>();
  TransferContext c{device, *s, &events, nullptr};
  // Every block of the first region holds data.
  std::vector<HexRecord> records;
  for (int a = 0x0800; a < 0x2800; a += 16) records.push_back({0, a, std::vector<int>(16, 0x12)});
  records.push_back({1, 0, {}});
  FirmwareJob job{imageWith({1, 1, 9, 1}, records), nullptr};
  FirmwareError error;
  EXPECT_FALSE(firmwareUpdate(c, job, &error));
  EXPECT_EQ(error.kind, FirmwareError::Interrupted);
  std::string afterFirstBlock;
  int blocks = 0;
  for (const auto& e : unit.packetLog()) {
    if (!e.fromHost) continue;
    if (blocks > 0) afterFirstBlock += std::to_string(e.bytes[0]) + " ";
    if (e.bytes[0] == Cmd::LoaderProgram) ++blocks;
  }
  EXPECT_EQ(blocks, 1);
  EXPECT_EQ(afterFirstBlock, "");
  EXPECT_TRUE(unit.inLoader());
}

// A switch to the loader whose answer is late or lost may still have been
// taken: the update is interrupted, not refused, the connection is given up,
// and the next one finds the loader and reports it.
TEST(Transfer, AnUnansweredLoaderSwitchIsAnInterruptedUpdate) {
  for (bool late : {true, false}) {
    SCOPED_TRACE(late ? "late answer" : "lost answer");
    sim::SimulatedUnit unit;
    RecordingEvents events;
    HidDevice device(unit, false, &events, Timing::fast());
    ASSERT_TRUE(device.open(true, false));
    auto s = std::make_unique<t5::Setup>();
    TransferContext c{device, *s, &events, nullptr};
    const int next = unit.packetsReceived() + 1;
    if (late) unit.setFaults({.delayReplyTo = next, .delayMs = Timing::fast().replyTimeoutMs + 100});
    else unit.setFaults({.dropReplyTo = next});
    FirmwareJob job{firmwareImage({1, 1, 9, 1}), nullptr};
    FirmwareError error;
    EXPECT_FALSE(firmwareUpdate(c, job, &error));
    EXPECT_EQ(error.kind, FirmwareError::Interrupted) << error.detail;
    EXPECT_TRUE(events.waitFor("lost"));
    ReadBackResult r;
    EXPECT_FALSE(readBack(c, r));  // nothing goes out on a lost connection
    std::this_thread::sleep_for(150ms);
    device.clearLost();
    EXPECT_FALSE(device.open(true, false));
    EXPECT_EQ(events.count("mismatch-3"), 1);
    EXPECT_TRUE(unit.inLoader());
    std::string toLoader;
    bool switched = false;
    for (const auto& e : unit.packetLog()) {
      if (switched && e.fromHost && !loaderMayReceive(e.bytes[0])) toLoader += std::to_string(e.bytes[0]) + " ";
      switched = switched || (e.fromHost && e.bytes[0] == Cmd::EnterLoader);
    }
    EXPECT_EQ(toLoader, "");
  }
}

// A unit that reports progress without end: the test fails after one report
// per output instead of waiting on, and a cancel ends it at any report.
TEST(Transfer, EndlessProgressReportsEndTheMeasurement) {
  class Chatty : public platform::HidPort {
   public:
    explicit Chatty(sim::SimulatedUnit& u) : u_(u) {}
    // Once armed, every report after the answer to the test request is a progress report.
    std::atomic<bool> armed{false}, chatter{false};
    std::atomic<int>* cancelAfterThree = nullptr;
    int reports = 0;
    bool present() override { return u_.present(); }
    bool open() override { return u_.open(); }
    void close() override { u_.close(); }
    bool isOpen() const override { return u_.isOpen(); }
    void setChangeCallback(std::function<void()> f) override { u_.setChangeCallback(std::move(f)); }
    platform::HidIo write(std::span<const std::uint8_t, platform::kHidReportSize> r, int t) override {
      return u_.write(r, t);
    }
    platform::HidIo read(std::span<std::uint8_t, platform::kHidReportSize> r, int t) override {
      if (!chatter) {
        const platform::HidIo x = u_.read(r, t);
        if (armed && x == platform::HidIo::Ok && r[1] == Cmd::EqTest) chatter = true;
        return x;
      }
      if (++reports == 3 && cancelAfterThree) *cancelAfterThree = 1;
      std::this_thread::sleep_for(1ms);
      std::fill(r.begin(), r.end(), 0);
      r[1] = Cmd::TestProgress;
      r[2] = 0x80 | 3;
      return platform::HidIo::Ok;
    }

   private:
    sim::SimulatedUnit& u_;
  };
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "left to run");
    sim::UnitConfig cfg;
    cfg.measureStepMs = 1000000;
    sim::SimulatedUnit unit(cfg);
    Chatty port(unit);
    RecordingEvents events;
    HidDevice device(port, false, &events, Timing::fast());
    ASSERT_TRUE(device.open(true, false));
    auto s = std::make_unique<t5::Setup>();
    WizardLink w;
    TransferContext c{device, *s, &events, &w};
    w.pageLeft[7] = 1;
    if (cancel) port.cancelAfterThree = &w.pageCancelled[8];
    port.armed = true;
    auto step = std::async(std::launch::async, [&] {
      bool sent = false;
      return wizardStep(c, sent);
    });
    const bool ended = step.wait_for(5s) == std::future_status::ready;
    // A step still waiting then ends on its poll time-out, so the test ends too.
    port.armed = false;
    port.chatter = false;
    step.wait();
    EXPECT_TRUE(ended);
    EXPECT_EQ(w.outputsFinished, cancel ? 3 : 8);
    EXPECT_EQ(events.count("test-failed0"), 1);
  }
}

TEST(Transfer, AnImageWithNothingToProgramNeverErasesTheUnit) {
  struct Case {
    const char* name;
    std::vector<HexRecord> records;
    std::uint32_t regionLength = 0x1000;
  };
  const std::vector<Case> cases = {
      {"no data records", {{4, 0, {0x00, 0x00}}, {1, 0, {}}}},
      {"end record only", {{1, 0, {}}}},
      {"data outside the regions", {{0, 0x0010, {0x11, 0x22}}, {4, 0, {0x00, 0x08}}, {0, 0, {0x33}}, {1, 0, {}}}},
      {"region length 0xFFFFFFFF", {{0, 0x0800, {0x11, 0x22}}, {1, 0, {}}}, 0xFFFFFFFFu},
  };
  for (const Case& k : cases) {
    for (bool rescue : {false, true}) {
      SCOPED_TRACE(testing::Message() << k.name << (rescue ? ", rescue mode" : ""));
      sim::UnitConfig cfg;
      cfg.loaderMode = rescue;
      cfg.loaderRegions = {{1, 0x0400, k.regionLength}, {3, 0x8000, 0x40}};
      sim::SimulatedUnit unit(cfg);
      RecordingEvents events;
      HidDevice device(unit, rescue, &events, Timing::fast());
      ASSERT_TRUE(device.open(true, false));
      auto s = std::make_unique<t5::Setup>();
      TransferContext c{device, *s, &events, nullptr};
      FirmwareJob job{imageWith({1, 1, 9, 1}, k.records), nullptr};
      FirmwareError error;
      EXPECT_FALSE(firmwareUpdate(c, job, &error));
      EXPECT_NE(error.kind, FirmwareError::Interrupted);
      for (const auto& e : unit.packetLog()) EXPECT_FALSE(e.fromHost && e.bytes[0] == Cmd::LoaderErase);
      EXPECT_TRUE(unit.firmwareInstalled());
      EXPECT_EQ(unit.inLoader(), rescue);  // a unit that left its firmware is sent back to it
    }
  }
}

// Each process powers its own simulated unit up from one state file; what
// one saves must survive the other's saves.
TEST(SimulatedUnit, ProcessesSharingAStateFileKeepEachOthersChanges) {
  t5::test::TempDir dir;
  sim::UnitConfig cfg;
  cfg.stateFile = (dir.path / "unit.state").string();
  sim::UnitConfig rescueCfg = cfg;
  rescueCfg.loaderMode = true;
  sim::SimulatedUnit a(cfg), b(rescueCfg);
  HidDevice da(a, false, nullptr, Timing::fast());
  HidDevice db(b, true, nullptr, Timing::fast());
  ASSERT_TRUE(da.open(false, false));
  ASSERT_TRUE(db.open(false, false));
  const auto finalizeAt = [&](double volumeDb) {
    std::vector<std::uint8_t> reply;
    ASSERT_TRUE(da.write(buildVolume(volumeDb), false));
    ASSERT_TRUE(da.exchange(buildRequest(Cmd::Finalize), reply, 300));
    EXPECT_EQ(reply[1], 1);
  };
  finalizeAt(-20.0);
  auto s = std::make_unique<t5::Setup>();
  TransferContext c{db, *s, nullptr, nullptr};
  FirmwareJob job{firmwareImage({1, 1, 7, 0}), nullptr};
  ASSERT_TRUE(firmwareUpdate(c, job));  // in rescue mode: no reset follows the loader's finish
  {
    const sim::SimulatedUnit later(cfg);
    EXPECT_EQ(later.flash().volumePattern, gainPattern(-20.0));
    EXPECT_EQ(later.firmwareVersion(), (std::array<std::uint8_t, 4>{1, 1, 7, 0}));
  }
  finalizeAt(-30.0);
  const sim::SimulatedUnit later(cfg);
  EXPECT_EQ(later.stateFileError(), "");
  EXPECT_EQ(later.flash().volumePattern, gainPattern(-30.0));
  EXPECT_EQ(later.firmwareVersion(), (std::array<std::uint8_t, 4>{1, 1, 7, 0}));
}

// A state file reached through a link in another folder is the same state
// file: a process using the link waits for one using the real path.
TEST(SimulatedUnit, ALinkedStateFileSharesTheLockOfItsTarget) {
  t5::test::TempDir real, links;
  sim::UnitConfig cfg;
  cfg.stateFile = (real.path / "unit.state").string();
  std::filesystem::create_symlink(cfg.stateFile, links.path / "unit.state");
  std::future<void> started;
  {
    const platform::FileLock held(cfg.stateFile);
    ASSERT_TRUE(held.locked()) << held.error();
    started = std::async(std::launch::async, [&links] {
      sim::UnitConfig viaLink;
      viaLink.stateFile = (links.path / "unit.state").string();
      const sim::SimulatedUnit unit(viaLink);  // loads the state file under its lock
    });
    EXPECT_EQ(started.wait_for(200ms), std::future_status::timeout);
  }
  EXPECT_EQ(started.wait_for(5s), std::future_status::ready);
}

// Saves replace the state file and never rewrite it, so a process killed
// mid-save cannot leave half a state: a hard link keeps the old state.
TEST(SimulatedUnit, AHardLinkedStateFileIsReplacedNotRewritten) {
  t5::test::TempDir dir;
  sim::UnitConfig cfg;
  cfg.stateFile = (dir.path / "unit.state").string();
  const auto finalizeAt = [&cfg](double volumeDb) {
    sim::SimulatedUnit unit(cfg);
    HidDevice d(unit, false, nullptr, Timing::fast());
    ASSERT_TRUE(d.open(false, false));
    std::vector<std::uint8_t> reply;
    ASSERT_TRUE(d.write(buildVolume(volumeDb), false));
    ASSERT_TRUE(d.exchange(buildRequest(Cmd::Finalize), reply, 300));
    EXPECT_EQ(reply[1], 1);
  };
  finalizeAt(-20.0);
  const std::string other = (dir.path / "other.state").string();
  std::filesystem::create_hard_link(cfg.stateFile, other);
  finalizeAt(-30.0);
  EXPECT_EQ(sim::SimulatedUnit(cfg).flash().volumePattern, gainPattern(-30.0));
  sim::UnitConfig otherCfg;
  otherCfg.stateFile = other;
  EXPECT_EQ(sim::SimulatedUnit(otherCfg).flash().volumePattern, gainPattern(-20.0));
  EXPECT_EQ(std::filesystem::hard_link_count(cfg.stateFile), 1u);
}

}  // namespace
}  // namespace t5::device
