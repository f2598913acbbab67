/*
 * Turns device and worker reports into messages to the main window held in main_. Most go through
 * post, which drops them once shutDown has set down_ or while no window is set. The expansion
 * change, the factory-reset result and the level query go through send, which waits for the
 * handler. Off the user-interface thread, send is given stop_'s token, which shutDown requests to
 * stop.
 */
#include "app_events.h"

#include <cmath>

#include "app_messages.h"

namespace t5::app {

void AppEvents::shutDown() {
  // down_ is set first so every later post or send returns early. The stop request is for a send
  // already waiting.
  down_ = true;
  stop_.request_stop();
}

// Byte 0 goes lowest: {2, 1, 0, 0} packs to 0x00000102, or 258.
std::uint32_t AppEvents::packVersion(const std::array<std::uint8_t, 4>& v) {
  return static_cast<std::uint32_t>(v[0]) | static_cast<std::uint32_t>(v[1]) << 8 |
         static_cast<std::uint32_t>(v[2]) << 16 | static_cast<std::uint32_t>(v[3]) << 24;
}

void AppEvents::post(std::uint32_t id, std::intptr_t wp, std::intptr_t lp) {
  if (down_) return;
  if (const plat::Win w = main_.load()) sys_.post(w, id, wp, lp);
}

std::optional<std::intptr_t> AppEvents::send(std::uint32_t id, std::intptr_t wp, std::intptr_t lp) {
  const plat::Win w = main_.load();
  if (down_ || !w) return std::nullopt;
  if (sys_.isUiThread()) return sys_.send(w, id, wp, lp);
  return sys_.sendFrom(stop_.get_token(), w, id, wp, lp);
}

// wParam is always 1. lParam is 1 when nothing was found and 0 when the unit was removed.
void AppEvents::deviceLost(bool notFound) { post(UM_DEVICE_LOST, 1, notFound ? 1 : 0); }

void AppEvents::deviceVersion(const std::array<std::uint8_t, 4>& firmware, int kind) {
  post(UM_DEVICE_VERSION, static_cast<std::intptr_t>(packVersion(firmware)), kind);
}

void AppEvents::deviceSerial(const std::array<std::uint8_t, 14>& serial) {
  if (down_) return;
  // Fourteen bytes do not fit a message parameter, so they are copied to the heap and handed over
  // with postData.
  if (const plat::Win w = main_.load())
    sys_.postData(w, UM_DEVICE_SERIAL, 0, std::make_unique<std::array<std::uint8_t, 14>>(serial));
}

void AppEvents::loaderVersion(const std::array<std::uint8_t, 4>& version) {
  post(UM_LOADER_VERSION, static_cast<std::intptr_t>(packVersion(version)), 0);
}

void AppEvents::versionMismatch(int result) { post(UM_VERSION_MISMATCH, 0, result); }

// The worker waits until every window knows: a panel may re-validate what
// the unit's expansion allows before the next packet goes out.
void AppEvents::expansionChanged(int expansion) { send(UM_SET_EXPANSION, expansion ? 1 : 0, 0); }

void AppEvents::remoteInfoCleared() { post(UM_REMOTE_INFO, 0, 0); }

void AppEvents::remoteTimer(bool running) { post(UM_REMOTE_TIMER, running ? 1 : 0, 0); }

void AppEvents::syncReadRequested(bool retry) { post(UM_SYNC_READ, 1, retry ? 1 : 0); }

void AppEvents::syncReadDone(bool success, int readSerial) { post(UM_SYNC_READ_DONE, success ? 1 : 0, readSerial); }

void AppEvents::editsHeld() { post(UM_EDITS_HELD, 0, 0); }
// lParam is 1 for success and 2 for failure, never 0.
void AppEvents::firmwareDone(bool success) { post(UM_FIRMWARE_DONE, 0, success ? 1 : 2); }

void AppEvents::finalizeDone(bool failed, std::uint8_t status1, std::uint8_t status2) {
  // Failure sends (1, 2). Success packs status1 low and status2 from bit 16: statuses 3 and 5 give
  // 0x50003.
  if (failed) post(UM_FINALIZE_DONE, 1, 2);
  else post(UM_FINALIZE_DONE, 0, static_cast<std::intptr_t>(status1) | static_cast<std::intptr_t>(status2) << 16);
}

void AppEvents::factoryResetDone(bool success) { send(UM_FACTORY_RESET_DONE, success ? 1 : 0, 0); }

void AppEvents::firmwareProgress(std::size_t done, std::size_t total) {
  post(UM_FIRMWARE_PROGRESS, static_cast<std::intptr_t>(done), static_cast<std::intptr_t>(total));
}

void AppEvents::wizardTestDone(bool success, int status) { post(WM_WIZARD_TEST_DONE, success ? 1 : 0, status); }

void AppEvents::wizardFinishedApplied() { post(UM_WIZARD_APPLIED, 0, 0); }

double AppEvents::queryMasterLevel(double fallbackDb) {
  // level starts at the fallback, so a handler that writes nothing leaves it unchanged. No
  // delivery, or a NaN or infinite answer, also returns fallbackDb.
  float level = static_cast<float>(fallbackDb);
  // The answer is written during the call, which the send waits for.
  if (!send(UM_QUERY_LEVEL, reinterpret_cast<std::intptr_t>(&level), 0)) return fallbackDb;
  return std::isfinite(level) ? static_cast<double>(level) : fallbackDb;
}

}  // namespace t5::app
