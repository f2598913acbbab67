// The device-job dialogs, the exit dialog and the file commands through a
// stand-in application, with the real worker over the simulated unit.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <fstream>

#include "device/command_table.h"
#include "model/setup_file.h"
#include "rig.h"
#include "support/firmware_image.h"
#include "ui/file_dialog.h"

namespace t5::dialogs::test {
namespace {

using namespace t5::ui;
using device::Cmd::Finalize;
using device::Cmd::WorkingMode;
using FC = platform::FileChoice;
using Phase = UpdateDspDlg::Phase;

FC chosen(const std::string& path) { return FC{FC::Status::Chosen, path, {}}; }

std::string put(const ::t5::test::TempDir& dir, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = (dir.path / name).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// --- reading ---

TEST(JobDialogs, ReadAtConnectionThenStartupCheckOnClose) {
  Rig rig(Mode::Connected);
  rig.start();
  // While it runs: a bar, "Ok" disabled, no close button.
  ASSERT_TRUE(rig.waitUntil([&] { return rig.visible(rig.jobs->Sync()); }));
  EXPECT_FALSE(rig.sys.isEnabled(rig.main));
  ASSERT_TRUE(rig.waitUntil([&] { return !rig.jobs->Sync()->Running(); }));
  SyncDspDlg* s = rig.jobs->Sync();
  EXPECT_TRUE(s->Succeeded());
  EXPECT_EQ(rig.applied, 1);
  EXPECT_TRUE(rig.visible(s->CloseButton()));
  EXPECT_FALSE(rig.visible(s->Progress()));
  rig.click(s->CloseButton());  // either button closes a success
  EXPECT_EQ(rig.count(UM_SYNC_READ, 0, 0), 1);
  EXPECT_FALSE(rig.visible(s));
  EXPECT_TRUE(rig.sys.isEnabled(rig.main));
  EXPECT_EQ(rig.checks, 1);  // "CheckOnStartup" is 1 when absent
  EXPECT_EQ(rig.worker->jobs().readJob, 0);

  rig.prefs.WriteCheckOnStartup(0);
  rig.post(UM_SYNC_READ, 1, 0);  // "Pc <- korVal"
  ASSERT_TRUE(rig.waitUntil([&] { return !s->Running() && s->Succeeded() && rig.applied == 2; }));
  rig.click(s->OkButton());
  EXPECT_EQ(rig.checks, 1);
}

TEST(JobDialogs, ReadAnsweredAtTheSecondAttemptShowsNoFailure) {
  Rig rig(Mode::Connected);
  rig.connect();
  rig.unit->setFaults({.dropReplyTo = rig.unit->packetsReceived() + 2});
  rig.post(UM_SYNC_READ, 1, 0);
  ASSERT_TRUE(rig.waitUntil([&] { return !rig.jobs->Sync()->Running(); }));
  EXPECT_TRUE(rig.jobs->Sync()->Succeeded());
  EXPECT_FALSE(rig.jobs->Sync()->FailurePage());
  EXPECT_EQ(rig.count(UM_SYNC_READ, 1, 1), 1);  // one retry, silently
}

TEST(JobDialogs, ReadFailsThreeTimesWithTheUnitUnpluggedThenWorksOffline) {
  Rig rig(Mode::Connected);
  rig.connect();
  rig.unit->unplug();
  rig.post(UM_SYNC_READ, 1, 0);
  SyncDspDlg* s = rig.jobs->Sync();
  ASSERT_TRUE(rig.waitUntil([&] { return s->FailurePage(); }));
  EXPECT_EQ(rig.count(UM_SYNC_READ, 1, 1), 2);  // three attempts in all
  EXPECT_EQ(rig.sys.clientSize(s->GetHwnd()), (plat::Point{300, 380}));
  EXPECT_EQ(rig.sys.rect(s->OkButton()->GetHwnd()).topLeft(), (plat::Point{113, 320}));
  EXPECT_FALSE(rig.visible(s->CloseButton()));
  rig.sys.send(s->GetHwnd(), plat::Msg::Close);  // Alt+F4
  EXPECT_TRUE(rig.visible(s));
  rig.click(s->OkButton());
  EXPECT_EQ(rig.count(UM_SYNC_READ, 0, 1), 1);
  EXPECT_EQ(rig.offline, 1);
  EXPECT_FALSE(rig.visible(s));
  EXPECT_TRUE(rig.sys.isEnabled(rig.main));
  // The next read opens on the dialog page again.
  s->Open();
  EXPECT_EQ(rig.sys.clientSize(s->GetHwnd()), (plat::Point{300, 220}));
  EXPECT_EQ(rig.sys.rect(s->OkButton()->GetHwnd()).topLeft(), (plat::Point{110, 168}));
  s->Finish(true);
}

TEST(JobDialogs, ReadWithoutAnAnswerEndsAfter180SecondsAndALateAnswerIsIgnored) {
  Rig rig(Mode::Connected);  // the worker never starts: nobody answers
  rig.post(UM_SYNC_READ, 1, 0);
  SyncDspDlg* s = rig.jobs->Sync();
  ASSERT_TRUE(s->Running());
  rig.spin(1, 75);
  EXPECT_EQ(s->Progress()->GetPos(), 19);  // the bar empties step by step
  rig.spin(19, 75);
  EXPECT_EQ(s->Progress()->GetPos(), 0);
  rig.spin(SyncDspDlg::kTimeoutTicks - 21, 75);
  EXPECT_TRUE(s->Running());
  rig.spin(1, 75);
  EXPECT_FALSE(s->Running());
  EXPECT_TRUE(s->FailurePage());
  rig.post(UM_SYNC_READ_DONE, 1, 0);
  EXPECT_EQ(rig.applied, 0);
}

// --- writing and finalizing ---

TEST(JobDialogs, WriteAsksFirstAndWritesOnlyAfterYes) {
  enum Answer { Yes, No, Close };
  for (Answer answer : {Yes, No, Close}) {
    Rig rig(Mode::Connected);
    rig.connect();
    const int before = rig.packets(WorkingMode);
    rig.post(UM_SYNC_WRITE, 1, 0);  // "Pc -> korVal"
    UpdateDspDlg* u = rig.jobs->Update();
    ASSERT_TRUE(rig.visible(u));
    EXPECT_EQ(u->CurrentPhase(), Phase::Asking);
    EXPECT_TRUE(rig.visible(u->YesButton()) && rig.visible(u->NoButton()) && rig.visible(u->CloseButton()));
    EXPECT_FALSE(rig.visible(u->OkButton()));
    EXPECT_EQ(rig.worker->jobs().writeJob, 1);
    if (answer == Yes) {
      rig.click(u->YesButton());
      EXPECT_FALSE(rig.visible(u->YesButton()) || rig.visible(u->CloseButton()));
      EXPECT_TRUE(rig.visible(u->OkButton()) && !rig.sys.isEnabled(u->OkButton()->GetHwnd()));
      ASSERT_TRUE(rig.waitUntil([&] { return u->CurrentPhase() == Phase::Done; }));
      EXPECT_TRUE(u->Succeeded());
      EXPECT_EQ(rig.packets(WorkingMode), before + 1);
      rig.click(u->OkButton());
      EXPECT_EQ(rig.count(UM_SYNC_WRITE, 0, 1), 1);
    } else {
      rig.click(answer == No ? u->NoButton() : u->CloseButton());
      EXPECT_EQ(rig.count(UM_SYNC_WRITE, 0, 0), 1);
      rig.waitUntil([] { return false; }, 10, 200ms);
      EXPECT_EQ(rig.packets(WorkingMode), before);
    }
    EXPECT_FALSE(rig.visible(u));
    EXPECT_EQ(rig.worker->jobs().writeJob, 0);
    EXPECT_EQ(rig.worker->updateDialogState(), 0);
    EXPECT_TRUE(rig.sys.isEnabled(rig.main));
  }
}

TEST(JobDialogs, FinalizeClearsTheMarksOnlyWhenTheUnitConfirmsIt) {
  for (bool flashWorks : {true, false}) {
    sim::UnitConfig cfg;
    // A unit whose flash cannot be written answers the finalize with status 0.
    if (!flashWorks) cfg.stateFile = "/proc/t5dsp-dialog-test.state";
    Rig rig(Mode::Connected, cfg);
    rig.connect();
    rig.changes = true;
    rig.post(UM_SYNC_WRITE, 1, 1);  // "FINALIZE to T5 DSP": the question picture
    UpdateDspDlg* u = rig.jobs->Update();
    EXPECT_EQ(u->CurrentPhase(), Phase::Asking);
    rig.click(u->YesButton());
    ASSERT_TRUE(rig.waitUntil([&] { return u->CurrentPhase() == Phase::Done; }));
    EXPECT_EQ(rig.packets(Finalize, true), 1);
    EXPECT_EQ(u->Succeeded(), flashWorks);
    rig.click(u->OkButton());
    EXPECT_EQ(rig.count(UM_SYNC_WRITE, 0, flashWorks ? 1 : 2), 1);
    EXPECT_EQ(rig.changes, !flashWorks);
    // A later close asks again after the failure, and goes at once after the success.
    rig.sys.send(rig.main, plat::Msg::Close);
    rig.run();
    EXPECT_EQ(rig.ended, flashWorks ? 1 : 0);
    EXPECT_EQ(rig.visible(rig.jobs->Exit()), !flashWorks);
  }
}

TEST(JobDialogs, FinalizeBeforeClosingEndsTheProgramOnlyOnSuccess) {
  for (bool flashWorks : {true, false}) {
    sim::UnitConfig cfg;
    if (!flashWorks) cfg.stateFile = "/proc/t5dsp-dialog-test.state";
    Rig rig(Mode::Connected, cfg);
    rig.connect();
    rig.changes = true;
    rig.sys.send(rig.main, plat::Msg::Close);
    rig.run();
    ExitDlg* e = rig.jobs->Exit();
    ASSERT_TRUE(rig.visible(e));
    EXPECT_TRUE(e->DeviceMode());
    EXPECT_EQ(rig.count(UM_EXIT, 1, 1), 1);
    rig.sys.send(rig.main, plat::Msg::Close);  // a second close while asked
    rig.run();
    EXPECT_EQ(rig.count(UM_EXIT, 1, 1), 1);
    rig.click(e->YesButton());
    UpdateDspDlg* u = rig.jobs->Update();
    EXPECT_TRUE(rig.visible(u));
    EXPECT_FALSE(rig.visible(u->YesButton()));  // no question: it runs at once
    ASSERT_TRUE(rig.waitUntil([&] { return u->CurrentPhase() == Phase::Done; }));
    EXPECT_EQ(rig.ended, 0);
    rig.click(u->OkButton());
    EXPECT_EQ(rig.ended, flashWorks ? 1 : 0);
    if (!flashWorks) {
      EXPECT_TRUE(rig.sys.isEnabled(rig.main));
      EXPECT_TRUE(rig.changes);
    }
  }
}

TEST(JobDialogs, AStaleWriteNeverPassesForANewOneAndClosesAreIgnoredWhileItRuns) {
  device::Timing slow = device::Timing::fast();
  slow.writeAllSettleMs = 1500;
  Rig rig(Mode::Connected, {}, slow);
  rig.connect();
  const int before = rig.packets(WorkingMode);
  rig.post(UM_SYNC_WRITE, 1, 0x10000);  // a write after a load: no question
  UpdateDspDlg* u = rig.jobs->Update();
  ASSERT_TRUE(rig.waitUntil([&] { return rig.worker->updateDialogState() == device::UpdateState::Running; }, 1));
  // The window manager's close of either window changes nothing.
  rig.sys.send(rig.main, plat::Msg::Close);
  rig.sys.send(u->GetHwnd(), plat::Msg::Close);
  rig.run();
  EXPECT_EQ(rig.ended, 0);
  EXPECT_EQ(rig.count(UM_EXIT, 1, 1), 0);
  EXPECT_TRUE(rig.visible(u));
  // 150 s pass for the dialog while the worker still writes.
  rig.spin(UpdateDspDlg::kTimeoutTicks, 50);
  ASSERT_EQ(u->CurrentPhase(), Phase::Done);
  EXPECT_FALSE(u->Succeeded());
  EXPECT_TRUE(u->WaitingForWorker());
  rig.click(u->OkButton());
  EXPECT_EQ(rig.count(UM_SYNC_WRITE, 0, 2), 1);
  // A new write waits for the old one to end, then writes again.
  rig.post(UM_SYNC_WRITE, 1, 0);
  rig.click(u->YesButton());
  EXPECT_EQ(u->CurrentPhase(), Phase::Waiting);
  ASSERT_TRUE(rig.waitUntil([&] { return u->CurrentPhase() == Phase::Done; }));
  EXPECT_TRUE(u->Succeeded());
  EXPECT_EQ(rig.packets(WorkingMode), before + 2);
}

// --- leaving ---

TEST(JobDialogs, ExitAnswers) {
  struct Case {
    Mode mode;
    int answer;  // 1 Yes, 0 No, -1 Cancel
    const char* saveTo;  // offline Yes: the file dialog's answer; "" cancels it
    bool ends;
    bool saved;
    bool told;  // a message box
  };
  const Case cases[] = {
      {Mode::Connected, 0, nullptr, true, false, false},
      {Mode::Connected, -1, nullptr, false, false, false},
      {Mode::Offline, 1, "kept", true, true, false},
      {Mode::Offline, 1, "", true, false, false},
      {Mode::Offline, 1, "/nonexistent-folder-for-t5dsp/kept", false, false, true},
      {Mode::Offline, 0, nullptr, true, false, false},
      {Mode::Offline, -1, nullptr, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " " + std::to_string(c.answer) + " " +
                 (c.saveTo ? c.saveTo : "-"));
    Rig rig(c.mode);
    if (c.mode == Mode::Connected) rig.connect();
    if (c.saveTo) {
      const std::string to = *c.saveTo == '/' ? c.saveTo : (rig.dir.path / c.saveTo).string();
      rig.answers.push_back(*c.saveTo ? chosen(to) : FC{});
    }
    rig.changes = true;
    rig.sys.send(rig.main, plat::Msg::Close);
    rig.run();
    ExitDlg* e = rig.jobs->Exit();
    ASSERT_TRUE(rig.visible(e));
    EXPECT_EQ(e->DeviceMode(), c.mode == Mode::Connected);
    EXPECT_FALSE(rig.sys.isEnabled(rig.main));
    rig.sys.send(e->GetHwnd(), plat::Msg::Close);  // Alt+F4 does nothing
    EXPECT_TRUE(rig.visible(e));
    rig.click(c.answer == 1 ? e->YesButton() : c.answer == 0 ? e->NoButton() : e->CancelButton());
    EXPECT_EQ(rig.ended, c.ends ? 1 : 0);
    EXPECT_FALSE(rig.visible(e));
    EXPECT_EQ(std::filesystem::exists(rig.dir.path / "kept.t5p"), c.saved);
    EXPECT_EQ(rig.boxTexts.size(), c.told ? 1u : 0u);
    if (!c.ends) {
      EXPECT_TRUE(rig.sys.isEnabled(rig.main));
      EXPECT_FALSE(rig.jobs->ExitQuestionPending());
    }
  }
  // Without changes, or in rescue mode, a close goes at once.
  for (Mode m : {Mode::Offline, Mode::Rescue}) {
    Rig rig(m);
    rig.changes = m == Mode::Rescue;
    rig.sys.send(rig.main, plat::Msg::Close);
    rig.run();
    EXPECT_EQ(rig.ended, 1);
    EXPECT_FALSE(rig.visible(rig.jobs->Exit()));
  }
}

// --- firmware ---

// An image whose first auxiliary block carries its version; region 0 of the
// simulated loader starts at byte 0x800.
std::vector<std::uint8_t> firmwareImage(std::array<std::uint8_t, 4> version, bool badChecksum = false) {
  return t5::test::firmwareImageWith(
      version, {{0, 0x0800, {0x11, 0x22, 0x33, 0x44}}, {0, 0x0C00, {0x55, 0x66}}, {1, 0, {}}}, badChecksum ? 1 : 0);
}

// A close (with changes) and a read request reach the main window together
// (a signal's close while the unit comes back): one dialog shows, and no
// read runs under the exit question.
TEST(JobDialogs, ACloseAndAReadArrivingTogetherOpenOneDialogAtATime) {
  Rig rig(Mode::Connected);
  rig.connect();
  rig.changes = true;
  rig.sys.post(rig.main, plat::Msg::Close);
  rig.sys.post(rig.main, UM_SYNC_READ, 1, 0);
  rig.run();
  const bool both = rig.visible(rig.jobs->Sync()) && rig.visible(rig.jobs->Exit());
  EXPECT_FALSE(both) << "read dialog and exit dialog open at once";
  EXPECT_EQ(rig.worker->jobs().readJob, 0) << "read running under the exit question";
}

// A read asked while the exit question is open waits for it; Cancel on the
// question must let it run.
TEST(JobDialogs, AReadHeldByTheExitQuestionRunsAfterItsCancel) {
  Rig rig(Mode::Connected);
  rig.connect();
  rig.changes = true;
  rig.sys.send(rig.main, plat::Msg::Close);
  rig.run();
  ASSERT_TRUE(rig.visible(rig.jobs->Exit()));
  rig.post(UM_SYNC_READ, 1, 0);  // the unit came back / reconnect asked
  EXPECT_FALSE(rig.visible(rig.jobs->Sync()));
  rig.click(rig.jobs->Exit()->CancelButton());
  EXPECT_EQ(rig.ended, 0);
  rig.waitUntil([&] { return rig.visible(rig.jobs->Sync()); }, 10, std::chrono::seconds(2));
  EXPECT_TRUE(rig.visible(rig.jobs->Sync())) << "deferred read lost after the exit question's Cancel";
}

TEST(JobDialogs, FirmwareUpdates) {
  struct Case {
    const char* what;
    Mode mode;
    std::vector<std::uint8_t> image;
    bool unplugMidway;
    unsigned warningAnswer;
    const char* box;      // the message before the dialog, or null
    bool opens;
    const char* outcome;  // the dialog's sentence
    bool ends;
  };
  const std::string notValid(FirmwareMessage::NotValid), outdated(FirmwareMessage::Outdated);
  const Case cases[] = {
      {"rescue", Mode::Rescue, firmwareImage({1, 1, 9, 1}), false, MB_OK, "", true,
       SoftwareUpdateDlg::kRescueSuccessText, false},
      {"normal", Mode::Connected, firmwareImage({1, 1, 9, 1}), false, MB_OK, "", true, SoftwareUpdateDlg::kSuccessText,
       true},
      {"unplugged", Mode::Connected, firmwareImage({1, 1, 9, 1}), true, MB_OK, "", true,
       SoftwareUpdateDlg::kFailureText, false},
      {"older", Mode::Connected, firmwareImage({1, 1, 0, 1}), false, MB_OK, outdated.c_str(), false, nullptr, false},
      {"older in rescue", Mode::Rescue, firmwareImage({1, 1, 0, 1}), false, MB_OK, "", true,
       SoftwareUpdateDlg::kRescueSuccessText, false},
      {"checksum", Mode::Connected, firmwareImage({1, 1, 9, 1}, true), false, MB_OK, notValid.c_str(), false, nullptr,
       false},
      {"warning cancelled", Mode::Connected, firmwareImage({1, 1, 9, 1}), false, MB_CANCEL, "", false, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.mode);
    if (c.mode == Mode::Connected) rig.connect();
    else rig.start();
    rig.answers.push_back(chosen(put(rig.dir, "new.bin", c.image)));
    rig.boxAnswers.push_back(c.warningAnswer);
    if (c.unplugMidway) rig.unit->setFaults({.unplugAfterPacket = rig.unit->packetsReceived() + 6});
    rig.post(UM_FIRMWARE_UPDATE, 1, 0);
    ASSERT_EQ(rig.requests.size(), 1u);
    EXPECT_EQ(rig.requests[0].filters.at(0).name, "Setup Files (*.bin)");
    ASSERT_EQ(rig.boxTexts.size(), 1u);
    EXPECT_EQ(rig.boxTexts[0], c.box);  // "" is the warning page
    SoftwareUpdateDlg* f = rig.jobs->Firmware();
    EXPECT_EQ(rig.visible(f), c.opens);
    if (!c.opens) {
      EXPECT_TRUE(rig.sys.isEnabled(rig.main));
      EXPECT_FALSE(rig.unit->inLoader());
      continue;
    }
    EXPECT_FALSE(rig.sys.isEnabled(f->OkButton()->GetHwnd()));
    ASSERT_TRUE(rig.waitUntil([&] { return f->Phase() == 5; }));
    EXPECT_TRUE(rig.sys.isEnabled(f->OkButton()->GetHwnd()));
    EXPECT_FALSE(rig.visible(f->Progress()));
    const bool success = c.outcome != SoftwareUpdateDlg::kFailureText;
    EXPECT_EQ(f->ResultLow(), success ? 1 : 2);
    if (success) EXPECT_EQ(rig.unit->firmwareVersion(), (std::array<std::uint8_t, 4>{c.image[12], c.image[13], c.image[14], c.image[15]}));
    rig.click(f->OkButton());
    EXPECT_EQ(rig.ended, c.ends ? 1 : 0);
    EXPECT_FALSE(rig.visible(f));
    EXPECT_EQ(rig.worker->jobs().firmwareJob, 0);
  }
}

// --- files ---

TEST(JobDialogs, LoadingFilesShowsEveryMessage) {
  auto minePtr = std::make_unique<t5::Setup>();
  t5::Setup& mine = *minePtr;
  mine.resetToFactory();
  mine.levels.setVolume(-20.0f);
  mine.input.inputType = 1;
  const auto setupFile = writeSetupFile(mine, kProgramVersion);
  auto broken = setupFile;
  broken[2] = 'x';
  const auto newer = writeSetupFile(mine, {{1, 2, 0, 0}});
  auto otherPtr = std::make_unique<t5::Setup>();
  t5::Setup& otherExpansion = *otherPtr;
  otherExpansion.resetToFactory();
  otherExpansion.unit.setExpansionPresent(otherExpansion.unit.expansionPresent() ? 0 : 1);
  const auto presets = writePresetFile(mine, -1, kProgramVersion);
  auto brokenPresets = presets;
  brokenPresets[2] = 'x';
  const std::string mismatch(FileMessage::PresetMismatch);
  struct Case {
    const char* what;
    std::uint32_t msg;
    int which;
    std::vector<std::uint8_t> file;
    std::vector<std::string> boxes;
    bool loaded;
  };
  const Case cases[] = {
      {"setup", UM_SETUP_FILE, 0, setupFile, {}, true},
      {"broken setup", UM_SETUP_FILE, 0, broken, {"Invalid file."}, false},
      {"newer setup", UM_SETUP_FILE, 0, newer, {"Unsupported file version."}, false},
      {"other expansion", UM_SETUP_FILE, 0, writeSetupFile(otherExpansion, kProgramVersion), {"Unsupported file version."},
       false},
      {"presets as setup", UM_SETUP_FILE, 0, presets, {"Invalid file."}, false},
      {"too large", UM_SETUP_FILE, 0, std::vector<std::uint8_t>(kMaxSetupFileBytes + 1), {"Invalid file."}, false},
      {"presets", UM_PRESET_FILE, -1, presets, {}, true},
      {"broken presets", UM_PRESET_FILE, -1, brokenPresets, {"Invalid file version.", mismatch}, false},
      {"presets of another expansion", UM_PRESET_FILE, -1, writePresetFile(otherExpansion, -1, kProgramVersion),
       {"Invalid expansion property.", mismatch}, false},
      {"current preset", UM_PRESET_FILE, 0, writePresetFile(mine, 0, kProgramVersion), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(Mode::Offline);
    rig.answers.push_back(chosen(put(rig.dir, "file", c.file)));
    rig.post(c.msg, 1, c.which);
    ASSERT_EQ(rig.requests.size(), 1u);
    EXPECT_EQ(rig.requests[0].mode, platform::FileRequest::Mode::Open);
    EXPECT_EQ(rig.boxTexts, c.boxes);
    EXPECT_EQ(rig.loadedWhole + rig.loadedPresets, c.loaded ? 1 : 0);
    EXPECT_EQ(rig.count(UM_SYNC_WRITE, 1, 0x10000), 0);  // offline: nothing to write
  }
  // A preset file for another layout changes nothing.
  {
    Rig rig(Mode::Offline);
    rig.setup->model.record(0, 7).outputIndex = -1;
    rig.answers.push_back(chosen(put(rig.dir, "file", presets)));
    rig.post(UM_PRESET_FILE, 1, -1);
    EXPECT_EQ(rig.boxTexts, std::vector<std::string>{mismatch});
    EXPECT_EQ(rig.loadedPresets, 0);
  }
  // A file that cannot be read says why; a cancelled dialog says nothing.
  {
    Rig rig(Mode::Offline);
    rig.answers.push_back(chosen(rig.dir.path.string()));
    rig.answers.push_back(FC{});
    rig.post(UM_SETUP_FILE, 1, 0);
    rig.post(UM_SETUP_FILE, 1, 0);
    ASSERT_EQ(rig.boxTexts.size(), 1u);
    EXPECT_NE(rig.boxTexts[0].find("is not a regular file"), std::string::npos) << rig.boxTexts[0];
  }
}

TEST(JobDialogs, ALoadedSetupGoesWholeToAConnectedUnit) {
  Rig rig(Mode::Connected);
  rig.connect();
  auto minePtr = std::make_unique<t5::Setup>();
  t5::Setup& mine = *minePtr;
  mine.resetToFactory();
  mine.unit.setExpansionPresent(rig.setup->unit.expansionPresent());
  mine.input.inputType = 1;
  mine.unit.setDelays(4000, 5000);
  rig.answers.push_back(chosen(put(rig.dir, "car.t5p", writeSetupFile(mine, kProgramVersion))));
  rig.post(UM_SETUP_FILE, 1, 0);
  EXPECT_EQ(rig.loadedWhole, 1);
  EXPECT_EQ(rig.count(UM_SYNC_WRITE, 1, 0x10000), 1);
  UpdateDspDlg* u = rig.jobs->Update();
  ASSERT_TRUE(rig.visible(u));
  EXPECT_FALSE(rig.visible(u->YesButton()));
  ASSERT_TRUE(rig.waitUntil([&] { return u->CurrentPhase() == Phase::Done; }));
  EXPECT_TRUE(u->Succeeded());
  EXPECT_EQ(rig.unit->running().inputType, 1);  // the input configuration went too
  EXPECT_EQ(rig.unit->running().startupDelay, 4000);
  EXPECT_EQ(rig.unit->running().shutdownDelay, 5000);
  rig.click(u->OkButton());
  EXPECT_EQ(rig.worker->jobs().writeWithWizardConfig, 0);
}

TEST(JobDialogs, SavingAddsTheExtensionAndAsksBeforeReplacing) {
  Rig rig(Mode::Offline);
  const std::string folder = rig.dir.path.string();
  rig.answers.push_back(chosen(folder + "/mine"));
  rig.post(UM_SETUP_FILE, 0, 0);
  ASSERT_EQ(rig.requests.size(), 1u);
  EXPECT_EQ(rig.requests[0].mode, platform::FileRequest::Mode::Save);
  EXPECT_EQ(rig.requests[0].title, "Save Setup");
  EXPECT_EQ(rig.requests[0].filters.at(0).name, "Setup Files (*.t5p)");
  EXPECT_EQ(rig.requests[0].filters.at(0).patterns, (std::vector<std::string>{"*.t5p", "*.T5P"}));
  EXPECT_EQ(std::filesystem::file_size(folder + "/mine.t5p"), kSetupFileSize);

  // Again onto it: the next dialog starts there; "No" brings the dialog
  // back, a name with the extension in capitals keeps it.
  rig.answers.push_back(chosen(folder + "/mine.t5p"));
  rig.answers.push_back(chosen(folder + "/OTHER.T5P"));
  rig.boxAnswers.push_back(MB_NO);
  rig.post(UM_SETUP_FILE, 0, 0);
  ASSERT_EQ(rig.requests.size(), 3u);
  EXPECT_EQ(rig.requests[1].folder, folder);
  EXPECT_EQ(rig.requests[1].name, "mine.t5p");
  EXPECT_EQ(rig.boxTexts, std::vector<std::string>{"'mine.t5p' already exists.\nDo you want to replace it?"});
  EXPECT_TRUE(std::filesystem::exists(folder + "/OTHER.T5P"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/OTHER.T5P.t5p"));

  // "Yes" replaces it; the current preset goes to a .pro file.
  std::filesystem::resize_file(folder + "/mine.t5p", 10);
  rig.answers.push_back(chosen(folder + "/mine.t5p"));
  rig.boxAnswers.push_back(MB_YES);
  rig.post(UM_SETUP_FILE, 0, 0);
  EXPECT_EQ(std::filesystem::file_size(folder + "/mine.t5p"), kSetupFileSize);
  rig.answers.push_back(chosen(folder + "/b"));
  rig.post(UM_PRESET_FILE, 0, 1);
  EXPECT_EQ(rig.requests.back().filters.at(0).name, "Setup Files (*.pro)");
  EXPECT_EQ(std::filesystem::file_size(folder + "/b.pro"), kCurrentPresetFileSize);

  // A file that cannot be written is said, and nothing is left behind.
  rig.boxTexts.clear();
  rig.answers.push_back(chosen(folder + "/missing-folder/x"));
  rig.post(UM_PRESET_FILE, 0, -1);
  ASSERT_EQ(rig.boxTexts.size(), 1u);
  EXPECT_NE(rig.boxTexts[0].find("x.prs"), std::string::npos) << rig.boxTexts[0];
  EXPECT_EQ(rig.boxTexts[0].find(folder), std::string::npos) << "the box names the file, not the path";
}

TEST(JobDialogs, AReadAskedDuringAnotherJobWaitsForIt) {
  Rig rig(Mode::Connected);
  rig.connect();
  rig.post(UM_SYNC_WRITE, 1, 0);
  rig.post(UM_SYNC_READ, 1, 0);  // the unit came back meanwhile
  EXPECT_FALSE(rig.visible(rig.jobs->Sync()));
  EXPECT_EQ(rig.worker->jobs().readJob, 0);
  rig.click(rig.jobs->Update()->NoButton());
  ASSERT_TRUE(rig.waitUntil([&] { return rig.applied == 2; }));
  EXPECT_TRUE(rig.visible(rig.jobs->Sync()));
}

// --- dragging ---

TEST(JobDialogs, DialogsAreDraggedByTheirTopStripOnly) {
  Rig rig(Mode::Offline);
  SyncDspDlg* sync = rig.jobs->Sync();
  SoftwareUpdateDlg* firmware = rig.jobs->Firmware();
  sync->Open();  // running: its close button is hidden, the strip is the dialog's own
  firmware->Open();
  struct Case {
    JobDlg* dialog;
    plat::Point at;
    bool moves;
  };
  // The sync dialog's close button owns the 30 pixels at the right of its
  // strip; the firmware dialog has none there.
  const Case cases[] = {
      {sync, {100, 10}, true},      {sync, {280, 10}, false},    {sync, {100, 40}, false},
      {firmware, {280, 10}, true},  {firmware, {100, 40}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
    const plat::Win w = c.dialog->GetHwnd();
    rig.sys.show(w, true);
    const plat::Point size = rig.sys.clientSize(w);
    rig.sys.setRect(w, plat::Rect::xywh(200, 150, size.x, size.y));
    const plat::Point from = rig.sys.toScreen(w, c.at);
    // A move follows the pointer inside its own loop: the pointer moves and
    // the button comes up while it runs.
    int step = 0;
    rig.hb->onIdle = [&] {
      ++step;
      if (step == 1) rig.hb->mouseMove({from.x + 25, from.y + 15});
      if (step == 2) rig.hb->button(1, false);
      return step < 3;
    };
    rig.hb->mouseMove(from);
    rig.hb->button(1, true);
    rig.run();
    rig.hb->onIdle = nullptr;
    if (step == 0) {  // no move began
      rig.hb->button(1, false);
      rig.run();
    }
    const plat::Point now = rig.sys.screenRect(w).topLeft();
    const plat::Point expected = c.moves ? plat::Point{225, 165} : plat::Point{200, 150};
    EXPECT_EQ(now, expected);
    rig.sys.show(w, false);
  }
  sync->Finish(true);
  firmware->Hide();
}

// --- the file dialog beside the windows ---

// A chooser that shows a "dialog": it runs on its own thread until stopped
// or told to answer.
class SlowChooser : public platform::FileChooser {
 public:
  explicit SlowChooser(plat::WindowSystem& s, plat::Win w) : sys(s), main(w) {}
  platform::FileChoice choose(const platform::FileRequest&, std::stop_token stop) override {
    sys.post(main, 0x8500, 0, 0);  // the windows are served meanwhile
    while (!stop.stop_requested() && !answer.load()) std::this_thread::sleep_for(1ms);
    stopped = stop.stop_requested();
    return stopped ? platform::FileChoice{} : chosen("/tmp/slow.t5p");
  }
  plat::WindowSystem& sys;
  plat::Win main;
  std::atomic<bool> answer{false};
  bool stopped = false;
};

TEST(FileDialog, ADialogRunsBesideTheWindowsAndGoesWithItsOwner) {
  Rig rig(Mode::Offline);
  SlowChooser slow(rig.sys, rig.main);
  rig.hb->onIdle = [&] {
    // Once the window heard from the chooser's thread, the user answers.
    for (const Got& g : rig.got)
      if (g.id == 0x8500) slow.answer = true;
    EXPECT_FALSE(rig.sys.isEnabled(rig.main));
    return false;
  };
  const FC c = runFileChooser(slow, {}, rig.main);
  EXPECT_EQ(c.status, FC::Status::Chosen);
  EXPECT_EQ(c.path, "/tmp/slow.t5p");
  EXPECT_TRUE(rig.sys.isEnabled(rig.main));

  // The owner goes while the dialog is open: it is closed, nothing chosen.
  SlowChooser again(rig.sys, rig.main);
  rig.hb->onIdle = [&] {
    if (rig.sys.isWindow(rig.main)) rig.sys.destroy(rig.main);
    return false;
  };
  EXPECT_EQ(runFileChooser(again, {}, rig.main).status, FC::Status::Cancelled);
  EXPECT_TRUE(again.stopped);
  rig.hb->onIdle = nullptr;
}

TEST(FileDialog, ExtensionsAreAddedOnlyWhenMissing) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b", "/a/b.t5p"},       {"/a/b.t5p", "/a/b.t5p"},       {"/a/b.T5P", "/a/b.T5P"},
      {"/a/b.prs", "/a/b.prs.t5p"}, {"/a.t5p/b", "/a.t5p/b.t5p"}, {"/a/b.", "/a/b.t5p"},
      {"/a/.t5p", "/a/.t5p.t5p"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(withExtension(in, "t5p"), out) << in;
}

// A chooser that "shows" a dialog on its own thread until released; counts
// how many of its calls run at once.
class HeldChooser : public platform::FileChooser {
 public:
  std::string path;
  std::atomic<bool> running{false}, release{false};
  std::atomic<int> inside{0}, maxInside{0}, calls{0};
  FC choose(const platform::FileRequest&, std::stop_token stop) override {
    running = true;
    ++calls;
    const int now = ++inside;
    if (now > maxInside) maxInside = now;
    while (!stop.stop_requested() && !release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --inside;
    running = false;
    if (stop.stop_requested() || path.empty()) return FC{};
    return chosen(path);
  }
};

// The unit comes back (the worker asks for a read) while the user is in the
// Load Setup dialog: the read waits for the file command, the loaded setup
// reaches the unit, and never are two job dialogs open at once.
TEST(JobDialogs, AReadAskedDuringAFileDialogWaitsForTheFileCommand) {
  for (const bool pick : {true, false}) {
    SCOPED_TRACE(pick ? "a file chosen" : "cancelled");
    Rig rig(Mode::Connected);
    rig.connect();
    t5::Setup mine;
    mine.resetToFactory();
    mine.unit.setExpansionPresent(rig.setup->unit.expansionPresent());
    mine.unit.setDelays(4000, 5000);
    HeldChooser held;
    if (pick) held.path = put(rig.dir, "car.t5p", writeSetupFile(mine, kProgramVersion));
    rig.jobs->Files().SetChooser(held);
    bool posted = false, twoAtOnce = false, enabledUnderADialog = false;
    int idle = 0;
    rig.hb->onIdle = [&] {
      if (held.running && !posted) {
        posted = true;
        rig.sys.post(rig.main, UM_SYNC_READ, 1, 0);
      }
      if (posted && ++idle > 50) held.release = true;  // the read had every chance to start
      const bool syncShown = rig.visible(rig.jobs->Sync()), updateShown = rig.visible(rig.jobs->Update());
      twoAtOnce = twoAtOnce || (syncShown && updateShown);
      enabledUnderADialog = enabledUnderADialog || ((syncShown || updateShown) && rig.sys.isEnabled(rig.main));
      if (held.running) EXPECT_FALSE(rig.jobs->Sync()->Running());
      return false;
    };
    rig.sys.post(rig.main, UM_SETUP_FILE, 1, 0);
    rig.run();
    if (pick) {
      rig.waitUntil([&] { return rig.jobs->Update()->CurrentPhase() == Phase::Done; });
      EXPECT_TRUE(rig.jobs->Update()->Succeeded());
      EXPECT_EQ(rig.unit->running().startupDelay, 4000);
      rig.click(rig.jobs->Update()->OkButton());
      rig.run();
    }
    // The held read follows.
    rig.waitUntil([&] { return rig.jobs->Sync()->Running() || rig.visible(rig.jobs->Sync()); });
    EXPECT_TRUE(rig.visible(rig.jobs->Sync()));
    EXPECT_FALSE(rig.sys.isEnabled(rig.main));
    rig.hb->onIdle = nullptr;
    EXPECT_FALSE(twoAtOnce);
    EXPECT_FALSE(enabledUnderADialog);
    EXPECT_EQ(held.calls, 1);
  }
}

// The worker thread has ended: a finalize or a write fails at once instead
// of running for ever, and the program can be closed afterwards.
TEST(JobDialogs, AJobWithoutARunningWorkerFailsAtOnce) {
  Rig rig(Mode::Connected);
  rig.connect();
  rig.worker->stop(5000);
  rig.post(UM_SYNC_WRITE, 1, 1);
  UpdateDspDlg* u = rig.jobs->Update();
  EXPECT_EQ(u->CurrentPhase(), Phase::Done);
  EXPECT_FALSE(u->Succeeded());
  EXPECT_EQ(rig.worker->jobs().finalizeJob, 0);
  rig.click(u->OkButton());
  rig.run();
  EXPECT_FALSE(rig.jobs->DialogOpen());
  EXPECT_TRUE(rig.sys.isEnabled(rig.main));
}

// A second close while the offline exit's Save dialog runs neither asks
// again nor runs a second file dialog; the program ends once.
TEST(JobDialogs, ACloseDuringTheExitSaveIsIgnored) {
  Rig rig(Mode::Offline);
  HeldChooser held;
  held.path = (rig.dir.path / "kept.t5p").string();
  rig.jobs->Files().SetChooser(held);
  rig.changes = true;
  rig.sys.send(rig.main, plat::Msg::Close);
  rig.run();
  ExitDlg* e = rig.jobs->Exit();
  ASSERT_TRUE(rig.visible(e));
  bool closed = false;
  int idle = 0;
  rig.hb->onIdle = [&] {
    if (held.running && !closed) {
      closed = true;
      rig.sys.send(rig.main, plat::Msg::Close);
      return true;
    }
    if (closed && ++idle > 50) held.release = true;
    return false;
  };
  rig.click(e->YesButton());
  rig.hb->onIdle = nullptr;
  rig.run();
  EXPECT_TRUE(closed);
  EXPECT_EQ(rig.count(UM_EXIT, 1, 1), 1);
  EXPECT_EQ(held.calls, 1);
  EXPECT_EQ(held.maxInside, 1);
  EXPECT_EQ(rig.ended, 1);
  EXPECT_TRUE(std::filesystem::exists(held.path));
}

// A chosen name without a folder that cannot be read is reported by its
// name (the message is built by putting the name in for the path).
TEST(JobDialogs, AnUnreadableNameWithoutAFolderIsReported) {
  Rig rig(Mode::Offline);
  platform::InjectedChooser relative{[](const platform::FileRequest&) { return chosen("no-such-file.t5p"); }};
  rig.jobs->Files().SetChooser(relative);
  rig.post(UM_SETUP_FILE, 1, 0);
  rig.run();
  ASSERT_FALSE(rig.boxTexts.empty());
  EXPECT_NE(rig.boxTexts.back().find("no-such-file.t5p"), std::string::npos) << rig.boxTexts.back();
}

}  // namespace
}  // namespace t5::dialogs::test
