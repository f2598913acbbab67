#pragma once

// The application on the headless backend with a simulated unit, a user who
// answers what it asks, and stand-in owners that record what the
// dispatcher tells them (the windows of later work).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/korval.h"
#include "app/app_caption_bar.h"
#include "device/transfer.h"
#include "device/command_table.h"
#include "dialogs/job_dialogs.h"
#include "dialogs/sync_dsp_dlg.h"
#include "platform/win/headless_backend.h"
#include "online/loopback_server.h"
#include "platform/preferences.h"
#include "sim/simulated_unit.h"
#include "support/firmware_image.h"
#include "support/temp_dir.h"
#include "ui/msg_box.h"

namespace t5::app::test {

using namespace std::chrono_literals;
using plat::Win;

// What the stand-in owners were told, in order.
struct Calls {
  std::vector<std::string> list;
  void add(std::string s) { list.push_back(std::move(s)); }
  // has and count compare whole strings, so a test has to give the exact text, e.g. "menu.preset
  // 1".
  bool has(const std::string& s) const { return std::find(list.begin(), list.end(), s) != list.end(); }
  int count(const std::string& s) const { return static_cast<int>(std::count(list.begin(), list.end(), s)); }
};

// A window that draws nothing and ignores everything: what a stand-in shows.
struct BlankHandler : plat::Handler {
  std::intptr_t onMessage(Win, const plat::Event& e) override {
    return e.id == plat::Msg::Close ? 0 : plat::kDefault;
  }
};

class StandInWindow {
 public:
  StandInWindow(Win parentOrOwner, bool child, plat::Rect r) {
    plat::WindowSpec s;
    s.parent = parentOrOwner;
    s.child = child;
    s.rect = r;
    w = plat::ws().create(s, &handler);
  }
  ~StandInWindow() {
    // The destroy is skipped when the window system has already ended or the window went with its
    // parent.
    if (plat::WindowSystem::current() && plat::ws().isWindow(w)) plat::ws().destroy(w);
  }
  BlankHandler handler;
  Win w = 0;
};

struct PanelStandIn : MainPanelOwner {
  Calls& c;
  Setup* setup;
  StandInWindow win;
  bool mark = false;
  PanelStandIn(Calls& calls, const OwnerContext& ctx)
      : c(calls), setup(ctx.setup), win(ctx.mainWindow, true, plat::Rect::xywh(kMainPanelAt.x, kMainPanelAt.y, 1023, 572)) {}
  Win window() const override { return win.w; }
  void deviceVersion(std::uint32_t f, int k) override { c.add("panel.version " + std::to_string(f) + " " + std::to_string(k)); }
  void deviceSerial(const std::array<std::uint8_t, 14>& s) override {
    // The serial's bytes are taken as characters, so a test compares them verbatim.
    c.add("panel.serial " + std::string(s.begin(), s.end()));
  }
  void loaderVersion(std::uint32_t v) override { c.add("panel.loader " + std::to_string(v)); }
  void remoteInfo(bool p, int major, int minor) override {
    c.add("panel.remote " + std::to_string(p) + " " + std::to_string(major) + "." + std::to_string(minor));
  }
  void deviceGone() override { c.add("panel.gone"); }
  void offline() override { c.add("panel.offline"); }
  void applyReadBack(const device::ReadBackResult& r) override {
    device::applyReadBack(*setup, r);
    c.add("panel.readBack");
  }
  void outputSwitches(bool map, const std::array<int, 8>& s) override {
    // Only the first and last switch values are recorded, with no separator: map with s[0]=1 and
    // s[7]=0 gives "panel.switches map 10".
    c.add(std::string("panel.switches ") + (map ? "map " : "levels ") + std::to_string(s[0]) + std::to_string(s[7]));
  }
  int faderValues(std::span<float> out) const override {
    // Every slot is filled with 0, -1, -2, … but at most 10 are reported: a span of 16 gets 16
    // values written and returns 10.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = -static_cast<float>(i);
    return static_cast<int>(std::min<std::size_t>(out.size(), 10));
  }
  void setMasterLevel(float db) override { c.add("panel.master " + std::to_string(static_cast<int>(db))); }
  void showPreset(int p) override { c.add("panel.preset " + std::to_string(p)); }
  void applyWorkingMode(int m) override { c.add("panel.mode " + std::to_string(m)); }
  void copyPreset(int from) override { c.add("panel.copy " + std::to_string(from)); }
  void buildFactoryLayout() override { c.add("panel.factory"); }
  void setExpansion(bool p) override { c.add("panel.expansion " + std::to_string(p)); }
  void setSourceEnables(const std::array<int, 3>& e) override {
    c.add("panel.sources " + std::to_string(e[0]) + std::to_string(e[1]) + std::to_string(e[2]));
  }
  void resetSource() override { c.add("panel.resetSource"); }
  void setupLoaded() override { c.add("panel.setupLoaded"); }
  void applyWizard(WizardOwner&) override { c.add("panel.applyWizard"); }
  void markWizardSpeakers(WizardOwner&) override { c.add("panel.marks"); }
  // The addresses of members serve as distinct non-null identities that a test can compare.
  const void* speakerLayout() const override { return &c; }
  const void* presetARecords() const override { return &win; }
  bool modified() const override { return mark; }
  void clearModified() override {
    mark = false;
    c.add("panel.clearModified");
  }
  std::vector<ui::HelpTarget> helpTargets(int area) const override {
    if (area == 13) return {ui::HelpTarget{win.w, plat::Rect{0, 379, 251, 572}}};
    return {};
  }
};

struct MenuStandIn : MenuBarOwner {
  Calls& c;
  StandInWindow win;
  int lang = -1;
  bool active = true;
  MenuStandIn(Calls& calls, const OwnerContext& ctx)
      : c(calls), win(ctx.mainWindow, true, plat::Rect::xywh(kMenuBarAt.x, kMenuBarAt.y, 251, 24)) {}
  Win window() const override { return win.w; }
  void showWorkingMode(int m) override { c.add("menu.mode " + std::to_string(m)); }
  void showPreset(int p) override { c.add("menu.preset " + std::to_string(p)); }
  void setExpansion(bool p) override { c.add("menu.expansion " + std::to_string(p)); }
  void offline() override { c.add("menu.offline"); }
  int language() const override { return lang; }
  bool helpActive() const override { return active; }
  void setHelpFont(const ui::HelpFont&) override { c.add("menu.helpFont"); }
  void setMenuFont(const ui::HelpFont&) override { c.add("menu.menuFont"); }
  std::vector<ui::HelpTarget> helpTargets(int area) const override {
    if (area == 0) return {ui::HelpTarget{win.w, plat::Rect{178, 1, 242, 17}}};
    return {};
  }
};

struct WizardStandIn : WizardOwner {
  Calls& c;
  StandInWindow win;
  std::array<int, 3> sources{1, 1, 1};
  WizardStandIn(Calls& calls, const OwnerContext& ctx)
      : c(calls), win(ctx.mainWindow, false, plat::Rect::xywh(300, 100, 300, 380)) {}
  Win window() const override { return win.w; }
  void restart() override { c.add("wizard.restart"); }
  void setExpansion(bool p) override { c.add("wizard.expansion " + std::to_string(p)); }
  void offline() override { c.add("wizard.offline"); }
  std::array<int, 3> toggleSource(int s) override {
    // Each call flips one source between 0 and 1 and returns all three: the first toggle of source
    // 0 gives {0,1,1}. s must be 0 to 2.
    sources[static_cast<std::size_t>(s)] ^= 1;
    return sources;
  }
  void testDone(int r, int s) override { c.add("wizard.test " + std::to_string(r) + " " + std::to_string(s)); }
  void finishApplied() override { c.add("wizard.applied"); }
  void setupLoaded(const InputConfiguration& input) override {
    c.add("wizard.setupLoaded " + std::to_string(input.inputType));
  }
};

struct OnlineStandIn : OnlineOwner {
  Calls& c;
  explicit OnlineStandIn(Calls& calls) : c(calls) {}
  void updateCheck(bool startup) override { c.add("online.check " + std::to_string(startup)); }
  void registerProduct(const std::array<std::uint8_t, 14>& s) override {
    c.add("online.register " + std::string(s.begin(), s.end()));
  }
  void openPage(int command) override { c.add("online.page " + std::to_string(command)); }
  void stop() override { c.add("online.stop"); }
};

// A firmware image for the simulated loader: newer than the simulated
// unit's program, data in its region 0.
inline std::vector<std::uint8_t> firmwareImage() {
  return t5::test::firmwareImageWith({1, 1, 9, 1}, {{0, 0x0800, {0x11, 0x22, 0x33, 0x44}}, {1, 0, {}}});
}

class AppTest : public testing::Test {
 protected:
  t5::test::TempDir dir;
  // hb is a raw pointer to the backend that sys owns; sys is declared after hb so that it is built
  // from it, and both live as long as the fixture.
  plat::HeadlessBackend* hb = new plat::HeadlessBackend();
  plat::WindowSystem sys{std::unique_ptr<plat::Backend>(hb)};
  std::unique_ptr<sim::SimulatedUnit> unit;
  Calls calls;
  // app is declared last, so without TearDown it would still be destroyed before the window system
  // it uses.
  std::unique_ptr<KorVal> app;

  // The stand-ins of the last start, when it had them.
  PanelStandIn* panel = nullptr;
  MenuStandIn* menu = nullptr;
  WizardStandIn* wizard = nullptr;
  int menuLanguage = -1;
  std::vector<std::string> openedUrls;
  bool openerWorks = true;

  // The file dialogs (on the user-interface thread): each request is a call
  // ("files.<title>"), answered with the next path given, then cancelled.
  std::deque<std::string> chosenPaths;
  // Every request is logged; with no path queued the default FileChoice is returned, which is not
  // Chosen, so the dialog counts as cancelled.
  platform::InjectedChooser chooser{[this](const platform::FileRequest& r) {
    calls.add("files." + r.title);
    platform::FileChoice c;
    if (chosenPaths.empty()) return c;
    c.status = platform::FileChoice::Status::Chosen;
    c.path = chosenPaths.front();
    chosenPaths.pop_front();
    return c;
  }};

  // The user: the start-up choice, and an answer (a button bit) for each
  // message box text; a box without one gets its first button, and 0 holds
  // the answer back until it is set.
  StartChoice choice = StartChoice::Connect;
  std::map<std::string, unsigned> answers;
  std::vector<std::string> boxesShown;
  int mostBoxesOpen = 0;
  std::function<void()> alsoWhenIdle;

  void SetUp() override {
    // The idle user is installed before start, so create already runs with it.
    hb->onIdle = [this] { return idle(); };
  }
  void TearDown() override {
    // The application is destroyed while the idle user is still installed.
    app.reset();
    hb->onIdle = nullptr;
  }

  void makeUnit(sim::UnitConfig cfg = {}) { unit = std::make_unique<sim::SimulatedUnit>(cfg); }

  AppConfig config(bool standIns) {
    AppConfig c;
    c.port = unit.get();
    c.simulatedUnit = true;
    c.timing = device::Timing::fast();
    c.preferencesPath = (dir.path / "preferences").string();
    // The online service is asked on loopback only, a closed port unless a
    // test names its server, and its pages open nowhere but in openedUrls.
    platform::Preferences prefs(c.preferencesPath);
    // The URL is rewritten only while the preferences hold the default one, so a test that stored
    // its own server keeps it.
    if (prefs.ReadServiceUrl() == platform::kDefaultServiceUrl)
      prefs.WriteServiceUrl("http://127.0.0.1:" + std::to_string(t5::test::closedLoopbackPort()) + "/");
    c.urlOpener = [this](const std::string& url) {
      openedUrls.push_back(url);
      // With openerWorks false every open fails and carries the message text.
      return online::OpenResult{openerWorks, openerWorks ? "" : "No web browser could be started."};
    };
    c.languageFolders = std::vector<std::string>{};
    c.chooser = &chooser;
    c.stateFolder = (dir.path / "state").string();  // the recovery copy, never the user's
    if (standIns) c.owners = standInOwners();
    return c;
  }

  OwnerFactories standInOwners() {
    OwnerFactories f;
    f.mainPanel = [this](const OwnerContext& ctx) {
      auto p = std::make_unique<PanelStandIn>(calls, ctx);
      panel = p.get();
      return p;
    };
    f.menuBar = [this](const OwnerContext& ctx) {
      auto p = std::make_unique<MenuStandIn>(calls, ctx);
      // menuLanguage is copied when the bar is made; a later change affects only the next start.
      p->lang = menuLanguage;
      menu = p.get();
      return p;
    };
    f.wizard = [this](const OwnerContext& ctx) {
      auto p = std::make_unique<WizardStandIn>(calls, ctx);
      wizard = p.get();
      return p;
    };
    f.online = [this](const OwnerContext&) { return std::make_unique<OnlineStandIn>(calls); };
    return f;
  }

  // Builds the application; the start-up dialog is answered with `choice`.
  // `adjust` may change the configuration first.
  void start(StartChoice c, bool standIns = true, const std::function<void(AppConfig&)>& adjust = {}) {
    choice = c;
    // Cleared so that each start clicks its start-up dialog again.
    startupClicked = false;
    if (!unit) makeUnit();
    AppConfig cfg = config(standIns);
    if (adjust) adjust(cfg);
    app = std::make_unique<KorVal>(std::move(cfg));
    // A failing create ends start with a fatal failure; the calling test continues unless it
    // checks HasFatalFailure.
    ASSERT_TRUE(app->create());
  }

  bool serveUntil(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) sys.processOnce(5);
    return done();
  }
  void serveFor(int ms) {
    // The condition is never true, so serveFor always pumps for the whole time.
    serveUntil([] { return false; }, ms);
  }

  // Connected and the first read applied.
  bool connectedAndRead() {
    // A connection alone is not enough: a read must also be applied, no read running, writes not
    // held, and the main window visible and enabled.
    return app->deviceMode() && app->readsApplied() > 0 && !app->readActive() && app->worker() &&
           !app->worker()->writesHeld() &&
           sys.isVisible(app->mainWindow()) && sys.isEnabled(app->mainWindow());
  }

  int packetsTo(std::uint8_t command) const {
    int n = 0;
    for (const auto& e : unit->packetLog())
      if (e.fromHost && e.bytes[0] == command) ++n;
    return n;
  }
  int packetsFromHost() const {
    int n = 0;
    for (const auto& e : unit->packetLog()) n += e.fromHost ? 1 : 0;
    return n;
  }

  Win mainWin() const { return app ? app->mainWindow() : 0; }

  // The user clicks a visible button.
  void clickOn(const ui::Wnd* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(sys.isVisible(w->GetHwnd()));
    // The point 10,10 in the button's client area is turned into screen coordinates for the click.
    hb->click(sys.toScreen(w->GetHwnd(), {10, 10}));
    serveFor(20);
  }

 private:
  Win answeredBox = 0;
  Win seenBox = 0;
  bool startupClicked = false;

  bool idle() {
    // Each idle turn sleeps 1 ms of real time and advances the simulated clock by 5 ms.
    std::this_thread::sleep_for(1ms);
    hb->advance(5);
    if (alsoWhenIdle) alsoWhenIdle();
    act();
    return true;
  }

  // Clicks what the user would click.
  void act() {
    const Win active = sys.activeTopLevel();
    if (auto* box = dynamic_cast<ui::MsgBox*>(sys.handler(active))) {
      if (active != seenBox) {
        // Each box text is recorded once, when its box first becomes active, and mostBoxesOpen
        // keeps the highest count of open boxes seen.
        seenBox = active;
        boxesShown.push_back(box->Params().text);
        mostBoxesOpen = std::max(mostBoxesOpen, app ? app->openBoxes() : 1);
      }
      // A box already clicked is not clicked again while it closes.
      if (active == answeredBox) return;
      const unsigned mask = box->Params().buttons;
      const auto it = answers.find(box->Params().text);
      // mask & (~mask + 1) keeps the lowest set bit: a mask of 0b0110 gives 0b0010, the box's
      // first button.
      const unsigned bit = it != answers.end() ? it->second : (mask & (~mask + 1));
      if (bit == 0) return;  // the user takes their time
      answeredBox = active;
      int index = 0;
      // The index is the number of mask bits below the chosen one: mask 0b1011 with bit 0b1000
      // gives index 2, the third button.
      for (unsigned b = 1; b < bit; b <<= 1) index += (mask & b) ? 1 : 0;
      if (index < static_cast<int>(box->Buttons().size()))
        hb->click(sys.toScreen(box->Buttons()[static_cast<std::size_t>(index)]->GetHwnd(), {5, 5}));
      return;
    }
    // The read's dialog says it succeeded: its Ok.
    if (auto* sync = dynamic_cast<dialogs::SyncDspDlg*>(sys.handler(active));
        sync && sync->Succeeded() && !sync->Running() && sync->OkButton() && sys.isEnabled(sync->OkButton()->GetHwnd())) {
      hb->click(sys.toScreen(sync->OkButton()->GetHwnd(), {5, 5}));
      return;
    }
    if (app && app->startupDialog() && !startupClicked && active == app->startupDialog()->GetHwnd()) {
      if (ui::ImageButton* b = app->startupDialog()->Button(choice); b && sys.isEnabled(b->GetHwnd())) {
        // Set before the click, so the start-up dialog is clicked at most once per start even
        // while it stays active.
        startupClicked = true;
        hb->click(sys.toScreen(b->GetHwnd(), {10, 10}));
      }
    }
  }
};

}  // namespace t5::app::test
