#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "cli/run_cli.h"
#include "loopback_server.h"
#include "online/update_check.h"
#include "platform/preferences.h"
#include "resolver_seam.h"
#include "support/json_value.h"
#include "t5/version.h"

namespace t5::cli {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;

test::ServerScript replying(const std::string& body) { return {{{0ms, "HTTP/1.0 200 OK\r\n\r\n" + body}}}; }

std::string pathFor(std::optional<FirmwareVersion> unit) { return online::checkRequestPath({kProgramVersion, unit}); }

bool oneLine(const std::string& s) { return !s.empty() && s.find('\n') == s.size() - 1; }

TEST(OnlineCommands, CheckPrintsTheVerdictAndTheRequest) {
  LoopbackServer update(replying("1")), none(replying("0")), word(replying("yes"));
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()) + "/";
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* verdict;
    std::string request;
  };
  const Case cases[] = {
      {{"--service", update.url(), "--unit-version", "1.1.0.5"}, 0, "update",
       update.url() + pathFor(FirmwareVersion{{1, 1, 0, 5}})},
      {{"--service", none.url()}, 0, "none", none.url() + pathFor(std::nullopt)},
      {{"--service", word.url()}, 1, "not-ready", word.url() + pathFor(std::nullopt)},
      {{"--service", update.url(), "--probe", closed}, 1, "no-access", update.url() + pathFor(std::nullopt)},
      {{"--service", closed}, 1, "no-access", closed + pathFor(std::nullopt)},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"online", "check"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = runCli(args);
    SCOPED_TRACE(r.out + r.err);
    EXPECT_EQ(r.code, c.code);
    const test::JsonValue j = test::parseJson(r.out);
    EXPECT_EQ(j["verdict"].string, c.verdict);
    EXPECT_EQ(j["request"].string, c.request);
    EXPECT_EQ(j.size(), 2u);
    if (c.code == 0) EXPECT_EQ(r.err, "");
    else EXPECT_TRUE(oneLine(r.err));
  }
  EXPECT_EQ(update.requests().size(), 1u);  // the probe that failed asked nothing
}

TEST(OnlineCommands, CheckEndsWithinTheStoredTimeOutWhileANameHangs) {
  platform::Preferences prefs(platform::defaultPreferencesPath());
  prefs.WriteOnlineTimeout(1);
  const auto started = std::chrono::steady_clock::now();
  const Result r = runCli({"online", "check", "--service", "http://svc.hang.test/"});
  const auto took = std::chrono::steady_clock::now() - started;
  test::releaseHungLookups();
  std::filesystem::remove(prefs.path());
  EXPECT_LT(took, 2500ms);
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(test::parseJson(r.out)["verdict"].string, "no-access");
}

// The command-line program only looks at the preferences: whatever state
// the file is in, the commands leave it (or its absence) exactly as it was.
TEST(OnlineCommands, LeaveThePreferencesAsTheyAre) {
  LoopbackServer service(replying("0"));
  const std::string path = platform::defaultPreferencesPath();
  const std::optional<std::string> files[] = {
      std::nullopt,
      "# mine\nHelpActive=0\nHelpLanguage=Italiano\n",
      "HelpActive=0\n\x01 not a value\nAskReset=1\n",
  };
  const std::vector<std::string> commands[] = {
      {"online", "check", "--service", service.url()},
      {"online", "link", "manual"},
      {"online", "link", "login"},
  };
  for (const std::optional<std::string>& file : files) {
    SCOPED_TRACE(file ? *file : "no file");
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    if (file) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream(path, std::ios::binary) << *file;
    }
    for (const std::vector<std::string>& args : commands) {
      const Result r = runCli(args);
      EXPECT_EQ(r.code, 0) << args[2] << ": " << r.err;
    }
    if (file) {
      std::ifstream in(path, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), *file);
    } else {
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path()));
    }
  }
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

TEST(OnlineCommands, UnusableStoredAddressIsNamed) {
  const std::string path = platform::defaultPreferencesPath();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << "ServiceUrl=http://u:secret@svc.example/\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"online", "check"}, {"online", "link", "login"}}) {
    const Result r = runCli(args);
    SCOPED_TRACE(r.err);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(oneLine(r.err));
    EXPECT_NE(r.err.find("ServiceUrl"), std::string::npos);
    EXPECT_EQ(r.err.find("secret"), std::string::npos);
  }
  std::filesystem::remove_all(std::filesystem::path(path).parent_path());
}

TEST(OnlineCommands, LinkPrintsTheAddress) {
  const std::string svc = "http://svc.example/index.php?r=";
  struct Case {
    std::vector<std::string> args;
    std::string url;
  };
  const Case cases[] = {
      {{"login", "--service", "http://svc.example"}, svc + "login"},
      {{"login"}, "http://t5dsp.example/index.php?r=login"},  // the compiled default
      {{"register", "--serial", "A&B#%\xFFZZ", "--service", "http://svc.example"},
       svc + "extern/register&model=78260000&serial=A%26B%23%25"},
      {{"manual", "--lang", "p&=?", "--service", "http://svc.example"},
       svc + "extern/manual&model=78260000&lang=p%26%3D%3F"},
      {{"manual", "--lang", "\xE6\x97\xA5\xE6\x9C\xAC", "--service", "http://svc.example"},
       svc + "extern/manual&model=78260000&lang=%E6%97%A5%E6%9C%AC"},
      {{"language-pack", "--service", "http://svc.example"}, svc + "extern/language_pack&model=78260000&lang=en"},
      {{"tutorial", "--service", "http://svc.example"}, svc + "extern/tutorial&model=78260000"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"online", "link"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = runCli(args);
    SCOPED_TRACE(r.out + r.err);
    ASSERT_EQ(r.code, 0);
    const test::JsonValue j = test::parseJson(r.out);
    EXPECT_EQ(j["link"].string, c.args[0]);
    EXPECT_EQ(j["url"].string, c.url);
  }
}

TEST(OnlineCommands, BadUsageIsOneLine) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  const Case cases[] = {
      {{"online"}, 2},
      {{"online", "update"}, 2},
      {{"online", "check", "now"}, 2},
      {{"online", "check", "--unit-version", "1.2.3"}, 2},
      {{"online", "check", "--unit-version", "1.2.3.256"}, 2},
      {{"online", "check", "--timeout", "3"}, 2},
      {{"online", "link"}, 2},
      {{"online", "link", "home"}, 2},
      {{"online", "link", "register"}, 2},
      {{"online", "link", "register", "--serial", "123456789012345"}, 2},
      {{"online", "link", "tutorial", "--serial", "1"}, 2},
      {{"online", "link", "login", "--lang", "en"}, 2},
      {{"online", "link", "manual", "--lang", "en-GB"}, 2},
      {{"online", "link", "manual", "--lang", ""}, 2},
      {{"online", "link", "login", "--service", "file:///etc/passwd"}, 2},
      // Numbers are plain digits; codes are text; a serial must leave something to send.
      {{"online", "check", "--unit-version", "+1.1e1.0.5"}, 2},
      {{"online", "check", "--unit-version", "-0.0.0.0"}, 2},
      {{"online", "check", "--unit-version", "1.1.0.5 "}, 2},
      {{"online", "link", "manual", "--lang", std::string(1000, '\x80')}, 2},
      {{"online", "link", "manual", "--lang", "e\x01"}, 2},
      {{"online", "link", "manual", "--lang", "\xC3"}, 2},
      {{"online", "link", "register", "--serial", ""}, 2},
      {{"online", "link", "register", "--serial", "\xFF" "ABC"}, 2},
      // A refused address is never repeated in the output.
      {{"online", "check", "--service", "http://\xFF\xFE/"}, 2},
      {{"online", "check", "--probe", "http://u:pw@probe.example/"}, 2},
  };
  for (const Case& c : cases) {
    const Result r = runCli(c.args);
    SCOPED_TRACE(testing::PrintToString(c.args.back()));
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(oneLine(r.err)) << r.err;
  }
}

}  // namespace
}  // namespace t5::cli
