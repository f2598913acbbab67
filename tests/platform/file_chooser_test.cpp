// The file choosers against real programs: a stand-in portal on a private
// session bus (the suite runs under dbus-run-session) and stand-in zenity
// scripts.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include "platform/file_chooser.h"
#include "support/temp_dir.h"

extern char** environ;

namespace t5::platform {
namespace {

using namespace std::chrono_literals;
using Status = FileChoice::Status;

std::vector<std::string> lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The stand-in portal, running for as long as the object lives.
struct FakePortal {
  std::string record, ready;
  pid_t pid = -1;
  FakePortal(const t5::test::TempDir& dir, std::vector<std::string> args) {
    record = (dir.path / "portal-record").string();
    ready = (dir.path / "portal-ready").string();
    std::filesystem::remove(record);
    std::filesystem::remove(ready);
    std::vector<std::string> all{FAKE_PORTAL, record, ready};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // posix_spawn takes char* rather than const char*, so the pointers come from the strings in
    // all, which must stay alive until the spawn returns.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid, FAKE_PORTAL, nullptr, nullptr, argv.data(), environ), 0);
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!std::filesystem::exists(ready) && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(std::filesystem::exists(ready)) << "the stand-in portal did not take its name";
  }
  ~FakePortal() {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  // Splits each recorded line at its first '=', so a value may itself hold '='; lines without one
  // are dropped. A key the portal wrote twice gets two entries, so comparing with a one-element
  // vector also checks that it came exactly once.
  std::map<std::string, std::vector<std::string>> seen() const {
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& l : lines(record)) {
      const std::size_t eq = l.find('=');
      if (eq != std::string::npos) out[l.substr(0, eq)].push_back(l.substr(eq + 1));
    }
    return out;
  }
  // Rereads the whole record every 5ms until the key appears or 10s pass. It is used while
  // choose() is still blocked on another thread.
  bool waitFor(const std::string& key) const {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      if (seen().count(key)) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
};

// The folder holds a space and the parent handle is non-empty, so the tests can see both forwarded
// unchanged; name is the proposed file name.
FileRequest setupRequest(FileRequest::Mode mode) {
  FileRequest r;
  r.mode = mode;
  r.title = mode == FileRequest::Mode::Open ? "Load Setup" : "Save Setup";
  r.filters = {{"Setup Files (*.t5p)", {"*.t5p"}}};
  r.folder = "/home/user/car setups";
  r.name = "mine.t5p";
  r.parentWindow = "x11:1a00003";
  return r;
}

class FileChooserTest : public testing::Test {
 protected:
  // A DISPLAY is set so that the zenity chooser has a display to use; ZenityOutcomes unsets it to
  // get Unavailable.
  void SetUp() override { setenv("DISPLAY", ":97", 1); }
  t5::test::TempDir dir;

  // A stand-in zenity: writes its arguments, one a line, then runs `body`.
  std::string zenity(const std::string& body, const std::string& name = "zenity") {
    // printf '%s\n' "$@" writes each argument on its own line to zenity-args and overwrites the
    // file on each run, so zenityArgs() shows only the latest call.
    const std::string path = dir.put(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir.path / "zenity-args").string() +
                                               "'\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  std::vector<std::string> zenityArgs() { return lines((dir.path / "zenity-args").string()); }
};

TEST_F(FileChooserTest, PortalOpensWithFiltersFolderAndItsOwnRequest) {
  FakePortal portal(dir, {"--answer", "file:///tmp/car%20setups/first%23.t5p"});
  const FileChoice c = makePortalChooser()->choose(setupRequest(FileRequest::Mode::Open), {});
  EXPECT_EQ(c.status, Status::Chosen) << c.error;
  // The chooser percent-decodes the URI: %20 becomes a space and %23 becomes '#'.
  EXPECT_EQ(c.path, "/tmp/car setups/first#.t5p");
  auto seen = portal.seen();
  EXPECT_EQ(seen["method"], std::vector<std::string>{"OpenFile"});
  EXPECT_EQ(seen["title"], std::vector<std::string>{"Load Setup"});
  EXPECT_EQ(seen["parent"], std::vector<std::string>{"x11:1a00003"});
  EXPECT_EQ(seen["filter"], std::vector<std::string>{"Setup Files (*.t5p) 0:*.t5p"});
  EXPECT_EQ(seen["current_filter"], std::vector<std::string>{"Setup Files (*.t5p) 0:*.t5p"});
  EXPECT_EQ(seen["current_folder"], std::vector<std::string>{"/home/user/car setups"});
  EXPECT_EQ(seen["modal"], std::vector<std::string>{"1"});
  EXPECT_EQ(seen.count("current_name"), 0u);  // only a save proposes a name
  ASSERT_EQ(seen["handle_token"].size(), 1u);
  // rfind with position 0 is a starts-with test on the token.
  EXPECT_EQ(seen["handle_token"][0].rfind("t5dsp", 0), 0u);
}

TEST_F(FileChooserTest, PortalSavesWithAProposedNameAndHearsACancel) {
  {
    FakePortal portal(dir, {"--answer", "file://localhost/tmp/saved.t5p"});
    const FileChoice c = makePortalChooser()->choose(setupRequest(FileRequest::Mode::Save), {});
    EXPECT_EQ(c.status, Status::Chosen) << c.error;
    EXPECT_EQ(c.path, "/tmp/saved.t5p");
    auto seen = portal.seen();
    EXPECT_EQ(seen["method"], std::vector<std::string>{"SaveFile"});
    EXPECT_EQ(seen["current_name"], std::vector<std::string>{"mine.t5p"});
  }
  FakePortal portal(dir, {"--cancel"});
  EXPECT_EQ(makePortalChooser()->choose(setupRequest(FileRequest::Mode::Save), {}).status, Status::Cancelled);
}

TEST_F(FileChooserTest, PortalAnswersFromOthersOrForOtherRequestsAreIgnored) {
  FakePortal portal(dir, {"--forge", "--answer", "file:///tmp/the-real-one.t5p"});
  const FileChoice c = makePortalChooser()->choose(setupRequest(FileRequest::Mode::Open), {});
  EXPECT_EQ(c.status, Status::Chosen) << c.error;
  EXPECT_EQ(c.path, "/tmp/the-real-one.t5p");
}

TEST_F(FileChooserTest, PortalStopClosesTheRequestAndAPortalThatLeavesFails) {
  {
    FakePortal portal(dir, {"--never"});
    std::stop_source stop;
    auto chooser = makePortalChooser();
    auto result = std::async(std::launch::async, [&] { return chooser->choose(setupRequest(FileRequest::Mode::Open), stop.get_token()); });
    // Stopping only after the request is recorded makes sure the stop lands on an open request.
    // The Close that follows must name the request, whose handle contains the token.
    ASSERT_TRUE(portal.waitFor("method"));
    stop.request_stop();
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(result.get().status, Status::Cancelled);
    ASSERT_TRUE(portal.waitFor("close"));
    EXPECT_NE(portal.seen()["close"][0].find(portal.seen()["handle_token"][0]), std::string::npos);
  }
  FakePortal portal(dir, {"--vanish"});
  const FileChoice c = makePortalChooser()->choose(setupRequest(FileRequest::Mode::Open), {});
  EXPECT_EQ(c.status, Status::Failed);
  EXPECT_FALSE(c.error.empty());
}

TEST_F(FileChooserTest, WithoutAPortalZenityAnswers) {
  // No portal is running here, so the portal chooser reports Unavailable and the desktop chooser
  // must fall back to zenity.
  EXPECT_EQ(makePortalChooser()->choose(setupRequest(FileRequest::Mode::Open), {}).status, Status::Unavailable);

  // The chooser is given its zenity by path: whatever zenity the machine
  // has on PATH never answers in its place.
  const std::string program = zenity("echo /tmp/from-zenity.t5p");
  auto desktop = makeDesktopChooser(program);
  FileChoice c = desktop->choose(setupRequest(FileRequest::Mode::Open), {});
  EXPECT_EQ(c.status, Status::Chosen) << c.error;
  EXPECT_EQ(c.path, "/tmp/from-zenity.t5p");
  // Neither can show anything: one message naming both.
  std::filesystem::remove(program);
  c = desktop->choose(setupRequest(FileRequest::Mode::Open), {});
  EXPECT_EQ(c.status, Status::Unavailable);
  EXPECT_NE(c.error.find("portal"), std::string::npos) << c.error;
  EXPECT_NE(c.error.find("zenity"), std::string::npos) << c.error;

  // Nor without a session bus at all.
  const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
  // Points the bus address at a socket that does not exist. The environment belongs to the whole
  // process, so the old value is put back afterwards; an address that was unset comes back as an
  // empty string.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir.path / "no-bus").string()).c_str(), 1);
  EXPECT_EQ(makePortalChooser()->choose(setupRequest(FileRequest::Mode::Open), {}).status, Status::Unavailable);
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
}

TEST_F(FileChooserTest, ZenityGetsEveryArgumentWholeAndNoShell) {
  const std::string program = zenity("echo '/tmp/answer with spaces.t5p'");
  FileRequest r = setupRequest(FileRequest::Mode::Save);
  // Any shell that expanded the title would create this file, and the final check requires that it
  // does not exist.
  const std::string trap = (dir.path / "ran").string();
  r.title = "Save $(touch " + trap + ") `touch " + trap + "`; touch " + trap;
  r.folder = dir.path.string() + "/it's \"here\"";
  r.filters.push_back({"Setup Files (*.prs)", {"*.prs", "*.PRS"}});
  const FileChoice c = makeZenityChooser(program)->choose(r, {});
  EXPECT_EQ(c.status, Status::Chosen) << c.error;
  EXPECT_EQ(c.path, "/tmp/answer with spaces.t5p");
  // The expected line shows each filter as its name, " | ", then its patterns separated by spaces.
  // The title and folder arrive unchanged, quotes and all.
  EXPECT_EQ(zenityArgs(), (std::vector<std::string>{
                              "--file-selection", "--title=" + r.title, "--save",
                              "--filename=" + r.folder + "/mine.t5p", "--file-filter=Setup Files (*.t5p) | *.t5p",
                              "--file-filter=Setup Files (*.prs) | *.prs *.PRS"}));
  EXPECT_FALSE(std::filesystem::exists(trap));
  // Opening starts in the folder, without a name.
  r.mode = FileRequest::Mode::Open;
  makeZenityChooser(program)->choose(r, {});
  // When opening there is no --save, so --filename moves to index 2 and ends in '/' with no name.
  EXPECT_EQ(zenityArgs().at(2), "--filename=" + r.folder + "/");
}

TEST_F(FileChooserTest, ZenityOutcomes) {
  struct Case {
    const char* body;
    Status status;
  };
  // Exit 1 means Cancelled. Any other exit, a relative path, more than one line of output, or
  // death by a signal means Failed; only a single absolute path means Chosen.
  const Case cases[] = {
      {"exit 1", Status::Cancelled},
      {"exit 5", Status::Failed},              // its time-out
      {"echo relative/name.t5p", Status::Failed},
      {"printf '/tmp/a\\n/tmp/b\\n'", Status::Failed},
      {"kill -9 $$", Status::Failed},
      {"echo /tmp/ok.t5p", Status::Chosen},
  };
  for (const Case& c : cases) {
    const FileChoice got = makeZenityChooser(zenity(c.body))->choose(setupRequest(FileRequest::Mode::Open), {});
    EXPECT_EQ(got.status, c.status) << c.body << ": " << got.error;
  }
  // A program path that does not exist gives Unavailable, not Failed.
  EXPECT_EQ(makeZenityChooser((dir.path / "missing").string())->choose(setupRequest(FileRequest::Mode::Open), {}).status,
            Status::Unavailable);
  unsetenv("DISPLAY");
  EXPECT_EQ(makeZenityChooser(zenity("echo /tmp/ok.t5p"))->choose(setupRequest(FileRequest::Mode::Open), {}).status,
            Status::Unavailable);
}

TEST_F(FileChooserTest, ZenityStopEndsTheDialog) {
  // exec makes sleep the process the chooser started, so a signal reaches the sleep directly
  // rather than a shell waiting on it. The 5s bound is well below the 30s sleep, so the dialog
  // must really have been ended.
  const std::string program = zenity("exec sleep 30");
  std::stop_source stop;
  auto chooser = makeZenityChooser(program);
  const auto start = std::chrono::steady_clock::now();
  auto result = std::async(std::launch::async, [&] { return chooser->choose(setupRequest(FileRequest::Mode::Open), stop.get_token()); });
  std::this_thread::sleep_for(200ms);
  stop.request_stop();
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(result.get().status, Status::Cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(FileUri, OnlyLocalFilesBecomePaths) {
  struct Case {
    const char* uri;
    const char* path;
  };
  // Only an empty host or localhost is accepted. A %00 that would put a NUL in the path, a short
  // or non-hex escape, another scheme and an empty path all give "". Escaped UTF-8 is decoded to
  // its raw bytes.
  const Case cases[] = {
      {"file:///tmp/a.t5p", "/tmp/a.t5p"},
      {"file://localhost/tmp/a%20b.t5p", "/tmp/a b.t5p"},
      {"file:///tmp/%C3%A8.t5p", "/tmp/\xC3\xA8.t5p"},
      {"file://server/share/a.t5p", ""},
      {"http:///tmp/a.t5p", ""},
      {"file:///tmp/a%00b", ""},
      {"file:///tmp/a%2", ""},
      {"file:///tmp/a%zz", ""},
      {"file://", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pathFromFileUri(c.uri), c.path) << c.uri;
}

// A stop ends the call even when zenity ignores SIGTERM (stopped, hung, TERM
// blocked): it is killed after a short grace instead of being waited for.
TEST(ZenityStop, AZenityIgnoringTermIsKilledAfterAGrace) {
  // This is a plain TEST without the fixture, so it sets DISPLAY and writes its script itself.
  setenv("DISPLAY", ":97", 1);
  t5::test::TempDir dir;
  // trap '' TERM makes the shell ignore SIGTERM, and sleep inherits that. Only a later SIGKILL can
  // end the call within the 6s wait, well before the 20s sleep.
  const std::string path = dir.put("zenity", "#!/bin/sh\ntrap '' TERM\nsleep 20\nexit 1\n");
  chmod(path.c_str(), 0755);
  auto chooser = makeZenityChooser(path);
  std::stop_source stop;
  FileRequest r;
  auto result = std::async(std::launch::async, [&] { return chooser->choose(r, stop.get_token()); });
  std::this_thread::sleep_for(300ms);
  stop.request_stop();
  ASSERT_EQ(result.wait_for(6s), std::future_status::ready);
  EXPECT_EQ(result.get().status, FileChoice::Status::Cancelled);
}

}  // namespace
}  // namespace t5::platform
