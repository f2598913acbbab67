#pragma once

// What the connection and the worker report, turned into application
// messages to the main window: posted, except the two the worker must wait
// for (the expansion change and the factory-reset result) and the master
// Volume it asks for, which are sent. Every call may come from the worker
// thread (or from the user-interface thread while it checks the unit before
// the worker starts); nothing here touches a window.
//
// shutDown() is for the end of the program, before the worker is joined: a
// send that is waiting or comes later is not delivered (so the worker never
// waits for a user-interface thread that is waiting for it) and posts go
// nowhere.

#include <atomic>
#include <stop_token>

#include "device/device_events.h"
#include "platform/win/window_system.h"

namespace t5::app {

class AppEvents : public device::DeviceEvents {
 public:
  explicit AppEvents(plat::WindowSystem& sys) : sys_(sys) {}

  void setMainWindow(plat::Win w) { main_.store(w); }
  void shutDown();

  void deviceLost(bool notFound) override;
  void deviceVersion(const std::array<std::uint8_t, 4>& firmware, int kind) override;
  void deviceSerial(const std::array<std::uint8_t, 14>& serial) override;
  void loaderVersion(const std::array<std::uint8_t, 4>& version) override;
  void versionMismatch(int result) override;
  void expansionChanged(int expansion) override;
  void remoteInfoCleared() override;
  void remoteTimer(bool running) override;
  void syncReadRequested(bool retry) override;
  void syncReadDone(bool success, int readSerial) override;
  void editsHeld() override;
  void firmwareDone(bool success) override;
  void finalizeDone(bool failed, std::uint8_t status1, std::uint8_t status2) override;
  void factoryResetDone(bool success) override;
  void firmwareProgress(std::size_t done, std::size_t total) override;
  void wizardTestDone(bool success, int status) override;
  void wizardFinishedApplied() override;
  double queryMasterLevel(double fallbackDb) override;

  // Four version bytes as UM_DEVICE_VERSION carries them: byte 0 (the major number) lowest.
  static std::uint32_t packVersion(const std::array<std::uint8_t, 4>& v);

 private:
  void post(std::uint32_t id, std::intptr_t wp = 0, std::intptr_t lp = 0);
  std::optional<std::intptr_t> send(std::uint32_t id, std::intptr_t wp = 0, std::intptr_t lp = 0);

  plat::WindowSystem& sys_;
  std::atomic<plat::Win> main_{0};
  std::atomic<bool> down_{false};
  std::stop_source stop_;
};

}  // namespace t5::app
