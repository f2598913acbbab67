#pragma once

// The menu bar: the strip under the caption bar with the File, Config and
// Memory buttons, each opening its pop-up menu, and the A/B indicator of the
// current preset. Before a menu opens, the bar translates its texts from the
// current language, sets the check marks and grays what the program's state
// does not allow (connected, offline, rescue), attaches each item's help
// text and draws the items itself; while the user moves through the menu,
// the help text of the highlighted item appears beside it after 2 s and
// stays 30 s.
//
// Owned by its window (see Wnd), a child of the main window. What it tells
// the main window (posted unless marked sent; numbers in messages.h):
//   Load Setup.. / Save Setup..           UM_SETUP_FILE (1 / 0, 0)
//   FINALIZE to T5 DSP                    UM_SYNC_WRITE (1, 1)
//   Pc -> korVal / Pc <- korVal           UM_SYNC_WRITE (1, 0) / UM_SYNC_READ (1, 0)
//   the three online items                UM_ONLINE (command, 0)
//   Update Firmware                       UM_FIRMWARE_UPDATE (1, 0)
//   Reset Settings / Restore Factory..    UM_RESET_SETTINGS (0, 0)
//   Credits / Exit                        UM_CREDITS / UM_CLOSE (0, 0)
//   I/O Configuration Wizard              UM_WIZARD (1, 0)
//   Standard / Expert                     UM_WORKING_MODE (1 / 0, 0)
//   Aux / Optical                         UM_EXTERNAL_SOURCE (0 / 2, 0), sent
//   Startup / shutdown Delays             UM_GET_DELAYS (sent), the delays dialog, UM_SET_DELAYS
//   Help, Active                          UM_HELP_ACTIVE (0, 0), sent, after storing "HelpActive"
//   a language                            UM_LANGUAGE_CHANGED (0, 0), sent, after storing "HelpLanguage"
//   Tutorial, User's Manual, Language Pack UM_WEB_LINK (command, 0)
//   the Memory items                      UM_PRESET_FILE (1 / 0, -1 or the preset),
//                                         UM_PRESET_COPY (0 / 1 / -1, the preset)
//   a click on the unlit letter A or B    UM_SELECT_PRESET (preset, 1)
// Reset Default Answer sends nothing: the bar stores "ask each time" in
// every stored answer itself. A command counts only for the menu it was
// chosen from. In rescue mode Memory opens nothing and the letters ignore
// clicks.
//
// On destroy its buttons go with it (they are its children), and so do its
// tooltip and the two tooltip timers. A menu is open only inside the call
// that opened it, and nothing of it outlives that call.

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "btn_wnd.h"
#include "frame_wnd.h"
#include "help_tips.h"
#include "lang/language_catalogue.h"
#include "menu.h"
#include "msg_box.h"
#include "platform/preferences.h"
#include "tooltip.h"

namespace t5::ui {

// What the Config menu shows of the wizard's configuration.
struct WizardMenuState {
  int inputType = 0;                   // 0 FL+FR+RL+RR, 1 FL+FR, 2 FLTw+FRTw+FLWf+FRWf, 3 FL+FR+SubL+SubR
  std::array<int, 3> sourceEnables{};  // [0] Aux, [2] Optical
  bool expansionPresent = false;
};
// Asked each time the Config menu opens; nothing when there is no wizard.
using WizardMenuSource = std::function<std::optional<WizardMenuState>()>;

struct MenuBarContext {
  platform::Preferences* prefs = nullptr;         // null: nothing is read or stored
  const lang::LanguageCatalogue* languages = nullptr;
  WizardMenuSource wizard;
  OpenBoxCounter* app = nullptr;  // the delays dialog counts as an open box
  HelpService* help = nullptr;    // the delays dialog's help areas
};

class TabBarCtrl : public FrameWnd {
 public:
  TabBarCtrl(Win parent, int x, int y, bool deviceMode, bool rescueMode, MenuBarContext context);

  void SetBank(int bank);
  int Bank() const { return bank; }
  void SetWorkingMode(int mode) { workingMode = mode; }
  int WorkingMode() const { return workingMode; }
  // The program falls back to offline work.
  void SetDeviceMode(bool on) { deviceMode = on; }
  bool DeviceMode() const { return deviceMode; }
  bool RescueMode() const { return rescueMode; }
  // From the language's menu font: 10 to 20 pixels; without a face the
  // menu keeps its own font. The colour is not used: items use the menu's.
  void SetMenuFont(const HelpFont& font);
  // From the language's help font, for the menu tooltips: 10 to 20 pixels,
  // a face the system lacks falls back to the tooltip's own.
  void SetTooltipFont(const HelpFont& font);
  bool HelpActive() const { return helpActive; }
  bool LanguagesAvailable() const { return languagesAvailable; }
  int LanguageIndex() const { return languageIndex; }

  // The menu with the given resource id exactly as it would open now:
  // texts, check marks, grayed items, owner drawing and help texts.
  Menu BuildMenu(int resourceId) const;
  // Opens the menu of a button as a click on it does; returns the command
  // chosen (already posted to the bar), 0 when none.
  int OpenMenu(int resourceId);
  int LastMenu() const { return lastMenu; }
  Win MenuButton(int resourceId) const;
  Tooltip* MenuTooltip() { return tooltip.get(); }

  static constexpr int kFileMenu = 167, kConfigMenu = 168, kMemoryMenu = 196;
  static constexpr std::uint32_t kShowTimer = 900, kHideTimer = 901;
  static constexpr unsigned kShowDelayMs = 2000, kHideDelayMs = 30000;
  static constexpr plat::Rect kAbRect{111, 0, 250, 44};
  static constexpr plat::Rect kAbHit[2] = {{179, 1, 208, 16}, {214, 1, 243, 16}};

  void Redraw(bool refresh) override;
  void OnLButtonDown(int x, int y, unsigned keys) override;
  void OnCommand(std::intptr_t wparam, std::intptr_t lparam) override;
  void OnTimer(std::intptr_t id, std::intptr_t lparam) override;
  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;
  std::intptr_t OnMeasureItem(std::intptr_t wparam, std::intptr_t lparam) override;
  std::intptr_t OnDrawItem(std::intptr_t wparam, std::intptr_t lparam) override;
  std::intptr_t OnMenuSelect(std::intptr_t wparam, std::intptr_t lparam) override;
  void OnDestroy() override;

 protected:
  ~TabBarCtrl() override = default;

 private:
  enum ButtonId { kFileButton = 1, kConfigButton = 2, kMemoryButton = 3 };
  void ApplyTexts(Menu& m, int resourceId) const;
  void ApplyState(Menu& m, int resourceId) const;
  void AttachHelp(Menu& m, int resourceId) const;
  bool Translating() const { return languagesAvailable && ctx.languages && languageIndex >= 0; }
  void ChooseLanguage(int index);
  void PostMain(std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam);
  void HideTip();

  MenuBarContext ctx;
  const plat::Surface* abStrip = nullptr;  // picture 189: row 0 A lit, row 1 B lit
  int bank = 0;
  int lastMenu = -1;
  BtnWnd* fileButton = nullptr;
  BtnWnd* configButton = nullptr;
  BtnWnd* memoryButton = nullptr;
  int workingMode = 1;
  bool deviceMode;
  bool rescueMode;
  bool helpActive = false;
  bool languagesAvailable = false;
  int languageIndex = -1;
  std::optional<plat::Font> menuFont;
  Menu* menu = nullptr;  // while a menu is open
  int itemMarginX = 1, itemMarginY = 1;
  bool tooltipsOn = true;
  std::unique_ptr<Tooltip> tooltip;
  plat::Font tooltipBaseFont;
  bool showTimer = false, hideTimer = false;
  // The item last reported highlighted, so that a repeat is ignored.
  const Menu* selectedMenu = nullptr;
  std::intptr_t selectedItem = -1;
};

}  // namespace t5::ui
