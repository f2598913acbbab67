// The recovery copy of unsaved changes: kept while they are unsaved,
// offered at the next start with its time, restored (over the unit's read
// back, and written to the unit) or given up, and gone once the changes are
// saved or discarded.

#include <sys/stat.h>

#include <filesystem>

#include "app/recovery_copy.h"
#include "app_fixture.h"
#include "platform/file_io.h"
#include "model/setup_file.h"

namespace t5::app::test {
namespace {

class RecoveryTest : public AppTest {
 protected:
  std::filesystem::path copy() const { return dir.path / "state" / RecoveryCopy::kFileName; }
  void startWithState(StartChoice c) {
    start(c);
    ASSERT_TRUE(serveUntil([&] { return sys.isVisible(mainWin()) && sys.isEnabled(mainWin()) && !app->readActive(); }));
  }
  // The question as the user sees it: the time the copy was kept, as the file has it.
  std::string question() const {
    struct stat st {};
    EXPECT_EQ(::stat(copy().c_str(), &st), 0);
    return "Changes that were not saved were kept from the last session (" + keptAtText(st.st_mtime) +
           "). Do you want to restore them?";
  }
  // An edit as the dispatcher makes one, kept by the copy's timer.
  void editDelays(std::uint32_t startup) {
    app->setup().unit.setDelays(startup, 2345);
    app->setSetupModified(true);
    serveFor(1500);
  }
};

TEST_F(RecoveryTest, UnsavedChangesAreKeptAndRestoredAtTheNextStartUntilSaved) {
  startWithState(StartChoice::Offline);
  EXPECT_FALSE(std::filesystem::exists(copy()));
  editDelays(1234);
  ASSERT_TRUE(std::filesystem::exists(copy()));
  // Read as a setup file of the program's own: the edit is in it.
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(platform::readWholeFile(copy().string(), 1 << 20, bytes).ok);
  SetupFileData data;
  ASSERT_TRUE(parseSetupFile(bytes, kProgramVersion, 1, data).ok);
  EXPECT_EQ(data.startupDelay, 1234);
  app.reset();  // the session ends without a word (as under a signal)

  const std::string asked = question();
  startWithState(StartChoice::Offline);
  ASSERT_EQ(boxesShown.size(), 1u);
  EXPECT_EQ(boxesShown[0], asked);
  EXPECT_EQ(app->setup().unit.startupDelay(), 1234);
  EXPECT_TRUE(app->HasChanges());
  EXPECT_TRUE(std::filesystem::exists(copy())) << "kept until the changes are saved";

  // Saved to a setup file: the copy goes, and a later start asks nothing.
  chosenPaths.push_back((dir.path / "kept.t5p").string());
  sys.post(mainWin(), UM_SETUP_FILE, 0, 0);
  serveFor(200);
  ASSERT_TRUE(std::filesystem::exists(dir.path / "kept.t5p"));
  EXPECT_FALSE(std::filesystem::exists(copy()));
  serveFor(1500);
  EXPECT_FALSE(std::filesystem::exists(copy()));
  app.reset();
  boxesShown.clear();
  startWithState(StartChoice::Offline);
  EXPECT_TRUE(boxesShown.empty());
}

TEST_F(RecoveryTest, NoGivesTheCopyUpAndUndoneChangesLeaveNone) {
  startWithState(StartChoice::Offline);
  editDelays(1500);
  ASSERT_TRUE(std::filesystem::exists(copy()));
  // Changed back by hand: nothing differs from what the program started with.
  app->setup().unit.setDelays(2000, 2000);
  serveFor(1500);
  EXPECT_FALSE(std::filesystem::exists(copy()));
  editDelays(1500);
  app.reset();

  answers[question()] = ui::MB_NO;
  startWithState(StartChoice::Offline);
  EXPECT_EQ(boxesShown.size(), 1u);
  EXPECT_EQ(app->setup().unit.startupDelay(), 2000);
  EXPECT_FALSE(std::filesystem::exists(copy()));
}

// Leaving through the exit question: No gives the changes up, and no copy
// is left behind for the next start.
TEST_F(RecoveryTest, LeavingWithoutSavingGivesTheCopyUp) {
  startWithState(StartChoice::Offline);
  editDelays(1700);
  ASSERT_TRUE(std::filesystem::exists(copy()));
  sys.post(mainWin(), plat::Msg::Close);
  ASSERT_TRUE(serveUntil([&] { return app->jobDialogs()->Exit() && sys.isVisible(app->jobDialogs()->Exit()->GetHwnd()); }));
  sys.post(mainWin(), UM_EXIT, 0, 0);  // the exit dialog's No
  ASSERT_TRUE(serveUntil([&] { return !sys.isWindow(mainWin()); }));
  EXPECT_FALSE(std::filesystem::exists(copy()));
}

// With a unit, the copy decides what is shown: it goes back over the unit's
// read back and the unit is written with it.
TEST_F(RecoveryTest, ARestoredCopyGoesOverTheReadBackAndToTheUnit) {
  startWithState(StartChoice::Offline);
  editDelays(3456);
  app.reset();

  makeUnit();
  start(StartChoice::Connect);
  // The unit's setup was read, then the copy written to the unit; the
  // write's dialog ends with its Ok.
  ASSERT_TRUE(serveUntil([&] {
    return app->readsApplied() > 0 && app->jobDialogs()->Update()->CurrentPhase() == dialogs::UpdateDspDlg::Phase::Done;
  }, 10000));
  clickOn(app->jobDialogs()->Update()->OkButton());
  ASSERT_TRUE(serveUntil([&] { return connectedAndRead(); }));
  EXPECT_EQ(unit->running().startupDelay, 3456);
  ASSERT_EQ(boxesShown.size(), 1u);
  EXPECT_EQ(app->setup().unit.startupDelay(), 3456);
  EXPECT_TRUE(app->HasChanges());
  EXPECT_TRUE(std::filesystem::exists(copy())) << "kept until finalized";
}

}  // namespace
}  // namespace t5::app::test
