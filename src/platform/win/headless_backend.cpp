#include "headless_backend.h"

namespace t5::plat {

HeadlessBackend::HeadlessBackend(Rect desktop) : desktop_(desktop) {}

void HeadlessBackend::createNative(Win, const TopLevelSpec&) {}
void HeadlessBackend::destroyNative(Win w) { minimized.erase(w); }
void HeadlessBackend::showNative(Win w, bool shown) {
  if (shown) minimized[w] = false;
}
void HeadlessBackend::moveNative(Win, const Rect&) {}
void HeadlessBackend::minimizeNative(Win w) { minimized[w] = true; }
void HeadlessBackend::present(Win, const Surface&, const Rect&) { ++presents; }

bool HeadlessBackend::pump(int timeoutMs) {
  if (onIdle && onIdle()) return true;
  // Time passes while a loop waits for its next timer.
  if (timeoutMs > 0 && timeoutMs < 1000000) clock_ += static_cast<std::uint64_t>(timeoutMs);
  return false;
}

Point HeadlessBackend::globalMouse(std::uint32_t& buttons) {
  buttons = buttons_;
  return mouse_;
}

void HeadlessBackend::mouseMove(Point screen) {
  mouse_ = screen;
  if (sink_) sink_->inputMouseMove(screen, mods());
}

void HeadlessBackend::button(int b, bool down) {
  const std::uint32_t bit = b == 1 ? Mod::LButton : b == 2 ? Mod::RButton : Mod::MButton;
  if (down) buttons_ |= bit;
  else buttons_ &= ~bit;
  if (sink_) sink_->inputButton(b, down, mouse_, mods());
}

void HeadlessBackend::click(Point screen, int b) {
  mouseMove(screen);
  button(b, true);
  button(b, false);
}

void HeadlessBackend::wheel(int delta) {
  if (sink_) sink_->inputWheel(delta, mouse_, mods());
}

void HeadlessBackend::key(int k, bool down) {
  if (k == Key::Shift) keyMods_ = down ? (keyMods_ | Mod::Shift) : (keyMods_ & ~Mod::Shift);
  if (k == Key::Control) keyMods_ = down ? (keyMods_ | Mod::Ctrl) : (keyMods_ & ~Mod::Ctrl);
  if (sink_) sink_->inputKey(k, down, mods());
}

void HeadlessBackend::type(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp = c;
    std::size_t n = 1;
    if (c >= 0xF0) cp = c & 7, n = 4;
    else if (c >= 0xE0) cp = c & 15, n = 3;
    else if (c >= 0xC0) cp = c & 31, n = 2;
    for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
    i += n;
    if (sink_) sink_->inputText(cp);
  }
}

}  // namespace t5::plat
