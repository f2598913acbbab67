#pragma once

// The main panel in a stand-in main window on the headless backend, with a
// simulated unit behind a real connection: a test acts as the user does
// (clicks and drags at the panels' coordinates), runs one worker pass and
// reads what the unit was sent. The stand-in main window records the
// application messages and routes the mute switches as the dispatcher does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "device/hid_device.h"
#include "device/transfer.h"
#include "model/setup.h"
#include "panels/dsp_setting.h"
#include "panels/panel_messages.h"
#include "platform/preferences.h"
#include "platform/win/headless_backend.h"
#include "platform/win/window_system.h"
#include "sim/simulated_unit.h"
#include "support/temp_dir.h"
#include "ui/msg_box.h"

namespace t5::panels::test {

using plat::Point;
using plat::Win;
using Packet = std::vector<std::uint8_t>;

struct AppMessage {
  std::uint32_t id;
  std::intptr_t w, l;
  std::array<int, 8> flags{};  // UM_OUTPUT_SWITCHES
};

struct MainWindow : plat::Handler {
  std::vector<AppMessage> got;
  DSPSetting* panel = nullptr;
  std::intptr_t onMessage(Win self, const plat::Event& e) override {
    if (e.id == plat::Msg::Paint) {
      const auto* ctx = reinterpret_cast<const plat::PaintContext*>(e.l);
      const Point size = plat::ws().clientSize(self);
      ctx->painter->fill(plat::Rect{0, 0, size.x, size.y}, plat::rgb(0, 0, 0));
      return 0;
    }
    if (e.id < plat::Msg::App) return plat::kDefault;
    AppMessage m{e.id, e.w, e.l};
    if (e.id == UM_OUTPUT_SWITCHES && e.l) std::memcpy(m.flags.data(), reinterpret_cast<const int*>(e.l), sizeof(int) * 8);
    got.push_back(m);
    // What the dispatcher does with the mute switches.
    if (e.id == UM_OUTPUT_SWITCHES && panel) {
      if (e.w == 1) panel->SetChannelMutes(m.flags);
      else panel->SetLevelMutes(m.flags);
    }
    return 0;
  }
  int count(std::uint32_t id) const {
    return static_cast<int>(std::count_if(got.begin(), got.end(), [id](const AppMessage& m) { return m.id == id; }));
  }
};

struct TestOwner : DspOwner {
  platform::Preferences* prefs = nullptr;
  int layoutChanges = 0;
  int dismissals = 0;
  RemoteInfo remote;
  platform::Preferences* Preferences() override { return prefs; }
  void DismissHelpTip() override { ++dismissals; }
  void LayoutChanged() override { ++layoutChanges; }
  RemoteInfo QueryRemote() override { return remote; }
};

class PanelTest : public testing::Test {
 protected:
  plat::HeadlessBackend* hb = new plat::HeadlessBackend();
  plat::WindowSystem sys{std::unique_ptr<plat::Backend>(hb)};
  t5::test::TempDir dir;
  platform::Preferences prefs{(dir.path / "preferences").string()};
  TestOwner owner;
  t5::Setup setup;
  MainWindow mainWindow;
  Win top = 0;
  DSPSetting* panel = nullptr;
  sim::SimulatedUnit unit;
  device::HidDevice device{unit, false, nullptr, device::Timing::fast()};

  virtual bool online() const { return false; }

  void SetUp() override {
    owner.prefs = &prefs;
    plat::WindowSpec s;
    s.child = false;
    s.rect = plat::Rect::xywh(0, 0, 1023, 600);
    s.visible = true;
    top = sys.create(s, &mainWindow);
    panel = ui::make<DSPSetting>(top, 0, 28, setup, owner, online());
    ASSERT_NE(panel, nullptr);
    mainWindow.panel = panel;
    ASSERT_TRUE(device.open(false, false));
    pass();  // what construction raised
    mainWindow.got.clear();
  }
  void TearDown() override {
    hb->onIdle = nullptr;
    if (sys.isWindow(top)) sys.destroy(top);
  }

  void run() { sys.processPending(); }
  Point at(Win w, int x, int y) { return sys.toScreen(w, {x, y}); }
  void click(const ui::Wnd* w, int x, int y, std::uint32_t mods = 0) {
    hb->setModifiers(mods);
    hb->click(at(w->GetHwnd(), x, y));
    hb->setModifiers(0);
    run();
  }
  // A left-button drag inside one window, in steps.
  void drag(const ui::Wnd* w, Point from, Point to) {
    hb->mouseMove(at(w->GetHwnd(), from.x, from.y));
    hb->button(1, true);
    run();
    const int steps = 4;
    for (int i = 1; i <= steps; ++i)
      hb->mouseMove(at(w->GetHwnd(), from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps));
    run();
    hb->button(1, false);
    run();
  }
  // A click on row r of the channel map, in its name (or its mute column).
  void clickRow(int row, std::uint32_t mods = 0) {
    const plat::Rect r = ChannelMap::RowRect(row);
    click(panel->Map(), r.l + 80, r.t + 8, mods);
  }
  void clickMute(int row) {
    const plat::Rect r = ChannelMap::RowRect(row);
    click(panel->Map(), r.l + 10, r.t + 8);
  }
  // One pass of the worker's live update; the packets written to the unit.
  std::vector<Packet> pass() {
    unit.clearPacketLog();
    device::TransferContext c{device, setup, nullptr, nullptr};
    device::liveUpdate(c);
    device::sendPreset(c);
    device::sendDelays(c);
    device::sendOutputSetting(c);
    device::sendWorkingMode(c);
    std::vector<Packet> out;
    for (const sim::PacketLogEntry& e : unit.packetLog())
      if (e.fromHost) out.push_back(e.bytes);
    return out;
  }
  static std::vector<Packet> only(const std::vector<Packet>& all, std::uint8_t command) {
    std::vector<Packet> out;
    for (const Packet& p : all)
      if (!p.empty() && p[0] == command) out.push_back(p);
    return out;
  }
  // Answers the next message box with the button at `index` (0 first),
  // ticking its check box first when asked; counts the boxes shown.
  // `meanwhile` runs while the box is open, before the answer.
  int boxes = 0;
  std::string lastBoxText;
  void answerBoxes(std::size_t index, bool tick = false, std::function<void()> meanwhile = {}) {
    hb->onIdle = [this, index, tick, meanwhile, answered = Win{0}]() mutable {
      const Win w = sys.activeTopLevel();
      auto* box = dynamic_cast<ui::MsgBox*>(sys.handler(w));
      if (!box) return false;
      if (w == answered) return true;
      answered = w;
      ++boxes;
      lastBoxText = box->Params().text;
      if (meanwhile) meanwhile();
      if (tick && box->CheckBox()) hb->click(at(box->CheckBox()->GetHwnd(), 4, 4));
      hb->click(at(box->Buttons().at(index)->GetHwnd(), 5, 5));
      return true;
    };
  }
  const ChannelRecord& rec(int preset, int output) const { return setup.model.record(preset, output); }
};

}  // namespace t5::panels::test
