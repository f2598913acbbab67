// Every application message reaches its owner: stand-ins for the windows of
// later work record what the dispatcher tells them.

#include <filesystem>
#include <fstream>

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
      {"load setup", UM_SETUP_FILE, 1, 0, {"files.Load Setup"}},
      {"save all presets", UM_PRESET_FILE, 0, -1, {"files.Save All Presets"}},
      {"load preset B", UM_PRESET_FILE, 1, 1, {"files.Load Current Preset"}},
      {"preset 2 is no preset", UM_PRESET_FILE, 1, 2, {}},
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
  dialogs::ExitDlg* e = app->jobDialogs()->Exit();
  panel->mark = true;
  sys.post(mainWin(), plat::Msg::Close);
  serveFor(20);
  ASSERT_TRUE(sys.isVisible(e->GetHwnd()));
  EXPECT_FALSE(e->DeviceMode());
  EXPECT_FALSE(sys.isEnabled(mainWin()));
  EXPECT_FALSE(sys.quitting());
  clickOn(e->CancelButton());
  EXPECT_FALSE(sys.quitting()) << "cancelled";
  EXPECT_TRUE(sys.isEnabled(mainWin()));
  sys.post(mainWin(), plat::Msg::Close);
  serveFor(20);
  clickOn(e->NoButton());
  EXPECT_TRUE(sys.quitting()) << "leave without storing";
}

// A close sent while a message box's loop runs on the main window (the
// window manager's is not queued behind the loop) leaves the window to the
// loop: the box still answers, and the program goes on.
TEST_F(Dispatcher, ACloseDuringAMessageBoxIsRefused) {
  start(StartChoice::Offline);
  sys.send(mainWin(), UM_WORKING_MODE, 0, 0);  // Expert, without a question
  const std::string question = "This action may modify your current DSP settings.";
  answers[question] = 0;  // the user takes their time
  bool closed = false, goneUnderTheBox = false;
  alsoWhenIdle = [&] {
    if (boxesShown.size() != 1 || closed) return;
    closed = true;
    sys.send(mainWin(), plat::Msg::Close);
    goneUnderTheBox = !sys.isWindow(mainWin());
    answers[question] = ui::MB_CANCEL;
  };
  sys.post(mainWin(), UM_WORKING_MODE, 1, 0);
  ASSERT_TRUE(serveUntil([&] { return closed && app->openBoxes() == 0; }));
  serveFor(20);
  EXPECT_FALSE(goneUnderTheBox);
  EXPECT_TRUE(sys.isWindow(mainWin()));
  EXPECT_FALSE(sys.quitting());
  EXPECT_EQ(app->workingMode(), 0) << "the box's answer (refused) was carried out";
  sys.post(mainWin(), plat::Msg::Close);  // the user closes again: the change is asked about
  EXPECT_TRUE(serveUntil([&] { return sys.isVisible(app->jobDialogs()->Exit()->GetHwnd()); }));
}

TEST_F(Dispatcher, ClosingWithoutAChangeEndsAtOnce) {
  start(StartChoice::Offline);
  int asked = 0;
  const int hook = sys.addHook([&](Win, const plat::Event& e) { asked += e.id == UM_EXIT ? 1 : 0; });
  sys.send(mainWin(), UM_CLOSE);
  serveFor(20);
  sys.removeHook(hook);
  EXPECT_TRUE(sys.quitting());
  EXPECT_EQ(asked, 0) << "no exit question";
}

// The job dialogs run in the application itself, the worker's reports
// reaching them through the main window.
TEST_F(Dispatcher, ConnectedJobsReachTheirDialogs) {
  using Phase = dialogs::UpdateDspDlg::Phase;
  start(StartChoice::Connect);
  ASSERT_TRUE(serveUntil([&] { return connectedAndRead(); }));
  check({{"registration", UM_ONLINE, MenuCmd::RegisterProduct, 0, {"online.register T5DSP-SIM-0001"}}});
  dialogs::UpdateDspDlg* u = app->jobDialogs()->Update();
  const device::JobFlags& jobs = app->worker()->jobs();

  // A preset copied while connected goes to the unit at once, without a question.
  sys.send(mainWin(), UM_PRESET_COPY, 1, 0);
  EXPECT_TRUE(calls.has("panel.copy 1"));
  ASSERT_TRUE(sys.isVisible(u->GetHwnd()));
  EXPECT_FALSE(u->Finalize());
  EXPECT_FALSE(sys.isVisible(u->YesButton()->GetHwnd()));
  EXPECT_FALSE(sys.isEnabled(mainWin()));
  ASSERT_TRUE(serveUntil([&] { return u->CurrentPhase() == Phase::Done; }));
  EXPECT_TRUE(u->Succeeded());
  clickOn(u->OkButton());
  EXPECT_FALSE(sys.isVisible(u->GetHwnd()));
  EXPECT_FALSE(calls.has("panel.clearModified")) << "a plain write is no finalize";

  // The finalize asks; the unit's answer comes back through the main window.
  panel->mark = true;
  sys.send(mainWin(), UM_SYNC_WRITE, 1, 1);
  EXPECT_EQ(u->CurrentPhase(), Phase::Asking);
  clickOn(u->YesButton());
  ASSERT_TRUE(serveUntil([&] { return u->CurrentPhase() == Phase::Done; }));
  EXPECT_TRUE(u->Succeeded());
  clickOn(u->OkButton());
  EXPECT_TRUE(calls.has("panel.clearModified"));
  EXPECT_FALSE(panel->mark);
  EXPECT_EQ(jobs.writeJob, 0);
  EXPECT_EQ(jobs.finalizeJob, 0);
  EXPECT_TRUE(sys.isEnabled(mainWin()));

  // The firmware update: chosen, confirmed, transferred; its success ends the program after Ok.
  const std::vector<std::uint8_t> image = firmwareImage();
  const std::filesystem::path file = dir.path / "new.bin";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  chosenPaths.push_back(file.string());
  sys.post(mainWin(), UM_FIRMWARE_UPDATE, 1, 0);
  dialogs::SoftwareUpdateDlg* f = app->jobDialogs()->Firmware();
  ASSERT_TRUE(serveUntil([&] { return sys.isVisible(f->GetHwnd()); }));
  EXPECT_TRUE(calls.has("files.Update Firmware"));
  EXPECT_EQ(jobs.firmwareJob, 1);
  ASSERT_TRUE(serveUntil([&] { return f->Phase() == 5; }));
  EXPECT_EQ(f->ResultLow(), 1);
  EXPECT_FALSE(sys.quitting());
  clickOn(f->OkButton());
  EXPECT_EQ(jobs.firmwareJob, 0);
  EXPECT_TRUE(sys.quitting());
}

// A whole setup loaded while connected goes to the unit with the input
// configuration of the file, whatever the wizard held before.
TEST_F(Dispatcher, ASetupLoadedWhileConnectedSendsItsOwnInputConfiguration) {
  using Phase = dialogs::UpdateDspDlg::Phase;
  start(StartChoice::Connect);
  ASSERT_TRUE(serveUntil([&] { return connectedAndRead(); }));
  int linked = 0;
  {
    device::WizardLink& link = app->worker()->wizard();
    std::scoped_lock lock(link.lock);
    linked = link.inputType;
  }
  const int before = app->setup().input.inputType;
  int inFile = 0;
  while (inFile == linked || inFile == before) ++inFile;
  app->setup().input.inputType = inFile;
  chosenPaths.push_back((dir.path / "car").string());
  sys.send(mainWin(), UM_SETUP_FILE, 0, 0);  // saved as car.t5p
  ASSERT_TRUE(std::filesystem::exists(dir.path / "car.t5p"));
  app->setup().input.inputType = before;

  chosenPaths.push_back((dir.path / "car.t5p").string());
  const std::size_t logged = unit->packetLog().size();
  sys.send(mainWin(), UM_SETUP_FILE, 1, 0);
  // The wizard takes the file's choices too.
  EXPECT_TRUE(calls.has("wizard.setupLoaded " + std::to_string(inFile)));
  dialogs::UpdateDspDlg* u = app->jobDialogs()->Update();
  ASSERT_TRUE(serveUntil([&] { return u->CurrentPhase() == Phase::Done; }));
  EXPECT_TRUE(u->Succeeded());
  std::vector<int> sent;
  const auto log = unit->packetLog();
  for (std::size_t i = logged; i < log.size(); ++i)
    if (log[i].fromHost && log[i].bytes[0] == device::Cmd::InputConfig) sent.push_back(log[i].bytes[2]);
  EXPECT_EQ(sent, std::vector<int>{inFile});
  clickOn(u->OkButton());
}

}  // namespace
}  // namespace t5::app::test
