#include "hid_device.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace t5::device {
namespace {

void pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

constexpr int kPollStepMs = 15;

}  // namespace

HidDevice::HidDevice(platform::HidPort& port, bool rescueMode, DeviceEvents* events, Timing timing)
    : port_(port), events_(events), timing_(timing), rescue_(rescueMode) {
  port_.setChangeCallback([this] { pendingChanges_.fetch_add(1); });
}

HidDevice::~HidDevice() {
  port_.setChangeCallback(nullptr);
  std::scoped_lock l(io_);
  if (open_) port_.close();
}

int HidDevice::takeDeviceChange() {
  int n = pendingChanges_.load();
  while (n > 0 && !pendingChanges_.compare_exchange_weak(n, n - 1)) {
  }
  return n;
}

bool HidDevice::findDevice() {
  std::scoped_lock l(io_);
  return port_.present();
}

void HidDevice::markLost(bool notFound) {
  lost_ = true;
  if (events_) events_->deviceLost(notFound);
}

bool HidDevice::openPort(bool loaderMode, bool notify) {
  if (!port_.present() || !port_.open()) {
    if (notify) markLost(true);
    return false;
  }
  open_ = true;
  openFailed_ = false;
  keepAliveCounter_ = 0;
  identified_ = false;
  if (loaderMode) {
    identifyResult_ = 1;
    if (events_) events_->deviceVersion({0, 0, 0, 0}, 6);
    return true;
  }
  identifyResult_ = identify(notify) ? 1 : 0;
  if (identifyResult_ == 0) {
    closeLocked(notify);
    return false;
  }
  return true;
}

bool HidDevice::open(bool notify, bool loaderMode) {
  std::scoped_lock l(io_);
  if (lost_) return false;
  if (ready_ && open_) return true;
  if (!openPort(loaderMode, notify)) return false;
  ready_ = true;
  return true;
}

void HidDevice::closeLocked(bool notify) {
  if (!open_) return;
  port_.close();
  open_ = false;
  ready_ = false;
  identified_ = false;
  keepAliveCounter_ = 0;
  serial_ = {};
  firmware_ = {};
  loaderVersion_ = {};
  if (notify) markLost(false);
  {
    std::scoped_lock r(remoteLock_);
    remote_ = {};
    lastRemoteVersion_ = {};
  }
  if (!rescue_ && events_) {
    events_->remoteInfoCleared();
    if (remoteTimerRunning_) events_->remoteTimer(false);
    remoteTimerRunning_ = false;
  }
}

bool HidDevice::close(bool notify) {
  std::scoped_lock l(io_);
  closeLocked(notify);
  return true;
}

void HidDevice::hardFailure(bool notify) {
  closeLocked(false);
  if (notify) markLost(false);
}

bool HidDevice::writeLocked(std::span<const std::uint8_t> packet, bool notify) {
  if (!open_ || lost_ || packet.empty() || packet.size() > 64) return false;
  std::array<std::uint8_t, platform::kHidReportSize> report;
  report.fill(0xFF);
  report[0] = 0;
  std::copy(packet.begin(), packet.end(), report.begin() + 1);
  switch (port_.write(report, timing_.writeTimeoutMs)) {
    case platform::HidIo::Ok: return true;
    case platform::HidIo::TimedOut: return false;
    case platform::HidIo::Failed: hardFailure(notify); return false;
  }
  return false;
}

bool HidDevice::write(std::span<const std::uint8_t> packet, bool notify) {
  std::scoped_lock l(io_);
  return writeLocked(packet, notify);
}

bool HidDevice::readLocked(std::uint8_t command, std::vector<std::uint8_t>& reply, int timeoutMs, bool notify) {
  if (!open_ || lost_) return false;
  const int length = commandLength(command, Column::Reply);
  if (length <= 0 || length > 64) return false;
  std::array<std::uint8_t, platform::kHidReportSize> report{};
  switch (port_.read(report, timeoutMs)) {
    case platform::HidIo::Ok:
      if (report[1] != command) return false;  // a report for another command is dropped
      reply.assign(report.begin() + 1, report.begin() + 1 + length);
      return true;
    case platform::HidIo::TimedOut: return false;
    case platform::HidIo::Failed: hardFailure(notify); return false;
  }
  return false;
}

bool HidDevice::read(std::uint8_t command, std::vector<std::uint8_t>& reply, int timeoutMs, bool notify) {
  std::scoped_lock l(io_);
  return readLocked(command, reply, timeoutMs, notify);
}

bool HidDevice::exchange(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& reply, int timeoutMs,
                         bool notify) {
  if (request.empty()) return false;
  std::scoped_lock l(io_);
  return writeLocked(request, notify) && readLocked(request[0], reply, timeoutMs, notify);
}

HidDevice::PollResult HidDevice::readPolled(std::uint8_t command, std::vector<std::uint8_t>& reply, int timeoutMs,
                                            const std::atomic<int>* abortFlag, bool notify) {
  std::scoped_lock l(io_);
  if (!open_ || lost_) return PollFailed;
  const int length = commandLength(command, Column::Reply);
  if (length <= 0 || length > 64) return PollFailed;
  if (timeoutMs > 0 && timeoutMs < kPollStepMs) timeoutMs = kPollStepMs;
  int elapsed = 0;
  std::array<std::uint8_t, platform::kHidReportSize> report{};
  while (true) {
    switch (port_.read(report, kPollStepMs)) {
      case platform::HidIo::Ok:
        if (report[1] != command) return PollFailed;
        reply.assign(report.begin() + 1, report.begin() + 1 + length);
        return PollReply;
      case platform::HidIo::Failed:
        hardFailure(notify);
        return PollFailed;
      case platform::HidIo::TimedOut:
        elapsed += kPollStepMs;
        if (abortFlag && abortFlag->load() != 0) return PollAborted;
        if (timeoutMs != -1 && elapsed >= timeoutMs) return PollTimedOut;
        break;
    }
  }
}

bool HidDevice::identify(bool notify) {
  std::scoped_lock l(io_);
  std::vector<std::uint8_t> reply;
  if (!exchange(buildRequest(Cmd::Identify), reply, timing_.replyTimeoutMs, notify)) return false;
  const std::optional<Identification> id = decodeIdentification(reply);
  if (!id) return false;
  firmware_ = id->firmware;
  expansionReported_ = id->expansion;
  if (expansionReported_ != expansionBroadcast_) {
    expansionBroadcast_ = expansionReported_;
    if (events_) events_->expansionChanged(expansionReported_);
  }
  if (id->loaderRunning && !rescue_) {
    if (events_) events_->versionMismatch(-3);
    return false;
  }
  if (!id->loaderRunning && rescue_) {
    if (events_) events_->versionMismatch(-4);
    return false;
  }
  if (rescue_) loaderVersion_ = id->loader;
  identified_ = true;
  if (events_) {
    events_->deviceVersion(firmware_, rescue_ ? 5 : 4);
    if (rescue_) events_->loaderVersion(loaderVersion_);
  }
  if (!rescue_) {
    if (events_) events_->remoteTimer(true);
    remoteTimerRunning_ = true;
    if (!queryRemote(notify)) return false;
    pause(timing_.identifyRemotePauseMs);
    if (!queryRemote(notify)) return false;
  }
  // Units whose firmware predates 0.2.0.0 report no serial number.
  if (rescue_ && firmware_ < std::array<std::uint8_t, 4>{0, 2, 0, 0}) return true;
  if (!exchange(buildRequest(Cmd::Serial), reply, timing_.replyTimeoutMs, notify) || reply.size() < 15) return false;
  std::copy(reply.begin() + 1, reply.begin() + 15, serial_.begin());
  if (events_) events_->deviceSerial(serial_);
  return true;
}

bool HidDevice::queryRemote(bool notify) {
  std::scoped_lock l(io_);
  if (!open_) return true;
  std::vector<std::uint8_t> reply;
  if (!exchange(buildRequest(Cmd::RemoteVersion), reply, timing_.replyTimeoutMs, notify)) return false;
  const std::optional<RemoteReply> r = decodeRemote(reply);
  if (!r) return false;
  std::scoped_lock rl(remoteLock_);
  remote_.version = r->connected;
  remote_.present = r->connected[0] != 0 || r->connected[1] != 0;
  if (remote_.version != lastRemoteVersion_) lastRemoteVersion_ = remote_.version;
  return true;
}

HidDevice::RemoteState HidDevice::remote() const {
  std::scoped_lock rl(remoteLock_);
  return remote_;
}

bool HidDevice::keepAlive() {
  std::scoped_lock l(io_);
  const int before = keepAliveCounter_++;
  if (before < 21) return true;
  keepAliveCounter_ = 0;
  if (!open_) return true;
  return writeLocked(buildKeepAlive(), true);
}

int HidDevice::compareVersion(int major, int minor) const {
  if (!identified_) return 0;
  const int unitMajor = firmware_[0];
  const int unitMinor = firmware_[1];
  if (unitMajor == major && unitMinor == minor) return 1;
  if (unitMajor > major || (unitMajor == major && unitMinor > minor)) return -1;
  return -2;
}

bool HidDevice::firmwareVersion(std::array<std::uint8_t, 4>& out) const {
  if (!identified_) return false;
  out = firmware_;
  return true;
}

bool HidDevice::reopenAfterArrival(int programMajor, int programMinor, int& versionResult) {
  std::scoped_lock l(io_);
  versionResult = 1;
  if (ready_ || (open_ && !openFailed_)) return false;
  if (!port_.open()) {
    open_ = false;
    openFailed_ = true;
    return false;
  }
  open_ = true;
  openFailed_ = false;
  keepAliveCounter_ = 0;
  if (!identify(true)) {
    closeLocked(true);
    return false;
  }
  if (!rescue_) {
    versionResult = compareVersion(programMajor, programMinor);
    if (versionResult != 1) {
      closeLocked(true);
      if (events_) events_->versionMismatch(versionResult);
      return false;
    }
  }
  ready_ = true;
  return true;
}

void HidDevice::dropAfterRemoval() {
  std::scoped_lock l(io_);
  if (open_) closeLocked(true);
  openFailed_ = false;
}

}  // namespace t5::device
