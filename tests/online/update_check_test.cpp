#include "online/update_check.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <map>
#include <memory>

#include "loopback_server.h"
#include "resolver_seam.h"
#include "support/temp_dir.h"

namespace t5::online {
namespace {

using namespace std::chrono_literals;
using test::LoopbackServer;
using test::ServerScript;

const CheckInputs kInputs{SoftwareVersion{{1, 1, 0, 23}}, FirmwareVersion{{1, 1, 0, 5}}};
const std::string kPath =
    "index.php?r=extern/check_update&model=78260000&verSW=01.01.00.000023&verFW=01.01.00.000005";

std::string ok(const std::string& body) { return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body; }

ServerScript replying(std::string bytes) { return {{{0ms, std::move(bytes)}}}; }

std::chrono::milliseconds since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t);
}

OnlineSettings settingsFor(const std::string& service, std::chrono::milliseconds timeout = 5s) {
  OnlineSettings s;
  s.serviceUrl = service;
  s.timeout = timeout;
  return s;
}

TEST(UpdateCheck, RequestCarriesBothVersions) {
  struct Case {
    SoftwareVersion program;
    std::optional<FirmwareVersion> unit;
    const char* versions;
  };
  const Case cases[] = {
      {{{1, 1, 0, 23}}, FirmwareVersion{{1, 1, 0, 5}}, "verSW=01.01.00.000023&verFW=01.01.00.000005"},
      {{{1, 1, 0, 23}}, std::nullopt, "verSW=01.01.00.000023&verFW=00.00.00.000000"},
      {{{12, 3, 45, 1234567}}, FirmwareVersion{{255, 0, 9, 99}}, "verSW=12.03.45.1234567&verFW=255.00.09.000099"},
  };
  for (const Case& c : cases) {
    const std::string path = std::string("index.php?r=extern/check_update&model=78260000&") + c.versions;
    EXPECT_EQ(checkRequestPath({c.program, c.unit}), path);
    EXPECT_EQ(checkRequestUrl("https://svc.example/t5", {c.program, c.unit}), "https://svc.example/t5/" + path);
  }
}

// Each reply a server might give, over a real connection.
TEST(UpdateCheck, TheServiceReplyDecidesTheVerdict) {
  struct Case {
    const char* name;
    ServerScript script;
    std::chrono::milliseconds timeout;
    Verdict verdict;
    const char* detail = nullptr;  // a word the reason must hold
  };
  const std::string head = ok("");
  std::string manyLines;
  for (int i = 0; i < 20; ++i) manyLines += "X-Line: " + std::string(1000, 'a') + "\r\n";
  const Case cases[] = {
      {"up to date", replying(ok("0")), 5s, Verdict::None},
      {"update available", replying(ok("1")), 5s, Verdict::Update},
      {"answer and a line break", replying(ok("1\r\n")), 5s, Verdict::Update},
      {"a word", replying(ok("yes")), 5s, Verdict::NotReady},
      {"empty body", replying(ok("")), 5s, Verdict::NotReady},
      {"server error ending in 0", replying("HTTP/1.0 500 Internal Server Error\r\n\r\n0"), 5s, Verdict::NotReady},
      {"closed without data", {}, 5s, Verdict::NotReady},
      {"answer after 2 s", {{{2000ms, ok("1")}}}, 5s, Verdict::Update},
      {"never answers", {{}, true}, 500ms, Verdict::NotReady},
      {"head and body 300 ms apart", {{{0ms, head}, {300ms, "0"}}}, 5s, Verdict::None},
      {"1200-byte reply", replying(ok(std::string(1200 - head.size() - 1, 'x') + "1")), 5s, Verdict::Update},
      {"reply beyond the limit", replying(ok(std::string(kMaxReplyBytes, 'x') + "1")), 5s, Verdict::NotReady},
      {"length given, connection kept open", {{{0ms, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n1"}}, true}, 5s,
       Verdict::Update},
      {"two lengths that disagree", replying("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n01"), 5s,
       Verdict::NotReady, "length"},
      {"one header line of 200 KB", replying("HTTP/1.1 200 OK\r\nX-Big: " + std::string(200 * 1024, 'a') + "\r\n\r\n1"),
       5s, Verdict::NotReady, "header"},
      {"20 KB of header lines", replying("HTTP/1.1 200 OK\r\n" + manyLines + "\r\n1"), 5s, Verdict::NotReady,
       "header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(c.script);
    OnlineRequest request;
    const CheckReport r = runUpdateCheck(request, settingsFor(server.url(), c.timeout), kInputs);
    EXPECT_EQ(r.verdict, c.verdict) << r.detail;
    if (c.detail) EXPECT_NE(r.detail.find(c.detail), std::string::npos) << r.detail;
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.requestUrl, server.url() + kPath);
    const std::vector<std::string> heads = server.requests();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_TRUE(heads[0].starts_with("GET /" + kPath + " HTTP/1.1\r\n")) << heads[0];
    EXPECT_NE(heads[0].find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos);
    EXPECT_NE(heads[0].find("\r\nConnection: close\r\n"), std::string::npos);
  }
}

TEST(UpdateCheck, GoesThroughTheProxyTheEnvironmentNames) {
  LoopbackServer proxy(replying(ok("1")));
  ::setenv("http_proxy", proxy.url().c_str(), 1);
  OnlineRequest request;
  const CheckReport r = runUpdateCheck(request, settingsFor("http://svc.example/"), kInputs);
  ::unsetenv("http_proxy");
  EXPECT_EQ(r.verdict, Verdict::Update) << r.detail;
  // The probe reached the proxy; the service's name was never looked up here.
  const std::vector<std::string> heads = proxy.requests();
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_TRUE(heads[0].starts_with("GET http://svc.example/" + kPath + " HTTP/1.1\r\n")) << heads[0];
}

TEST(UpdateCheck, UnreachableServiceIsNeverAsked) {
  LoopbackServer service(replying(ok("1")));
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::closedLoopbackPort()) + "/";
  struct Case {
    std::string service, probe;
  };
  const Case cases[] = {{service.url(), closed}, {closed, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service + " probed at " + c.probe);
    OnlineSettings s = settingsFor(c.service);
    s.probeUrl = c.probe;
    OnlineRequest request;
    const CheckReport r = runUpdateCheck(request, s, kInputs);
    EXPECT_EQ(r.verdict, Verdict::NoAccess);
    EXPECT_FALSE(r.detail.empty());
    EXPECT_EQ(outcomeFor(CheckForm::Startup, r), CheckOutcome::Nothing);
    EXPECT_EQ(outcomeFor(CheckForm::Interactive, r), CheckOutcome::ServerAccessError);
  }
  EXPECT_TRUE(service.requests().empty());
}

// A stored address that cannot be used is a setting to mend, not a network
// fault: it is never altered to fit, nothing is sent, and both forms say
// which setting it is.
TEST(UpdateCheck, UnusableStoredAddressIsNamed) {
  LoopbackServer service(replying(ok("1")));
  const std::string live = service.url();
  const std::string spliced = "http://127.0.0.\x01" "1:" + std::to_string(service.port()) + "/";
  struct Case {
    std::string file;
    const char* setting;
  };
  const Case cases[] = {
      {"ServiceUrl=" + spliced + "\n", "ServiceUrl"},
      {"ServiceUrl=" + live + std::string(501 - live.size(), 'a') + "\n", "ServiceUrl"},
      {"ServiceUrl=ftp://svc.example/\n", "ServiceUrl"},
      {"ServiceUrl=" + live + "\nProbeUrl=http://probe.example/a b\n", "ProbeUrl"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.put("preferences", c.file);
    platform::Preferences prefs(path, platform::Preferences::Access::ReadOnly);
    const OnlineSettings s = readOnlineSettings(prefs);
    OnlineRequest request;
    const CheckReport r = runUpdateCheck(request, s, kInputs);
    EXPECT_EQ(r.unusableSetting, c.setting);
    EXPECT_FALSE(r.detail.empty());
    EXPECT_EQ(outcomeFor(CheckForm::Startup, r), CheckOutcome::UnusableAddress);
    EXPECT_EQ(outcomeFor(CheckForm::Interactive, r), CheckOutcome::UnusableAddress);
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST(UpdateCheck, StartupCheckSpeaksOnlyWhenItHasSomethingToSay) {
  struct Case {
    Verdict verdict;
    CheckOutcome startup, interactive;
  };
  const Case cases[] = {
      {Verdict::Update, CheckOutcome::AskToDownload, CheckOutcome::OpenLogin},
      {Verdict::None, CheckOutcome::Nothing, CheckOutcome::NoUpdateAvailable},
      {Verdict::NotReady, CheckOutcome::ServerNotReady, CheckOutcome::ServerNotReady},
      {Verdict::NoAccess, CheckOutcome::Nothing, CheckOutcome::ServerAccessError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(verdictName(c.verdict));
    CheckReport r;
    r.verdict = c.verdict;
    EXPECT_EQ(outcomeFor(CheckForm::Startup, r), c.startup);
    EXPECT_EQ(outcomeFor(CheckForm::Interactive, r), c.interactive);
    r.stopped = true;
    EXPECT_EQ(outcomeFor(CheckForm::Startup, r), CheckOutcome::Nothing);
    EXPECT_EQ(outcomeFor(CheckForm::Interactive, r), CheckOutcome::Nothing);
  }
}

TEST(UpdateCheckTask, RunsOnItsOwnThreadAndStopsAtOnce) {
  {
    LoopbackServer server(replying(ok("1")));
    UpdateCheckTask task(settingsFor(server.url()), kInputs);
    std::atomic<int> done{0};
    task.start([&] { ++done; });
    task.wait();
    ASSERT_TRUE(task.finished());
    EXPECT_EQ(done.load(), 1);
    EXPECT_EQ(task.report().verdict, Verdict::Update);
  }
  // A server that never answers and a time-out far beyond the test: only
  // the stop can end these checks.
  LoopbackServer silent({{}, true});
  const OnlineSettings patient = settingsFor(silent.url(), 120s);
  {
    UpdateCheckTask task(patient, kInputs);
    std::atomic<int> done{0};
    task.start([&] { ++done; });
    ASSERT_TRUE(silent.waitForRequests(1, 10s));
    EXPECT_FALSE(task.finished());
    task.stop();
    task.wait();
    EXPECT_TRUE(task.report().stopped);
    EXPECT_EQ(outcomeFor(CheckForm::Interactive, task.report()), CheckOutcome::Nothing);
    EXPECT_EQ(done.load(), 1);
  }
  {
    UpdateCheckTask task(patient, kInputs);
    task.start();
    ASSERT_TRUE(silent.waitForRequests(2, 10s));
  }  // let go while it waits: the destructor stops it
}

// Name lookups that never answer, as on a network whose name server is gone:
// the lookup runs on a thread of libcurl's, which must not hold up a stop,
// the destructor or the time-out.
class HungLookup : public testing::Test {
 protected:
  void TearDown() override { test::releaseHungLookups(); }
};

TEST_F(HungLookup, StopAndLettingGoEndAtOnce) {
  const OnlineSettings patient = settingsFor("http://svc.hang.test/", 120s);
  {
    UpdateCheckTask task(patient, kInputs);
    task.start();
    ASSERT_TRUE(test::waitForHungLookups(1, 10s));
    const auto stopped = std::chrono::steady_clock::now();
    task.stop();
    task.wait();
    EXPECT_LT(since(stopped), 2s);  // the lookup itself blocks for half a minute
    EXPECT_TRUE(task.report().stopped);
  }
  auto task = std::make_unique<UpdateCheckTask>(patient, kInputs);
  task->start();
  ASSERT_TRUE(test::waitForHungLookups(2, 10s));  // the first lookup is still blocked, on its own
  const auto letGo = std::chrono::steady_clock::now();
  task.reset();
  EXPECT_LT(since(letGo), 2s);
}

TEST_F(HungLookup, CheckEndsWithinItsTimeOut) {
  LoopbackServer service(replying(ok("1")));
  struct Case {
    const char* name;
    std::string service, probe;
    Verdict verdict;
  };
  const Case cases[] = {
      {"the service's name hangs", "http://svc.hang.test/", "", Verdict::NoAccess},
      {"the probe gets through, the request's lookup hangs", "http://svc.hang.test/", service.url(),
       Verdict::NotReady},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnlineSettings s = settingsFor(c.service, 1s);
    s.probeUrl = c.probe;
    OnlineRequest request;
    const auto started = std::chrono::steady_clock::now();
    const CheckReport r = runUpdateCheck(request, s, kInputs);
    EXPECT_LT(since(started), 2500ms);
    EXPECT_EQ(r.verdict, c.verdict) << r.detail;
  }
}

// The time-out bounds the whole check: a probe that takes most of it leaves
// the request only the rest.
TEST(UpdateCheck, TimeOutCoversProbeAndRequestTogether) {
  LoopbackServer silent({{}, true});
  OnlineSettings s = settingsFor(silent.url(), 3s);
  s.probeUrl = "http://2500.late.test:" + std::to_string(silent.port()) + "/";
  OnlineRequest request;
  const auto started = std::chrono::steady_clock::now();
  const CheckReport r = runUpdateCheck(request, s, kInputs);
  EXPECT_LT(since(started), 4s);  // not the 5.5 s of a probe and a request timed apart
  EXPECT_EQ(r.verdict, Verdict::NotReady) << r.detail;
}

TEST(OnlineSettings, ComeFromThePreferences) {
  test::TempDir dir;
  platform::Preferences prefs((dir.path / "preferences").string());
  const OnlineSettings fresh = readOnlineSettings(prefs);
  EXPECT_EQ(fresh.serviceUrl, "http://t5dsp.example/");
  EXPECT_EQ(fresh.probeTarget(), fresh.serviceUrl);
  EXPECT_EQ(fresh.timeout, 10s);
  EXPECT_EQ(fresh.probeTimeout(), 5s);
  std::map<std::string, std::string> stored;
  ASSERT_TRUE(prefs.load(stored));  // written out, for the user to find and change
  EXPECT_EQ(stored["ServiceUrl"], "http://t5dsp.example/");
  EXPECT_EQ(stored["ProbeUrl"], "");
  EXPECT_EQ(stored["OnlineTimeout"], "10");

  prefs.WriteServiceUrl("https://updates.example.net/t5");
  prefs.WriteProbeUrl("http://probe.example.org/");
  prefs.WriteOnlineTimeout(3);
  const OnlineSettings chosen = readOnlineSettings(prefs);
  EXPECT_EQ(chosen.serviceUrl, "https://updates.example.net/t5");
  EXPECT_EQ(chosen.probeTarget(), "http://probe.example.org/");
  EXPECT_EQ(chosen.timeout, 3s);
  EXPECT_EQ(chosen.probeTimeout(), 3s);

  // The file holds one value a line: a text that would add a line is refused.
  EXPECT_FALSE(prefs.WriteServiceUrl("http://svc.example/\nHelpActive=0"));
  EXPECT_EQ(readOnlineSettings(prefs).serviceUrl, "https://updates.example.net/t5");

  for (const int seconds : {0, -4, 121}) {
    prefs.WriteOnlineTimeout(seconds);
    EXPECT_EQ(readOnlineSettings(prefs).timeout, 10s) << seconds;
  }
}

}  // namespace
}  // namespace t5::online
