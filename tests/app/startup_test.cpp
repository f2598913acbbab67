// Starting the program: the start-up dialog, the three ways of working, the
// version stops, and what the main window looks like once it shows.

#include "app_fixture.h"
#include "device/transfer.h"

namespace t5::app::test {
namespace {

using device::Cmd::Identify;
using device::Cmd::OpenReadBack;

// Adds nothing to AppTest, so the dialog tests run under their own suite name with the same
// fixture.
class StartupDialogTest : public AppTest {};

// Reports a difference as soon as the sizes disagree or any single pixel does. Two surfaces of
// equal size with equal pixels, including two empty ones, compare equal. The press test uses it to
// see that a button's back buffer changed.
bool differs(const plat::Surface& a, const plat::Surface& b) {
  if (a.width() != b.width() || a.height() != b.height()) return true;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return true;
  return false;
}

// Each case pairs a choice with the top-left corner its button must sit at in the 640 x 400
// dialog. Every round builds its own owner window and dialog, so a press in one round cannot carry
// into the next.
TEST_F(StartupDialogTest, EachButtonShowsItsPressedPictureThenChooses) {
  const struct {
    StartChoice choice;
    int x, y;
  } cases[] = {{StartChoice::Connect, 486, 216}, {StartChoice::Offline, 486, 308}, {StartChoice::Rescue, 486, 350}};
  for (const auto& c : cases) {
    // Cleared before anything else in the round, because the hook left by the previous round
    // captures that round's dialog and button by reference, and those are gone by now.
    hb->onIdle = nullptr;
    plat::WindowSpec s;
    s.child = false;
    s.rect = plat::Rect::xywh(0, 0, 400, 300);
    BlankHandler ownerHandler;
    const Win owner = sys.create(s, &ownerHandler);
    ui::Owned<StartupDlg> dlg = ui::makeOwned<StartupDlg>(owner, true, nullptr);
    ASSERT_TRUE(dlg);
    // Connect is the preset whichever button the case goes on to press.
    EXPECT_EQ(dlg->Preset(), StartChoice::Connect);
    EXPECT_EQ(sys.clientSize(dlg->GetHwnd()), (plat::Point{640, 400}));
    ui::ImageButton* b = dlg->Button(c.choice);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(sys.rect(b->GetHwnd()).topLeft(), (plat::Point{c.x, c.y}));
    int step = 0;
    std::uint64_t clickedAt = 0;
    plat::Surface before;
    // Drives the dialog's modal Choose loop. Each idle pass moves the harness clock on by 5 ms.
    // The first pass sends a Close and an Escape, copies the button's picture, clicks 10,10 inside
    // the button and records the click time. The hook's return stays true for the first 199
    // passes.
    hb->onIdle = [&] {
      ++step;
      hb->advance(5);
      if (step == 1) {
        // Neither a press elsewhere nor a close ends it.
        sys.send(dlg->GetHwnd(), plat::Msg::Close);
        hb->key(plat::Key::Escape, true);
        before = b->BackBuffer().clone();
        hb->click(sys.toScreen(b->GetHwnd(), {10, 10}));
        clickedAt = hb->nowMs();
      }
      // On the third pass 10 ms of harness time have gone by since the click, and the button's
      // picture must differ from the copy taken before it.
      if (step == 3) EXPECT_TRUE(differs(before, b->BackBuffer())) << "the pressed picture shows";
      return step < 200;
    };
    // Choose must return the pressed button's choice even though the Close and Escape came first.
    EXPECT_EQ(dlg->Choose(), c.choice);
    // Choose may not return until at least kPressedMs of harness time have passed since the click.
    // That time only advances by 5 ms per idle pass.
    EXPECT_GE(hb->nowMs() - clickedAt, static_cast<std::uint64_t>(StartupDlg::kPressedMs));
    dlg.reset();
    sys.destroy(owner);
  }
}

// Client point 100,300 is well left of the buttons, which sit at x 486. A drag from there by 40,25
// must move the dialog by exactly that offset and leave it open.
TEST_F(StartupDialogTest, APressElsewhereDragsTheDialog) {
  hb->onIdle = nullptr;
  BlankHandler ownerHandler;
  plat::WindowSpec s;
  s.child = false;
  s.rect = plat::Rect::xywh(0, 0, 400, 300);
  const Win owner = sys.create(s, &ownerHandler);
  ui::Owned<StartupDlg> dlg = ui::makeOwned<StartupDlg>(owner, true, nullptr);
  sys.show(dlg->GetHwnd(), true);
  const plat::Rect before = sys.rect(dlg->GetHwnd());
  const plat::Point grab = sys.toScreen(dlg->GetHwnd(), {100, 300});
  hb->mouseMove(grab);
  hb->button(1, true);
  int step = 0;
  // The move comes on the second idle pass and the release on the fourth, so the dialog sees
  // press, move and release in that order. processPending runs these passes.
  hb->onIdle = [&] {
    ++step;
    if (step == 2) hb->mouseMove(grab + plat::Point{40, 25});
    if (step == 4) hb->button(1, false);
    return step < 10;
  };
  sys.processPending();
  hb->onIdle = nullptr;
  EXPECT_EQ(sys.rect(dlg->GetHwnd()), before.offset(40, 25));
  EXPECT_TRUE(sys.isWindow(dlg->GetHwnd()));
  sys.destroy(owner);
}

// With no port in the config, the start-up dialog must show Connect and Rescue disabled. The idle
// hook samples their state while the dialog exists, because only the results are checked after
// create() returns.
TEST_F(AppTest, WithoutDeviceAccessOnlyOfflineIsOffered) {
  makeUnit();
  choice = StartChoice::Offline;
  AppConfig c = config(true);
  c.port = nullptr;
  app = std::make_unique<KorVal>(std::move(c));
  bool connectWasDisabled = false, rescueWasDisabled = false;
  alsoWhenIdle = [&] {
    if (StartupDlg* d = app->startupDialog()) {
      connectWasDisabled = !sys.isEnabled(d->Button(StartChoice::Connect)->GetHwnd());
      rescueWasDisabled = !sys.isEnabled(d->Button(StartChoice::Rescue)->GetHwnd());
    }
  };
  ASSERT_TRUE(app->create());
  EXPECT_TRUE(connectWasDisabled);
  EXPECT_TRUE(rescueWasDisabled);
  // The offline notice is the only box shown, and no worker is made.
  EXPECT_EQ(boxesShown, std::vector<std::string>{"This application will run offline."});
  EXPECT_FALSE(app->deviceMode());
  EXPECT_EQ(app->worker(), nullptr);
  EXPECT_TRUE(sys.isVisible(mainWin()));
}

TEST_F(AppTest, ConnectIdentifiesTheUnitBeforeTheWindowShowsThenReadsIt) {
  // The unit holds its own tuning; the program's model starts from the factory.
  makeUnit();
  // The tuned values differ from the factory model, so finding them in the program's setup proves
  // that the read back was applied.
  sim::UnitState tuned = unit->running();
  tuned.volumePattern = 0x12345;
  tuned.activePreset = 1;
  tuned.startupDelay = 3500;
  unit->setRunning(tuned);
  int identificationsWhenShown = -1;
  // Records the Identify count at the main window's first ShowWindow with a true w. The check for
  // below zero keeps only that first showing.
  const int hook = sys.addHook([&](Win w, const plat::Event& e) {
    if (app && w == app->mainWindow() && e.id == plat::Msg::ShowWindow && e.w && identificationsWhenShown < 0)
      identificationsWhenShown = packetsTo(Identify);
  });
  start(StartChoice::Connect, false);
  sys.removeHook(hook);
  EXPECT_GE(identificationsWhenShown, 1);
  EXPECT_EQ(packetsTo(OpenReadBack), 0) << "the read comes after the window";
  ASSERT_TRUE(serveUntil([&] { return app->readsApplied() == 1 && connectedAndRead(); }));
  EXPECT_EQ(packetsTo(OpenReadBack), 1);
  EXPECT_EQ(app->setup().unit.currentPreset(), 1);
  EXPECT_EQ(app->setup().unit.startupDelay(), 3500);
  // Nothing but identification, keep-alive and the read's requests went out before the read back ended.
  for (const auto& e : unit->packetLog()) {
    if (!e.fromHost) continue;
    EXPECT_TRUE(e.bytes[1] == device::kRequestMarker || e.bytes[0] == device::Cmd::KeepAlive ||
                e.bytes[0] == OpenReadBack)
        << "write " << int(e.bytes[0]) << " during the first read";
  }

  // The main window: borderless 1023 x 600 in the middle of the desktop, its parts in place.
  const plat::Rect r = sys.rect(mainWin());
  // Centred on a 1920 x 1080 desktop: x = (1920 - 1023) / 2 = 448 by integer division, y = (1080 -
  // 600) / 2 = 240.
  EXPECT_EQ(r, plat::Rect::xywh((1920 - 1023) / 2, (1080 - 600) / 2, 1023, 600));
  EXPECT_EQ(sys.title(mainWin()), "T5DSP");
  EXPECT_EQ(sys.className(mainWin()), "DIALOGUIMODULE");
  ASSERT_NE(app->captionBar(), nullptr);
  EXPECT_EQ(sys.rect(app->captionBar()->GetHwnd()).topLeft(), kCaptionBarAt);
  EXPECT_TRUE(app->captionBar()->SimulatedMarker());
  const std::vector<Win> kids = sys.children(mainWin());
  ASSERT_EQ(kids.size(), 3u);  // the panels' backgrounds, the caption bar, the menu strip (on top)
  // The first child fills the client area below the 28-pixel caption, which leaves 600 - 28 = 572
  // pixels of height.
  EXPECT_EQ(sys.rect(kids[0]), plat::Rect::xywh(0, 28, 1023, 572));
  EXPECT_EQ(sys.rect(kids[2]), plat::Rect::xywh(0, 28, 251, 24));
  ASSERT_NE(sys.frameOf(mainWin()), nullptr);
  EXPECT_EQ(sys.frameOf(mainWin())->width(), 1023);
  // Kept beside the test binary in the build folder, for review, wherever the test runs from.
  EXPECT_TRUE(sys.frameOf(mainWin())->writePng(T5DSP_TEST_OUTPUT_DIR "/app-main-window-connected.png"));
}

TEST_F(AppTest, OfflineNeverOpensTheUnit) {
  start(StartChoice::Offline);
  serveFor(100);
  EXPECT_TRUE(unit->packetLog().empty());
  EXPECT_FALSE(unit->isOpen());
  EXPECT_EQ(app->worker(), nullptr);
  // Offline, the program takes expansion 1 and working mode 1 without asking a unit.
  EXPECT_EQ(app->expansionPresent(), 1);
  EXPECT_EQ(app->workingMode(), 1);
  EXPECT_TRUE(calls.has("panel.version 0 0")) << "the panels show that no unit is there";
  EXPECT_TRUE(calls.has("panel.expansion 1"));
  EXPECT_TRUE(calls.has("online.check 1")) << "the start-up check runs offline";
  EXPECT_TRUE(sys.isVisible(mainWin()));
  EXPECT_TRUE(sys.isEnabled(panel->window()));
}

TEST_F(AppTest, RescueModeDisablesThePanelAndTheWizardAndReadsNothing) {
  sim::UnitConfig cfg;
  cfg.loaderMode = true;
  makeUnit(cfg);
  start(StartChoice::Rescue);
  ASSERT_TRUE(serveUntil([&] { return app->worker()->running() && calls.has("panel.loader " + std::to_string(
                                                                                  AppEvents::packVersion({1, 0, 0, 4}))); }));
  serveFor(100);
  EXPECT_TRUE(app->rescueMode());
  EXPECT_FALSE(sys.isEnabled(panel->window()));
  EXPECT_FALSE(sys.isEnabled(wizard->window()));
  EXPECT_TRUE(sys.isVisible(mainWin()));
  EXPECT_EQ(packetsTo(OpenReadBack), 0);
  EXPECT_FALSE(app->readActive());
  // Reset Settings in rescue mode: the unit cannot do it, and the window stays usable.
  answers["This action resets all current settings and output volume will be set to MAXIMUM.\nAre you sure?"] =
      ui::MB_YES;
  // The reset question is answered Yes. Rescue mode must then leave device mode, keep the window
  // enabled, and send no FactoryReset packet.
  sys.post(mainWin(), UM_RESET_SETTINGS);
  ASSERT_TRUE(serveUntil([&] { return !app->deviceMode(); }));
  EXPECT_TRUE(sys.isEnabled(mainWin()));
  EXPECT_EQ(packetsTo(device::Cmd::FactoryReset), 0);
}

// One stop case: the firmware version the simulated unit reports, whether it is in loader mode,
// the start choice, and the only message box text expected.
struct VersionCase {
  std::array<std::uint8_t, 4> firmware;
  bool loader;
  StartChoice choice;
  const char* text;
};
// Gives each case a short readable name in test output from the first two firmware bytes, with "
// loader" appended when set, e.g. "1.1 loader".
void PrintTo(const VersionCase& c, std::ostream* os) {
  *os << int(c.firmware[0]) << "." << int(c.firmware[1]) << (c.loader ? " loader" : "");
}

class VersionStop : public AppTest, public testing::WithParamInterface<VersionCase> {};

// Each case must end in quitting with exactly its message. The main window is never shown, no read
// back is opened, and the worker is stopped.
TEST_P(VersionStop, StopsBeforeTheWindowShowsWithOnlyItsMessage) {
  const VersionCase& c = GetParam();
  sim::UnitConfig cfg;
  cfg.firmware = c.firmware;
  cfg.loaderMode = c.loader;
  makeUnit(cfg);
  bool shown = false;
  const int hook = sys.addHook([&](Win w, const plat::Event& e) {
    if (app && w == app->mainWindow() && e.id == plat::Msg::ShowWindow && e.w) shown = true;
  });
  start(c.choice);
  ASSERT_TRUE(serveUntil([&] { return sys.quitting(); }));
  serveFor(50);
  sys.removeHook(hook);
  EXPECT_EQ(boxesShown, std::vector<std::string>{c.text}) << "only the version's message, no reconnection question";
  EXPECT_FALSE(shown);
  EXPECT_EQ(packetsTo(OpenReadBack), 0);
  EXPECT_FALSE(app->worker()->running());
}

INSTANTIATE_TEST_SUITE_P(
    AppTest, VersionStop,
    testing::Values(VersionCase{{1, 2, 0, 0}, false, StartChoice::Connect,
                                "Please update this PC software, because it is outdated compared to device firmware."},
                    VersionCase{{1, 0, 9, 9}, false, StartChoice::Connect,
                                "T5 DSP firmware is outdated compared to pc software. Please set upgrade mode switch "
                                "to ON, cycle power supply, restart this application in rescue mode and upgrade "
                                "firmware."},
                    VersionCase{{1, 1, 0, 23}, true, StartChoice::Connect,
                                "Please restart the application in\nRescue mode."},
                    VersionCase{{1, 1, 0, 23}, false, StartChoice::Rescue,
                                "Please restart the application in\nTarget mode."}));

}  // namespace
}  // namespace t5::app::test
