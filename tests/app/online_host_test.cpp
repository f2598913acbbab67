// The program's online service against a real HTTP server on loopback: the
// update check from the menu and after start-up, its boxes, the wait while a
// request runs and a close that comes meanwhile, and the service's pages
// handed to the opener.

#include <stdlib.h>

#include "app_fixture.h"
#include "online/loopback_server.h"

namespace t5::app::test {
namespace {

using t5::test::LoopbackServer;
using t5::test::ReplyStep;
using t5::test::ServerScript;

constexpr const char* kNoUpdate = "No Update Available.";
constexpr const char* kLost = "T5 DSP device disconnected. Try to reconnect.";
constexpr const char* kNotReady = "Server not ready. Please try again later.";
constexpr const char* kAccessError =
    "Server access error.\nPlease verify internet connection and/or firewall settings and retry.";
constexpr const char* kQuestion =
    "Software or firmware updates are available for your device. Do you want do download them?";
constexpr const char* kCheckHead = "GET /index.php?r=extern/check_update&model=78260000&verSW=";

ServerScript replying(const std::string& body) {
  return ServerScript{{ReplyStep{{}, "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + body}}, false};
}

std::string closedUrl() { return "http://127.0.0.1:" + std::to_string(t5::test::closedLoopbackPort()) + "/"; }

class OnlineHostTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // The loopback servers are asked directly, whatever proxy the machine names.
    ::setenv("no_proxy", "127.0.0.1", 1);
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    // Every box the service shows is an Online Update box in text size 12.
    alsoWhenIdle = [this] {
      if (auto* box = dynamic_cast<ui::MsgBox*>(sys.handler(sys.activeTopLevel()))) {
        if (box->Params().headingBitmap != 348 || box->Params().textSize != 12) otherBoxes.push_back(box->Params().text);
      }
      if (whileWaiting && sys.inModalLoop(mainWin()) && !sys.isEnabled(mainWin())) whileWaiting();
    };
  }

  platform::Preferences prefs() { return platform::Preferences((dir.path / "preferences").string()); }
  void service(const std::string& url, const std::string& probe = "") {
    prefs().WriteServiceUrl(url);
    prefs().WriteProbeUrl(probe);
  }
  // The application with the standard online service and stand-ins for the rest.
  void startWithService(StartChoice c) {
    start(c, true, [](AppConfig& cfg) { cfg.owners.online = nullptr; });
  }
  // A menu command, carried out when the call returns (boxes answered meanwhile).
  void menu(std::uint32_t message, int command) { sys.send(mainWin(), message, command, 0); }

  std::vector<std::string> otherBoxes;
  std::function<void()> whileWaiting;
};

TEST_F(OnlineHostTest, CheckFromTheMenuAnswersEveryVerdict) {
  struct Case {
    const char* name;
    std::optional<std::string> body;  // none: the probe finds nothing
    std::vector<std::string> boxes;
    bool login;
  };
  const Case cases[] = {
      {"update: the login page opens at once", "1", {}, true},
      {"none", "0", {kNoUpdate}, false},
      {"a body that is no verdict", "yes", {kNotReady}, false},
      {"a verdict followed by a line break", "1\n", {}, true},
      {"no access", std::nullopt, {kAccessError}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(replying(c.body.value_or("1")));
    service(server.url(), c.body ? "" : closedUrl());
    prefs().WriteCheckOnStartup(0);
    startWithService(StartChoice::Offline);
    boxesShown.clear();
    openedUrls.clear();
    menu(UM_ONLINE, MenuCmd::CheckForUpdates);
    EXPECT_EQ(boxesShown, c.boxes);
    EXPECT_EQ(openedUrls, c.login ? std::vector<std::string>{server.url() + "index.php?r=login"}
                                  : std::vector<std::string>{});
    const std::vector<std::string> heads = server.requests();
    if (c.body) {
      ASSERT_EQ(heads.size(), 1u);
      EXPECT_TRUE(heads[0].starts_with(kCheckHead)) << heads[0];
      EXPECT_NE(heads[0].find("&verFW=00.00.00.000000 HTTP/1.1\r\n"), std::string::npos) << "no unit: zeros";
    } else {
      EXPECT_TRUE(heads.empty()) << "nothing is asked when the probe fails";
    }
    EXPECT_TRUE(otherBoxes.empty());
    EXPECT_TRUE(sys.isEnabled(mainWin()));
    EXPECT_NE(hb->cursor, plat::Cursor::Wait) << "the wait cursor goes with the wait";
    app.reset();
  }
}

TEST_F(OnlineHostTest, StartupCheckSpeaksOnlyWithAnOfferOrATrouble) {
  struct Case {
    const char* name;
    std::optional<std::string> body;
    unsigned answer;  // to the question
    std::vector<std::string> boxes;
    bool login;
  };
  const Case cases[] = {
      {"none: silent", "0", 0, {}, false},
      {"no access: silent", std::nullopt, 0, {}, false},
      {"not ready: said", "", 0, {kNotReady}, false},
      {"update, declined", "1", ui::MB_NO, {kQuestion}, false},
      {"update, accepted", "1", ui::MB_YES, {kQuestion}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackServer server(replying(c.body.value_or("1")));
    service(server.url(), c.body ? "" : closedUrl());
    prefs().WriteCheckOnStartup(1);
    answers[kQuestion] = c.answer;
    boxesShown.clear();
    openedUrls.clear();
    startWithService(StartChoice::Offline);
    EXPECT_EQ(boxesShown, c.boxes);
    EXPECT_EQ(openedUrls, c.login ? std::vector<std::string>{server.url() + "index.php?r=login"}
                                  : std::vector<std::string>{});
    EXPECT_EQ(server.requests().size(), c.body ? 1u : 0u);
    EXPECT_TRUE(sys.isVisible(mainWin())) << "the check runs once the window shows";
    app.reset();
  }
}

TEST_F(OnlineHostTest, ConnectedTheCheckFollowsTheReadWithTheUnitsVersion) {
  LoopbackServer server(replying("1"));
  service(server.url());
  answers[kQuestion] = ui::MB_YES;
  startWithService(StartChoice::Connect);
  ASSERT_TRUE(serveUntil([&] { return connectedAndRead() && !openedUrls.empty(); }));
  EXPECT_EQ(boxesShown, std::vector<std::string>{kQuestion});
  const std::vector<std::string> heads = server.requests();
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_NE(heads[0].find("&verFW=01.01.00.000023 HTTP/1.1\r\n"), std::string::npos) << heads[0];

  // Switched off in the menu, the next read asks nothing.
  menu(UM_ONLINE, MenuCmd::CheckOnStartup);
  EXPECT_EQ(prefs().ReadCheckOnStartup(), 0);
  sys.post(mainWin(), UM_SYNC_READ, 1, 0);
  ASSERT_TRUE(serveUntil([&] { return app->readsApplied() == 2 && connectedAndRead(); }));
  serveFor(100);
  EXPECT_EQ(server.requests().size(), 1u);
  menu(UM_ONLINE, MenuCmd::CheckOnStartup);
  EXPECT_EQ(prefs().ReadCheckOnStartup(), 1);
}

TEST_F(OnlineHostTest, ClosingDuringAHungRequestEndsTheWaitAtOnce) {
  // The server takes the request and never answers; the time-out is far off.
  LoopbackServer server(ServerScript{{}, true});
  service(server.url());
  prefs().WriteCheckOnStartup(0);
  prefs().WriteOnlineTimeout(60);
  startWithService(StartChoice::Offline);
  bool waitCursor = false;
  int presentsAtRequest = -1;
  bool repainted = false;
  bool closed = false;
  whileWaiting = [&] {
    if (server.requests().empty()) return;
    waitCursor = hb->cursor == plat::Cursor::Wait;
    if (presentsAtRequest < 0) {
      presentsAtRequest = hb->presents;
      sys.invalidate(mainWin());
      return;
    }
    repainted = repainted || hb->presents > presentsAtRequest;
    if (repainted && !closed) {
      closed = true;
      app->closeFromAnyThread();  // as a signal or the session's end does
    }
  };
  const auto begun = std::chrono::steady_clock::now();
  menu(UM_ONLINE, MenuCmd::CheckForUpdates);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 5s);
  EXPECT_TRUE(closed);
  EXPECT_TRUE(waitCursor);
  EXPECT_TRUE(repainted) << "the window paints while it waits";
  EXPECT_TRUE(boxesShown.empty()) << "a check cut short says nothing";
  // The close held back for the wait goes out after it.
  EXPECT_TRUE(serveUntil([&] { return !sys.isWindow(mainWin()); }));
  app.reset();
}

TEST_F(OnlineHostTest, PagesOpenThroughTheOpenerAndItsFailureIsSaid) {
  sim::UnitConfig awkward;
  awkward.serial = {'A', '&', 'B', '#', '%', 0xFF, 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z', 'Z'};
  makeUnit(awkward);
  const std::string base = "http://service.example/t5/";
  service(base);
  prefs().WriteCheckOnStartup(0);
  startWithService(StartChoice::Connect);
  ASSERT_TRUE(serveUntil([&] { return connectedAndRead(); }));
  menu(UM_WEB_LINK, MenuCmd::Tutorial);
  menu(UM_WEB_LINK, MenuCmd::UsersManual);
  menu(UM_WEB_LINK, MenuCmd::LanguagePack);
  menu(UM_ONLINE, MenuCmd::RegisterProduct);
  const std::vector<std::string> expected = {
      base + "index.php?r=extern/tutorial&model=78260000",
      base + "index.php?r=extern/manual&model=78260000&lang=en",
      base + "index.php?r=extern/language_pack&model=78260000&lang=en",
      base + "index.php?r=extern/register&model=78260000&serial=A%26B%23%25",
  };
  EXPECT_EQ(openedUrls, expected);
  EXPECT_TRUE(boxesShown.empty());

  openerWorks = false;
  menu(UM_WEB_LINK, MenuCmd::Tutorial);
  EXPECT_EQ(boxesShown, std::vector<std::string>{"No web browser could be started."});
  EXPECT_TRUE(otherBoxes.empty());
}

// The unit goes while a check from the menu waits; the user declines to
// reconnect. The main window must stay held off until the check ends.
TEST_F(OnlineHostTest, MainStaysDisabledWhileTheCheckWaitsAfterTheUnitGoes) {
  LoopbackServer server(ServerScript{{}, true});  // takes the request, never answers
  prefs().WriteServiceUrl(server.url());
  prefs().WriteProbeUrl("");
  prefs().WriteCheckOnStartup(0);
  prefs().WriteOnlineTimeout(3);
  answers[kLost] = ui::MB_CANCEL;
  startWithService(StartChoice::Connect);
  ASSERT_TRUE(serveUntil([&] { return connectedAndRead(); }));
  bool lostPosted = false, enabledUnderWait = false;
  alsoWhenIdle = [&] {
    if (server.requests().empty() || !sys.inModalLoop(mainWin())) return;
    if (!lostPosted) {
      lostPosted = true;
      sys.post(mainWin(), UM_DEVICE_LOST, 1, 0);  // as the worker does when the cable goes
      return;
    }
    if (hb->cursor == plat::Cursor::Wait && sys.modalDepth() == 1 && sys.isEnabled(mainWin())) enabledUnderWait = true;
  };
  sys.send(mainWin(), UM_ONLINE, MenuCmd::CheckForUpdates, 0);
  EXPECT_TRUE(lostPosted);
  EXPECT_FALSE(app->deviceMode()) << "the user declined to reconnect";
  EXPECT_FALSE(enabledUnderWait) << "the main window took input while the check still waited";
  EXPECT_EQ(boxesShown, (std::vector<std::string>{kLost, kNotReady}));
}

// Once the unit has gone (the user declined to reconnect), Register Product
// has no unit to register.
TEST_F(OnlineHostTest, RegisterProductAfterTheUnitWentOpensNothing) {
  prefs().WriteServiceUrl("http://service.example/t5/");
  prefs().WriteCheckOnStartup(0);
  answers[kLost] = ui::MB_CANCEL;
  startWithService(StartChoice::Connect);
  ASSERT_TRUE(serveUntil([&] { return connectedAndRead(); }));
  unit->unplug();
  ASSERT_TRUE(serveUntil([&] { return !app->deviceMode(); }));
  openedUrls.clear();
  sys.send(mainWin(), UM_ONLINE, MenuCmd::RegisterProduct, 0);
  EXPECT_TRUE(openedUrls.empty()) << (openedUrls.empty() ? "" : openedUrls[0]);
}

}  // namespace
}  // namespace t5::app::test
