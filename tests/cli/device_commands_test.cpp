/*
 * Runs the tool's device commands against a simulated unit whose state lives in a file named with
 * --simulated-unit=, so a later run starts from what an earlier one stored. Each test gets a fresh
 * temporary folder from mkdtemp, which TearDown removes. The tests cover write, finalize and read
 * across runs, firmware updates and refused images, arguments that must fail before touching any
 * unit, broken state files, one-line messages, output through symlinks, and the crossover packet.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "run_cli.h"
#include "support/json_value.h"

namespace t5::cli {
namespace {

namespace fs = std::filesystem;
using test::parseJson;


// Reads a whole file as bytes. A file that cannot be opened gives an empty vector, because the
// stream's iterator starts at its end.
std::vector<char> slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class DeviceCommands : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "t5dev.XXXXXX").string();
    // mkdtemp fills in XXXXXX in place, which is why it gets the string's writable buffer. It
    // returns the created folder's path.
    dir = ::mkdtemp(templ.data());
    // Holds the whole option, "=" included, so tests pass it as one argument.
    state = "--simulated-unit=" + (dir / "unit.state").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const char* name) { return (dir / name).string(); }
  fs::path dir;
  std::string state;
};

// A fresh run reads back what the write finalized: 557 exchanges, giving a file byte for byte
// equal to the one written.
TEST_F(DeviceCommands, WriteFinalizeAndReadBackAcrossRuns) {
  ASSERT_EQ(runCli({"setup", "new", "-o", path("mine.t5p")}).code, 0);
  const Result write = runCli({"device", "write", path("mine.t5p"), "--finalize", state});
  ASSERT_EQ(write.code, 0) << write.err;
  EXPECT_TRUE(parseJson(write.out)["finalized"].boolean);

  // A new "power-on" of the simulated unit starts from what it stored.
  const Result read = runCli({"device", "read", "-o", path("back.t5p"), state});
  ASSERT_EQ(read.code, 0) << read.err;
  EXPECT_EQ(parseJson(read.out)["exchanges"].number, 557);
  EXPECT_EQ(slurp(path("mine.t5p")), slurp(path("back.t5p")));

  const Result info = runCli({"device", "info", state});
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_EQ(parseJson(info.out)["firmware"].string, "1.1.0.23");
  EXPECT_EQ(parseJson(info.out)["versionCheck"].number, 1);
  EXPECT_EQ(runCli({"device", "reset", state}).code, 0);
}

// A firmware image with the given version (also in its 'V' block) and HEX text.
std::vector<std::uint8_t> firmwareFile(std::array<std::uint8_t, 4> version, const std::string& hex) {
  // Builds the image as the marker text, the four version bytes, a 'V' block of length 4 and 0
  // holding the version again, eight blocks {i,1,0,0} for i from 1 to 8, and then the HEX text.
  const std::string text = "T5DSP_FWFILE";
  std::vector<std::uint8_t> img(text.begin(), text.end());
  img.insert(img.end(), version.begin(), version.end());
  img.insert(img.end(), {'V', 4, 0});
  img.insert(img.end(), version.begin(), version.end());
  for (int i = 1; i < 9; ++i) img.insert(img.end(), {static_cast<std::uint8_t>(i), 1, 0, 0});
  img.insert(img.end(), hex.begin(), hex.end());
  return img;
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next run reads it.
void put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

TEST_F(DeviceCommands, FirmwareUpdateAndImagesThatAreRefused) {
  // The checksum case differs from this text only in the data record's last byte, BC against 0C.
  const std::string program = ":04080000DEADBEEFBC\r\n:00000001FF\r\n";  // region 0 of the loader
  // Refused before the unit's firmware is touched, so no advice to use rescue mode.
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"checksum", ":04080000DEADBEEF0C\r\n:00000001FF\r\n"},
      {"end record only", ":00000001FF\r\n"},
      {"data outside the loader's regions", ":0200100011227B\r\n:00000001FF\r\n"},
  };
  for (const auto& [name, hex] : refused) {
    put(path("bad.bin"), firmwareFile({1, 1, 2, 0}, hex));
    const Result bad = runCli({"device", "firmware", path("bad.bin"), state});
    EXPECT_EQ(bad.code, 1) << name;
    EXPECT_NE(bad.err.find("T5 DSP firmware not valid."), std::string::npos) << name << ": " << bad.err;
    EXPECT_EQ(bad.err.find("rescue"), std::string::npos) << name;
    EXPECT_EQ(parseJson(runCli({"device", "info", state}).out)["firmware"].string, "1.1.0.23") << name;
  }

  put(path("fw.bin"), firmwareFile({1, 1, 2, 0}, program));
  const Result ok = runCli({"device", "firmware", path("fw.bin"), state});
  ASSERT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(parseJson(ok.out)["firmware"].string, "1.1.2.0");
  // Progress goes to standard error, while the JSON result stays alone on standard output.
  EXPECT_NE(ok.err.find("programming 100%"), std::string::npos);
  EXPECT_EQ(parseJson(runCli({"device", "info", state}).out)["firmware"].string, "1.1.2.0");

  // Rescue mode sends no reset: the loader's finish alone must keep the firmware.
  put(path("fw3.bin"), firmwareFile({1, 1, 3, 0}, program));
  const Result rescued = runCli({"device", "firmware", path("fw3.bin"), "--rescue", state});
  ASSERT_EQ(rescued.code, 0) << rescued.err;
  EXPECT_EQ(parseJson(runCli({"device", "info", state}).out)["firmware"].string, "1.1.3.0");
}

TEST_F(DeviceCommands, ArgumentsThatDoNotFitAreUsageErrors) {
  ASSERT_EQ(runCli({"setup", "new", "-o", path("mine.t5p")}).code, 0);
  const std::string file = path("unit.state");
  // Covers a path given with a space instead of "=", a missing --simulated-unit, --rescue on
  // reset, and repeated state, -o or --finalize options. Since unit.state is never created, none
  // of these runs reached a unit.
  const std::vector<std::vector<std::string>> cases = {
      {"device", "read", "-o", path("x.t5p"), "--simulated-unit", file},  // a space instead of '='
      {"device", "reset", file},
      {"device", "info", "--simulated-unit", file},
      {"device", "read", "-o", "--simulated-unit"},
      {"device", "reset", "--rescue", state},
      {"device", "info", state, state},
      {"device", "info", "--simulated-unit=" + file, "--simulated-unit=" + path("other.state")},
      {"device", "read", "-o", path("a.t5p"), "-o", path("b.t5p"), state},
      {"device", "write", path("mine.t5p"), "--finalize", "--finalize", state},
  };
  for (const auto& args : cases) {
    const Result r = runCli(args);
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_EQ(r.code, 2) << line << "\n" << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << line;
  }
  EXPECT_FALSE(fs::exists(file));  // no command ran against a unit
}

TEST_F(DeviceCommands, StateFileProblemsFailTheCommand) {
  ASSERT_EQ(runCli({"setup", "new", "-o", path("mine.t5p")}).code, 0);
  ASSERT_EQ(runCli({"device", "write", path("mine.t5p"), "--finalize", state}).code, 0);
  // A valid state with one extra zero byte appended makes the trailing-bytes case.
  std::vector<char> good = slurp(path("unit.state"));
  good.push_back(0);
  std::ofstream(path("trailing.state"), std::ios::binary).write(good.data(), static_cast<std::streamsize>(good.size()));
  std::ofstream(path("unreadable.state")) << "x";
  fs::permissions(path("unreadable.state"), fs::perms::none);
  // Permissions do not stop the superuser; a file the kernel refuses to read does.
  const std::string unreadable = ::geteuid() == 0 ? "/proc/self/mem" : path("unreadable.state");
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"a folder as the state file", {"device", "info", "--simulated-unit=" + dir.string()}},
      {"an unreadable state file", {"device", "info", "--simulated-unit=" + unreadable}},
      {"bytes after the state", {"device", "info", "--simulated-unit=" + path("trailing.state")}},
      {"a missing folder", {"device", "info", "--simulated-unit=" + path("missing/unit.state")}},
      {"a folder that takes no files",
       {"device", "write", path("mine.t5p"), "--finalize", "--simulated-unit=/proc/t5dsp-test.state"}},
      {"a folder that takes no files", {"device", "reset", "--simulated-unit=/proc/t5dsp-test.state"}},
  };
  // Each case exits 1 with a message, and no "true" on standard output, so nothing is reported as
  // done.
  for (const Case& c : cases) {
    const Result r = runCli(c.args);
    EXPECT_EQ(r.code, 1) << c.name << "\n" << r.out;
    EXPECT_FALSE(r.err.empty()) << c.name;
    EXPECT_EQ(r.out.find("true"), std::string::npos) << c.name;
  }
}

// A message quotes what was given; a line break in it must not start a line
// of its own, which a script reading the messages would take for another.
TEST_F(DeviceCommands, MessagesQuotingWhatWasGivenStayOneLine) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // Newlines go inside a path, a state file name, a subcommand, an option value and the top-level
  // command. Codes are 1 for failures found while running and 2 for usage errors.
  const Case cases[] = {
      {{"device", "read", "-o", path("no\nsuch") + "/x.t5p", state}, 1},
      {{"device", "info", "--simulated-unit=" + path("bad\nstate")}, 1},
      {{"device", "frobnicate\nnow"}, 2},
      {{"setup", "check", path("x.t5p"), "--expansion", "7\n8"}, 2},
      {{"bo\ngus"}, 2},
  };
  // The file with a newline in its name exists, so the info case fails on its content rather than
  // on a missing file.
  std::ofstream(path("bad\nstate")) << "not a state file";
  for (const Case& c : cases) {
    const Result r = runCli(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.code, c.code) << shown << r.err;
    ASSERT_FALSE(r.err.empty()) << shown;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << shown << r.err;
  }
}

// Reading through a link keeps the link and writes its target, which then passes setup check. A
// link to nothing fails with "does not exist".
TEST_F(DeviceCommands, ReadingIntoALinkWritesWhereItPoints) {
  std::ofstream(path("target.t5p")) << "old";
  fs::create_symlink(path("target.t5p"), path("link.t5p"));
  const Result r = runCli({"device", "read", "-o", path("link.t5p"), state});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(path("link.t5p")));
  EXPECT_EQ(runCli({"setup", "check", path("target.t5p")}).code, 0);

  fs::create_symlink(path("nowhere.t5p"), path("dangling.t5p"));
  const Result d = runCli({"device", "read", "-o", path("dangling.t5p"), state});
  EXPECT_EQ(d.code, 1);
  EXPECT_NE(d.err.find("does not exist"), std::string::npos);
}

TEST_F(DeviceCommands, NoUnitIsAClearFailureNotAHang) {
  // Without --simulated-unit the tool looks for a real unit and finds none. The next three cases
  // exit 2, not the 1 of a missing unit.
  const Result r = runCli({"device", "info"});  // no T5 DSP on a test machine
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("T5 DSP not found."), std::string::npos);
  EXPECT_EQ(runCli({"device", "read", state}).code, 2);  // -o missing
  EXPECT_EQ(runCli({"device", "firmware", state}).code, 2);
  EXPECT_EQ(runCli({"device", "explode"}).code, 2);
}

TEST(XoverPacket, CarriesTheCrossoverPacket) {
  const Result r = runCli({"xover", "--type", "highpass", "--model", "butterworth", "--hi-freq", "3500", "--hi-slope",
                           "24", "--invert", "--packet", "1,6"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string packet = parseJson(r.out)["packet"].string;
  // 128 hex digits are 64 bytes. The --packet values 1 and 6 appear as the third and fourth bytes,
  // and the last four bytes are fixed. A full-range crossover with --packet 2,0 is a usage error.
  ASSERT_EQ(packet.size(), 128u);
  EXPECT_EQ(packet.substr(0, 8), "74000106");
  EXPECT_EQ(packet.substr(120, 8), "1d072d20");  // flags, slopes, 3500 Hz, the unused low-pass corner
  EXPECT_EQ(runCli({"xover", "--type", "full", "--packet", "2,0"}).code, 2);
}

}  // namespace
}  // namespace t5::cli
