// The main panel with the real worker thread behind it: edits made on the
// user-interface thread while the worker runs its passes reach the unit,
// one packet per changed item. Run under ThreadSanitizer, this is also where
// the panel's and the worker's shared values meet.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "device/encoding.h"
#include "device/worker.h"
#include "panel_fixture.h"
#include "t5/version.h"

namespace t5::panels::test {
namespace {

using namespace std::chrono_literals;
namespace Cmd = device::Cmd;

// What the worker reports; the application would post each to its window.
class Events : public device::DeviceEvents {
 public:
  void syncReadRequested(bool) override { add(readRequested_); }
  void syncReadDone(bool ok, int) override {
    if (ok) add(readDone_);
  }
  bool waitReadRequested() { return wait(readRequested_); }
  bool waitReadDone() { return wait(readDone_); }

 private:
  void add(int& n) {
    {
      std::scoped_lock l(m_);
      ++n;
    }
    cv_.notify_all();
  }
  bool wait(const int& n) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, 5s, [&] { return n > 0; });
  }
  std::mutex m_;
  std::condition_variable cv_;
  int readRequested_ = 0, readDone_ = 0;
};

class WithWorker : public PanelTest {
 protected:
  Events events;
  std::unique_ptr<device::Worker> worker;

  void SetUp() override {
    PanelTest::SetUp();
    device.close(false);  // the worker owns the connection
    worker = std::make_unique<device::Worker>(unit, setup, events, device::WorkerOptions{false, device::Timing::fast(), kProgramVersion});
    worker->start();
    ASSERT_TRUE(events.waitReadRequested());
    worker->jobs().readDone = 0;
    worker->jobs().readJob = 1;
    ASSERT_TRUE(events.waitReadDone());
    panel->ApplyReadBack(worker->readBackResult());
    worker->jobs().readJob = 0;
    passes(2);
  }
  void TearDown() override {
    if (worker) EXPECT_TRUE(worker->stop(2000));
    worker.reset();
    PanelTest::TearDown();
  }
  // Waits until n whole passes of the worker began after this call (the
  // pass under way may have started before the edits).
  void passes(int n) {
    const long target = worker->passes() + n + 1;
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (worker->passes() < target && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    ASSERT_GE(worker->passes(), target);
  }
  std::vector<Packet> sent() {
    std::vector<Packet> out;
    for (const sim::PacketLogEntry& e : unit.packetLog())
      if (e.fromHost && !e.bytes.empty() && e.bytes[0] != Cmd::KeepAlive) out.push_back(e.bytes);
    return out;
  }
};

TEST_F(WithWorker, EditsOnThePanelReachTheUnitWithinAPass) {
  unit.clearPacketLog();
  // A fader, a source, a mute switch and an equaliser band, each by the user's hand.
  ui::Slider* fader = panel->Levels()->Fader(4);
  drag(fader, {14, fader->GetPos()}, {14, fader->GetPos() + 12});
  const InSrcSel* sources = panel->Sources();
  const plat::Rect aux = InSrcSel::Field(InputSources::kAux);
  click(sources, aux.l + 20, aux.t + 10);
  clickMute(3);
  EqValues v = panel->Equaliser().Values();
  v.gains[20] = 4.5f;
  panel->Equaliser().SetValues(v);
  panel->EqChanged(20);
  passes(1);

  const std::vector<Packet> all = sent();
  EXPECT_EQ(only(all, Cmd::OutputLevel).size(), 1u);
  EXPECT_EQ(only(all, Cmd::InputSource).size(), 1u);
  EXPECT_EQ(only(all, Cmd::ExternalSources).size(), 1u);
  EXPECT_EQ(only(all, Cmd::MuteMask).size(), 1u);
  // The edit target and, in Standard mode, the other output at its position.
  EXPECT_EQ(only(all, Cmd::EqBand).size(), 2u);
  const sim::UnitState state = unit.running();
  const auto target = static_cast<std::size_t>(panel->EditTarget());
  EXPECT_EQ(state.presets[0][target].eqGain[20], device::q26(4.5));
  EXPECT_EQ(state.presets[0][4].levelPattern, device::gainPattern(setup.levels.level(0, 4)));
  EXPECT_EQ(state.muteMask, 1u << 3);
  EXPECT_EQ(state.sourceCode, device::sourceCode(InputSources::kAux));
  // Nothing more is sent while nothing changes.
  unit.clearPacketLog();
  passes(3);
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace t5::panels::test
