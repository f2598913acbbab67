#pragma once

// Numbered messages with two pointer-sized parameters. System messages sit
// below 0x8000; the program's own (panel, control and application messages)
// start at 0x8000 and reach handlers unchanged.

#include <cstdint>

#include "platform/gfx/geometry.h"

namespace t5::plat {

using Win = std::uint32_t;  // 0: no window

namespace Msg {
inline constexpr std::uint32_t Create = 1;
inline constexpr std::uint32_t Destroy = 2;
inline constexpr std::uint32_t Size = 3;         // w: width, l: height
inline constexpr std::uint32_t Paint = 4;        // l: PaintContext*
inline constexpr std::uint32_t ShowWindow = 5;   // w: shown
inline constexpr std::uint32_t Enable = 6;       // w: enabled
inline constexpr std::uint32_t Close = 7;
inline constexpr std::uint32_t SetFocus = 8;     // w: window losing the focus
inline constexpr std::uint32_t KillFocus = 9;    // w: window getting the focus
inline constexpr std::uint32_t MouseMove = 10;
inline constexpr std::uint32_t LButtonDown = 11;
inline constexpr std::uint32_t LButtonUp = 12;
inline constexpr std::uint32_t LButtonDblClk = 13;
inline constexpr std::uint32_t RButtonDown = 14;
inline constexpr std::uint32_t RButtonUp = 15;
inline constexpr std::uint32_t RButtonDblClk = 16;
inline constexpr std::uint32_t MouseWheel = 17;  // Event.wheel: signed, 120 per notch
inline constexpr std::uint32_t MouseHover = 18;
inline constexpr std::uint32_t MouseLeave = 19;
inline constexpr std::uint32_t KeyDown = 20;     // w: key code, l: Mod flags
inline constexpr std::uint32_t KeyUp = 21;
inline constexpr std::uint32_t Char = 22;        // w: Unicode code point
inline constexpr std::uint32_t Timer = 23;       // w: timer id
inline constexpr std::uint32_t Command = 24;     // w: command id
inline constexpr std::uint32_t SetCursor = 25;
inline constexpr std::uint32_t NcLButtonDown = 26;  // w: HitCaption starts a move of the top-level window
inline constexpr std::uint32_t SysCommand = 27;     // w: SysMinimize
inline constexpr std::uint32_t CtlColorEdit = 28;
inline constexpr std::uint32_t Notify = 29;
inline constexpr std::uint32_t MeasureItem = 30;
inline constexpr std::uint32_t DrawItem = 31;
inline constexpr std::uint32_t MenuSelect = 32;
inline constexpr std::uint32_t CaptureLost = 33;    // w: the window that takes the capture, or 0
inline constexpr std::uint32_t App = 0x8000;
}  // namespace Msg

inline constexpr std::intptr_t HitCaption = 2;
inline constexpr std::intptr_t SysMinimize = 0xF020;

// Modifier and button state carried by mouse and key events.
namespace Mod {
inline constexpr std::uint32_t LButton = 1;
inline constexpr std::uint32_t RButton = 2;
inline constexpr std::uint32_t Shift = 4;
inline constexpr std::uint32_t Ctrl = 8;
inline constexpr std::uint32_t MButton = 16;
}  // namespace Mod

// Key codes.
namespace Key {
inline constexpr int Backspace = 0x08, Tab = 0x09, Enter = 0x0D, Shift = 0x10, Control = 0x11, Escape = 0x1B;
inline constexpr int PageUp = 0x21, PageDown = 0x22, End = 0x23, Home = 0x24;
inline constexpr int Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28, Delete = 0x2E;
inline constexpr int F4 = 0x73;
}  // namespace Key

struct Event {
  std::uint32_t id = 0;
  std::intptr_t w = 0;
  std::intptr_t l = 0;
  Point pt{};             // mouse messages: client coordinates of the receiver
  std::uint32_t mods = 0; // Mod flags of mouse and key messages
  int wheel = 0;          // MouseWheel: delta
};

// A handler returns this to ask for the default treatment of a message.
inline constexpr std::intptr_t kDefault = INTPTR_MIN;

// Receives a window's messages on the user-interface thread; see
// window_system.h for who owns it and when it stops being called.
class Handler {
 public:
  virtual ~Handler() = default;
  virtual std::intptr_t onMessage(Win self, const Event& e) = 0;
};

enum class Cursor { Arrow, Hand, Add, Remove, Ibeam, Wait };

}  // namespace t5::plat
