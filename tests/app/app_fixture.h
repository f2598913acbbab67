#pragma once

// The application on the headless backend with a simulated unit, a user who
// answers what it asks, and stand-in owners that record what the
// dispatcher tells them (the windows of later work).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/korval.h"
#include "app/app_caption_bar.h"
#include "device/transfer.h"
#include "device/command_table.h"
#include "dialogs/sync_dsp_dlg.h"
#include "platform/win/headless_backend.h"
#include "online/loopback_server.h"
#include "platform/preferences.h"
#include "sim/simulated_unit.h"
#include "support/temp_dir.h"
#include "ui/msg_box.h"

namespace t5::app::test {

using namespace std::chrono_literals;
using plat::Win;

// What the stand-in owners were told, in order.
struct Calls {
  std::vector<std::string> list;
  void add(std::string s) { list.push_back(std::move(s)); }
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
    c.add(std::string("panel.switches ") + (map ? "map " : "levels ") + std::to_string(s[0]) + std::to_string(s[7]));
  }
  int faderValues(std::span<float> out) const override {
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
    sources[static_cast<std::size_t>(s)] ^= 1;
    return sources;
  }
  void testDone(int r, int s) override { c.add("wizard.test " + std::to_string(r) + " " + std::to_string(s)); }
  void finishApplied() override { c.add("wizard.applied"); }
};

// A dialog stand-in: a hidden owned pop-up that records what it is told.
struct DialogStandIn {
  Calls& c;
  std::string name;
  StandInWindow win;
  DialogStandIn(Calls& calls, std::string n, const OwnerContext& ctx)
      : c(calls), name(std::move(n)), win(ctx.mainWindow, false, plat::Rect::xywh(300, 100, 300, 220)) {}
};

struct SyncStandIn : SyncDialogOwner, DialogStandIn {
  SyncStandIn(Calls& calls, const OwnerContext& ctx) : DialogStandIn(calls, "sync", ctx) {}
  Win window() const override { return win.w; }
  void open() override { c.add("sync.open"); }
  void finish(bool ok) override { c.add("sync.finish " + std::to_string(ok)); }
};

struct UpdateStandIn : UpdateDialogOwner, DialogStandIn {
  UpdateStandIn(Calls& calls, const OwnerContext& ctx) : DialogStandIn(calls, "update", ctx) {}
  Win window() const override { return win.w; }
  void open(bool f, bool i, bool e) override {
    c.add("update.open " + std::to_string(f) + std::to_string(i) + std::to_string(e));
  }
  void finalizeDone(bool failed, int s1, int s2) override {
    c.add("update.finalizeDone " + std::to_string(failed) + " " + std::to_string(s1) + " " + std::to_string(s2));
  }
};

struct ExitStandIn : ExitDialogOwner, DialogStandIn {
  ExitStandIn(Calls& calls, const OwnerContext& ctx) : DialogStandIn(calls, "exit", ctx) {}
  Win window() const override { return win.w; }
  void open(bool connected) override { c.add("exit.open " + std::to_string(connected)); }
};

struct FirmwareStandIn : FirmwareDialogOwner, DialogStandIn {
  device::Worker* worker;
  std::vector<std::uint8_t> image;
  FirmwareStandIn(Calls& calls, const OwnerContext& ctx) : DialogStandIn(calls, "firmware", ctx), worker(ctx.worker) {}
  Win window() const override { return win.w; }
  // As the real dialog will: hands the image over and confirms at once.
  bool start() override {
    c.add("firmware.start");
    if (!worker || image.empty()) return false;
    worker->setFirmwareImage(image);
    worker->firmwareStage() = device::FirmwareStage::Confirmed;
    plat::ws().show(win.w, true);
    return true;
  }
  void done(bool ok) override { c.add("firmware.done " + std::to_string(ok)); }
  void progress(std::size_t, std::size_t) override { ++progressCalls; }
  int progressCalls = 0;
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

struct FilesStandIn : FilesOwner {
  Calls& c;
  FileOutcome outcome = FileOutcome::Done;
  explicit FilesStandIn(Calls& calls) : c(calls) {}
  FileOutcome setupFile(bool load) override {
    c.add("files.setup " + std::to_string(load));
    return outcome;
  }
  FileOutcome presetFile(bool load, int which) override {
    c.add("files.preset " + std::to_string(load) + " " + std::to_string(which));
    return outcome;
  }
};

class AppTest : public testing::Test {
 protected:
  t5::test::TempDir dir;
  plat::HeadlessBackend* hb = new plat::HeadlessBackend();
  plat::WindowSystem sys{std::unique_ptr<plat::Backend>(hb)};
  std::unique_ptr<sim::SimulatedUnit> unit;
  Calls calls;
  std::unique_ptr<KorVal> app;

  // The stand-ins of the last start, when it had them.
  PanelStandIn* panel = nullptr;
  MenuStandIn* menu = nullptr;
  WizardStandIn* wizard = nullptr;
  UpdateStandIn* update = nullptr;
  ExitStandIn* exitDialog = nullptr;
  FirmwareStandIn* firmware = nullptr;
  FilesStandIn* files = nullptr;
  int menuLanguage = -1;
  std::vector<std::string> openedUrls;
  bool openerWorks = true;

  // The user: the start-up choice, and an answer (a button bit) for each
  // message box text; a box without one gets its first button, and 0 holds
  // the answer back until it is set.
  StartChoice choice = StartChoice::Connect;
  std::map<std::string, unsigned> answers;
  std::vector<std::string> boxesShown;
  int mostBoxesOpen = 0;
  std::function<void()> alsoWhenIdle;

  void SetUp() override {
    hb->onIdle = [this] { return idle(); };
  }
  void TearDown() override {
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
    if (prefs.ReadServiceUrl() == platform::kDefaultServiceUrl)
      prefs.WriteServiceUrl("http://127.0.0.1:" + std::to_string(t5::test::closedLoopbackPort()) + "/");
    c.urlOpener = [this](const std::string& url) {
      openedUrls.push_back(url);
      return online::OpenResult{openerWorks, openerWorks ? "" : "No web browser could be started."};
    };
    c.languageFolders = std::vector<std::string>{};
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
      p->lang = menuLanguage;
      menu = p.get();
      return p;
    };
    f.wizard = [this](const OwnerContext& ctx) {
      auto p = std::make_unique<WizardStandIn>(calls, ctx);
      wizard = p.get();
      return p;
    };
    f.updateDialog = [this](const OwnerContext& ctx) {
      auto p = std::make_unique<UpdateStandIn>(calls, ctx);
      update = p.get();
      return p;
    };
    f.exitDialog = [this](const OwnerContext& ctx) {
      auto p = std::make_unique<ExitStandIn>(calls, ctx);
      exitDialog = p.get();
      return p;
    };
    f.firmwareDialog = [this](const OwnerContext& ctx) {
      auto p = std::make_unique<FirmwareStandIn>(calls, ctx);
      firmware = p.get();
      return p;
    };
    f.online = [this](const OwnerContext&) { return std::make_unique<OnlineStandIn>(calls); };
    f.files = [this](const OwnerContext&) {
      auto p = std::make_unique<FilesStandIn>(calls);
      files = p.get();
      return p;
    };
    return f;
  }

  // Builds the application; the start-up dialog is answered with `choice`.
  // `adjust` may change the configuration first.
  void start(StartChoice c, bool standIns = true, const std::function<void(AppConfig&)>& adjust = {}) {
    choice = c;
    startupClicked = false;
    if (!unit) makeUnit();
    AppConfig cfg = config(standIns);
    if (adjust) adjust(cfg);
    app = std::make_unique<KorVal>(std::move(cfg));
    ASSERT_TRUE(app->create());
  }

  bool serveUntil(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) sys.processOnce(5);
    return done();
  }
  void serveFor(int ms) {
    serveUntil([] { return false; }, ms);
  }

  // Connected and the first read applied.
  bool connectedAndRead() {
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

 private:
  Win answeredBox = 0;
  Win seenBox = 0;
  bool startupClicked = false;

  bool idle() {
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
        seenBox = active;
        boxesShown.push_back(box->Params().text);
        mostBoxesOpen = std::max(mostBoxesOpen, app ? app->openBoxes() : 1);
      }
      if (active == answeredBox) return;
      const unsigned mask = box->Params().buttons;
      const auto it = answers.find(box->Params().text);
      const unsigned bit = it != answers.end() ? it->second : (mask & (~mask + 1));
      if (bit == 0) return;  // the user takes their time
      answeredBox = active;
      int index = 0;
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
        startupClicked = true;
        hb->click(sys.toScreen(b->GetHwnd(), {10, 10}));
      }
    }
  }
};

}  // namespace t5::app::test
