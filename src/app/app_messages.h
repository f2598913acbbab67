#pragma once

// The application messages: how windows and the worker reach the program as
// a whole. Every one goes to the main window, whose dispatcher (KorVal)
// hands it to its owner. Panels, dialogs and the menu bar include this
// header without linking the application (target t5_app_interfaces).
//
// Parameters are given as (wParam, lParam). Pointers travel in lParam and
// stay valid only during the call, so the senders that pass them send.

#include <cstdint>

#include "ui/messages.h"

namespace t5::app {

using ui::UM_CLOSE;       // (0, 0) post: close the program as the user asked
using ui::UM_MINIMIZE;    // (0, 0)
using ui::UM_GET_DELAYS;  // (0, std::uint16_t[2]*) send: start-up and shutdown delays
using ui::UM_SET_DELAYS;  // (0, start-up | shutdown << 16)

inline constexpr std::uint32_t UM_CREATE = 0x8001;            // builds the user interface
inline constexpr std::uint32_t UM_DEVICE_LOST = 0x8009;       // (1, 1 nothing found / 0 removed)
inline constexpr std::uint32_t UM_OUTPUT_SWITCHES = 0x800A;   // (1 to the channel map / 0 to the levels, int[8]*)
inline constexpr std::uint32_t UM_QUERY_LEVEL = 0x800C;       // (float*, 0) send: receives the master Volume
inline constexpr std::uint32_t UM_WIZARD = 0x8011;            // (1 open / 0 close, close: 1 apply)
inline constexpr std::uint32_t UM_SETUP_FILE = 0x8012;        // (1 load / 0 save, 0)
inline constexpr std::uint32_t UM_CREDITS = 0x8013;
inline constexpr std::uint32_t UM_PRESET_FILE = 0x8016;       // (1 load / 0 save, -1 both presets or the preset)
inline constexpr std::uint32_t UM_PRESET_COPY = 0x8017;       // (0 from A, 1 from B, -1 defaults; current preset)
inline constexpr std::uint32_t UM_WORKING_MODE = 0x8018;      // (1 Standard / 0 Expert, 0)
inline constexpr std::uint32_t UM_SYNC_READ = 0x8035;         // start (1, 1 keep the main window enabled); end (0, 1 go offline)
inline constexpr std::uint32_t UM_SYNC_WRITE = 0x8036;        // open (1, finalize | 1 << 16 immediate | 2 << 16 then exit); close (0, 1 after Ok)
inline constexpr std::uint32_t UM_EXIT = 0x8037;              // (1, 0) open the exit dialog; (0, answer: -1 stay, 1 store first, other leave)
inline constexpr std::uint32_t UM_ONLINE = 0x8038;            // (menu command 40270, 40308 or 40309, 0)
inline constexpr std::uint32_t UM_FIRMWARE_UPDATE = 0x8039;   // (1 open / 0 close, 0)
inline constexpr std::uint32_t UM_SYNC_READ_DONE = 0x803A;    // worker: (1 success / 0 failure, read serial)
inline constexpr std::uint32_t UM_FIRMWARE_DONE = 0x803B;     // worker: (0, 1 success / 2 failure)
inline constexpr std::uint32_t UM_DEVICE_VERSION = 0x803C;    // (firmware, byte 0 major; kind: bits 0-1 firmware/rescue/loader, bit 2 connected)
inline constexpr std::uint32_t UM_DEVICE_SERIAL = 0x803D;     // (0, std::array<std::uint8_t, 14>* freed after the call)
inline constexpr std::uint32_t UM_FINALIZE_DONE = 0x803E;     // worker: (0 exchanged / 1 failed, byte 1 | byte 2 << 16, or 2)
inline constexpr std::uint32_t UM_LOADER_VERSION = 0x803F;    // (loader version, byte 0 major; 0)
inline constexpr std::uint32_t WM_MAP_MUTE = 0x8052;          // to the main panel (its own number)
inline constexpr std::uint32_t UM_RESET_SETTINGS = 0x80A0;
inline constexpr std::uint32_t WM_WIZARD_TEST_DONE = 0x80B5;  // worker: (1 success / 0 failure, status)
inline constexpr std::uint32_t UM_VERSION_MISMATCH = 0x80C9;  // (0, -1 unit newer, -2 program newer, -3 loader, -4 no loader)
inline constexpr std::uint32_t UM_SET_EXPANSION = 0x80E9;     // (0 or 1, 0)
inline constexpr std::uint32_t UM_EXPANSION_CHANGED = 0x80EA; // (0 or 1, 0)
inline constexpr std::uint32_t UM_FACTORY_RESET_DONE = 0x80ED;// worker, sent: (1 success, 0)
inline constexpr std::uint32_t UM_EXTERNAL_SOURCE = 0x80EE;   // (source 0, 1 or 2, 0)
inline constexpr std::uint32_t UM_SET_MASTER_LEVEL = 0x80EF;  // (attenuation in dB, 0)
inline constexpr std::uint32_t UM_SELECT_PRESET = 0x80F0;     // (0 or 1, 1 send it to the unit)
inline constexpr std::uint32_t UM_RESET_SOURCE = 0x80F1;
inline constexpr std::uint32_t UM_WIZARD_MARKS = 0x80F2;
inline constexpr std::uint32_t UM_QUERY_SPEAKERS = 0x80F3;    // (0, const void** receives the pointer) send
inline constexpr std::uint32_t UM_QUERY_MODEL = 0x80F4;       // (0, const void** receives the pointer) send
inline constexpr std::uint32_t UM_REMOTE_INFO = 0x80F5;       // (remote present, version major << 8 | minor)
inline constexpr std::uint32_t UM_HELP_ACTIVE = 0x80F6;
inline constexpr std::uint32_t UM_LANGUAGE_CHANGED = 0x80F7;
inline constexpr std::uint32_t UM_WEB_LINK = 0x80FD;          // (menu command 40310, 40311 or 40312, 0)

// The worker's reports that only the application's owners need; numbered
// apart from the messages above and from the controls' own.
inline constexpr std::uint32_t UM_REMOTE_TIMER = 0x8200;      // (1 start / 0 stop the 2-s remote display refresh, 0)
inline constexpr std::uint32_t UM_FIRMWARE_PROGRESS = 0x8201; // (bytes programmed, bytes in all)
inline constexpr std::uint32_t UM_WIZARD_APPLIED = 0x8202;    // (0, 0) the wizard's finish was applied by the unit
inline constexpr std::uint32_t UM_EDITS_HELD = 0x8203;        // (0, 0) a read back failed: the user's edits stay unsent

// The main window's timer that refreshes the remote control's display.
inline constexpr std::uint32_t kRemoteTimerId = 3700;
inline constexpr unsigned kRemoteTimerMs = 2000;
// How often the recovery copy is brought up to date (it is written at most
// every RecoveryCopy::kMinIntervalMs).
inline constexpr std::uint32_t kRecoveryTimerId = 3701;
inline constexpr unsigned kRecoveryTimerMs = 1000;

// Menu commands and the message each becomes (the menu bar posts them).
namespace MenuCmd {
inline constexpr int LoadSetup = 40129, SaveSetup = 40130, Credits = 40131, Exit = 40132, Wizard = 40133;
inline constexpr int LoadAllPresets = 40135, SaveAllPresets = 40136, LoadCurrentPreset = 40137,
                     SaveCurrentPreset = 40138, PresetDefaults = 40140, CopyFromA = 40141, CopyFromB = 40142;
inline constexpr int Standard = 40146, Expert = 40147;
inline constexpr int Finalize = 40266, WriteToUnit = 40268, ReadFromUnit = 40269;
inline constexpr int CheckForUpdates = 40270, UpdateFirmware = 40271;
inline constexpr int ResetDefaultAnswer = 40279, ResetSettings = 40280;
inline constexpr int Delays = 40295, Aux = 40297, Optical = 40299, HelpActive = 40301;
inline constexpr int CheckOnStartup = 40308, RegisterProduct = 40309;
inline constexpr int Tutorial = 40310, UsersManual = 40311, LanguagePack = 40312;
inline constexpr int FirstLanguage = 60000;
}  // namespace MenuCmd

// Kinds of UM_DEVICE_VERSION.
namespace VersionKind {
inline constexpr int Firmware = 0, Rescue = 1, Loader = 2, Connected = 4;
}

}  // namespace t5::app
