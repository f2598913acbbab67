#pragma once

// The smallest interface the unit's transport needs: find the unit, open it,
// move 65-byte reports with time-outs, close it, and hear about arrival and
// removal. One implementation talks to the real unit (hidapi over hidraw,
// libudev for hot-plug); the simulated unit is another.
//
// Contract:
// - A report is 65 bytes: byte 0 is the report id (always 0), bytes 1..64
//   the packet. read() fills all 65 with byte 0 set to 0.
// - Ok: the report went out / one report came in. TimedOut: nothing happened
//   within the time-out (a write: the unit did not take the report); the
//   port stays open and usable. Failed: the device is gone or broken; the
//   port is closed and every call fails until open() succeeds.
// - Reports are not addressed to a caller. Every open handle on the unit
//   receives every report the unit sends, replies to another program's
//   requests included, and a reply that missed its time-out arrives later
//   all the same: a caller must expect reports it did not ask for.
// - The change callback may run on any thread; it must only record the
//   event. It is never called with a lock of the port held, and once
//   setChangeCallback returns, the previous callback is not running and is
//   never called again, so its owner may go away.
// - One thread at a time uses an open port.
// - A stop flag (setStopFlag) ends the waits of write() and read() early:
//   within a few milliseconds of *stop becoming nonzero the call returns
//   TimedOut, and whether a write's report went out is then unknown. The
//   port's user sets it before using the port and sets null before the
//   flag goes away. A wait the kernel holds cannot be ended this way: the
//   real unit's write may still take the kernel's own 5 s.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>

namespace t5::platform {

inline constexpr std::size_t kHidReportSize = 65;
inline constexpr std::uint16_t kUnitVendorId = 0x04D8;
inline constexpr std::uint16_t kUnitProductId = 0xE6B4;

enum class HidIo { Ok, TimedOut, Failed };

class HidPort {
 public:
  virtual ~HidPort() = default;
  virtual bool present() = 0;
  virtual bool open() = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  virtual HidIo write(std::span<const std::uint8_t, kHidReportSize> report, int timeoutMs) = 0;
  virtual HidIo read(std::span<std::uint8_t, kHidReportSize> report, int timeoutMs) = 0;
  virtual void setChangeCallback(std::function<void()> onChange) = 0;
  // A sentence for the user about the last failure to open, or empty.
  virtual std::string lastError() const { return {}; }
  // Any thread. See the contract above; a port that wraps another passes it on.
  virtual void setStopFlag(const std::atomic<int>* stop) { stop_.store(stop); }

 protected:
  bool stopRequested() const {
    const std::atomic<int>* stop = stop_.load();
    return stop && stop->load() != 0;
  }

 private:
  std::atomic<const std::atomic<int>*> stop_{nullptr};
};

// A port's change callback as the contract wants it: called with no lock of
// the caller's held, and replaced only once a call under way has returned.
class ChangeCallback {
 public:
  void set(std::function<void()> callback) {
    std::unique_lock l(lock_);
    idle_.wait(l, [this] { return calls_ == 0; });
    callback_ = std::move(callback);
  }
  void notify() {
    std::function<void()> callback;
    {
      std::scoped_lock l(lock_);
      if (!callback_) return;
      callback = callback_;
      ++calls_;
    }
    callback();
    std::scoped_lock l(lock_);
    --calls_;
    idle_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable idle_;
  std::function<void()> callback_;
  int calls_ = 0;
};

}  // namespace t5::platform
