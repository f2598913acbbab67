// Following the unit: losing it and getting it back, reads that are given
// up, factory reset results, closing while a job runs, and ending the
// program at every stage of a long job.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "dialogs/sync_dsp_dlg.h"
#include "app_fixture.h"

namespace t5::app::test {
namespace {

using namespace device::Cmd;

constexpr const char* kRetry = "T5 DSP device disconnected. Try to reconnect.";

class ConnectionTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Hooks see every message before its handler: reads started, reports of reads.
    hook = sys.addHook([this](Win w, const plat::Event& e) {
      if (!app || w != app->mainWindow()) return;
      if (e.id == UM_SYNC_READ && e.w == 1) ++readStarts;
      if (e.id == UM_SYNC_READ_DONE) readReports.push_back(static_cast<int>(e.l));
    });
    // The read's failure page is acknowledged like any box.
    alsoWhenIdle = [this] {
      if (auto* box = dynamic_cast<dialogs::SyncDspDlg*>(sys.handler(sys.activeTopLevel()));
          box && box->FailurePage() && !acknowledged) {
        acknowledged = true;
        hb->click(sys.toScreen(box->OkButton()->GetHwnd(), {5, 5}));
      }
      if (beforeAnswer) beforeAnswer();
    };
  }
  void TearDown() override {
    sys.removeHook(hook);
    AppTest::TearDown();
  }
  void connect() {
    start(StartChoice::Connect);
    ASSERT_TRUE(serveUntil([&] { return connectedAndRead(); }));
  }
  bool retryBoxShowing() {
    auto* box = dynamic_cast<ui::MsgBox*>(sys.handler(sys.activeTopLevel()));
    return box && box->Params().text == kRetry;
  }
  // Offline for good: the worker has ended and nothing more reaches the unit.
  void expectOfflineAndQuiet() {
    ASSERT_TRUE(serveUntil([&] { return !app->deviceMode() && !app->worker()->running(); }));
    const int packets = packetsFromHost();
    serveFor(200);
    EXPECT_EQ(packetsFromHost(), packets) << "no keep-alive after going offline";
    EXPECT_TRUE(calls.has("panel.offline"));
    EXPECT_TRUE(calls.has("menu.offline"));
    EXPECT_TRUE(sys.isEnabled(mainWin()));
  }

  int hook = 0;
  int readStarts = 0;
  std::vector<int> readReports;
  bool acknowledged = false;
  std::function<void()> beforeAnswer;
};

TEST_F(ConnectionTest, LostAndOkWithTheUnitBackReadsItAgain) {
  connect();
  answers[kRetry] = ui::MB_OK;
  beforeAnswer = [&] {
    if (retryBoxShowing() && !unit->present()) unit->plug();
  };
  unit->unplug();
  ASSERT_TRUE(serveUntil([&] { return app->readsApplied() == 2 && connectedAndRead(); }));
  EXPECT_EQ(boxesShown, std::vector<std::string>{kRetry});
  EXPECT_TRUE(calls.has("panel.gone"));
  EXPECT_EQ(packetsTo(OpenReadBack), 2);
}

TEST_F(ConnectionTest, LostAndOkWithoutTheUnitTriesThreeReadsThenWorksOffline) {
  connect();
  answers[kRetry] = ui::MB_OK;
  readStarts = 0;
  unit->unplug();
  expectOfflineAndQuiet();
  EXPECT_EQ(boxesShown, std::vector<std::string>{kRetry}) << "the attempts ask nothing more";
  EXPECT_EQ(readStarts, 3);
  EXPECT_TRUE(acknowledged) << "the failure was shown";
}

TEST_F(ConnectionTest, LostAndCancelWorksOffline) {
  connect();
  answers[kRetry] = ui::MB_CANCEL;
  unit->unplug();
  expectOfflineAndQuiet();
  unit->plug();
  serveFor(100);
  EXPECT_EQ(boxesShown, std::vector<std::string>{kRetry});
  EXPECT_FALSE(app->deviceMode()) << "offline stays offline";
}

TEST_F(ConnectionTest, CONNECTWithoutAUnitAsksAndCancelWorksOffline) {
  unit = std::make_unique<sim::SimulatedUnit>();
  unit->unplug();
  answers[kRetry] = ui::MB_CANCEL;
  start(StartChoice::Connect);
  expectOfflineAndQuiet();
  EXPECT_EQ(boxesShown, std::vector<std::string>{kRetry});
}

TEST_F(ConnectionTest, TenRapidUnplugPlugCyclesAskOnceAndEndConnected) {
  connect();
  std::atomic<bool> cycling{true};
  // The user answers only once the cable has settled.
  beforeAnswer = [&] { answers[kRetry] = cycling ? 0u : static_cast<unsigned>(ui::MB_OK); };
  std::thread cable([&] {
    for (int i = 0; i < 10; ++i) {
      unit->unplug();
      std::this_thread::sleep_for(3ms);
      unit->plug();
      std::this_thread::sleep_for(3ms);
    }
    cycling = false;
  });
  const bool settled = serveUntil(
      [&] { return !cycling && app->readsApplied() == 2 && connectedAndRead() && app->openBoxes() == 0; }, 8000);
  cable.join();
  ASSERT_TRUE(settled);
  EXPECT_EQ(mostBoxesOpen, 1);
  EXPECT_EQ(boxesShown, std::vector<std::string>{kRetry});
}

TEST_F(ConnectionTest, InRescueModeALossEndsTheProgram) {
  sim::UnitConfig cfg;
  cfg.loaderMode = true;
  makeUnit(cfg);
  start(StartChoice::Rescue);
  ASSERT_TRUE(serveUntil([&] { return app->worker()->running() && app->worker()->device().isOpen(); }));
  unit->unplug();
  ASSERT_TRUE(serveUntil([&] { return sys.quitting(); }));
  EXPECT_EQ(boxesShown, std::vector<std::string>{"T5 DSP device disconnected."});
}

TEST_F(ConnectionTest, FactoryResetSuccessEndsTheProgram) {
  connect();
  answers["This action resets all current settings and output volume will be set to MAXIMUM.\nAre you sure?"] =
      ui::MB_YES;
  sys.post(mainWin(), UM_RESET_SETTINGS);
  ASSERT_TRUE(serveUntil([&] { return sys.quitting(); }));
  EXPECT_EQ(boxesShown.back(), "Reset to factory default successful.\nT5 DSP application will now close.");
  EXPECT_EQ(unit->flash(), sim::SimulatedUnit::factoryState());
}

TEST_F(ConnectionTest, FactoryResetFailureWorksOffline) {
  makeUnit();
  unit->setFaults({.ignoreCommand = FactoryReset});
  AppConfig c = config(true);
  c.timing.factoryResetTimeoutMs = 200;
  choice = StartChoice::Connect;
  app = std::make_unique<KorVal>(std::move(c));
  ASSERT_TRUE(app->create());
  ASSERT_TRUE(serveUntil([&] { return connectedAndRead(); }));
  answers["This action resets all current settings and output volume will be set to MAXIMUM.\nAre you sure?"] =
      ui::MB_YES;
  sys.post(mainWin(), UM_RESET_SETTINGS);
  expectOfflineAndQuiet();
  EXPECT_EQ(boxesShown.back(),
            "Reset to factory default unsuccessful.\nT5 DSP application will now run in offline mode.");
}

TEST_F(ConnectionTest, AReadGivenUpIsDroppedAndALateReportIgnored) {
  connect();
  // The next read hangs on its first delay request until its time-out.
  unit->setFaults({.ignoreCommand = Delay});
  const int delaysAsked = packetsTo(Delay);
  sys.post(mainWin(), UM_SYNC_READ, 1, 0);  // "Pc <- korVal"
  ASSERT_TRUE(serveUntil([&] { return packetsTo(Delay) > delaysAsked; }));
  const int givenUp = static_cast<int>(app->worker()->jobs().readSerial);
  sys.post(mainWin(), UM_SYNC_READ, 0, 0);  // the dialog's close button
  serveFor(20);
  unit->setFaults({});
  sys.post(mainWin(), UM_SYNC_READ, 1, 0);  // and a new read at once
  ASSERT_TRUE(serveUntil([&] { return app->readsApplied() == 2 && connectedAndRead(); }));
  serveFor(400);  // past the hung request's time-out
  EXPECT_EQ(std::count(readReports.begin(), readReports.end(), givenUp), 0) << "the given-up read reports nothing";
  EXPECT_EQ(app->readsApplied(), 2);
  EXPECT_TRUE(boxesShown.empty());
  // A report that comes when no read runs changes nothing.
  sys.post(mainWin(), UM_SYNC_READ_DONE, 1, givenUp);
  sys.post(mainWin(), UM_SYNC_READ_DONE, 1, givenUp + 1);
  serveFor(50);
  EXPECT_EQ(app->readsApplied(), 2);
}

// A unit that stops answering the read back: the tries are given up, the
// program works offline, and a user who changed something hears once, after
// the read's failure page, that those changes were not sent; one who changed
// nothing is not told of a loss that did not happen.
class FailingRead : public ConnectionTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FailingRead, TellsOnceThatChangesStayUnsentOnlyWhenThereAreAny) {
  const bool edited = GetParam();
  makeUnit();
  unit->setFaults({.ignoreCommand = OpenReadBack});
  beforeAnswer = [&] {
    if (edited && panel) panel->mark = true;
  };
  start(StartChoice::Connect);
  expectOfflineAndQuiet();
  EXPECT_TRUE(acknowledged);
  EXPECT_GE(packetsTo(OpenReadBack), 3);
  const std::vector<std::string> told{
      "The settings could not be read from the T5 DSP device, so your changes were not sent to "
      "it. They are kept in this program."};
  EXPECT_EQ(boxesShown, edited ? told : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(ConnectionTest, FailingRead, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "withChanges" : "withoutChanges"; });

// One socket, two units: the cable is moved from the first to the second,
// as a user who swaps units while the program runs would.
class SwappedPort : public platform::HidPort {
 public:
  SwappedPort(sim::SimulatedUnit& first, sim::SimulatedUnit& second) : first_(first), second_(second) {}
  void moveCable() {
    first_.unplug();
    { std::scoped_lock l(lock_); current_ = &second_; }
    second_.plug();
  }
  bool present() override { return port().present(); }
  bool open() override { return port().open(); }
  void close() override { port().close(); }
  bool isOpen() const override { return port().isOpen(); }
  platform::HidIo write(std::span<const std::uint8_t, platform::kHidReportSize> r, int ms) override {
    return port().write(r, ms);
  }
  platform::HidIo read(std::span<std::uint8_t, platform::kHidReportSize> r, int ms) override {
    return port().read(r, ms);
  }
  void setChangeCallback(std::function<void()> cb) override {
    first_.setChangeCallback(cb);
    second_.setChangeCallback(cb);
  }

 private:
  sim::SimulatedUnit& port() const {
    std::scoped_lock l(lock_);
    return *current_;
  }
  sim::SimulatedUnit& first_;
  sim::SimulatedUnit& second_;
  mutable std::mutex lock_;
  sim::SimulatedUnit* current_ = &first_;
};

TEST_F(ConnectionTest, AUnitRejectedOnReconnectionShowsOnlyItsVersionMessage) {
  makeUnit();
  sim::UnitConfig newer;
  newer.firmware = {1, 2, 0, 0};
  sim::SimulatedUnit second(newer);
  second.unplug();
  SwappedPort port(*unit, second);
  AppConfig c = config(true);
  c.port = &port;
  choice = StartChoice::Connect;
  app = std::make_unique<KorVal>(std::move(c));
  ASSERT_TRUE(app->create());
  ASSERT_TRUE(serveUntil([&] { return connectedAndRead(); }));

  const std::string outdated = "Please update this PC software, because it is outdated compared to device firmware.";
  answers[kRetry] = ui::MB_OK;
  answers[outdated] = 0;  // the user reads it for a while
  bool moved = false, syncOverMessage = false;
  int idleWhileShown = 0;
  beforeAnswer = [&] {
    if (retryBoxShowing() && !moved) {
      moved = true;
      port.moveCable();
    }
    if (boxesShown.size() < 2) return;
    // The read's box never sits over the version message, however long it stays.
    if (sys.isVisible(app->jobDialogs()->Sync()->GetHwnd())) syncOverMessage = true;
    if (++idleWhileShown == 150) answers[outdated] = ui::MB_OK;
  };
  unit->unplug();
  ASSERT_TRUE(serveUntil([&] { return sys.quitting(); }, 8000));
  EXPECT_EQ(boxesShown, (std::vector<std::string>{kRetry, outdated}));
  EXPECT_FALSE(syncOverMessage);
  EXPECT_FALSE(acknowledged) << "no read failure page";
  EXPECT_EQ(app->readsApplied(), 1);
  int readsOfSecond = 0;
  for (const auto& e : second.packetLog()) readsOfSecond += e.fromHost && e.bytes[0] == OpenReadBack ? 1 : 0;
  EXPECT_EQ(readsOfSecond, 0);
  app.reset();  // before the port and the second unit it uses
}

// Until the user edits something, the first read back is followed by
// nothing but keep-alives: the factory values the program started with
// are not sent over what the unit just reported.
TEST_F(ConnectionTest, NothingButKeepAliveFollowsTheFirstRead) {
  connect();
  unit->clearPacketLog();
  serveFor(300);
  std::vector<int> written;
  for (const auto& e : unit->packetLog())
    if (e.fromHost && e.bytes[0] != KeepAlive) written.push_back(e.bytes[0]);
  EXPECT_TRUE(written.empty()) << "first: " << (written.empty() ? 0 : written.front());
}

struct JobCase {
  const char* name;
  int hangOn;  // the command the unit leaves unanswered
};
void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

class CloseDuringAJob : public ConnectionTest, public testing::WithParamInterface<JobCase> {};

TEST_P(CloseDuringAJob, WaitsForTheJobsDialog) {
  makeUnit();
  AppConfig c = config(true);
  c.timing.replyTimeoutMs = 3000;
  choice = StartChoice::Connect;
  app = std::make_unique<KorVal>(std::move(c));
  ASSERT_TRUE(app->create());
  ASSERT_TRUE(serveUntil([&] { return connectedAndRead(); }));
  unit->setFaults({.ignoreCommand = GetParam().hangOn});
  const int askedBefore = packetsTo(static_cast<std::uint8_t>(GetParam().hangOn));
  if (GetParam().hangOn == Finalize) {
    sys.send(mainWin(), UM_SYNC_WRITE, 1, 1);  // "FINALIZE to T5 DSP"
    clickOn(app->jobDialogs()->Update()->YesButton());
  } else {
    sys.post(mainWin(), UM_SYNC_READ, 1, 0);
  }
  ASSERT_TRUE(serveUntil([&] { return packetsTo(static_cast<std::uint8_t>(GetParam().hangOn)) > askedBefore; }));
  // The window manager's close (Alt+F4) arrives in the middle of the job.
  sys.post(mainWin(), plat::Msg::Close);
  serveFor(100);
  EXPECT_TRUE(sys.isWindow(mainWin()));
  EXPECT_FALSE(sys.quitting());
  // The job's dialog closes: the program ends as asked.
  if (GetParam().hangOn == Finalize) sys.post(mainWin(), UM_SYNC_WRITE, 0, 0);
  else sys.post(mainWin(), UM_SYNC_READ, 0, 0);
  ASSERT_TRUE(serveUntil([&] { return sys.quitting(); }));
}

INSTANTIATE_TEST_SUITE_P(AppTest, CloseDuringAJob,
                         testing::Values(JobCase{"read", Delay}, JobCase{"finalize", Finalize}),
                         [](const auto& p) { return std::string(p.param.name); });

struct StageCase {
  const char* name;
  int hangOn;
};
void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }

class TeardownDuringAJob : public ConnectionTest, public testing::WithParamInterface<StageCase> {};

// Ending the program whatever the worker is waiting for: it is stopped, its
// wait cut short and joined before what it uses goes (ASan and TSan check
// the rest), well within the waits themselves.
TEST_P(TeardownDuringAJob, StopsAndJoinsTheWorkerAtOnce) {
  const std::string stage = GetParam().name;
  makeUnit();
  AppConfig c = config(true);
  c.timing.replyTimeoutMs = 20000;
  c.timing.loaderEraseTimeoutMs = 20000;
  choice = StartChoice::Connect;
  app = std::make_unique<KorVal>(std::move(c));
  ASSERT_TRUE(app->create());
  ASSERT_TRUE(serveUntil([&] { return connectedAndRead(); }));
  unit->setFaults({.ignoreCommand = GetParam().hangOn});
  const int askedBefore = packetsTo(static_cast<std::uint8_t>(GetParam().hangOn));
  device::Worker& w = *app->worker();
  if (stage == "read" || stage == "readGivenUp") {
    sys.post(mainWin(), UM_SYNC_READ, 1, 0);
  } else if (stage == "finalize") {
    sys.send(mainWin(), UM_SYNC_WRITE, 1, 1);
    clickOn(app->jobDialogs()->Update()->YesButton());
  } else if (stage == "factoryReset") {
    answers["This action resets all current settings and output volume will be set to MAXIMUM.\nAre you sure?"] =
        ui::MB_YES;
    sys.post(mainWin(), UM_RESET_SETTINGS);
  } else if (stage == "firmware") {
    const auto image = firmwareImage();
    const std::filesystem::path file = dir.path / "new.bin";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
    chosenPaths.push_back(file.string());
    sys.post(mainWin(), UM_FIRMWARE_UPDATE, 1, 0);
  }
  ASSERT_TRUE(serveUntil([&] { return packetsTo(static_cast<std::uint8_t>(GetParam().hangOn)) > askedBefore; }));
  if (stage == "readGivenUp") {
    sys.post(mainWin(), UM_SYNC_READ, 0, 0);
    serveFor(20);
  }
  ASSERT_TRUE(w.running());
  const auto begin = std::chrono::steady_clock::now();
  app.reset();
  const auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_LT(took, 2s) << "the worker's wait was cut short";
}

INSTANTIATE_TEST_SUITE_P(AppTest, TeardownDuringAJob,
                         testing::Values(StageCase{"read", Delay}, StageCase{"readGivenUp", Delay},
                                         StageCase{"finalize", Finalize}, StageCase{"factoryReset", FactoryReset},
                                         StageCase{"firmware", LoaderQuery}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace t5::app::test
