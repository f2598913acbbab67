#pragma once

// Message numbers of the main panel and the panels it hosts: the
// notifications the hosted panels send to the main panel, and the
// application messages the panels send to the main window. The application
// numbers are the program-wide ones; the dispatcher routes them.

#include <cstdint>

namespace t5::panels {

// --- application messages the panels send to the main window ---
// wParam 1: hand the eight states to the channel map; 0: to the level panel.
// lParam points to int[8] (valid during the call: the message is sent).
inline constexpr std::uint32_t UM_OUTPUT_SWITCHES = 0x800A;
// wParam 1 opens the update dialog; lParam 0x10000 asks for an immediate full transfer.
inline constexpr std::uint32_t UM_SYNC_WRITE = 0x8036;
inline constexpr std::intptr_t kFullTransfer = 0x10000;

// --- channel map to main panel (sent) ---
inline constexpr std::uint32_t WM_MAP_SELECT = 0x8050;  // wParam position, lParam type
inline constexpr std::uint32_t WM_MAP_FOCUS = 0x8051;   // wParam the new edit row
inline constexpr std::uint32_t WM_MAP_MUTE = 0x8052;    // read the switches with GetMutes

// --- car picture to main panel ---
inline constexpr std::uint32_t WM_CAR_SELECT = 0x8060;  // (position, type) of a plain click; (0, 0) after Ctrl
inline constexpr std::uint32_t WM_CAR_LISTENING_POINT = 0x8062;  // wParam the point 0..3

// --- equaliser to main panel ---
inline constexpr std::uint32_t WM_EQ_CHANGED = 0x8070;  // wParam band, -1 or -2 for all
inline constexpr std::uint32_t WM_EQ_LINK = 0x8071;
inline constexpr std::uint32_t WM_EQ_SELECT = 0x8072;   // wParam band (outside 0..30: all), lParam lamp state
inline constexpr std::uint32_t WM_EQ_OFF = 0x8073;      // wParam the new state
// wParam 1 before, 0 after the band changes of one stroke motion: one redraw for them.
inline constexpr std::uint32_t WM_EQ_BATCH = 0x8074;
// wParam 1 when a right-button stroke starts, 0 when it ends.
inline constexpr std::uint32_t WM_EQ_STROKE = 0x8075;

// --- crossover editor to main panel ---
inline constexpr std::uint32_t WM_XO_CHANGED = 0x8080;         // wParam 1 distance changed, lParam 1 link toggled
inline constexpr std::uint32_t WM_XO_POSITION_COUNT = 0x8081;  // answered: outputs at the edit target's position
inline constexpr std::uint32_t WM_XO_SPEAKER_TYPE = 0x8082;    // answered: the edit target's type
inline constexpr std::uint32_t WM_XO_WOOFER_PRESENT = 0x8083;  // answered: a woofer at its position
inline constexpr std::uint32_t WM_XO_FINE_DELAY = 0x8084;      // lParam the step button's window, or 0

// --- chart ---
inline constexpr std::uint32_t WM_CURVE_REFRESH = 0x8090;

// --- output level panel to main panel (sent) ---
inline constexpr std::uint32_t WM_SOLO_CHANGED = 0x80FB;  // lParam points to int[8]

}  // namespace t5::panels
