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

// Application messages the framework's dialogs exchange with the main window.
inline constexpr std::uint32_t UM_GET_DELAYS = 0x80EB;  // lParam: pointer to two 16-bit values
inline constexpr std::uint32_t UM_SET_DELAYS = 0x80EC;  // lParam: start-up | shutdown << 16

// Notifications of the layer's own controls (edit box, image buttons of the
// dialog shells), also numbered from 0x8000 so that FrameWnd routes them to
// OnAppMessage. Like every control notification, wParam holds the value in
// its low word and the control's id in its high word (see wnd.h).
inline constexpr std::uint32_t WM_EDIT_NOTIFY = 0x8100;   // value: EditEvent, lParam: the edit box's window
inline constexpr std::uint32_t WM_IMAGE_CLICKED = 0x8101; // value: 0, lParam: the image button's window

enum EditEvent : int { EditChanged = 1, EditEnter = 2, EditEscape = 3, EditKillFocus = 4 };

}  // namespace t5::ui
