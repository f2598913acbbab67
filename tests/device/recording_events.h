/*
 * Implements DeviceEvents by turning each callback into a short string, such as "version" plus the
 * kind or "finalize-" plus the first status byte. Each string is appended under one mutex, and
 * tests block in waitFor until a given string appears, or count and list what arrived.
 */
#pragma once

// Records what the transport and the worker report, for tests to wait on.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/device_events.h"

namespace t5::device::test {

class RecordingEvents : public DeviceEvents {
 public:
  void deviceLost(bool notFound) override { add(notFound ? "lost-notfound" : "lost"); }
  void deviceVersion(const std::array<std::uint8_t, 4>&, int kind) override { add("version" + std::to_string(kind)); }
  void deviceSerial(const std::array<std::uint8_t, 14>&) override { add("serial"); }
  void loaderVersion(const std::array<std::uint8_t, 4>&) override { add("loader-version"); }
  void versionMismatch(int r) override { add("mismatch" + std::to_string(r)); }
  void expansionChanged(int e) override { add("expansion" + std::to_string(e)); }
  void syncReadRequested(bool) override { add("sync-read"); }
  void syncReadDone(bool ok, int serial) override {
    add(ok ? "read-ok" : "read-failed");
    lastReadSerial = serial;
  }
  void editsHeld() override { add("edits-held"); }
  void firmwareDone(bool ok) override { add(ok ? "firmware-ok" : "firmware-failed"); }
  void finalizeDone(bool failed, std::uint8_t s1, std::uint8_t) override {
    add(failed ? "finalize-failed" : "finalize-" + std::to_string(s1));
  }
  void factoryResetDone(bool ok) override { add(ok ? "reset-ok" : "reset-failed"); }
  void wizardTestDone(bool ok, int status) override {
    add(std::string(ok ? "test-ok" : "test-failed") + std::to_string(status));
  }
  void wizardFinishedApplied() override { add("wizard-finished"); }
  // Set outside the mutex, hence atomic. It stays -1 until syncReadDone runs.
  std::atomic<int> lastReadSerial{-1};

  // The predicate also sees strings added before the call. The wait returns false if none matches
  // within ms milliseconds.
  bool waitFor(const std::string& e, int ms = 5000) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return countLocked(e) > 0; });
  }
  int count(const std::string& e) {
    std::scoped_lock l(m_);
    return countLocked(e);
  }
  std::vector<std::string> all() {
    std::scoped_lock l(m_);
    return events_;
  }
  // Sends no notification, and later waits see only strings added after the clear.
  void clear() {
    std::scoped_lock l(m_);
    events_.clear();
  }

 private:
  // The caller must hold m_.
  int countLocked(const std::string& e) {
    int n = 0;
    for (const auto& x : events_) n += x == e ? 1 : 0;
    return n;
  }
  // notify_all wakes every waiter, since each one waits for its own string.
  void add(std::string e) {
    std::scoped_lock l(m_);
    events_.push_back(std::move(e));
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

}  // namespace t5::device::test
