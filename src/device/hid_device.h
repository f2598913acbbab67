#pragma once

// One connection to the unit over a HidPort: identification (versions,
// expansion, loader state, serial number, remote control), packet writes and
// reply reads with time-outs, keep-alive, and the lost mark that keeps every
// I/O refused after a failure until the user interface has dealt with it.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "device_events.h"
#include "packets.h"
#include "platform/hid_port.h"
#include "timing.h"

namespace t5::device {

class HidDevice {
 public:
  HidDevice(platform::HidPort& port, bool rescueMode, DeviceEvents* events, Timing timing = {});
  ~HidDevice();
  HidDevice(const HidDevice&) = delete;
  HidDevice& operator=(const HidDevice&) = delete;

  bool findDevice();
  bool open(bool notify, bool loaderMode);
  bool close(bool notify);
  bool identify(bool notify);
  bool write(std::span<const std::uint8_t> packet, bool notify);
  // Reads one report; true when it answers `command` (the reply then holds
  // the table's reply length).
  bool read(std::uint8_t command, std::vector<std::uint8_t>& reply, int timeoutMs, bool notify);
  enum PollResult { PollFailed = 0, PollReply = 1, PollAborted = 2, PollTimedOut = 3 };
  PollResult readPolled(std::uint8_t command, std::vector<std::uint8_t>& reply, int timeoutMs,
                        const std::atomic<int>* abortFlag, bool notify);
  bool keepAlive();
  bool queryRemote(bool notify);
  // 1 equal, -1 the unit newer, -2 the program newer, 0 not identified.
  int compareVersion(int major, int minor) const;
  bool firmwareVersion(std::array<std::uint8_t, 4>& out) const;

  // Write a request and read its reply.
  bool exchange(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& reply, int timeoutMs,
                bool notify = true);

  // The connection check's share: after an arrival, open and identify.
  bool reopenAfterArrival(int programMajor, int programMinor, int& versionResult);
  // After a removal: close, mark lost and tell the owner.
  void dropAfterRemoval();

  bool isOpen() const { return open_.load(); }
  bool isReady() const { return ready_.load(); }
  bool isLost() const { return lost_.load(); }
  void clearLost() { lost_.store(false); }
  bool lastOpenFailed() const { return openFailed_; }
  bool rescueMode() const { return rescue_; }
  bool identified() const { return identified_; }
  int expansionReported() const { return expansionReported_; }
  const std::array<std::uint8_t, 14>& serial() const { return serial_; }
  std::array<std::uint8_t, 4> loaderVersionBytes() const { return loaderVersion_; }
  const Timing& timing() const { return timing_; }

  struct RemoteState {
    bool present = false;
    std::array<std::uint8_t, 2> version{};
  };
  RemoteState remote() const;

  // Arrival and removal notifications not yet examined.
  int takeDeviceChange();
  int pendingDeviceChanges() const { return pendingChanges_.load(); }

 private:
  bool openPort(bool loaderMode, bool notify);
  void markLost(bool notFound);
  void closeLocked(bool notify);
  bool writeLocked(std::span<const std::uint8_t> packet, bool notify);
  bool readLocked(std::uint8_t command, std::vector<std::uint8_t>& reply, int timeoutMs, bool notify);
  void hardFailure(bool notify);

  platform::HidPort& port_;
  DeviceEvents* events_;
  Timing timing_;
  bool rescue_;

  // Serialises every use of the port: the worker's I/O and the user
  // interface's reopen after a loss never overlap.
  mutable std::recursive_mutex io_;
  std::atomic<bool> open_{false};
  std::atomic<bool> ready_{false};
  std::atomic<bool> lost_{false};
  std::atomic<int> pendingChanges_{0};
  bool openFailed_ = false;
  bool identified_ = false;
  int identifyResult_ = 0;
  int expansionReported_ = 0;
  int expansionBroadcast_ = 1;
  int keepAliveCounter_ = 0;
  std::array<std::uint8_t, 14> serial_{};
  std::array<std::uint8_t, 4> firmware_{};
  std::array<std::uint8_t, 4> loaderVersion_{};

  mutable std::mutex remoteLock_;
  RemoteState remote_;
  std::array<std::uint8_t, 2> lastRemoteVersion_{};
  bool remoteTimerRunning_ = false;
};

}  // namespace t5::device
