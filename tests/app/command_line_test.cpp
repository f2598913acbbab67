// The command line of t5dsp and the one-program-at-a-time lock.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/single_instance.h"
#include "support/temp_dir.h"

namespace t5::app {
namespace {

using Action = CommandLine::Action;

CommandLine parse(std::vector<std::string_view> args) { return parseCommandLine(args); }

TEST(CommandLine, ChoosesTheUnitOrRefusesWithAReason) {
  const struct {
    std::vector<std::string_view> args;
    Action action;
    const char* errorPart;  // with Usage
  } cases[] = {
      {{}, Action::Run, ""},
      {{"--help"}, Action::Help, ""},
      {{"--version"}, Action::Version, ""},
      {{"--simulated-unit"}, Action::Run, ""},
      {{"--simulated-unit=/s/unit"}, Action::Run, ""},
      {{"--unit-socket", "/s/u.sock", "--packet-log=/s/log"}, Action::Run, ""},
      {{"--bogus"}, Action::Usage, "unknown argument '--bogus'"},
      {{"stray"}, Action::Usage, "unknown argument 'stray'"},
      {{"--unit-socket"}, Action::Usage, "needs a socket path"},
      {{"--unit-socket", "--packet-log", "x"}, Action::Usage, "needs a socket path"},
      {{"--packet-log="}, Action::Usage, "needs a file"},
      {{"--simulated-unit="}, Action::Usage, "needs a state file"},
      {{"--simulated-unit", "--unit-socket", "x"}, Action::Usage, "give one"},
      {{"--packet-log", "a", "--packet-log", "b"}, Action::Usage, "given twice"},
      {{"--help=1"}, Action::Usage, "unknown argument"},
  };
  for (const auto& c : cases) {
    const CommandLine line = parse(c.args);
    std::string joined;
    for (auto a : c.args) joined += std::string(a) + " ";
    EXPECT_EQ(line.action, c.action) << joined << line.error;
    if (c.action == Action::Usage) EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << joined << line.error;
  }
  const CommandLine served = parse({"--unit-socket", "/s/u.sock", "--packet-log=/s/log"});
  EXPECT_EQ(served.unit.socketPath, "/s/u.sock");
  EXPECT_EQ(served.unit.packetLog, "/s/log");
  EXPECT_FALSE(served.unit.simulated);
  const CommandLine simulated = parse({"--simulated-unit=/s/unit"});
  EXPECT_TRUE(simulated.unit.simulated);
  EXPECT_EQ(simulated.unit.stateFile, "/s/unit");

  std::ostringstream help;
  printHelp(help);
  for (const char* option : {"--simulated-unit", "--unit-socket", "--packet-log", "--version"})
    EXPECT_NE(help.str().find(option), std::string::npos) << option;
}

TEST(SingleInstance, TheSecondProgramFindsTheFirstUntilItEnds) {
  t5::test::TempDir dir;
  const std::string path = (dir.path / "t5dsp.lock").string();
  {
    const SingleInstance first(path);
    EXPECT_FALSE(first.anotherIsRunning());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const SingleInstance second(path);
    EXPECT_TRUE(second.anotherIsRunning());
  }
  const SingleInstance afterwards(path);
  EXPECT_FALSE(afterwards.anotherIsRunning()) << "the lock goes with the program";
}

TEST(SingleInstance, LivesInTheRuntimeFolderElseTheCache) {
  t5::test::TempDir dir;
  const std::string runtime = (dir.path / "run").string(), cache = (dir.path / "cache").string();
  ::mkdir(runtime.c_str(), 0700);
  const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
  const char* savedCache = std::getenv("XDG_CACHE_HOME");
  const std::string keepRuntime = savedRuntime ? savedRuntime : "", keepCache = savedCache ? savedCache : "";
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  EXPECT_EQ(SingleInstance::lockPath(), runtime + "/t5dsp.lock");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(SingleInstance::lockPath(), cache + "/t5dsp/instance.lock");
  ::setenv("XDG_RUNTIME_DIR", "relative/path", 1);
  EXPECT_EQ(SingleInstance::lockPath(), cache + "/t5dsp/instance.lock") << "only absolute folders are taken";
  if (savedRuntime) ::setenv("XDG_RUNTIME_DIR", keepRuntime.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  if (savedCache) ::setenv("XDG_CACHE_HOME", keepCache.c_str(), 1);
  else ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace t5::app
