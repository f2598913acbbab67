// The main window with the windows it hosts by default: the main panel and
// the menu bar, driven by the user's hand on the headless backend, with
// what reaches the simulated unit read from its packet log.

#include "app_fixture.h"
#include "panels/dsp_setting.h"
#include "panels/filter_settings.h"
#include "ui/tab_bar_ctrl.h"

namespace t5::app::test {
namespace {

using namespace device::Cmd;

class HostedTest : public AppTest {
 protected:
  panels::DSPSetting* panelWindow() const {
    return app && app->mainPanel() ? dynamic_cast<panels::DSPSetting*>(sys.handler(app->mainPanel()->window()))
                                   : nullptr;
  }
  ui::TabBarCtrl* menuBar() const {
    for (const Win w : sys.children(mainWin()))
      if (auto* bar = dynamic_cast<ui::TabBarCtrl*>(sys.handler(w))) return bar;
    return nullptr;
  }
  void clickIn(Win w, plat::Point at) {
    hb->click(sys.toScreen(w, at));
    serveFor(60);
  }
  std::vector<std::uint8_t> written() const {
    std::vector<std::uint8_t> out;
    for (const auto& e : unit->packetLog())
      if (e.fromHost && e.bytes[0] != KeepAlive) out.push_back(e.bytes[0]);
    return out;
  }
};

TEST_F(HostedTest, ConnectedThePanelShowsTheUnitAndItsEditsReachIt) {
  start(StartChoice::Connect, false);
  ASSERT_TRUE(serveUntil([&] { return connectedAndRead(); }));
  panels::DSPSetting* dsp = panelWindow();
  ui::TabBarCtrl* bar = menuBar();
  ASSERT_NE(dsp, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(sys.rect(dsp->GetHwnd()).topLeft(), kMainPanelAt);
  EXPECT_EQ(sys.rect(bar->GetHwnd()).topLeft(), kMenuBarAt);
  EXPECT_TRUE(dsp->Online());
  EXPECT_EQ(dsp->Info()->Line(0), "FW: v. 1.1.0.23");
  // Above the panel, where the user clicks.
  const std::vector<Win> kids = sys.children(mainWin());
  EXPECT_LT(std::find(kids.begin(), kids.end(), dsp->GetHwnd()), std::find(kids.begin(), kids.end(), bar->GetHwnd()));

  unit->clearPacketLog();
  // A mute switch in the channel map: the level panel's button follows
  // through the main window, and the unit gets one mask.
  const plat::Rect row = panels::ChannelMap::RowRect(3);
  clickIn(dsp->Map()->GetHwnd(), {row.l + 10, row.t + 8});
  EXPECT_EQ(dsp->Levels()->Mutes()[3], 1);
  // A fader moved by hand.
  ui::Slider* fader = dsp->Levels()->Fader(4);
  const Win f = fader->GetHwnd();
  hb->mouseMove(sys.toScreen(f, {14, fader->GetPos()}));
  hb->button(1, true);
  serveFor(20);
  hb->mouseMove(sys.toScreen(f, {14, fader->GetPos() + 12}));
  serveFor(20);
  hb->button(1, false);
  // The unlit letter B of the menu bar switches the preset.
  clickIn(bar->GetHwnd(), {225, 8});
  serveFor(300);
  EXPECT_EQ(bar->Bank(), 1);
  EXPECT_EQ(app->setup().unit.currentPreset(), 1);
  const std::vector<std::uint8_t> sent = written();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), MuteMask), 1);
  EXPECT_GE(std::count(sent.begin(), sent.end(), OutputLevel), 1);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), ActivePreset), 1);
  EXPECT_EQ(unit->running().muteMask, 1u << 3);
  EXPECT_EQ(unit->running().activePreset, 1);
  EXPECT_TRUE(app->mainPanel()->modified()) << "a close asks";
}

TEST_F(HostedTest, OfflineThePanelAndTheMenuBarKnowIt) {
  start(StartChoice::Offline, false);
  serveFor(100);
  ASSERT_NE(panelWindow(), nullptr);
  EXPECT_FALSE(panelWindow()->Online());
  EXPECT_EQ(panelWindow()->Info()->Line(0), "Offline Mode");
  EXPECT_FALSE(menuBar()->DeviceMode());
}

// Offline Reset Settings brings the factory's Standard mode and preset A:
// the menu, the stored settings and the panel's editors all follow, so that
// choosing Expert again is a change and works.
TEST_F(HostedTest, OfflineResetSettingsLeavesMenuStoredSettingsAndEditorsAgreeing) {
  start(StartChoice::Offline, false);
  serveFor(100);
  sys.send(mainWin(), UM_WORKING_MODE, 0, 0);
  sys.send(mainWin(), UM_SELECT_PRESET, 1, 0);
  ASSERT_EQ(menuBar()->WorkingMode(), 0);
  ASSERT_EQ(menuBar()->Bank(), 1);
  sys.send(mainWin(), UM_RESET_SETTINGS, 0, 0);
  serveFor(20);
  ASSERT_EQ(app->setup().model.workingMode(), 1) << "the reset was not answered";
  EXPECT_EQ(app->workingMode(), 1);
  EXPECT_EQ(app->setup().unit.currentPreset(), 0);
  EXPECT_EQ(menuBar()->WorkingMode(), 1);
  EXPECT_EQ(menuBar()->Bank(), 0);
  auto* editor = dynamic_cast<panels::FilterSettings*>(&panelWindow()->Crossover());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->WorkingMode(), 1);
  sys.send(mainWin(), UM_WORKING_MODE, 0, 0);
  EXPECT_EQ(app->setup().model.workingMode(), 0);
  EXPECT_EQ(menuBar()->WorkingMode(), 0);
}

TEST_F(HostedTest, InRescueModeThePanelIsDisabled) {
  sim::UnitConfig cfg;
  cfg.loaderMode = true;
  makeUnit(cfg);
  start(StartChoice::Rescue, false);
  ASSERT_TRUE(serveUntil([&] { return app->worker()->running() && sys.isVisible(mainWin()); }));
  EXPECT_FALSE(sys.isEnabled(panelWindow()->GetHwnd()));
  EXPECT_TRUE(menuBar()->RescueMode());
}

// A menu command whose window is not part of the program yet says so.
// The menu's wizard command opens the real wizard in place of the main
// window; a close asked by the program (as a read start asks it) brings the
// main window back without applying anything.
TEST_F(HostedTest, TheWizardOpensInPlaceOfTheMainWindowAndClosesWithoutApplying) {
  start(StartChoice::Offline, false);
  serveFor(100);
  // Each output's role in both presets, to see that nothing was applied.
  const auto roles = [this] {
    std::vector<std::array<int, 3>> r;
    for (int preset = 0; preset < 2; ++preset)
      for (int output = 0; output < 8; ++output) {
        const ChannelRecord& c = app->setup().model.record(preset, output);
        r.push_back({c.inUse, c.position, c.speakerType});
      }
    return r;
  };
  const auto before = roles();
  sys.post(mainWin(), UM_WIZARD, 1, 0);
  serveFor(100);
  EXPECT_TRUE(boxesShown.empty());
  EXPECT_FALSE(sys.isVisible(mainWin()));
  EXPECT_FALSE(sys.isEnabled(mainWin()));
  // Aux flips the wizard's input configuration, and the setup follows it.
  const int aux = app->setup().input.sourceEnables[0];
  sys.send(mainWin(), UM_EXTERNAL_SOURCE, 0, 0);
  EXPECT_EQ(app->setup().input.sourceEnables[0], 1 - aux);
  sys.send(mainWin(), UM_EXTERNAL_SOURCE, 0, 0);
  sys.send(mainWin(), UM_WIZARD, 0, 0);
  serveFor(100);
  EXPECT_TRUE(sys.isVisible(mainWin()));
  EXPECT_TRUE(sys.isEnabled(mainWin()));
  EXPECT_TRUE(boxesShown.empty());
  EXPECT_EQ(roles(), before);
}

// The program ends while the wizard is open on a connected unit: the
// wizard's window ends itself (releasing the worker's wizard job) while the
// worker it reaches into is still there.
TEST_F(HostedTest, EndingWithTheWizardOpenReleasesTheWorkerFirst) {
  start(StartChoice::Connect, false);
  ASSERT_TRUE(serveUntil([&] { return connectedAndRead(); }));
  sys.post(mainWin(), UM_WIZARD, 1, 0);
  serveFor(100);
  ASSERT_EQ(app->worker()->jobs().wizardJob, 1);
  // Under the address sanitizer a use of the stopped worker fails here.
  app.reset();
}

}  // namespace
}  // namespace t5::app::test
