/*
 * Keeps the four text lines of the device display and paints them over the panel's picture on its
 * back surface. SetLine cuts each text to kMaxChars characters. UnitText turns the unit's
 * single-byte text into UTF-8 for these lines. Mouse movement only calls the pointer hook.
 */
#include "device_info.h"

#include "platform/utf8.h"
#include "ui/resources.h"

namespace t5::panels {

using namespace t5::plat;

DeviceInfo::DeviceInfo(Win parentWin, int x, int y)
    : FrameWnd(nullptr, parentWin, Rect::xywh(x, y, 50, 50), kBitmap, 0xFF000000u, ui::FrameStyle{}) {
  DrawLines(true);
}

void DeviceInfo::SetLine(int index, std::string_view text) {
  if (index < 0 || index >= kLines) return;
  lines_[static_cast<std::size_t>(index)] = std::string(utf8::prefix(text, kMaxChars));
}

const std::string& DeviceInfo::Line(int index) const {
  // A static empty string, so an index out of range still gets a reference that stays valid.
  static const std::string kNone;
  return index >= 0 && index < kLines ? lines_[static_cast<std::size_t>(index)] : kNone;
}

void DeviceInfo::DrawLines(bool refresh) {
  // Nothing can be painted before the back surface exists.
  if (!back.valid()) return;
  Painter p(back);
  if (background.valid()) p.copy(background, Point{0, 0});
  for (int i = 0; i < kLines; ++i)
    if (!lines_[static_cast<std::size_t>(i)].empty()) ui::drawDisplayLine(p, {0, 0}, i, lines_[static_cast<std::size_t>(i)]);
  if (refresh) Refresh();
}

std::string DeviceInfo::UnitText(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (const std::uint8_t b : bytes) {
    // Control codes, DEL, the range 0x80 to 0x9F and 0xFF become spaces. Bytes 0xA0 to 0xFE take
    // the last branch: 0xE9, for example, becomes 0xC3 then 0xA9.
    if (b < 0x20 || b == 0x7F || b == 0xFF || (b >= 0x80 && b < 0xA0)) {
      out += ' ';
    } else if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      // Latin-1 code point in UTF-8.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

void DeviceInfo::OnMouseMove(int, int, unsigned) {
  if (pointerHook_) pointerHook_();
}

}  // namespace t5::panels
