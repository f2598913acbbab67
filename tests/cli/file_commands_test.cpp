/*
 * Runs the command-line tool in-process through runCli and checks its exit codes, its JSON on
 * standard output and its messages on standard error for the setup, preset, firmware, export,
 * response and language commands. Each test starts from a fresh temporary folder that already
 * holds a factory setup written by "setup new", and the fixture removes the folder afterwards. The
 * write and read helpers build damaged or hand-made input files from byte vectors. The file-size
 * test alone runs the built program in a forked child, because a signal that ends the process
 * could not be observed in-process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "run_cli.h"
#include "model/setup_file.h"
#include "support/json_value.h"
#include "t5/version.h"

namespace t5::cli {
namespace {

namespace fs = std::filesystem;
using test::JsonValue;
using test::parseJson;


// Every test depends on SetUp having written setupPath successfully; if "setup new" fails, the
// ASSERT stops the test before it runs against a missing file.
class FileCommands : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so templ must stay a writable,
    // null-terminated buffer, which data() provides.
    std::string templ = (fs::temp_directory_path() / "t5cli.XXXXXX").string();
    dir = ::mkdtemp(templ.data());
    setupPath = (dir / "car.t5p").string();
    // Creates the shared factory setup that most tests read, check or compare against.
    ASSERT_EQ(runCli({"setup", "new", "-o", setupPath}).code, 0);
  }
  // Removes the folder with everything the test left in it, including any partly written output.
  void TearDown() override { fs::remove_all(dir); }

  // Writes the bytes exactly as given, in binary mode, and returns the full path so the result can
  // be passed straight to runCli.
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string p = (dir / name).string();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  // Reads the whole file into a byte vector; a file that cannot be opened gives an empty vector.
  std::vector<std::uint8_t> read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir;
  std::string setupPath;
};

TEST_F(FileCommands, NewSetupIsValidAndShowsTheFactoryLayout) {
  // A new setup must be exactly the fixed setup size on disk, before any content is checked.
  EXPECT_EQ(fs::file_size(setupPath), kSetupFileSize);
  const Result check = runCli({"setup", "check", setupPath});
  ASSERT_EQ(check.code, 0) << check.err;
  const JsonValue c = parseJson(check.out);
  EXPECT_TRUE(c["valid"].boolean);
  EXPECT_EQ(c["kind"].string, "setup");
  EXPECT_EQ(c["version"].string, "1.1.0.23");

  const Result show = runCli({"setup", "show", setupPath});
  ASSERT_EQ(show.code, 0) << show.err;
  const JsonValue s = parseJson(show.out);
  ASSERT_EQ(s["presets"].size(), 2u);
  // Output 6 of the second preset; in the factory layout it is the centre channel with a 125 to
  // 5500 Hz band pass.
  const JsonValue& out6 = s["presets"][1]["outputs"][6];
  EXPECT_EQ(out6["name"].string, "Center");
  EXPECT_EQ(out6["crossover"]["filterTypeText"].string, "Band Pass");
  EXPECT_EQ(out6["crossover"]["loPassFreq"].number, 125);
  EXPECT_EQ(out6["crossover"]["hiPassFreq"].number, 5500);
  EXPECT_TRUE(out6["crossover"]["valid"].boolean);
  EXPECT_EQ(out6["eq"]["gains"].size(), 31u);
  EXPECT_EQ(out6["level"].number, -3);
  EXPECT_EQ(s["inputTypeText"].string, "FL+FR+RL+RR");
  EXPECT_EQ(s["startupDelay"].number, 2000);
  EXPECT_EQ(s["inputSources"].size(), 4u);
  EXPECT_EQ(s["volume"].number, 0);
}

TEST_F(FileCommands, PathsThatAreNotUtf8GiveValidJson) {
  // The name holds byte 0xE9, which is a Latin-1 é and not valid UTF-8 on its own.
  const std::string latin1 = (dir / "caf\xE9.t5p").string();
  const Result r = runCli({"setup", "new", "-o", latin1});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find('\xE9'), std::string::npos);
  EXPECT_EQ(parseJson(r.out)["written"].string, (dir / "caf\xC3\xA9.t5p").string());
}

TEST_F(FileCommands, BadFilesFailWithTheProgramsMessage) {
  // Cutting three bytes off the end of a valid file must be enough for it to be refused.
  auto bytes = read(setupPath);
  bytes.resize(bytes.size() - 3);
  const Result truncated = runCli({"setup", "check", write("cut.t5p", bytes)});
  EXPECT_EQ(truncated.code, 1);
  EXPECT_EQ(parseJson(truncated.out)["message"].string, "Invalid file.");
  // The same message appears twice: in the JSON on standard output and as text on standard error.
  EXPECT_NE(truncated.err.find("Invalid file."), std::string::npos);

  // The factory file passes without this option, so asking for expansion 0 must give its own
  // message and not a generic invalid-file one.
  const Result otherUnit = runCli({"setup", "check", setupPath, "--expansion", "0"});
  EXPECT_EQ(otherUnit.code, 1);
  EXPECT_EQ(parseJson(otherUnit.out)["message"].string, "Invalid expansion property.");
  // export-coeffs must refuse the same mismatch; only standard error is checked here.
  const Result exportOther = runCli({"export-coeffs", setupPath, "--expansion", "0", "-o", (dir / "x.h").string()});
  EXPECT_EQ(exportOther.code, 1);
  EXPECT_NE(exportOther.err.find("Invalid expansion property."), std::string::npos) << exportOther.err;

  // A value no editor produces: the file is refused, not passed on to the unit.
  t5::Setup loud;
  loud.resetToFactory();
  loud.model.record(0, 0).eqGain[3] = 60.0f;
  const Result boost = runCli({"setup", "check", write("loud.t5p", writeSetupFile(loud, kProgramVersion))});
  EXPECT_EQ(boost.code, 1);
  EXPECT_EQ(parseJson(boost.out)["message"].string, "Invalid file.");

  // A missing file writes no JSON at all, and the error must name the file.
  const Result missing = runCli({"setup", "show", (dir / "nothing.t5p").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_TRUE(missing.out.empty());
  EXPECT_NE(missing.err.find("nothing.t5p"), std::string::npos);
}

TEST_F(FileCommands, PresetCheckComparesLayouts) {
  t5::Setup s;
  s.resetToFactory();
  // A preset file of the unchanged factory setup, which must be compatible with the fixture's
  // setup.
  const std::string same = write("same.prs", writePresetFile(s, -1, kProgramVersion));
  // Setting output 3's index, position and speaker type to -1 leaves it unconnected, so the second
  // file's layout no longer matches the factory setup.
  s.model.record(0, 3).outputIndex = -1;
  s.model.record(0, 3).position = -1;
  s.model.record(0, 3).speakerType = -1;
  const std::string other = write("other.pro", writePresetFile(s, 0, kProgramVersion));

  const Result ok = runCli({"preset", "check", same, "--setup", setupPath, "--preset", "B"});
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_TRUE(parseJson(ok.out)["compatible"].boolean);
  const Result bad = runCli({"preset", "check", other, "--setup", setupPath});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(parseJson(bad.out)["messages"][0].string, "Unable to load preset in your current DSP setup.");
  // setup show also accepts a preset file: it reports the kind and shows output 3 as "Not
  // Connected".
  const JsonValue shown = parseJson(runCli({"setup", "show", other}).out);
  EXPECT_EQ(shown["kind"].string, "current-preset");
  EXPECT_EQ(shown["presets"][0]["outputs"][3]["name"].string, "Not Connected");
}

TEST_F(FileCommands, FirmwareCheck) {
  std::string text = "T5DSP_FWFILE";
  std::vector<std::uint8_t> img(text.begin(), text.end());
  for (std::uint8_t b : {1, 1, 0, 7}) img.push_back(b);
  for (int i = 0; i < 9; ++i)
    for (std::uint8_t b : {static_cast<std::uint8_t>(i), std::uint8_t{1}, std::uint8_t{0}, std::uint8_t{0x42}})
      img.push_back(b);
  // The two text lines take 15 and 13 bytes, 28 in all, so later offsets from the end of the image
  // fall inside this text.
  const std::string hex = ":0100000055AA\r\n:00000001FF\r\n";
  img.insert(img.end(), hex.begin(), hex.end());
  const std::string path = write("fw.bin", img);

  const Result ok = runCli({"firmware", "check", path, "--unit-version", "1.1.0.5"});
  ASSERT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(parseJson(ok.out)["version"].string, "1.1.0.7");
  // An image older than the unit is refused with result -1 unless --rescue is given.
  const Result old = runCli({"firmware", "check", path, "--unit-version", "1.2.0.0"});
  EXPECT_EQ(old.code, 1);
  EXPECT_EQ(parseJson(old.out)["result"].number, -1);
  EXPECT_NE(old.err.find("Downgrade is not allowed."), std::string::npos);
  EXPECT_EQ(runCli({"firmware", "check", path, "--unit-version", "1.2.0.0", "--rescue"}).code, 0);
  // A unit version with only two parts is a usage error (code 2), not a refused file.
  EXPECT_EQ(runCli({"firmware", "check", path, "--unit-version", "1.2"}).code, 2);
  // size - 18 is index 10 of the 28 text bytes, the second '5' of the first hex line; changing it
  // to '6' must make the whole image invalid.
  img[img.size() - 18] = '6';
  const Result bad = runCli({"firmware", "check", write("bad.bin", img)});
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(parseJson(bad.out)["message"].string, "T5 DSP firmware not valid.");
}

TEST_F(FileCommands, ExportAndResponsesFromASetup) {
  const std::string header = (dir / "Config.h").string();
  // Exports the coefficients of preset B to a header file and reports how many outputs it wrote,
  // here 8.
  const Result exp = runCli({"export-coeffs", setupPath, "--preset", "B", "-o", header});
  ASSERT_EQ(exp.code, 0) << exp.err;
  EXPECT_EQ(parseJson(exp.out)["outputs"].number, 8);
  std::ifstream in(header);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "// File di configurazione");

  // Output 7's crossover curve has 6821 points.
  const Result one = runCli({"response", "--setup", setupPath, "--output", "7", "--curve", "xover"});
  ASSERT_EQ(one.code, 0) << one.err;
  const JsonValue sub = parseJson(one.out);
  ASSERT_EQ(sub["y"].size(), 6821u);
  // The subwoofer's band pass of 30 to 80 Hz: open at 50 Hz, closed at 600 Hz.
  EXPECT_GT(sub["y"][17 - 6].number, -6.0);
  EXPECT_LT(sub["y"][205 - 6].number, -20.0);
  // --sum takes a comma-separated list of outputs, here 0 and 2, and gives a curve with the same
  // 6821 points.
  const Result sum = runCli({"response", "--setup", setupPath, "--sum", "0,2"});
  ASSERT_EQ(sum.code, 0) << sum.err;
  EXPECT_EQ(parseJson(sum.out)["x"].size(), 6821u);

  // Each argument list is a usage error and must exit with code 2: a missing --output or --setup,
  // output 8 beyond the range, a --type that is not accepted, too few or too many arguments, or a
  // missing -o or --setup.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"response", "--setup", setupPath}, {"response", "--setup", setupPath, "--output", "8"},
        {"response", "--setup", setupPath, "--output", "1", "--type", "full"},
        {"response", "--output", "1"}, {"setup"}, {"setup", "new"}, {"setup", "show", "a", "b"},
        {"export-coeffs", setupPath}, {"preset", "check", "x.prs"}})
    EXPECT_EQ(runCli(bad).code, 2) << bad[0] << " " << bad.size();
}

// Under a file-size limit the program itself, not only its save routine,
// must survive the write that passes it, and say the save failed: a setup it
// writes, and the simulated unit's state file after a finalize.
TEST_F(FileCommands, AFileSizeLimitFailsTheSaveWithoutKillingTheProgram) {
  // Exceeding RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process, so the program
  // must handle that signal and still exit with code 1.
  const std::string out = (dir / "big.t5p").string();
  const std::string state = (dir / "unit.state").string();
  const std::string unit = "--simulated-unit=" + state;
  const std::vector<std::vector<std::string>> cases = {
      {"setup", "new", "-o", out},
      {"device", "write", setupPath, "--finalize", unit},
  };
  for (const auto& args : cases) {
    // The limit has to be set in a separate process so that the test runner itself is not held to
    // it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // 3072 bytes is below the size of the setup file, so each case runs into the limit while
      // writing.
      const rlimit limit{3072, 3072};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      // Output goes to /dev/null, since writing it to a file would also count against the limit.
      const int devNull = ::open("/dev/null", O_WRONLY);
      ::dup2(devNull, 1);
      ::dup2(devNull, 2);
      std::vector<char*> argv{const_cast<char*>("t5dsp-cli")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(T5DSP_CLI, argv.data());
      ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Being ended by a signal is the failure this test looks for, so it is reported separately
    // from a wrong exit code.
    ASSERT_TRUE(WIFEXITED(status)) << args[0] << ": killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1) << args[0];
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(state));
    // Only the fixture's car.t5p may remain, so a failed save must leave neither its target nor
    // any temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1);  // the fixture's setup
  }
}

TEST_F(FileCommands, LanguageFilesAreCheckedAndListed) {
  // T5DSP_SHIPPED_LANG_DIR is the folder of language files that ship with the program.
  const std::string shipped = T5DSP_SHIPPED_LANG_DIR;
  const Result english = runCli({"lang", "check", shipped + "/english.xml"});
  ASSERT_EQ(english.code, 0) << english.err;
  const JsonValue e = parseJson(english.out);
  EXPECT_TRUE(e["accepted"].boolean);
  EXPECT_EQ(e["code"].string, "en");
  EXPECT_EQ(e["helpFont"]["colour"].size(), 3u);

  // The list further down must find this copy as its only accepted file.
  fs::copy_file(shipped + "/italiano.xml", dir / "italiano.xml");
  // A file whose Help holds an empty Areas element must be refused, with a reason that names the
  // element.
  std::ofstream(dir / "zz-broken.xml") << "<Language name=\"x\" code=\"y\"><Help><Areas/></Help></Language>";
  const Result bad = runCli({"lang", "check", (dir / "zz-broken.xml").string()});
  EXPECT_EQ(bad.code, 1);
  EXPECT_NE(parseJson(bad.out)["reason"].string.find("Element 'Areas'"), std::string::npos) << bad.out;

  // libxml2's reason quotes the value, line break included; the message stays one line.
  std::ifstream in(shipped + "/english.xml");
  std::string text{std::istreambuf_iterator<char>(in), {}};
  // &#10; is an XML character reference for a line break, so the size value that libxml2 reads
  // contains a newline.
  text.replace(text.find("<size>"), 6, "<size>1&#10;2");
  std::ofstream(dir / "zz-size.xml") << text;
  const Result size = runCli({"lang", "check", (dir / "zz-size.xml").string()});
  EXPECT_EQ(size.code, 1);
  EXPECT_NE(size.err.find("is not a valid value"), std::string::npos) << size.err;
  // The only newline allowed on standard error is the one that ends the message.
  EXPECT_EQ(size.err.find('\n'), size.err.size() - 1) << size.err;
  // Removed so that the list sees exactly one accepted file, italiano.xml, and one rejected file,
  // zz-broken.xml.
  fs::remove(dir / "zz-size.xml");

  const Result list = runCli({"lang", "list", dir.string()});
  ASSERT_EQ(list.code, 0) << list.err;
  const JsonValue l = parseJson(list.out);
  ASSERT_EQ(l["languages"].size(), 1u);
  EXPECT_EQ(l["languages"][0]["name"].string, "italiano");
  EXPECT_EQ(l["languages"][0]["areas"].number, 41);
  ASSERT_EQ(l["rejected"].size(), 1u);
  // A folder that does not exist fails with code 1; check without a file is a usage error with
  // code 2.
  EXPECT_EQ(runCli({"lang", "list", (dir / "missing").string()}).code, 1);
  EXPECT_EQ(runCli({"lang", "check"}).code, 2);
}

}  // namespace
}  // namespace t5::cli
