// The wizard driven by clicks on the headless backend: with the real
// worker thread over the simulated unit (its wizard mode and packet log),
// offline, and with a hand-held device seam for what a unit rarely does.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "device/encoding.h"
#include "device/worker.h"
#include "panel_fixture.h"
#include "panels/wizard_dlg.h"
#include "t5/version.h"
#include "ui/messages.h"

namespace t5::panels::test {
namespace {

using namespace std::chrono_literals;
namespace Cmd = device::Cmd;
using B = WizardDlg::ButtonId;

// What the worker reports, as the application would post it.
class WizardEvents : public device::DeviceEvents {
 public:
  plat::WindowSystem* sys = nullptr;
  std::atomic<Win> wizard{0};
  std::atomic<double> volume{-12.0};
  void syncReadRequested(bool) override { add(readRequested_); }
  void syncReadDone(bool ok, int) override {
    if (ok) add(readDone_);
  }
  void wizardTestDone(bool ok, int status) override {
    if (const Win w = wizard.load()) sys->post(w, WM_WIZARD_TEST_DONE, ok ? 1 : 0, status);
  }
  double queryMasterLevel(double) override { return volume.load(); }
  bool waitReadRequested() { return wait(readRequested_); }
  bool waitReadDone() { return wait(readDone_); }
  void clearReads() {
    std::scoped_lock l(m_);
    readRequested_ = readDone_ = 0;
  }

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

// A device seam the test holds by hand.
struct HandDevice : WizardDevice {
  device::WizardLink link;
  bool inUse = true;
  bool offline = false;
  bool job = false;
  device::WizardLink* Link() override { return &link; }
  bool UnitInUse() const override { return inUse; }
  void SetWizardJob(bool on) override { job = on; }
  bool Offline() const override { return offline; }
};

class WizardTest : public PanelTest {
 protected:
  bool connected = false;
  WizardEvents events;
  std::unique_ptr<device::Worker> worker;
  std::unique_ptr<WizardDevice> seam;
  ui::Owned<WizardDlg> wizard;
  std::size_t handled = 0;
  bool writeStarted = false;

  bool online() const override { return connected; }

  void SetUp() override {
    PanelTest::SetUp();
    device.close(false);
  }
  void TearDown() override {
    events.wizard = 0;
    if (worker) EXPECT_TRUE(worker->stop(3000));
    wizard.reset();
    worker.reset();
    PanelTest::TearDown();
  }
  void startWorker(sim::UnitConfig cfg = {}) {
    (void)cfg;
    events.sys = &sys;
    worker = std::make_unique<device::Worker>(unit, setup, events, device::WorkerOptions{false, device::Timing::fast(), kProgramVersion});
    worker->start();
    ASSERT_TRUE(events.waitReadRequested());
    worker->jobs().readDone = 0;
    worker->jobs().readJob = 1;
    ASSERT_TRUE(events.waitReadDone());
    panel->ApplyReadBack(worker->readBackResult());
    worker->jobs().readJob = 0;
    makeWizard(std::make_unique<WorkerWizardDevice>(worker.get()));
  }
  void makeWizard(std::unique_ptr<WizardDevice> d) {
    seam = std::move(d);
    wizard = ui::makeOwned<WizardDlg>(top, *panel, *seam);
    ASSERT_TRUE(wizard);
    events.wizard = wizard->GetHwnd();
  }
  // The application's part: a full write asked for by the main panel runs at once.
  void serveApplication() {
    for (; handled < mainWindow.got.size(); ++handled) {
      const AppMessage& m = mainWindow.got[handled];
      if (m.id == UM_SYNC_WRITE && m.w == 1 && worker) {
        worker->updateDialogState() = device::UpdateState::Confirmed;
        worker->jobs().writeJob = 1;
        writeStarted = true;
      }
    }
    if (worker && writeStarted && worker->updateDialogState() >= device::UpdateState::Success) worker->jobs().writeJob = 0;
  }
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      run();
      serveApplication();
      if (done()) return true;
      hb->advance(10);
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  void press(B b) {
    ui::BtnWnd* w = wizard->Button(b);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(sys.isVisible(w->GetHwnd())) << "button " << b << " on page " << wizard->Page();
    ASSERT_TRUE(sys.isEnabled(w->GetHwnd())) << "button " << b << " on page " << wizard->Page();
    click(w->GetHwnd(), {10, 6});
  }
  // Clicks far apart in time, so that two on one place are no double click.
  void click(Win w, plat::Point p) {
    hb->advance(1000);
    hb->click(sys.toScreen(w, p));
    run();
  }
  bool enabled(B b) { return sys.isVisible(wizard->Button(b)->GetHwnd()) && sys.isEnabled(wizard->Button(b)->GetHwnd()); }
  void clickIn(const ui::Wnd* w, plat::Point p) { click(w->GetHwnd(), p); }
  // From page 0 to the page given, by Next only.
  void nextTo(int page) {
    for (int guard = 0; wizard->Page() != page && guard < 20; ++guard) press(B::kNext);
    ASSERT_EQ(wizard->Page(), page);
  }
  std::vector<Packet> sent() const {
    std::vector<Packet> out;
    for (const sim::PacketLogEntry& e : unit.packetLog())
      if (e.fromHost && !e.bytes.empty() && e.bytes[0] != Cmd::KeepAlive) out.push_back(e.bytes);
    return out;
  }
  static std::size_t find(const std::vector<Packet>& all, std::uint8_t cmd, std::size_t from = 0) {
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i][0] == cmd) return i;
    return all.size();
  }
};

TEST_F(WizardTest, AConnectedRunSendsEachStepAppliesTheLayoutAndWritesItAll) {
  connected = true;
  panel->SetOnline(true);
  startWorker();
  unit.clearPacketLog();
  wizard->Open();
  EXPECT_FALSE(sys.isVisible(top));
  EXPECT_FALSE(sys.isEnabled(top));
  EXPECT_TRUE(sys.isVisible(wizard->GetHwnd()));
  EXPECT_EQ(sys.clientSize(wizard->GetHwnd()), (plat::Point{300, 380}));
  const plat::Rect desk = sys.desktopRect();
  const plat::Rect at = sys.screenRect(wizard->GetHwnd());
  EXPECT_EQ(at.l, desk.l + (desk.width() - 300) / 2);
  EXPECT_FALSE(enabled(B::kBack));
  // The window manager's close is refused.
  sys.post(wizard->GetHwnd(), plat::Msg::Close, 0, 0);
  run();
  ASSERT_TRUE(sys.isWindow(wizard->GetHwnd()));

  press(B::kNext);  // 0 -> 1: the unit enters its wizard mode
  EXPECT_EQ(wizard->Button(B::kAux)->GetState(), 1);
  EXPECT_EQ(wizard->Button(B::kOptical)->GetState(), 1);
  clickIn(wizard->Button(B::kAux), {10, 10});
  EXPECT_EQ(wizard->SourceEnables()[0], 0);
  press(B::kNext);  // 1 -> 2
  clickIn(wizard->Choice(2), {10, 10});
  EXPECT_EQ(wizard->InputType(), 2);
  nextTo(12);
  EXPECT_EQ(sys.clientSize(wizard->GetHwnd()), (plat::Point{442, 520}));
  // The factory layout: woofers and tweeters at the front, grouped rear and
  // centre speakers, the mono subwoofer.
  EXPECT_EQ(wizard->Car()->CountSelected(), 11);
  press(B::kNext);  // 12 -> 13: rear and centre boxes pre-checked
  EXPECT_EQ(wizard->Car()->Boxes().checked[2], 1);
  EXPECT_EQ(wizard->Car()->Boxes().checked[5], 1);
  EXPECT_EQ(wizard->Car()->Boxes().checked[6], 1);
  EXPECT_EQ(wizard->Car()->CountOutputsNeeded(), 8);
  press(B::kNext);  // 13 -> 14
  ASSERT_EQ(wizard->Car()->OutputList().size(), 8u);
  press(B::kNext);  // 14 -> 6: the channel map
  EXPECT_FALSE(sys.isVisible(wizard->Button(B::kCancel)->GetHwnd()));
  EXPECT_TRUE(enabled(B::kSkip));
  press(B::kNext);  // 6 -> 7
  press(B::kNext);  // 7 -> 8: the equalisation test
  EXPECT_FALSE(enabled(B::kNext));
  EXPECT_FALSE(enabled(B::kBack));
  EXPECT_TRUE(sys.isVisible(wizard->Progress()->GetHwnd()));
  bool sawProgress = false;
  ASSERT_TRUE(pumpUntil([&] {
    sawProgress = sawProgress || wizard->StatusText().starts_with("Channel ");
    return wizard->MeasurementStatus() == WizardDlg::Done;
  }));
  EXPECT_TRUE(sawProgress);
  EXPECT_EQ(wizard->StatusText(), "Headunit is equalized.\n\nProcedure completed, press\n'Next' to continue.");
  EXPECT_EQ(wizard->Progress()->GetPos(), 20.0);
  press(B::kNext);  // 8 -> 9
  press(B::kNext);  // 9 -> 10
  press(B::kNext);  // 10 -> 11: the de-equalisation
  ASSERT_TRUE(pumpUntil([&] { return wizard->MeasurementStatus() == WizardDlg::Done; }));
  EXPECT_EQ(wizard->StatusText(), "Procedure completed, press\n'Next' to continue.");
  press(B::kNext);  // 11 -> 16
  EXPECT_EQ(wizard->Page(), 16);
  EXPECT_FALSE(sys.isVisible(wizard->Button(B::kNext)->GetHwnd()));
  press(B::kOk);
  ASSERT_TRUE(pumpUntil([&] { return !wizard->IsOpen() && writeStarted && worker->jobs().writeJob == 0; }, 20s));
  EXPECT_TRUE(sys.isVisible(top));
  EXPECT_TRUE(sys.isEnabled(top));

  // The unit heard each step in order, then the whole setup.
  const std::vector<Packet> all = sent();
  std::vector<std::uint8_t> steps;
  for (const Packet& p : all)
    if (p[0] == Cmd::Volume || p[0] == Cmd::EnterWizard || p[0] == Cmd::InputConfig || p[0] == Cmd::ChannelMap ||
        p[0] == Cmd::EqTest || p[0] == Cmd::DeEqualise || p[0] == Cmd::WizardFinished || p[0] == Cmd::LeaveWizard)
      steps.push_back(p[0]);
  ASSERT_GE(steps.size(), 9u);
  EXPECT_EQ(std::vector<std::uint8_t>(steps.begin(), steps.begin() + 9),
            (std::vector<std::uint8_t>{Cmd::Volume, Cmd::EnterWizard, Cmd::InputConfig, Cmd::ChannelMap, Cmd::EqTest,
                                       Cmd::DeEqualise, Cmd::WizardFinished, Cmd::Volume, Cmd::LeaveWizard}));
  const std::size_t leave = find(all, Cmd::LeaveWizard);
  ASSERT_LT(leave, all.size());
  EXPECT_EQ(all[leave][2], 1);
  EXPECT_EQ(device::getU32(all[find(all, Cmd::Volume)], 2), device::getU32(device::buildVolume(-60.0), 2));
  EXPECT_EQ(all[find(all, Cmd::InputConfig)][2], 2);
  EXPECT_EQ(all[find(all, Cmd::InputConfig)][3], 0);  // Aux unticked
  EXPECT_EQ(all[find(all, Cmd::InputConfig)][5], 1);  // Optical
  // The full write follows the unit's leaving of its wizard mode.
  int crossovers = 0;
  for (std::size_t i = leave; i < all.size(); ++i) crossovers += all[i][0] == Cmd::Crossover ? 1 : 0;
  EXPECT_GE(crossovers, 16);

  // The layout, links and levels in the model; the Volume shown and held by the unit.
  const std::array<std::pair<int, int>, 8> roles{{{0, 1}, {2, 1}, {0, 3}, {2, 3}, {5, 0}, {3, 0}, {4, 5}, {1, 0}}};
  for (int o = 0; o < 8; ++o) {
    SCOPED_TRACE(o);
    EXPECT_EQ(rec(0, o).position, roles[static_cast<std::size_t>(o)].first);
    EXPECT_EQ(rec(0, o).speakerType, roles[static_cast<std::size_t>(o)].second);
    EXPECT_EQ(rec(1, o).position, roles[static_cast<std::size_t>(o)].first);
    const bool linked = rec(0, o).position != SpeakerPosition::Center && rec(0, o).position != SpeakerPosition::Subwoofer;
    EXPECT_EQ(rec(0, o).eqLink, linked ? 1 : 0);
    EXPECT_EQ(setup.levels.level(0, o), 0.0f);
  }
  EXPECT_EQ(rec(0, 4).speakerVariant, 2);
  EXPECT_EQ(rec(0, 7).speakerVariant, 9);
  EXPECT_EQ(setup.levels.volume(), -45.0f);
  EXPECT_EQ(panel->Levels()->ValueText(OutputLevels::kVolumeFader), OutputLevel::FormatLevel(-45.0f));
  EXPECT_EQ(unit.running().volumePattern, device::getU32(device::buildVolume(-45.0), 2));
  EXPECT_EQ(setup.input.inputType, 2);
  EXPECT_EQ(mainWindow.count(ui::UM_SELECT_PRESET), 1);
}

TEST_F(WizardTest, OfflineMeasurementsEndAtOnceAndOkAppliesWithoutAWrite) {
  makeWizard(std::make_unique<WorkerWizardDevice>(nullptr));
  wizard->Open();
  nextTo(14);
  press(B::kNext);
  press(B::kNext);
  press(B::kNext);
  ASSERT_EQ(wizard->Page(), 8);
  hb->advance(WizardDlg::kTickMs);
  run();
  EXPECT_EQ(wizard->MeasurementStatus(), WizardDlg::NoResult);
  EXPECT_EQ(wizard->StatusText(), "Headunit is not equalized.\n\nProcedure completed, press\n'Next' to continue.");
  EXPECT_TRUE(enabled(B::kNext));
  EXPECT_TRUE(enabled(B::kBack));
  press(B::kNext);
  press(B::kSkip);  // 9 -> 16
  ASSERT_EQ(wizard->Page(), 16);
  setup.levels.setVolume(-3.0f);
  press(B::kOk);
  EXPECT_FALSE(wizard->IsOpen());
  EXPECT_EQ(setup.levels.volume(), -45.0f);
  EXPECT_EQ(mainWindow.count(UM_SYNC_WRITE), 0);
  EXPECT_TRUE(sys.isVisible(top));
}

// Centred once, on the main window's monitor (not on the whole desktop,
// which spans both); the user's place survives every page change, a bigger
// page kept on that monitor's usable area.
TEST_F(WizardTest, OpensCentredOnTheMainWindowsMonitorAndStaysWhereTheUserPutsIt) {
  using plat::Rect;
  hb->setMonitors({{Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1040}}, {Rect{1920, 0, 3200, 1024}, Rect{1920, 30, 3200, 1024}}});
  sys.setRect(top, Rect::xywh(2000, 100, 1023, 600));
  makeWizard(std::make_unique<WorkerWizardDevice>(nullptr));
  const Win w = wizard->GetHwnd();
  wizard->Open();
  EXPECT_EQ(sys.screenRect(w), Rect::xywh(1920 + (1280 - 300) / 2, 30 + (994 - 380) / 2, 300, 380));

  sys.setRect(w, Rect::xywh(2500, 200, 300, 380));  // the user moves it
  press(B::kNext);
  EXPECT_EQ(sys.screenRect(w), Rect::xywh(2500, 200, 300, 380));
  nextTo(12);
  EXPECT_EQ(sys.screenRect(w), Rect::xywh(2500, 200, 442, 520));

  press(B::kBack);  // 12 -> 4
  sys.setRect(w, Rect::xywh(2850, 600, 300, 380));
  nextTo(12);
  EXPECT_EQ(sys.screenRect(w), Rect::xywh(3200 - 442, 1024 - 520, 442, 520));
}

TEST_F(WizardTest, BackAndSkipFollowTheirTables) {
  struct Case {
    int from;
    bool skip;
    int next, back;
  };
  for (const Case& c : {Case{0, false, 1, 0}, Case{2, false, 4, 1}, Case{5, false, 12, 4}, Case{12, false, 13, 4},
                        Case{14, false, 6, 13}, Case{6, true, 9, 14}, Case{9, true, 16, 6}, Case{11, false, 16, 10},
                        Case{8, false, 9, 7}}) {
    EXPECT_EQ(WizardDlg::NextPage(c.from, c.skip), c.next) << c.from;
    EXPECT_EQ(WizardDlg::BackPage(c.from), c.back) << c.from;
  }
}

TEST_F(WizardTest, ATimedOutMeasurementLeavesOnlyCancel) {
  auto hand = std::make_unique<HandDevice>();
  HandDevice* d = hand.get();
  makeWizard(std::move(hand));
  wizard->Open();
  nextTo(14);
  press(B::kNext);
  press(B::kNext);
  press(B::kNext);
  ASSERT_EQ(wizard->Page(), 8);
  EXPECT_EQ(d->link.pageLeft[7].load(), 1);
  // A unit that reports progress before any output is expected moves no bar.
  d->link.outputsFinished = 3;
  d->link.outputInProgress = 2;
  d->link.changeCounter = d->link.changeCounter + 1;
  hb->advance(WizardDlg::kTickMs);
  run();
  EXPECT_EQ(wizard->StatusText(), "Channel 3 completed.");
  sys.post(wizard->GetHwnd(), WM_WIZARD_TEST_DONE, 0, 0);
  run();
  EXPECT_EQ(wizard->StatusText(), "TimeOut or I/O Error:\n Repeat the Procedure.");
  EXPECT_FALSE(enabled(B::kNext));
  EXPECT_FALSE(enabled(B::kBack));
  press(B::kCancel);
  EXPECT_EQ(d->link.pageCancelled[8].load(), 1);
  EXPECT_FALSE(wizard->IsOpen());
  EXPECT_FALSE(d->job);
}

TEST_F(WizardTest, TheProgressBarStaysAtZeroWithoutExpectedOutputs) {
  auto hand = std::make_unique<HandDevice>();
  HandDevice* d = hand.get();
  makeWizard(std::move(hand));
  wizard->Open();
  nextTo(14);
  // No entry keeps an output: nothing is expected of the measurement.
  for (wizard::OutputEntry& e : wizard->Car()->OutputList()) e.output = -1;
  press(B::kNext);
  press(B::kNext);
  press(B::kNext);
  ASSERT_EQ(wizard->Page(), 8);
  d->link.outputsFinished = 1;
  d->link.changeCounter = d->link.changeCounter + 1;
  hb->advance(WizardDlg::kTickMs);
  run();
  EXPECT_EQ(wizard->Progress()->GetPos(), 0.0);
  EXPECT_EQ(wizard->MeasurementStatus(), WizardDlg::Running);
  // The channel map sent had no entry at output -1.
  std::scoped_lock l(d->link.lock);
  EXPECT_TRUE(d->link.speakers.empty());
}

// A head unit that is not equalised, then Cancel during the de-equalisation.
TEST_F(WizardTest, CancelWhileDeEqualisingReturnsTheUnitAndKeepsTheSetup) {
  connected = true;
  panel->SetOnline(true);
  startWorker();
  unit.setHeadUnitEqualised(false);
  events.volume = -12.0;
  const ChannelRecord before = rec(0, 0);
  wizard->Open();
  nextTo(8);
  ASSERT_TRUE(pumpUntil([&] { return wizard->MeasurementStatus() == WizardDlg::Done; }));
  EXPECT_EQ(wizard->StatusText(), "Headunit is not equalized.\n\nProcedure completed, press\n'Next' to continue.");
  unit.setMeasureStepMs(400);
  press(B::kNext);   // 8 -> 9
  press(B::kNext);   // 9 -> 10
  unit.clearPacketLog();
  press(B::kNext);   // 10 -> 11
  ASSERT_TRUE(pumpUntil([&] { return find(sent(), Cmd::DeEqualise) < sent().size(); }));
  press(B::kCancel);
  EXPECT_FALSE(wizard->IsOpen());
  ASSERT_TRUE(pumpUntil([&] { return find(sent(), Cmd::LeaveWizard) < sent().size(); }));
  const std::vector<Packet> all = sent();
  const std::size_t leave = find(all, Cmd::LeaveWizard);
  EXPECT_EQ(all[leave][2], 0);
  const std::size_t volume = find(all, Cmd::Volume, find(all, Cmd::DeEqualise));
  ASSERT_LT(volume, leave);
  EXPECT_EQ(device::getU32(all[volume], 2), device::getU32(device::buildVolume(-12.0), 2));
  EXPECT_EQ(rec(0, 0).position, before.position);
  EXPECT_EQ(rec(0, 0).speakerType, before.speakerType);
  EXPECT_EQ(mainWindow.count(UM_SYNC_WRITE), 0);
}

TEST_F(WizardTest, SpeakerPagesFollowClicksAndEnableNextByTheirRules) {
  makeWizard(std::make_unique<WorkerWizardDevice>(nullptr));
  wizard->Open();
  nextTo(12);
  WizardCar* car = wizard->Car();
  // A click on Front Left Tweeter darkens it and its mirror.
  plat::Rect r = car->SpeakerRect(0, 3);
  clickIn(car, {r.l + 5, r.t + 5});
  EXPECT_FALSE(car->Lit(0, 3));
  EXPECT_FALSE(car->Lit(2, 3));
  // Subwoofer L lights R and darkens the mono one.
  r = car->SpeakerRect(4, 6);
  clickIn(car, {r.l + 5, r.t + 5});
  EXPECT_TRUE(car->Lit(4, 4));
  EXPECT_FALSE(car->Lit(4, 5));
  // Darkening everything disables Next.
  for (const wizard::Speaker& s : wizard->Speakers())
    if (s.available) {
      r = car->SpeakerRect(s.position, s.type);
      if (car->Lit(s.position, s.type)) clickIn(car, {r.l + 5, r.t + 5});
    }
  EXPECT_EQ(car->CountSelected(), 0);
  EXPECT_FALSE(enabled(B::kNext));
  // Ten front and rear speakers without a group need ten outputs.
  for (auto [p, t] : std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {0, 3}, {5, 1}, {5, 3}}) {
    r = car->SpeakerRect(p, t);
    clickIn(car, {r.l + 5, r.t + 5});
  }
  EXPECT_EQ(car->CountSelected(), 10);
  press(B::kNext);
  ASSERT_EQ(wizard->Page(), 13);
  // The setup's grouped rear speakers check the rear boxes.
  EXPECT_EQ(car->Boxes().checked[5], 1);
  EXPECT_EQ(car->Boxes().checked[6], 1);
  EXPECT_EQ(car->CountOutputsNeeded(), 8);
  EXPECT_TRUE(enabled(B::kNext));
  clickIn(car->BoxWindow(6), {10, 10});  // both rear boxes off: ten outputs
  EXPECT_EQ(car->Boxes().checked[5], 0);
  EXPECT_EQ(car->CountOutputsNeeded(), 10);
  EXPECT_TRUE(car->OutputWarningShown());
  EXPECT_FALSE(enabled(B::kNext));
  clickIn(car->BoxWindow(1), {10, 10});  // three-way at Front Left and its mirror
  EXPECT_EQ(car->CountOutputsNeeded(), 6);
  EXPECT_FALSE(car->OutputWarningShown());
  EXPECT_TRUE(enabled(B::kNext));
  press(B::kNext);
  ASSERT_EQ(wizard->Page(), 14);
  ASSERT_EQ(car->OutputList().size(), 6u);
  // The front three-way groups are a pair at 1 and 2; stepped up they land
  // on the rear woofers' outputs.
  const int before = car->OutputList()[0].output;
  clickIn(car->StepButton(0, true), {5, 4});
  EXPECT_EQ(car->OutputList()[0].output, before + 2);
  EXPECT_TRUE(car->ConflictShown());
  EXPECT_FALSE(enabled(B::kNext));
  clickIn(car->StepButton(0, false), {5, 4});
  EXPECT_FALSE(car->ConflictShown());
  EXPECT_TRUE(enabled(B::kNext));
  // Back to 13 and forward again: the boxes kept, the outputs assigned afresh.
  press(B::kBack);
  EXPECT_EQ(car->Boxes().checked[1], 1);
  press(B::kNext);
  EXPECT_FALSE(car->ConflictShown());
}

TEST_F(WizardTest, AnExpansionChangeClosesWithoutApplyingAndTheChoicesStay) {
  makeWizard(std::make_unique<WorkerWizardDevice>(nullptr));
  wizard->Open();
  nextTo(2);
  clickIn(wizard->Choice(3), {10, 10});
  nextTo(12);
  const ChannelRecord before = rec(0, 0);
  bool applied = true;
  wizard->SetClosedHandler([&](bool a) { applied = a; });
  wizard->SetExpansion(0);
  EXPECT_FALSE(wizard->IsOpen());
  EXPECT_FALSE(applied);
  EXPECT_EQ(wizard->SourceEnables()[2], 0);
  EXPECT_EQ(rec(0, 0).position, before.position);
  EXPECT_TRUE(sys.isVisible(top));
  // Opened again: the first page, the earlier choices kept.
  wizard->Open();
  EXPECT_EQ(wizard->Page(), 0);
  EXPECT_FALSE(enabled(B::kBack));
  EXPECT_EQ(wizard->InputType(), 3);
  EXPECT_EQ(wizard->InputRoles()[2][0], 25);
}

TEST_F(WizardTest, TheUnitsConfigurationOutsideItsTablesIsIgnored) {
  makeWizard(std::make_unique<WorkerWizardDevice>(nullptr));
  device::InputConfigReply input;
  input.inputType = 9;
  input.enables = {1, 0, 1};
  device::ChannelMapReply map;
  map.positions.fill(0xFF);
  map.types.fill(0xFF);
  map.positions[0] = 0, map.types[0] = 0, map.variants[0] = 4, map.codes[0] = 0x21;  // Front Left three-way
  map.positions[1] = 3, map.types[1] = 0, map.variants[1] = 4;                        // no such variant at Rear Right
  map.positions[2] = 7, map.types[2] = 1;                                              // no such position
  map.positions[3] = 2, map.types[3] = 9;                                              // no such type
  map.positions[4] = 4, map.types[4] = 5, map.codes[4] = 0x40;                         // the mono subwoofer
  wizard->LoadUnitConfiguration(input, map);
  EXPECT_EQ(wizard->InputType(), 0);
  EXPECT_EQ(wizard->SourceEnables(), (std::array<int, 3>{1, 0, 1}));
  const std::vector<wizard::OutputEntry>& list = wizard->Car()->OutputList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ((std::array{list[0].position, list[0].type, list[0].variant, list[0].output, list[0].code}),
            (std::array{0, 0, 4, 0, 0x21}));
  EXPECT_EQ((std::array{list[1].position, list[1].type, list[1].output, list[1].code}), (std::array{4, 5, 4, 0x40}));
}

// Offline a measurement ends without a result; a unit (or worker) that went
// away during one failed it, and only Cancel remains.
TEST_F(WizardTest, AMeasurementWithoutItsUnitEndsByWhyItHasNone) {
  struct Case {
    bool offline;
    int status;
    const char* text;
    bool nextAndBack;
  };
  for (const Case& c : {Case{false, WizardDlg::Failed, "TimeOut or I/O Error:\n Repeat the Procedure.", false},
                        Case{true, WizardDlg::NoResult,
                             "Headunit is not equalized.\n\nProcedure completed, press\n'Next' to continue.", true}}) {
    SCOPED_TRACE(c.offline ? "offline" : "unit gone");
    auto hand = std::make_unique<HandDevice>();
    HandDevice* d = hand.get();
    makeWizard(std::move(hand));
    wizard->Open();
    nextTo(8);
    d->inUse = false;
    d->offline = c.offline;
    hb->advance(WizardDlg::kTickMs);
    run();
    run();
    EXPECT_EQ(wizard->MeasurementStatus(), c.status);
    EXPECT_EQ(wizard->StatusText(), c.text);
    EXPECT_EQ(enabled(B::kNext), c.nextAndBack);
    EXPECT_EQ(enabled(B::kBack), c.nextAndBack);
    wizard.reset();
  }
}

// However the wizard ends, the worker leaves the wizard's steps; a window
// gone while open ends like a Cancel, and an ending the worker has not taken
// yet survives a reopening, marked to go before the new opening's steps.
TEST_F(WizardTest, EveryEndingReleasesTheWorkerAndReachesTheUnit) {
  auto hand = std::make_unique<HandDevice>();
  HandDevice* d = hand.get();
  makeWizard(std::move(hand));
  device::WizardLink& link = d->link;

  // Cancel, then a reopening before the worker took it.
  wizard->Open();
  EXPECT_TRUE(d->job);
  nextTo(4);
  press(B::kCancel);
  EXPECT_FALSE(d->job);
  wizard->Open();
  EXPECT_EQ(link.pageCancelled[4].load(), 1);
  EXPECT_EQ(link.earlierEnding.load(), 1);
  EXPECT_EQ(link.pageLeft[0].load(), 0) << "the stale steps go";
  link.pageCancelled[4] = 0;
  link.earlierEnding = 0;

  // Ok, then a Close while the finish waits for the worker: the program
  // applies, the finish stays for the unit, and a reopening puts it first.
  nextTo(6);
  press(B::kSkip);
  press(B::kSkip);
  ASSERT_EQ(wizard->Page(), 16);
  press(B::kOk);
  EXPECT_TRUE(wizard->IsOpen());
  EXPECT_EQ(link.finished.load(), 1);
  bool applied = false;
  wizard->SetClosedHandler([&](bool a) { applied = a; });
  wizard->Close();
  EXPECT_FALSE(wizard->IsOpen());
  EXPECT_TRUE(applied);
  EXPECT_FALSE(d->job);
  wizard->Open();
  EXPECT_EQ(link.finished.load(), 1);
  EXPECT_EQ(link.earlierEnding.load(), 1);
  EXPECT_EQ(wizard->Page(), 0);
  EXPECT_TRUE(enabled(B::kNext));
  link.finished = 0;
  link.earlierEnding = 0;

  // The window destroyed while open, on page 5.
  nextTo(5);
  EXPECT_TRUE(d->job);
  wizard.reset();
  EXPECT_FALSE(d->job);
  EXPECT_EQ(link.pageCancelled[5].load(), 1);
}

// The unit went away after entering its wizard mode and the user cancelled
// meanwhile: when it is back it is returned to normal, with the program's
// Volume, before it is read (so the read brings no measuring Volume).
TEST_F(WizardTest, ACancelWhileTheUnitIsAwayReturnsItWhenItIsBack) {
  connected = true;
  panel->SetOnline(true);
  startWorker();
  events.volume = -12.0;
  wizard->Open();
  press(B::kNext);  // 0 -> 1: the unit enters its wizard mode, muted
  ASSERT_TRUE(pumpUntil([&] { return find(sent(), Cmd::EnterWizard) < sent().size(); }));
  EXPECT_EQ(unit.running().volumePattern, device::getU32(device::buildVolume(-60.0), 2));
  unit.unplug();
  ASSERT_TRUE(pumpUntil([&] { return !seam->UnitInUse(); }));
  press(B::kCancel);
  EXPECT_FALSE(wizard->IsOpen());
  EXPECT_EQ(worker->jobs().wizardJob, 0);

  unit.clearPacketLog();
  unit.plug(sim::SimulatedUnit::Reinsert::Cable);  // the unit kept its state
  events.clearReads();
  worker->requestReconnect();
  ASSERT_TRUE(pumpUntil([&] { return seam->UnitInUse(); }));
  worker->jobs().readDone = 0;
  worker->jobs().readJob = 1;
  ASSERT_TRUE(events.waitReadDone());
  worker->jobs().readJob = 0;
  const std::vector<Packet> all = sent();
  const std::size_t leave = find(all, Cmd::LeaveWizard);
  const std::size_t read = find(all, Cmd::OpenReadBack);
  ASSERT_LT(leave, all.size());
  EXPECT_LT(leave, read);
  EXPECT_EQ(all[leave][2], 0);
  EXPECT_EQ(unit.running().volumePattern, device::getU32(device::buildVolume(-12.0), 2));
  EXPECT_NEAR(worker->readBackResult().levels[17], -12.0f, 0.1f);
}

// The unit's configuration arriving while a speaker page shows: the car
// picture stays that page's, drawn from the unit's speakers.
TEST_F(WizardTest, TheUnitsConfigurationKeepsTheShownSpeakerPage) {
  makeWizard(std::make_unique<WorkerWizardDevice>(nullptr));
  wizard->Open();
  nextTo(12);
  device::InputConfigReply input;
  input.inputType = 1;
  device::ChannelMapReply map;
  map.positions.fill(0xFF);
  map.types.fill(0xFF);
  map.positions[0] = 0, map.types[0] = 1;  // Front Left Woofer
  map.positions[1] = 2, map.types[1] = 1;  // Front Right Woofer
  wizard->LoadUnitConfiguration(input, map);
  ASSERT_NE(wizard->Car(), nullptr);
  EXPECT_EQ(wizard->Car()->Page(), 12);
  EXPECT_EQ(wizard->Car()->CountSelected(), 2);
  EXPECT_TRUE(wizard->Car()->Lit(0, 1));
  EXPECT_TRUE(enabled(B::kNext));
  press(B::kNext);  // 12 -> 13 -> 14 from the unit's speakers
  press(B::kNext);
  ASSERT_EQ(wizard->Page(), 14);
  EXPECT_EQ(wizard->Car()->OutputList().size(), 2u);
}

// The unit comes back while the wizard is open; the user
// leaves page 0 before the reconnection's read starts (writes are held), and
// the read's start closes the wizard. The ending is taken before the read,
// the held entry after it: the unit must not be left in its wizard mode.
TEST_F(WizardTest, AnEntryHeldAtAReconnectionGoesBeforeItsOwnCancel) {
  connected = true;
  panel->SetOnline(true);
  startWorker();
  events.volume = -12.0;
  unit.unplug();
  ASSERT_TRUE(pumpUntil([&] { return !seam->UnitInUse(); }));
  wizard->Open();
  unit.clearPacketLog();
  unit.plug(sim::SimulatedUnit::Reinsert::Cable);
  events.clearReads();
  worker->requestReconnect();
  ASSERT_TRUE(pumpUntil([&] { return seam->UnitInUse(); }));
  press(B::kNext);  // 0 -> 1 while the reconnection's writes are held
  EXPECT_EQ(worker->jobs().wizardExists, 1);
  wizard->Close();  // what the read's start does
  worker->jobs().readDone = 0;
  worker->jobs().readJob = 1;
  ASSERT_TRUE(events.waitReadDone());
  panel->ApplyReadBack(worker->readBackResult());
  worker->jobs().readJob = 0;
  pumpUntil([] { return false; }, 500ms);
  const std::vector<Packet> all = sent();
  const std::size_t enter = find(all, Cmd::EnterWizard);
  const std::size_t leave = find(all, Cmd::LeaveWizard);
  std::string order;
  for (const Packet& q : all)
    if (q[0] == Cmd::EnterWizard || q[0] == Cmd::LeaveWizard || q[0] == Cmd::Volume || q[0] == Cmd::OpenReadBack)
      order += std::to_string(q[0]) + " ";
  EXPECT_FALSE(enter < all.size() && leave < enter) << "unit left in its wizard mode; order: " << order;
  EXPECT_NE(unit.running().volumePattern, device::getU32(device::buildVolume(-60.0), 2))
      << "unit muted for measuring with the wizard closed; order: " << order;
}

}  // namespace
}  // namespace t5::panels::test
