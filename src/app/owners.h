#pragma once

// The windows the application owns and drives but does not draw itself,
// each seen through a small interface: the main DSP panel, the menu bar, the
// I/O configuration wizard and the online service. The job dialogs and the
// file commands are not among them: the application hands their messages to
// dialogs::JobDialogs, the one implementation of their flow. The
// application (KorVal) builds the owners through the factories in
// OwnerFactories, in its fixed order, keeps each in a unique_ptr, routes
// every message and menu command that concerns one to it, and deletes them
// (after the worker has stopped) when the program ends. A factory that is
// not given gives the standard part (hosted_parts.h).
//
// Threads: every call comes on the user-interface thread. An owner never
// sees the worker's threads; what the worker reports reaches it through the
// main window's dispatcher.
//
// Where the parts sit in the main window (client coordinates, 1023 x 600):
// the caption bar at (0, 0), the main panel at (0, 28) with its 1023 x 572
// background, the menu bar at (0, 28) above the panel's top-left corner, and
// the dialogs as owned pop-ups first placed at (300, 100).
//
// Implementations live with their windows (src/panels, src/online) and link t5_app_interfaces, which carries this header and
// app_messages.h without the application itself; the executable sets the
// factories that construct them (app/main.cpp).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "app_messages.h"
#include "platform/win/window_system.h"
#include "ui/help_tips.h"
#include "ui/msg_box.h"

namespace t5 {
struct Setup;
struct InputConfiguration;
namespace platform {
class Preferences;
class FileChooser;
}
namespace lang {
class LanguageCatalogue;
}
namespace device {
class Worker;
struct ReadBackResult;
}
namespace panels {
class DSPSetting;
}
}  // namespace t5

namespace t5::app {

using plat::Win;

inline constexpr int kMainWidth = 1023;
inline constexpr int kMainHeight = 600;
inline constexpr plat::Point kCaptionBarAt{0, 0};
inline constexpr plat::Point kMainPanelAt{0, 28};
inline constexpr plat::Point kMenuBarAt{0, 28};
inline constexpr plat::Point kDialogAt{300, 100};

// What the application offers its owners at any time.
class AppServices : public ui::OpenBoxCounter {
 public:
  // The context help of the chosen language, or null when there is none;
  // dialogs and the wizard register their own areas through it.
  virtual ui::HelpService* Help() = 0;
};

class MainPanelOwner;

// Given to every factory. The pointers stay valid for the owner's life.
struct OwnerContext {
  Win mainWindow = 0;        // the parent of panels and bars, the owner of dialogs
  bool deviceMode = false;   // CONNECT or RESCUE MODE was chosen at start
  bool rescueMode = false;   // RESCUE MODE: only the firmware update is meaningful
  Setup* setup = nullptr;    // the model: the application owns it, the worker reads it
  platform::Preferences* prefs = nullptr;
  const lang::LanguageCatalogue* languages = nullptr;  // may hold no language
  AppServices* app = nullptr;       // give it to every message box as its counter
  device::Worker* worker = nullptr; // the job words and the wizard link; null without device access
  platform::FileChooser* chooser = nullptr;  // the file dialogs
  MainPanelOwner* mainPanel = nullptr;       // set once the main panel is made (the wizard works through it)
};

class WizardOwner;

// The main DSP panel (DSPSetting) with the editors it hosts. Its window is a
// child of the main window at kMainPanelAt; the application shows it, and
// disables it in rescue mode. It owns the editors' windows and decides what
// they show; the setup model it edits belongs to the application.
class MainPanelOwner {
 public:
  virtual ~MainPanelOwner() = default;
  virtual Win window() const = 0;

  // The unit, as the connection reports it.
  // UM_DEVICE_VERSION's parameters; (0, 0) when no unit is connected.
  virtual void deviceVersion(std::uint32_t firmware, int kind) = 0;
  virtual void deviceSerial(const std::array<std::uint8_t, 14>& serial) = 0;
  virtual void loaderVersion(std::uint32_t version) = 0;
  // On UM_REMOTE_INFO and every 2 s while the unit is connected.
  virtual void remoteInfo(bool present, int major, int minor) = 0;
  // The unit went away; the reconnection question comes next.
  virtual void deviceGone() = 0;
  // The program works without a unit from now on.
  virtual void offline() = 0;
  // The unit's setup replaces the model, with every change flag cleared, and
  // the panels show it.
  virtual void applyReadBack(const device::ReadBackResult& result) = 0;

  // Requests from other windows, routed by the dispatcher.
  virtual void outputSwitches(bool toChannelMap, const std::array<int, 8>& states) = 0;
  // The output level panel's faders (8 channels, Volume, Sub Vol), at most out.size(); the count.
  virtual int faderValues(std::span<float> out) const = 0;
  virtual void setMasterLevel(float db) = 0;
  virtual void showPreset(int preset) = 0;
  virtual void applyWorkingMode(int mode) = 0;
  // 0: preset A into the current one, 1: preset B, -1: the current preset's defaults.
  virtual void copyPreset(int from) = 0;
  // Reset Settings without a unit: the factory layout.
  virtual void buildFactoryLayout() = 0;
  // The output levels and the input source selector follow the expansion.
  virtual void setExpansion(bool present) = 0;
  // The source selector takes the three enable flags and marks them for sending.
  virtual void setSourceEnables(const std::array<int, 3>& enables) = 0;
  virtual void resetSource() = 0;
  // A setup (whole) or preset file was read into the setup: show it.
  virtual void setupLoaded() = 0;
  // The wizard ended with Ok: output levels to 0 dB, then its layout.
  virtual void applyWizard(WizardOwner& wizard) = 0;
  virtual void markWizardSpeakers(WizardOwner& wizard) = 0;
  // The real panel when there is one (the wizard applies its layout through it).
  virtual panels::DSPSetting* dspPanel() { return nullptr; }
  // Answers for the car picture: its speaker layout, and the channel records of preset A.
  virtual const void* speakerLayout() const = 0;
  virtual const void* presetARecords() const = 0;

  // The panel's, the output level panel's or the source selector's modified mark.
  virtual bool modified() const = 0;
  virtual void clearModified() = 0;
  // The windows and rectangles of one context-help area (see ui/help_areas.h).
  virtual std::vector<ui::HelpTarget> helpTargets(int area) const = 0;
};

// The menu bar (TabBarCtrl): a child of the main window at kMenuBarAt. It
// turns menu commands into the application messages of app_messages.h.
class MenuBarOwner {
 public:
  virtual ~MenuBarOwner() = default;
  virtual Win window() const = 0;
  virtual void showWorkingMode(int mode) = 0;
  virtual void showPreset(int preset) = 0;
  virtual void setExpansion(bool present) = 0;  // the Optical item
  virtual void offline() = 0;
  // The language it settled on (see Preferences' HelpLanguage), -1 for none.
  virtual int language() const = 0;
  // Help / Active.
  virtual bool helpActive() const = 0;
  virtual void setHelpFont(const ui::HelpFont& font) = 0;
  virtual void setMenuFont(const ui::HelpFont& font) = 0;
  virtual std::vector<ui::HelpTarget> helpTargets(int area) const = 0;
};

// The I/O configuration wizard (WizardDlg): an owned pop-up, hidden until
// UM_WIZARD (1, 0) asks for it; the application shows, hides and disables it.
class WizardOwner {
 public:
  virtual ~WizardOwner() = default;
  virtual Win window() const = 0;
  virtual void restart() = 0;  // back to its first page
  virtual void setExpansion(bool present) = 0;
  virtual void offline() = 0;
  // Flips the enable flag of input source 0, 1 or 2 in its configuration; all three after the change.
  virtual std::array<int, 3> toggleSource(int source) = 0;
  // WM_WIZARD_TEST_DONE: 1 success, 0 failure, -1 ended without a result; the unit's status.
  virtual void testDone(int result, int status) = 0;
  // The unit applied the wizard's finish.
  virtual void finishApplied() = 0;
  // A read starts or the unit changed: an open wizard closes without
  // applying. True when it was open: it then reports its closing itself with
  // UM_WIZARD (0, kWizardClosedItself), and the tidying waits for that.
  virtual bool close() { return false; }
  // The unit's input configuration and channel map, after every read back.
  virtual void unitConfiguration(const device::ReadBackResult& result) { (void)result; }
  // A setup file was loaded: its input type and sources are the wizard's choices now.
  virtual void setupLoaded(const InputConfiguration& input) { (void)input; }
};

// UM_WIZARD (0, lp): the wizard closed by itself and already did what its
// Ok asks of the main panel (bit 0: it applied its layout).
inline constexpr std::intptr_t kWizardClosedItself = 0x100;

// The online service: the update check and the web pages.
class OnlineOwner {
 public:
  virtual ~OnlineOwner() = default;
  // The silent form at start-up (and after a read at connection), or the user's.
  virtual void updateCheck(bool startupForm) = 0;
  // Product registration with the unit's serial number as it reports it.
  virtual void registerProduct(const std::array<std::uint8_t, 14>& serial) = 0;
  // MenuCmd::Tutorial, UsersManual or LanguagePack.
  virtual void openPage(int command) = 0;
  // Called before the worker stops: a check under way is told to end.
  virtual void stop() = 0;
};

// How the application makes each owner; any may be left empty.
struct OwnerFactories {
  std::function<std::unique_ptr<MainPanelOwner>(const OwnerContext&)> mainPanel;
  std::function<std::unique_ptr<MenuBarOwner>(const OwnerContext&)> menuBar;
  std::function<std::unique_ptr<WizardOwner>(const OwnerContext&)> wizard;
  std::function<std::unique_ptr<OnlineOwner>(const OwnerContext&)> online;
};

}  // namespace t5::app
