// Every application message reaches its owner: stand-ins for the windows of
// later work record what the dispatcher tells them.

#include "app_fixture.h"

namespace t5::app::test {
namespace {

struct Route {
  const char* what;
  std::uint32_t msg;
  std::intptr_t wp, lp;
  std::vector<std::string> expected;  // calls the owners must see; empty: none at all
};

class Dispatcher : public AppTest {
 protected:
  // Sends each message as a window would and checks what the owners were told.
  void check(const std::vector<Route>& routes) {
    for (const Route& r : routes) {
      calls.list.clear();
      sys.send(mainWin(), r.msg, r.wp, r.lp);
      serveFor(20);  // what the handler posted on
      if (r.expected.empty()) EXPECT_TRUE(calls.list.empty()) << r.what << ": " << calls.list.front();
      for (const std::string& e : r.expected) EXPECT_TRUE(calls.has(e)) << r.what << ": no " << e;
    }
  }
};

TEST_F(Dispatcher, OfflineMessagesReachTheirOwners) {
  start(StartChoice::Offline);
  int states[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  const auto statesPtr = reinterpret_cast<std::intptr_t>(states);
  check({
      {"switches to the map", UM_OUTPUT_SWITCHES, 1, statesPtr, {"panel.switches map 10"}},
      {"switches to the levels", UM_OUTPUT_SWITCHES, 0, statesPtr, {"panel.switches levels 10"}},
      {"master level", UM_SET_MASTER_LEVEL, 12, 0, {"panel.master -12"}},
      {"preset B", UM_SELECT_PRESET, 1, 1, {"panel.preset 1", "menu.preset 1"}},
      {"preset 2 is no preset", UM_SELECT_PRESET, 2, 1, {}},
      {"Expert never asks", UM_WORKING_MODE, 0, 0, {"menu.mode 0", "panel.mode 0"}},
      {"copy from A", UM_PRESET_COPY, 0, 1, {"panel.copy 0"}},
      {"defaults", UM_PRESET_COPY, static_cast<std::intptr_t>(-1), 1, {"panel.copy -1"}},
      {"a current preset that is none", UM_PRESET_COPY, 0, 5, {}},
      {"input source back", UM_RESET_SOURCE, 0, 0, {"panel.resetSource"}},
      {"wizard marks", UM_WIZARD_MARKS, 0, 0, {"panel.marks"}},
      {"Aux", UM_EXTERNAL_SOURCE, 0, 0, {"panel.sources 011"}},
      {"load setup", UM_SETUP_FILE, 1, 0, {"files.setup 1"}},
      {"save all presets", UM_PRESET_FILE, 0, -1, {"files.preset 0 -1"}},
      {"load preset B", UM_PRESET_FILE, 1, 1, {"files.preset 1 1"}},
      {"update check", UM_ONLINE, MenuCmd::CheckForUpdates, 0, {"online.check 0"}},
      {"manual", UM_WEB_LINK, MenuCmd::UsersManual, 0, {"online.page 40311"}},
      {"tutorial", UM_WEB_LINK, MenuCmd::Tutorial, 0, {"online.page 40310"}},
      {"no such page", UM_WEB_LINK, 12, 0, {}},
      {"versions", UM_DEVICE_VERSION, 0x17000101, 5, {"panel.version 385876225 5"}},
      {"loader", UM_LOADER_VERSION, 0x04000001, 0, {"panel.loader 67108865"}},
      {"remote", UM_REMOTE_INFO, 1, 0x0102, {"panel.remote 1 1.2"}},
      {"expansion gone", UM_SET_EXPANSION, 0, 0, {"menu.expansion 0", "panel.expansion 0", "wizard.expansion 0"}},
      {"Optical without the expansion", UM_EXTERNAL_SOURCE, 2, 0, {}},
      {"wizard test", WM_WIZARD_TEST_DONE, 1, 7, {"wizard.test 1 7"}},
      {"wizard applied", UM_WIZARD_APPLIED, 0, 0, {"wizard.applied"}},
      {"wizard opens", UM_WIZARD, 1, 0, {"wizard.restart"}},
      {"wizard ends with Ok", UM_WIZARD, 0, 1, {"panel.applyWizard"}},
      // Jobs of the unit need a unit.
      {"write offline", UM_SYNC_WRITE, 1, 0, {}},
      {"read offline", UM_SYNC_READ, 1, 0, {}},
      {"firmware offline", UM_FIRMWARE_UPDATE, 1, 0, {}},
  });
  EXPECT_EQ(app->setup().unit.currentPreset(), 1);
  EXPECT_TRUE(app->setupModified()) << "the wizard's result is a change";
  EXPECT_TRUE(sys.isVisible(mainWin()));
  EXPECT_TRUE(sys.isEnabled(mainWin()));

  // Queries answer through their pointers during the send.
  float level = 1;
  sys.send(mainWin(), UM_QUERY_LEVEL, reinterpret_cast<std::intptr_t>(&level), 0);
  EXPECT_EQ(level, -8.0f) << "the ninth fader, the master Volume";
  const void* answer = nullptr;
  sys.send(mainWin(), UM_QUERY_SPEAKERS, 0, reinterpret_cast<std::intptr_t>(&answer));
  EXPECT_EQ(answer, panel->speakerLayout());
  sys.send(mainWin(), UM_QUERY_MODEL, 0, reinterpret_cast<std::intptr_t>(&answer));
  EXPECT_EQ(answer, panel->presetARecords());
  sys.send(mainWin(), UM_SET_DELAYS, 0, 1500 | (60000 << 16));
  std::uint16_t delays[2] = {};
  sys.send(mainWin(), UM_GET_DELAYS, 0, reinterpret_cast<std::intptr_t>(delays));
  EXPECT_EQ(delays[0], 1500);
  EXPECT_EQ(delays[1], 60000);
}

TEST_F(Dispatcher, StandardAsksUnlessTheAnswerIsStored) {
  start(StartChoice::Offline);
  const std::string question = "This action may modify your current DSP settings.";
  sys.send(mainWin(), UM_WORKING_MODE, 0, 0);  // Expert, without a question
  answers[question] = ui::MB_CANCEL;
  sys.send(mainWin(), UM_WORKING_MODE, 1, 0);
  serveFor(20);
  EXPECT_EQ(app->workingMode(), 0) << "refused";
  EXPECT_EQ(boxesShown, std::vector<std::string>{question});
  app->preferences().WriteAsk(platform::AskValue::StdSwtLink, 1);
  sys.send(mainWin(), UM_WORKING_MODE, 1, 0);
  EXPECT_EQ(app->workingMode(), 1);
  EXPECT_EQ(boxesShown.size(), 1u) << "a stored answer asks nothing";
}

TEST_F(Dispatcher, ClosingWithAChangeAsksAndCancelKeepsTheProgram) {
  start(StartChoice::Offline);
  panel->mark = true;
  sys.post(mainWin(), plat::Msg::Close);
  serveFor(20);
  EXPECT_TRUE(calls.has("exit.open 0"));
  EXPECT_FALSE(sys.quitting());
  sys.send(mainWin(), UM_EXIT, 0, -1);
  serveFor(20);
  EXPECT_FALSE(sys.quitting()) << "cancelled";
  sys.send(mainWin(), UM_EXIT, 0, 0);
  EXPECT_TRUE(sys.quitting()) << "leave without storing";
}

TEST_F(Dispatcher, ClosingWithoutAChangeEndsAtOnce) {
  start(StartChoice::Offline);
  sys.send(mainWin(), UM_CLOSE);
  serveFor(20);
  EXPECT_TRUE(sys.quitting());
  EXPECT_FALSE(calls.has("exit.open 0"));
}

TEST_F(Dispatcher, ConnectedJobsReachTheirDialogs) {
  start(StartChoice::Connect);
  ASSERT_TRUE(serveUntil([&] { return connectedAndRead(); }));
  firmware->image = {1, 2, 3};
  check({
      {"registration", UM_ONLINE, MenuCmd::RegisterProduct, 0, {"online.register T5DSP-SIM-0001"}},
      {"write", UM_SYNC_WRITE, 1, 0x10000, {"update.open 010"}},
      {"finalize result", UM_FINALIZE_DONE, 0, 3 | (4 << 16), {"update.finalizeDone 0 3 4"}},
      {"finalize failed", UM_FINALIZE_DONE, 1, 2, {"update.finalizeDone 1 0 0"}},
      {"write closed", UM_SYNC_WRITE, 0, 0, {}},
      {"copy while connected writes", UM_PRESET_COPY, 1, 0, {"panel.copy 1", "update.open 010"}},
      {"write closed again", UM_SYNC_WRITE, 0, 0, {}},
      {"finalize", UM_SYNC_WRITE, 1, 1, {"update.open 100"}},
      {"finalize closed with Ok", UM_SYNC_WRITE, 0, 1, {"panel.clearModified"}},
      {"firmware", UM_FIRMWARE_UPDATE, 1, 0, {"firmware.start"}},
      {"firmware result", UM_FIRMWARE_DONE, 0, 2, {"firmware.done 0"}},
  });
  EXPECT_EQ(app->worker()->jobs().firmwareJob, 1);
  sys.send(mainWin(), UM_FIRMWARE_UPDATE, 0, 0);
  EXPECT_EQ(app->worker()->jobs().firmwareJob, 0);
  EXPECT_EQ(app->worker()->jobs().writeJob, 0);
  EXPECT_EQ(app->worker()->jobs().finalizeJob, 0);
  EXPECT_TRUE(sys.isEnabled(mainWin()));
}

// A setup file loaded while connected goes whole to the unit with its own
// input configuration, not the one an earlier wizard run left in the
// worker's wizard link; the wizard takes the file's choices too.
TEST_F(Dispatcher, ALoadedSetupWritesItsOwnInputConfiguration) {
  start(StartChoice::Connect);
  ASSERT_TRUE(serveUntil([&] { return connectedAndRead(); }));
  {
    device::WizardLink& link = app->worker()->wizard();
    std::scoped_lock l(link.lock);
    link.inputType = 2;
    link.sourceEnables = {1, 1, 1};
  }
  // What the file brought: the files stand-in reads nothing itself.
  app->setup().input.inputType = 3;
  app->setup().input.sourceEnables = {0, 1, 0};
  sys.send(mainWin(), UM_SETUP_FILE, 1, 0);
  EXPECT_TRUE(calls.has("wizard.setupLoaded 3"));
  ASSERT_EQ(app->worker()->jobs().writeWithWizardConfig, 1);
  ASSERT_EQ(app->worker()->jobs().writeJob, 1);
  app->worker()->updateDialogState() = device::UpdateState::Confirmed;
  ASSERT_TRUE(serveUntil([&] { return app->worker()->updateDialogState() == device::UpdateState::Success; }, 10000));
  EXPECT_EQ(unit->running().inputType, 3);
  EXPECT_EQ(unit->running().inputEnables, (std::array<std::uint8_t, 3>{0, 1, 0}));
}

}  // namespace
}  // namespace t5::app::test
