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

// Takes the arguments by value, so each test case can pass a brace list of string views straight
// to parseCommandLine.
CommandLine parse(std::vector<std::string_view> args) { return parseCommandLine(args); }

// A slash plus 106 characters makes 107 characters, the most the error text allows, so it must
// parse as Run; kTooLongSocket adds one more to reach 108 and must be refused.
const std::string kLongestSocket = "/" + std::string(106, 's');
const std::string kTooLongSocket = kLongestSocket + "s";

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
      {{"--unit-socket", kLongestSocket}, Action::Run, ""},
      {{"--unit-socket", kTooLongSocket}, Action::Usage, "a socket path holds at most 107"},
      {{"--packet-log", "a", "--packet-log", "b"}, Action::Usage, "given twice"},
      {{"--help=1"}, Action::Usage, "unknown argument"},
  };
  // Each row is checked for its action; errorPart is matched only for Usage rows, as a substring,
  // so the full message may say more around it.
  for (const auto& c : cases) {
    const CommandLine line = parse(c.args);
    std::string joined;
    // The arguments are joined with spaces only so that a failure shows which row broke.
    for (auto a : c.args) joined += std::string(a) + " ";
    EXPECT_EQ(line.action, c.action) << joined << line.error;
    if (c.action == Action::Usage) EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << joined << line.error;
  }
  // The table checks only actions, so these two lines are parsed again to check where the socket,
  // log and state-file values are stored.
  const CommandLine served = parse({"--unit-socket", "/s/u.sock", "--packet-log=/s/log"});
  EXPECT_EQ(served.unit.socketPath, "/s/u.sock");
  EXPECT_EQ(served.unit.packetLog, "/s/log");
  EXPECT_FALSE(served.unit.simulated);
  const CommandLine simulated = parse({"--simulated-unit=/s/unit"});
  EXPECT_TRUE(simulated.unit.simulated);
  EXPECT_EQ(simulated.unit.stateFile, "/s/unit");

  // The help text must name every option that the parser accepts.
  std::ostringstream help;
  printHelp(help);
  for (const char* option : {"--simulated-unit", "--unit-socket", "--packet-log", "--version"})
    EXPECT_NE(help.str().find(option), std::string::npos) << option;
}

TEST(SingleInstance, TheSecondProgramFindsTheFirstUntilItEnds) {
  t5::test::TempDir dir;
  // Both lock files go in one temporary folder, so the test never touches a real user's locks.
  const std::string cache = (dir.path / "instance.lock").string(), runtime = (dir.path / "t5dsp.lock").string();
  {
    const SingleInstance first({cache, runtime});
    EXPECT_FALSE(first.anotherIsRunning());
    struct stat st {};
    ASSERT_EQ(::stat(cache.c_str(), &st), 0);
    // The lock file must exist with owner-only read and write permissions, 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Either lock held is enough: a second program that can reach only one of the places.
    EXPECT_TRUE(SingleInstance({cache}).anotherIsRunning());
    EXPECT_TRUE(SingleInstance({runtime}).anotherIsRunning());
  }
  // Leaving the block destroys first, so a new instance must then find neither lock held.
  const SingleInstance afterwards({cache, runtime});
  EXPECT_FALSE(afterwards.anotherIsRunning()) << "the locks go with the program";
}

TEST(SingleInstance, ThePlaceDependsOnTheUserNotTheEnvironment) {
  // Sets or unsets one variable, reads lockPaths, then restores the earlier value before
  // returning; keep copies the old value first, because setenv may make the getenv pointer
  // invalid.
  const auto withEnv = [](const char* name, const char* value) {
    const char* saved = std::getenv(name);
    const std::string keep = saved ? saved : "";
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
    std::vector<std::string> paths = SingleInstance::lockPaths();
    if (saved) ::setenv(name, keep.c_str(), 1);
    else ::unsetenv(name);
    return paths;
  };
  // Every changed variable must give the same paths as this unchanged call, so the lock places do
  // not follow XDG_RUNTIME_DIR, XDG_CACHE_HOME or HOME.
  const std::vector<std::string> usual = SingleInstance::lockPaths();
  ASSERT_FALSE(usual.empty());
  t5::test::TempDir dir;
  EXPECT_EQ(withEnv("XDG_RUNTIME_DIR", nullptr), usual);
  EXPECT_EQ(withEnv("XDG_RUNTIME_DIR", dir.path.c_str()), usual);
  EXPECT_EQ(withEnv("XDG_CACHE_HOME", dir.path.c_str()), usual);
  EXPECT_EQ(withEnv("HOME", dir.path.c_str()), usual);
}

}  // namespace
}  // namespace t5::app
