#pragma once

// The device information display: four lines in the dot-matrix font on the
// amber glass of picture 104 — firmware version or mode, remote control
// version, serial number and connection state. The main panel decides the
// texts; this panel keeps and draws them.
//
// Owned by its window (see ui/wnd.h), a child of the main panel; made with
// make<DeviceInfo>(parent, x, y). Sends nothing; holds no capture.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "ui/frame_wnd.h"

namespace t5::panels {

using plat::Win;

class DeviceInfo : public ui::FrameWnd {
 public:
  static constexpr int kBitmap = 104;
  static constexpr int kLines = 4;
  static constexpr std::size_t kMaxChars = 63;

  DeviceInfo(Win parent, int x, int y);

  // Keeps at most 63 characters; other indices are ignored.
  void SetLine(int index, std::string_view text);
  const std::string& Line(int index) const;
  void DrawLines(bool refresh);

  // The unit's bytes as text: each byte a character of the single-byte
  // code page the unit writes in; bytes that are no character (control
  // codes and the unset 0xFF) show as spaces.
  static std::string UnitText(std::span<const std::uint8_t> bytes);

  void SetPointerHook(std::function<void()> hook) { pointerHook_ = std::move(hook); }
  void Redraw(bool refresh) override { DrawLines(refresh); }
  void OnMouseMove(int x, int y, unsigned keys) override;

 protected:
  ~DeviceInfo() override = default;

 private:
  std::array<std::string, kLines> lines_{" ", " ", " ", "T5 DSP disconnected."};
  std::function<void()> pointerHook_;
};

}  // namespace t5::panels
