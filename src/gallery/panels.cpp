// The main panel as the user meets it: one output being edited, a group of
// three with its sum, offline, and in rescue mode. The panel runs on the
// headless backend and is clicked where a user would click.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "gallery.h"
#include "model/setup.h"
#include "panels/car_channel.h"
#include "panels/dsp_setting.h"
#include "panels/filter_settings.h"
#include "panels/eq_settings.h"
#include "panels/panel_messages.h"
#include "platform/win/headless_backend.h"
#include "ui/menu.h"
#include "ui/wnd.h"

namespace t5::gallery {
namespace {

using namespace t5::plat;
using panels::ChannelMap;
using panels::DSPSetting;

// Stands in for the application's main window: black behind the panel,
// with the mute switches routed as the dispatcher routes them.
struct MainWindow : Handler {
  DSPSetting* panel = nullptr;
  std::intptr_t onMessage(Win self, const Event& e) override {
    if (e.id == Msg::Paint) {
      const auto* ctx = reinterpret_cast<const PaintContext*>(e.l);
      const Point size = ws().clientSize(self);
      ctx->painter->fill(Rect{0, 0, size.x, size.y}, rgb(0, 0, 0));
      return 0;
    }
    if (e.id < Msg::App) return kDefault;
    if (e.id == panels::UM_OUTPUT_SWITCHES && e.l && panel) {
      std::array<int, 8> flags{};
      const int* in = reinterpret_cast<const int*>(e.l);
      for (std::size_t i = 0; i < flags.size(); ++i) flags[i] = in[i];
      if (e.w == 1) panel->SetChannelMutes(flags);
      else panel->SetLevelMutes(flags);
    }
    return 0;
  }
};

struct Owner : panels::DspOwner {
  platform::Preferences* Preferences() override { return nullptr; }
};

Page snapshot(WindowSystem& sys, Win w, std::string name, std::string caption) {
  sys.processPending();
  sys.invalidate(w);
  sys.updateNow(w);
  const Surface* frame = sys.frameOf(w);
  return Page{std::move(name), std::move(caption), frame ? frame->clone() : Surface()};
}

void clickRow(WindowSystem& sys, HeadlessBackend& hb, const DSPSetting& panel, int row, std::uint32_t mods) {
  const Rect r = ChannelMap::RowRect(row);
  hb.setModifiers(mods);
  hb.click(sys.toScreen(panel.Map()->GetHwnd(), {r.l + 80, r.t + 8}));
  hb.setModifiers(0);
  sys.processPending();
}

// The equaliser with four bands lit and lifted together and a right-button
// stroke half way across the upper bands (the button still held); or the
// car picture with the Front Left woofer, tweeter and the subwoofer selected.
void editorsAtWork(WindowSystem& sys, HeadlessBackend& hb, const DSPSetting& panel, bool equaliser) {
  if (equaliser) {
    auto* eq = dynamic_cast<panels::EqSettings*>(&panel.Equaliser());
    if (!eq) return;
    clickRow(sys, hb, panel, 2, 0);
    const Win w = eq->GetHwnd();
    for (int b = 8; b <= 11; ++b) {
      hb.click(sys.toScreen(w, panels::EqSettings::LampRect(b).topLeft() + Point{8, 6}));
      sys.processPending();
    }
    // Drag band 9's knob up 4 dB: the lit group follows.
    const Rect band = panels::EqSettings::BandRect(9);
    const int x = band.l + 11;
    hb.mouseMove(sys.toScreen(w, {x, panels::EqSettings::GainY(0.0f)}));
    hb.button(1, true);
    sys.processPending();
    hb.mouseMove(sys.toScreen(w, {x, panels::EqSettings::GainY(4.0f)}));
    hb.button(1, false);
    sys.processPending();
    // A stroke from band 17 rising over band 25, in a few fast motions.
    hb.mouseMove(sys.toScreen(w, {panels::EqSettings::BandRect(17).l + 11, panels::EqSettings::GainY(-3.0f)}));
    hb.button(2, true);
    sys.processPending();
    const int steps[][2] = {{20, 1}, {23, 6}, {25, 9}};
    for (const auto& st : steps) {
      hb.mouseMove(sys.toScreen(w, {panels::EqSettings::BandRect(st[0]).l + 11, panels::EqSettings::GainY(static_cast<float>(st[1]))}));
      sys.processPending();
    }
  } else {
    auto* car = dynamic_cast<panels::CarChannel*>(&panel.Car());
    if (!car) return;
    const auto clickSpeaker = [&](int position, int type, std::uint32_t mods) {
      const Rect r = car->IconRect(position, type);
      hb.setModifiers(mods);
      hb.click(sys.toScreen(car->GetHwnd(), {r.l + r.width() / 2, r.t + r.height() / 2}));
      hb.setModifiers(0);
      sys.processPending();
    };
    clickSpeaker(SpeakerPosition::FrontLeft, SpeakerType::Woofer, 0);
    clickSpeaker(SpeakerPosition::FrontLeft, SpeakerType::Tweeter, Mod::Ctrl);
    clickSpeaker(SpeakerPosition::Subwoofer, SpeakerType::Subwoofer, Mod::Ctrl);
  }
}

// One main window in the state `state` names.
enum class State { OneSelected, ThreeSelected, Offline, Rescue, EqStroke, CarGroup };

Page mainWindow(WindowSystem& sys, HeadlessBackend& hb, State state, std::string name, std::string caption) {
  MainWindow host;
  Owner owner;
  Setup setup;
  WindowSpec s;
  s.child = false;
  s.rect = Rect::xywh(0, 0, 1023, 600);
  s.visible = true;
  const Win top = sys.create(s, &host);
  auto* panel = ui::make<DSPSetting>(top, 0, 28, setup, owner, state != State::Offline);
  host.panel = panel;
  Page page;
  if (panel) {
    // The factory layout: 0 FL Tweeter, 1 FR Tweeter, 2 FL Woofer, 3 FR
    // Woofer, 4 Rear Left, 5 Rear Right, 6 Center, 7 Subwoofer.
    const std::array<std::uint8_t, 4> firmware{1, 2, 0, 17}, loader{1, 0, 0, 4}, none{0, 0, 0, 0};
    const std::array<std::uint8_t, 14> serial{'T', '5', '2', '6', '1', '1', '0', '4', '0', '0', '1', '8', '3', '7'};
    switch (state) {
      case State::OneSelected:
      case State::ThreeSelected:
      case State::EqStroke:
      case State::CarGroup:
        panel->SetVersion(&firmware, 0, true);
        panel->SetRemoteInfo({true, 1, 5});
        panel->SetSerial(serial);
        break;
      case State::Offline:
        panel->SetVersion(&none, 0, false);
        break;
      case State::Rescue:
        panel->SetVersion(&loader, 1, true);
        panel->SetSerial(serial);
        break;
    }
    if (state == State::ThreeSelected) {
      clickRow(sys, hb, *panel, 2, 0);
      clickRow(sys, hb, *panel, 0, Mod::Ctrl);
      clickRow(sys, hb, *panel, 7, Mod::Ctrl);
      // The mute switch of the rear left output, as a user would leave it.
      const Rect r = ChannelMap::RowRect(4);
      hb.click(sys.toScreen(panel->Map()->GetHwnd(), {r.l + 10, r.t + 8}));
      sys.processPending();
    } else if (state == State::OneSelected) {
      clickRow(sys, hb, *panel, 2, 0);
    }
    if (state == State::Rescue) sys.enable(panel->GetHwnd(), false);
    if (state == State::EqStroke || state == State::CarGroup) {
      panel->AttachCarAndEqualiser();
      sys.processPending();
    }
    if (state == State::EqStroke) editorsAtWork(sys, hb, *panel, true);
    if (state == State::CarGroup) editorsAtWork(sys, hb, *panel, false);
    page = snapshot(sys, top, std::move(name), std::move(caption));
    if (state == State::EqStroke) hb.button(2, false);
  }
  sys.destroy(top);
  sys.processPending();
  return page;
}

// The crossover editor cut out of the main window, with the drop-down menu
// drawn where it opened when one is open.
Page crossoverPage(WindowSystem& sys, Win top, const panels::FilterSettings& xo, std::string name,
                   std::string caption) {
  sys.processPending();
  sys.invalidate(top);
  sys.updateNow(top);
  const Surface* frame = sys.frameOf(top);
  // The editor and every open menu level, in screen coordinates.
  const Rect editor = sys.screenRect(xo.GetHwnd());
  Rect area = editor;
  for (Win menu : ui::openMenuWindows()) {
    const Rect m = sys.screenRect(menu);
    area = Rect{std::min(area.l, m.l), std::min(area.t, m.t), std::max(area.r, m.r), std::max(area.b, m.b)};
  }
  Surface picture(area.width(), area.height());
  if (frame) {
    Painter p(picture);
    p.fill(picture.rect(), rgb(0, 0, 0));
    const Point origin = sys.screenRect(top).topLeft();
    p.copy(*frame, editor.offset(Point{0, 0} - origin), editor.topLeft() - area.topLeft());
    for (Win menu : ui::openMenuWindows()) {
      sys.updateNow(menu);
      if (const Surface* m = sys.frameOf(menu)) p.copy(*m, sys.screenRect(menu).topLeft() - area.topLeft());
    }
  }
  return Page{std::move(name), std::move(caption), std::move(picture)};
}

// The crossover editor on the Rear Left output in each filter type, chosen
// through its drop-down, and the type menu open on a tweeter in Standard
// mode, where the types a tweeter may not have are grayed.
void crossoverPages(WindowSystem& sys, HeadlessBackend& hb, std::vector<Page>& pages) {
  MainWindow host;
  Owner owner;
  Setup setup;
  WindowSpec s;
  s.child = false;
  s.rect = Rect::xywh(0, 0, 1023, 600);
  s.visible = true;
  const Win top = sys.create(s, &host);
  auto* panel = ui::make<DSPSetting>(top, 0, 28, setup, owner, false);
  host.panel = panel;
  panels::FilterSettings* xo = panel ? panels::AttachCrossoverEditor(*panel, owner) : nullptr;
  if (xo) {
    using Field = panels::FilterSettings::Field;
    // Runs the drop-down of a field and, while its menu is open, one step
    // per round of the menu's loop.
    const auto drop = [&](Field f, std::vector<std::function<void()>> steps) {
      std::size_t next = 0;
      hb.onIdle = [&] {
        if (next >= steps.size() || !xo->OpenMenu()) return false;
        steps[next++]();
        return true;
      };
      const Rect r = sys.screenRect(xo->DropDown(f)->GetHwnd());
      hb.advance(1000);
      hb.click({r.l + 5, r.t + 5});
      sys.processPending();
      hb.onIdle = nullptr;
    };
    const auto chooseType = [&](int type) {
      drop(Field::Type, {[&] {
             const Rect item = ui::menuItemScreenRect(*xo->OpenMenu(), type);
             hb.click({item.l + 10, item.t + item.height() / 2});
           }});
    };
    panel->SetWorkingMode(0);
    clickRow(sys, hb, *panel, 4, 0);
    const char* names[] = {"full-range", "low-pass", "high-pass", "band-pass"};
    const char* captions[] = {"Full Range: only type, distance and delays apply",
                              "Low Pass: the Lo-P column in use",
                              "High Pass: the Hi-P column in use",
                              "Band Pass: the corners change columns (upper corner under Lo-P); "
                              "the low-pass slope selected, in red"};
    for (int type : {0, 1, 2, 3}) {
      chooseType(type);
      if (type == 3) {
        const Rect box = xo->FieldBox(Field::LoSlope);
        hb.advance(1000);
        hb.click(sys.toScreen(xo->GetHwnd(), {box.l + 3, box.t + 3}));
        sys.processPending();
      }
      pages.push_back(crossoverPage(sys, top, *xo, std::string("crossover-") + names[type],
                                    std::string("Crossover editor, Expert mode, Rear Left. ") + captions[type]));
    }
    panel->SetWorkingMode(1);
    clickRow(sys, hb, *panel, 0, 0);
    const auto key = [&](int k) { return [&hb, k] { hb.key(k, true); }; };
    drop(Field::Type, {key(Key::Down), [&] {
                         pages.push_back(crossoverPage(sys, top, *xo, "crossover-type-menu",
                                                       "Crossover editor, Standard mode, Front Left Tweeter: the type "
                                                       "menu open under its box, High Pass checked, Full Range and Low "
                                                       "Pass grayed"));
                         hb.key(Key::Escape, true);
                       }});
    drop(Field::HiFreq, {key(Key::Down), key(Key::Down), key(Key::Down), key(Key::Down), key(Key::Right), [&] {
                           pages.push_back(crossoverPage(sys, top, *xo, "crossover-frequency-menu",
                                                         "Crossover editor: the Hi-P Hz menu with its 2250 - 7500 "
                                                         "group open, 3500 checked"));
                           hb.key(Key::Escape, true);
                         },
                         key(Key::Escape)});
  }
  sys.destroy(top);
  sys.processPending();
}

}  // namespace

std::vector<Page> renderPanels(WindowSystem& sys, HeadlessBackend& hb) {
  std::vector<Page> pages;
  pages.push_back(mainWindow(sys, hb, State::OneSelected, "main-one-selected",
                             "DSPSetting: output 3 (Front Left Woofer) edited, unit connected"));
  pages.push_back(mainWindow(sys, hb, State::ThreeSelected, "main-three-selected",
                             "DSPSetting: Front Left Woofer, Tweeter and Subwoofer selected (group sum in green), "
                             "output 5 muted"));
  pages.push_back(mainWindow(sys, hb, State::Offline, "main-offline", "DSPSetting offline"));
  pages.push_back(mainWindow(sys, hb, State::Rescue, "main-rescue", "DSPSetting in rescue mode (disabled)"));
  crossoverPages(sys, hb, pages);
  pages.push_back(mainWindow(sys, hb, State::EqStroke, "editors-eq-stroke",
                             "EqSettings: bands 9-12 lit and lifted 4 dB together, a right-button stroke rising from "
                             "band 18 over band 26 (button held)"));
  pages.push_back(mainWindow(sys, hb, State::CarGroup, "editors-car-group",
                             "CarChannel: Front Left woofer and tweeter with the subwoofer selected (Ctrl-clicks)"));
  return pages;
}

}  // namespace t5::gallery
