/*
 * Implements the backend without a display: native-window calls do nothing or only record what
 * happened (raises, minimized flags, a count of presents), and the clock moves only through
 * advance() or a pump() that waits. The test methods push input straight into the sink, carrying
 * button and key modifier bits this class tracks itself. Screen geometry comes from the monitor
 * list, and points outside every monitor fall back to the first one.
 */
#include "headless_backend.h"

#include "platform/utf8.h"

namespace t5::plat {

HeadlessBackend::HeadlessBackend(Rect desktop) : desktop_(desktop), monitors_{{desktop, desktop}} {}

void HeadlessBackend::raiseNative(Win w, bool) { raised.push_back(w); }

void HeadlessBackend::setMonitors(std::vector<Monitor> monitors) {
  // An empty list is ignored, so the first monitor that the lookups fall back on stays in place.
  if (monitors.empty()) return;
  monitors_ = std::move(monitors);
  desktop_ = {};
  for (const Monitor& m : monitors_) desktop_ = desktop_.unite(m.bounds);
}

Rect HeadlessBackend::monitorRect(Point p) {
  for (const Monitor& m : monitors_)
    if (m.bounds.contains(p)) return m.bounds;
  return monitors_.front().bounds;
}

Rect HeadlessBackend::workArea(Point p) {
  for (const Monitor& m : monitors_)
    if (m.bounds.contains(p)) return m.work;
  return monitors_.front().work;
}

void HeadlessBackend::focusTo(Win w) {
  if (sink_) sink_->inputFocus(w);
}

void HeadlessBackend::leave(Win w) {
  if (sink_) sink_->inputLeave(w);
}

void HeadlessBackend::createNative(Win, const TopLevelSpec&) {}
void HeadlessBackend::destroyNative(Win w) { minimized.erase(w); }
void HeadlessBackend::showNative(Win w, bool shown) {
  // Hiding leaves the flag as it is; only showing clears a minimize.
  if (shown) minimized[w] = false;
}
void HeadlessBackend::moveNative(Win, const Rect&) {}
void HeadlessBackend::minimizeNative(Win w) { minimized[w] = true; }
void HeadlessBackend::present(Win, const Surface&, const Rect&) { ++presents; }

bool HeadlessBackend::pump(int timeoutMs) {
  // A script that acted counts as delivered input. Otherwise a wait between 1 and 999999 ms is
  // added to the clock, and false tells loops that nothing more can come.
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
  if (sink_) sink_->inputMouseMove(0, screen, mods());
}

void HeadlessBackend::button(int b, bool down) {
  // Any button other than 1 or 2 is tracked as the middle button.
  const std::uint32_t bit = b == 1 ? Mod::LButton : b == 2 ? Mod::RButton : Mod::MButton;
  if (down) buttons_ |= bit;
  else buttons_ &= ~bit;
  if (sink_) sink_->inputButton(0, b, down, mouse_, mods());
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
  // Only Shift and Control change the tracked modifiers; other keys go out with the current ones.
  if (k == Key::Shift) keyMods_ = down ? (keyMods_ | Mod::Shift) : (keyMods_ & ~Mod::Shift);
  if (k == Key::Control) keyMods_ = down ? (keyMods_ | Mod::Ctrl) : (keyMods_ & ~Mod::Ctrl);
  if (sink_) sink_->inputKey(k, down, mods());
}

void HeadlessBackend::type(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // The loop relies on utf8::next moving i past the code point it returns.
    const char32_t cp = utf8::next(text, i);
    if (sink_) sink_->inputText(cp);
  }
}

}  // namespace t5::plat
