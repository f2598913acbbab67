// The program's menus, written from the tables of the crossover editor, the
// menu bar and the application messages.

#include "menu.h"
#include "model/vocabulary.h"

namespace t5::ui {
namespace {

// A command item with no pop-up.
MenuItem cmd(int id, std::string text) {
  MenuItem m;
  m.id = id;
  m.text = std::move(text);
  return m;
}
MenuItem sep() {
  MenuItem m;
  m.separator = true;
  return m;
}
// The cascading item's own id stays 0; the given items are moved into a new pop-up in their order.
MenuItem sub(std::string text, std::vector<MenuItem> items) {
  MenuItem m;
  m.text = std::move(text);
  m.popup = std::make_shared<Menu>();
  for (auto& i : items) m.popup->append(std::move(i));
  return m;
}

// Builds five pop-ups, one for each value range; each table row in a range becomes a command
// carrying the row's own command id and text, in table order.
Menu frequencies() {
  Menu m;
  struct Group {
    const char* title;
    float from, to;
  };
  // The bounds are inclusive and the titles are only labels: 500 lands in the second group, while
  // a value between groups, such as 520, lands in none.
  const Group groups[] = {{"20 - 100", 20, 100},      {"110 - 500", 110, 500},        {"500 - 2000", 550, 2000},
                          {"2250 - 7500", 2250, 7500}, {"8000 - 20000", 8000, 20000}};
  for (const Group& g : groups) {
    std::vector<MenuItem> rows;
    for (const FreqRow& r : FreqTable::rows())
      if (r.value >= g.from && r.value <= g.to) rows.push_back(cmd(r.command, std::string(r.text)));
    m.append(sub(g.title, std::move(rows)));
  }
  return m;
}

}  // namespace

// Any id not listed falls to the default case and yields an empty menu.
Menu Menu::load(int id) {
  Menu m;
  switch (id) {
    case 123:  // "Slope"
      // Ids 40017 to 40020 get the labels 6, 12, 18 and 24 dB; for example, i = 2 gives 40019 and
      // "18 dB".
      for (int i = 0; i < 4; ++i) m.append(cmd(40017 + i, std::to_string(6 * (i + 1)) + " dB"));
      break;
    case 124:  // "MenuFilterType"
      m.append(cmd(40013, "Full Range"));
      m.append(cmd(40014, "Low Pass"));
      m.append(cmd(40015, "High Pass"));
      m.append(cmd(40016, "Band Pass"));
      break;
    case 125:  // "FilterImplementation"
      m.append(cmd(40025, "Butterworth"));
      m.append(cmd(40026, "Linkwitz"));
      break;
    case 126:  // "FreqCutOff"
      m = frequencies();
      break;
    case 160:  // "Step2": the input level
      m.append(cmd(40092, "Low Level Input"));
      m.append(cmd(40093, "High Level Input"));
      break;
    case 161: {  // master input roles
      const char* roles[] = {"Front Left Full",   "Front Right Full",   "Front Left Tweeter", "Front Right Tweeter",
                             "Front Left Midrange", "Front Right Midrange", "Front Left Woofer", "Front Right Woofer",
                             "Rear Left Full",    "Rear Right Full",    "Rear Left Tweeter",  "Rear Right Tweeter",
                             "Rear Left Woofer",  "Rear Right Woofer",  "Center Full",        "Center Tweeter",
                             "Center Woofer",     "Subwoofer",          "Not Connected"};
      // Ids run on from 40094 in array order, so "Not Connected", the 19th role, gets 40112; the
      // count must match the array length.
      for (int i = 0; i < 19; ++i) m.append(cmd(40094 + i, roles[i]));
      break;
    }
    case 162: {  // "Step4": low-level inputs
      const char* roles[] = {"Front Left", "Front Right", "Rear Left", "Rear Right", "Center", "Subwoofer",
                             "Not Connected"};
      // Ids 40113 to 40119 continue directly after the last id of menu 161.
      for (int i = 0; i < 7; ++i) m.append(cmd(40113 + i, roles[i]));
      break;
    }
    case 167:  // File
      // Translated text slots address entries by position with separators counted, so changing the
      // order here changes which entry each number names.
      m.append(cmd(40129, "Load Setup.."));
      m.append(cmd(40130, "Save Setup.."));
      m.append(sep());
      m.append(cmd(40266, "FINALIZE to T5 DSP"));
      // This pop-up sits at position 4, after the separator at 2, and its commands are sub-entries
      // 0 and 1.
      m.append(sub("Synchronize", {cmd(40268, "Pc -> korVal"), cmd(40269, "Pc <- korVal")}));
      m.append(sep());
      m.append(cmd(40270, "Check for Updates (online)"));
      m.append(cmd(40308, "Check for Update on Startup"));
      m.append(cmd(40309, "Register Product (online)"));
      m.append(cmd(40271, "Update Firmware"));
      m.append(sep());
      m.append(cmd(40279, "Reset Default Answer"));
      m.append(cmd(40280, "Reset Settings"));
      m.append(sep());
      m.append(cmd(40131, "Credits"));
      m.append(cmd(40132, "Exit"));
      break;
    case 168:  // Config
      m.append(cmd(40133, "I/O Configuration Wizard"));
      m.append(sep());
      // Position 2, after the wizard and a separator; its two modes are sub-entries 0 and 1.
      m.append(sub("Working Mode", {cmd(40146, "Standard"), cmd(40147, "Expert")}));
      m.append(sub("Current Input Type", {cmd(40291, "FL+FR+RL+RR"), cmd(40292, "FL+FR"),
                                          cmd(40293, "FLTw+FRTw+FLWf+FRWf"), cmd(40294, "FL+FR+SubL+SubR")}));
      m.append(sep());
      m.append(cmd(40295, "Startup / shutdown Delays"));
      m.append(sep());
      m.append(sub("External Source", {cmd(40297, "Aux"), cmd(40299, "Optical")}));
      m.append(sep());
      // Languages is a pop-up nested inside Help, as its second sub-entry, and holds only the
      // language-pack command.
      m.append(sub("Help", {cmd(40301, "Active"), sub("Languages", {cmd(40312, "Download Lanuage Pack")}),
                            cmd(40310, "Tutorial"), cmd(40311, "User's Manual")}));
      break;
    case 196:  // Memory
      m.append(cmd(40135, "Load All Presets"));
      m.append(cmd(40136, "Save All Presets"));
      m.append(sep());
      m.append(cmd(40137, "Load Current Preset"));
      m.append(cmd(40138, "Save Current Preset"));
      m.append(sep());
      m.append(sub("Copy Preset From", {cmd(40141, "A"), cmd(40142, "B")}));
      m.append(cmd(40140, "Current Preset Default"));
      break;
    default:
      break;
  }
  return m;
}

}  // namespace t5::ui
