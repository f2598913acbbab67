#pragma once

// Message numbers of the program's own controls and the application
// messages the framework's controls send.

#include <cstdint>

namespace t5::ui {

inline constexpr std::uint32_t UM_CLOSE = 0x8002;
inline constexpr std::uint32_t UM_MINIMIZE = 0x8003;
inline constexpr std::uint32_t WM_BUTTON_NOTIFY = 0x8020;
inline constexpr std::uint32_t WM_CHECK_DRAG = 0x8021;
inline constexpr std::uint32_t WM_SLIDER_CHANGED = 0x8040;
inline constexpr std::uint32_t WM_SLIDER_PAINT = 0x8041;
inline constexpr std::uint32_t WM_SLIDER_NEIGHBOUR = 0x8042;

// Application messages the framework's dialogs and the menu bar exchange
// with the main window (the application's dispatcher routes them).
inline constexpr std::uint32_t UM_WIZARD = 0x8011;           // 1 open, 0 close
inline constexpr std::uint32_t UM_SETUP_FILE = 0x8012;       // 1 load, 0 save
inline constexpr std::uint32_t UM_CREDITS = 0x8013;
inline constexpr std::uint32_t UM_PRESET_FILE = 0x8016;      // 1 load, 0 save; lParam -1 both, else the preset
inline constexpr std::uint32_t UM_PRESET_COPY = 0x8017;      // 0 from A, 1 from B, -1 defaults; lParam the current preset
inline constexpr std::uint32_t UM_WORKING_MODE = 0x8018;     // 1 Standard, 0 Expert
inline constexpr std::uint32_t UM_SYNC_READ = 0x8035;
inline constexpr std::uint32_t UM_SYNC_WRITE = 0x8036;
inline constexpr std::uint32_t UM_EXIT = 0x8037;
inline constexpr std::uint32_t UM_ONLINE = 0x8038;           // the menu command
inline constexpr std::uint32_t UM_FIRMWARE_UPDATE = 0x8039;
inline constexpr std::uint32_t UM_SYNC_READ_DONE = 0x803A;   // 1 success, 0 failure
inline constexpr std::uint32_t UM_FIRMWARE_DONE = 0x803B;    // to the firmware dialog; lParam 1 success, 2 failure
inline constexpr std::uint32_t UM_FINALIZE_DONE = 0x803E;    // to the update dialog; wParam 0 exchanged, 1 failed
inline constexpr std::uint32_t UM_RESET_SETTINGS = 0x80A0;
inline constexpr std::uint32_t UM_GET_DELAYS = 0x80EB;  // lParam: pointer to two 16-bit values
inline constexpr std::uint32_t UM_SET_DELAYS = 0x80EC;  // lParam: start-up | shutdown << 16
inline constexpr std::uint32_t UM_EXTERNAL_SOURCE = 0x80EE;  // 0 Aux, 2 Optical (sent)
inline constexpr std::uint32_t UM_SELECT_PRESET = 0x80F0;    // the preset; lParam 1: send it to the unit
inline constexpr std::uint32_t UM_HELP_ACTIVE = 0x80F6;      // sent
inline constexpr std::uint32_t UM_LANGUAGE_CHANGED = 0x80F7; // sent
inline constexpr std::uint32_t UM_WEB_LINK = 0x80FD;         // the menu command

// Notifications of the layer's own controls (edit box, image buttons of the
// dialog shells), also numbered from 0x8000 so that FrameWnd routes them to
// OnAppMessage. Like every control notification, wParam holds the value in
// its low word and the control's id in its high word (see wnd.h).
inline constexpr std::uint32_t WM_EDIT_NOTIFY = 0x8100;   // value: EditEvent, lParam: the edit box's window
inline constexpr std::uint32_t WM_IMAGE_CLICKED = 0x8101; // value: 0, lParam: the image button's window

enum EditEvent : int { EditChanged = 1, EditEnter = 2, EditEscape = 3, EditKillFocus = 4 };

}  // namespace t5::ui
