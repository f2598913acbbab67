#pragma once

// What the transport and the worker tell the application. The application
// turns each call into its message to the main window; tests record them.
// Calls come from the worker thread unless noted.

#include <array>
#include <cstdint>

namespace t5::device {

class DeviceEvents {
 public:
  virtual ~DeviceEvents() = default;

  // The connection failed or the unit disappeared (notFound: an open found
  // nothing or could not open it).
  virtual void deviceLost(bool notFound) { (void)notFound; }
  // kind 4 normal, 5 rescue mode, 6 the update loader opened for an update.
  virtual void deviceVersion(const std::array<std::uint8_t, 4>& firmware, int kind) {
    (void)firmware;
    (void)kind;
  }
  virtual void deviceSerial(const std::array<std::uint8_t, 14>& serial) { (void)serial; }
  virtual void loaderVersion(const std::array<std::uint8_t, 4>& version) { (void)version; }
  // -1 unit newer, -2 program newer, -3 loader running (restart in rescue
  // mode), -4 no loader in rescue mode (restart in target mode).
  virtual void versionMismatch(int result) { (void)result; }
  // Synchronous: the receiver has handled it when the call returns.
  virtual void expansionChanged(int expansion) { (void)expansion; }
  virtual void remoteInfoCleared() {}
  // Start or stop the 2-second refresh of the remote-control display.
  virtual void remoteTimer(bool running) { (void)running; }

  // Worker results.
  virtual void syncReadRequested(bool retry) { (void)retry; }
  // readSerial: the job's JobFlags::readSerial when it started.
  virtual void syncReadDone(bool success, int readSerial) {
    (void)success;
    (void)readSerial;
  }
  // Posted after a failed read back: edits stay in the program, unsent,
  // until a read back succeeds or the user writes everything, so the user
  // should be told that the unit no longer follows the program.
  virtual void editsHeld() {}
  virtual void firmwareDone(bool success) { (void)success; }
  // Finalize: failed, else the unit's two status bytes.
  virtual void finalizeDone(bool failed, std::uint8_t status1, std::uint8_t status2) {
    (void)failed;
    (void)status1;
    (void)status2;
  }
  // Synchronous, like the expansion change.
  virtual void factoryResetDone(bool success) { (void)success; }
  // Firmware update progress: bytes programmed of the total, for a progress bar.
  virtual void firmwareProgress(std::size_t done, std::size_t total) {
    (void)done;
    (void)total;
  }

  // Wizard device steps.
  virtual void wizardTestDone(bool success, int status) {
    (void)success;
    (void)status;
  }
  // After finishing the wizard: master Volume to -45 dB, preset A without
  // sending it, the input selector back to its first source.
  virtual void wizardFinishedApplied() {}
  // Synchronous: the current master Volume replaces the given level.
  virtual double queryMasterLevel(double fallbackDb) { return fallbackDb; }
};

}  // namespace t5::device
