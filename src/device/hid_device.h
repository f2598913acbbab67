#pragma once

// One connection to the unit over a HidPort: identification (versions,
// expansion, loader state, serial number, remote control), packet writes and
// reply reads with time-outs, keep-alive, and the lost mark that keeps every
// I/O refused after a failure until it is cleared.
//
// Threads: one thread uses the connection (the worker while it runs; before
// it starts, whoever checks the versions). No lock is held across I/O or
// across a DeviceEvents call, so a synchronous event may wait for the user
// interface safely. Other threads may call only the identity getters
// (serial, firmwareVersion, compareVersion, loaderVersionBytes,
// expansionReported, identified), remote(), the is* flags and the device
// change counters; each copies under a small lock.
//
// Replies: every report the unit sends reaches every handle on it, and a
// reply that missed its time-out still arrives later. So a request first
// drains whatever reports are waiting, and a read skips reports that do not
// answer it (another command, or another preset, channel, band or offset)
// until its own reply arrives or the time-out passes.
//
// A unit in its update loader (rescue mode, or opened in loader mode for an
// update) receives only identification, keep-alive and the loader's own
// commands; anything else is refused without I/O.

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

  // Every wait (reads, polls, pauses, and a write's wait for the unit
  // where the port can end it) ends early once *stop is nonzero; the call
  // then fails as if it had timed out. The flag must outlive the device,
  // which hands it to the port until it is destroyed.
  void setStopFlag(const std::atomic<int>* stop) {
    stop_ = stop;
    port_.setStopFlag(stop);
  }
  bool stopRequested() const { return stop_ && stop_->load() != 0; }
  // Waits ms, or less when a stop is requested; false when stopped.
  bool pause(int ms) const;

  bool findDevice();
  // With notify, a failure is reported as a loss, except when the unit was
  // rejected for its mode or version: versionMismatch is then all that is
  // reported, so nobody is offered to reconnect a unit just refused.
  bool open(bool notify, bool loaderMode);
  bool close(bool notify);
  bool identify(bool notify);
  bool write(std::span<const std::uint8_t> packet, bool notify);
  // Reads until a report for `command` arrives (the reply then holds the
  // table's reply length) or the time-out passes.
  bool read(std::uint8_t command, std::vector<std::uint8_t>& reply, int timeoutMs, bool notify);
  enum PollResult { PollFailed = 0, PollReply = 1, PollAborted = 2, PollTimedOut = 3 };
  PollResult readPolled(std::uint8_t command, std::vector<std::uint8_t>& reply, int timeoutMs,
                        const std::atomic<int>* abortFlag, bool notify);
  bool keepAlive();
  bool queryRemote(bool notify);
  // 1 equal, -1 the unit newer, -2 the program newer, 0 not identified.
  int compareVersion(int major, int minor) const;
  bool firmwareVersion(std::array<std::uint8_t, 4>& out) const;

  // Drains waiting reports, writes the request and reads its reply.
  bool exchange(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& reply, int timeoutMs,
                bool notify = true);

  // The connection check's share: after an arrival, open and identify.
  bool reopenAfterArrival(int programMajor, int programMinor, int& versionResult);
  // After a removal: close, mark lost and tell the owner.
  void dropAfterRemoval();

  // Why the last open failed.
  enum class OpenFailure { None, NotFound, CannotOpen, NotIdentified, WrongMode };
  OpenFailure lastOpenFailure() const { return openFailure_; }

  bool isOpen() const { return open_.load(); }
  bool isReady() const { return ready_.load(); }
  bool isLost() const { return lost_.load(); }
  void clearLost() { lost_.store(false); }
  bool lastOpenFailed() const { return openFailed_; }
  bool rescueMode() const { return rescue_; }
  bool identified() const;
  int expansionReported() const;
  std::array<std::uint8_t, 14> serial() const;
  std::array<std::uint8_t, 4> loaderVersionBytes() const;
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
  void hardFailure(bool notify);
  void drainStaleReports();
  // Reads until accept() takes a report or the time-out passes.
  template <typename Accept>
  bool readUntil(Accept accept, std::vector<std::uint8_t>& reply, std::uint8_t command, int timeoutMs, bool notify);

  platform::HidPort& port_;
  DeviceEvents* events_;
  Timing timing_;
  bool rescue_;
  const std::atomic<int>* stop_ = nullptr;

  std::atomic<bool> open_{false};
  std::atomic<bool> ready_{false};
  std::atomic<bool> lost_{false};
  std::atomic<int> pendingChanges_{0};
  bool openFailed_ = false;
  bool loaderConnection_ = false;  // opened in loader mode for an update
  OpenFailure openFailure_ = OpenFailure::None;
  int mismatch_ = 0;               // -3 or -4 from the last identification
  int identifyResult_ = 0;
  int expansionBroadcast_ = 1;
  int keepAliveCounter_ = 0;

  // The identity, written by the connection's thread, read from any.
  mutable std::mutex identityLock_;
  bool identified_ = false;
  int expansionReported_ = 0;
  std::array<std::uint8_t, 14> serial_{};
  std::array<std::uint8_t, 4> firmware_{};
  std::array<std::uint8_t, 4> loaderVersion_{};

  mutable std::mutex remoteLock_;
  RemoteState remote_;
  std::array<std::uint8_t, 2> lastRemoteVersion_{};
  bool remoteTimerRunning_ = false;
};

}  // namespace t5::device
