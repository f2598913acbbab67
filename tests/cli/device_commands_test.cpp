#include <gtest/gtest.h>
#include <stdlib.h>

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


std::vector<char> slurp(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class DeviceCommands : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "t5dev.XXXXXX").string();
    dir = ::mkdtemp(templ.data());
    state = "--simulated-unit=" + (dir / "unit.state").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const char* name) { return (dir / name).string(); }
  fs::path dir;
  std::string state;
};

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

TEST_F(DeviceCommands, FirmwareUpdateAndABadImage) {
  std::string text = "T5DSP_FWFILE";
  std::vector<std::uint8_t> img(text.begin(), text.end());
  for (std::uint8_t b : {1, 1, 2, 0}) img.push_back(b);
  img.insert(img.end(), {'V', 4, 0, 1, 1, 2, 0});
  for (int i = 1; i < 9; ++i) img.insert(img.end(), {static_cast<std::uint8_t>(i), 1, 0, 0});
  const std::string hex = ":04080000DEADBEEFBC\r\n:00000001FF\r\n";
  img.insert(img.end(), hex.begin(), hex.end());
  {
    std::ofstream(path("fw.bin"), std::ios::binary).write(reinterpret_cast<const char*>(img.data()),
                                                          static_cast<std::streamsize>(img.size()));
    auto bad = img;
    bad[bad.size() - 16] = '0';
    std::ofstream(path("bad.bin"), std::ios::binary).write(reinterpret_cast<const char*>(bad.data()),
                                                           static_cast<std::streamsize>(bad.size()));
  }
  const Result bad = runCli({"device", "firmware", path("bad.bin"), state});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(bad.err.find("Firmware update not completed"), std::string::npos);
  EXPECT_EQ(parseJson(runCli({"device", "info", state}).out)["firmware"].string, "1.1.0.23");

  const Result ok = runCli({"device", "firmware", path("fw.bin"), state});
  ASSERT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(parseJson(ok.out)["firmware"].string, "1.1.2.0");
  EXPECT_NE(ok.err.find("programming 100%"), std::string::npos);
  EXPECT_EQ(parseJson(runCli({"device", "info", state}).out)["firmware"].string, "1.1.2.0");
}

TEST_F(DeviceCommands, NoUnitIsAClearFailureNotAHang) {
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
  ASSERT_EQ(packet.size(), 128u);
  EXPECT_EQ(packet.substr(0, 8), "74000106");
  EXPECT_EQ(packet.substr(120, 8), "1d072d20");  // flags, slopes, 3500 Hz, the unused low-pass corner
  EXPECT_EQ(runCli({"xover", "--type", "full", "--packet", "2,0"}).code, 2);
}

}  // namespace
}  // namespace t5::cli
