/*
 * Manages one connection to the unit: opening and identifying it, sending packets as fixed-size
 * reports, and waiting for the matching reply, with each wait cut into slices so a stop flag can
 * end it. Opening goes through openPort, which calls identify unless a loader connection is
 * wanted. A port failure during I/O closes the connection and, with notify, marks it lost; opens,
 * writes and reads then refuse until clearLost. Device changes are only counted here, and
 * reopenAfterArrival and dropAfterRemoval act on them.
 */
#include "hid_device.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace t5::device {
namespace {

using Clock = std::chrono::steady_clock;

// readPolled reads in steps of this length and raises any positive time-out below it to one step.
constexpr int kPollStepMs = 15;
// Long waits are cut into slices so that a stop request ends them early.
constexpr int kWaitSliceMs = 20;
// Reports waiting before a request are stale; a unit flooding the bus must
// not keep a request from going out.
constexpr int kMaxStaleReports = 64;

// Rounds up, so 0.3 ms left counts as 1 ms and the loop keeps reading; a passed deadline gives 0,
// never a negative wait.
int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

HidDevice::HidDevice(platform::HidPort& port, bool rescueMode, DeviceEvents* events, Timing timing)
    : port_(port), events_(events), timing_(timing), rescue_(rescueMode) {
  port_.setChangeCallback([this] { pendingChanges_.fetch_add(1); });
}

HidDevice::~HidDevice() {
  // Returns only once a notification already under way has finished with this object.
  port_.setChangeCallback(nullptr);
  if (open_) port_.close();
  if (stop_) port_.setStopFlag(nullptr);
}

bool HidDevice::pause(int ms) const {
  // A negative ms counts as 0, so pause returns true at once unless a stop is already requested.
  // Longer waits sleep in slices of at most 20 ms.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  while (true) {
    if (stopRequested()) return false;
    const int left = remainingMs(deadline);
    if (left == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kWaitSliceMs)));
  }
}

int HidDevice::takeDeviceChange() {
  // Consumes one notice: with 3 pending it returns 3 and leaves 2, and with none it returns 0 and
  // changes nothing. The loop retries when the count changed in between.
  int n = pendingChanges_.load();
  while (n > 0 && !pendingChanges_.compare_exchange_weak(n, n - 1)) {
  }
  return n;
}

bool HidDevice::findDevice() { return port_.present(); }

void HidDevice::markLost(bool notFound) {
  lost_ = true;
  if (events_) events_->deviceLost(notFound);
}

bool HidDevice::identified() const {
  std::scoped_lock l(identityLock_);
  return identified_;
}

int HidDevice::expansionReported() const {
  std::scoped_lock l(identityLock_);
  return expansionReported_;
}

std::array<std::uint8_t, 14> HidDevice::serial() const {
  std::scoped_lock l(identityLock_);
  return serial_;
}

std::array<std::uint8_t, 4> HidDevice::loaderVersionBytes() const {
  std::scoped_lock l(identityLock_);
  return loaderVersion_;
}

bool HidDevice::openPort(bool loaderMode, bool notify) {
  if (!port_.present()) {
    openFailure_ = OpenFailure::NotFound;
    if (notify) markLost(true);
    return false;
  }
  if (!port_.open()) {
    openFailure_ = OpenFailure::CannotOpen;
    if (notify) markLost(true);
    return false;
  }
  open_ = true;
  openFailed_ = false;
  keepAliveCounter_ = 0;
  loaderConnection_ = loaderMode;
  {
    std::scoped_lock l(identityLock_);
    identified_ = false;
  }
  // A loader connection skips identification entirely and reports kind 6 with zero firmware bytes,
  // without asking the unit anything.
  if (loaderMode) {
    identifyResult_ = 1;
    openFailure_ = OpenFailure::None;
    if (events_) events_->deviceVersion({0, 0, 0, 0}, 6);
    return true;
  }
  identifyResult_ = identify(notify) ? 1 : 0;
  if (identifyResult_ == 0) {
    // mismatch_ is nonzero only when identify rejected the unit for its mode, which tells that
    // case apart from a unit that did not answer.
    openFailure_ = mismatch_ ? OpenFailure::WrongMode : OpenFailure::NotIdentified;
    // A unit in the wrong mode was rejected, not lost: the mismatch is all
    // its owner hears.
    close(notify && mismatch_ == 0);
    return false;
  }
  openFailure_ = OpenFailure::None;
  return true;
}

bool HidDevice::open(bool notify, bool loaderMode) {
  if (lost_) return false;
  if (ready_ && open_) return true;
  if (!openPort(loaderMode, notify)) return false;
  ready_ = true;
  return true;
}

bool HidDevice::close(bool notify) {
  // Clears the identity and the remote state, so getters on other threads see nothing from the
  // closed unit. The remote events go out only outside rescue mode, the only mode in which
  // identify starts the remote timer.
  if (!open_) return true;
  port_.close();
  open_ = false;
  ready_ = false;
  loaderConnection_ = false;
  keepAliveCounter_ = 0;
  {
    std::scoped_lock l(identityLock_);
    identified_ = false;
    serial_ = {};
    firmware_ = {};
    loaderVersion_ = {};
  }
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
  return true;
}

void HidDevice::hardFailure(bool notify) {
  // Closes silently, then reports a single loss. Without notify the connection is closed but not
  // marked lost, so a later open may still succeed.
  close(false);
  if (notify) markLost(false);
}

bool HidDevice::write(std::span<const std::uint8_t> packet, bool notify) {
  // A packet holds at most 64 bytes. The report carries id 0 in byte 0 and the packet from byte 1,
  // and every unused byte is 0xFF; a 3-byte packet fills bytes 1 to 3.
  if (!open_ || lost_ || packet.empty() || packet.size() > 64) return false;
  if ((rescue_ || loaderConnection_) && !loaderMayReceive(packet[0])) return false;
  std::array<std::uint8_t, platform::kHidReportSize> report;
  report.fill(0xFF);
  report[0] = 0;
  std::copy(packet.begin(), packet.end(), report.begin() + 1);
  switch (port_.write(report, timing_.writeTimeoutMs)) {
    case platform::HidIo::Ok: return true;
    case platform::HidIo::TimedOut: return false;  // soft: the connection stays
    case platform::HidIo::Failed: hardFailure(notify); return false;
  }
  return false;
}

template <typename Accept>
bool HidDevice::readUntil(Accept accept, std::vector<std::uint8_t>& reply, std::uint8_t command, int timeoutMs,
                          bool notify) {
  if (!open_ || lost_) return false;
  // The reply length comes from the table, so a command with no reply row, such as LoaderProgram,
  // is refused before any read.
  const int length = commandLength(command, Column::Reply);
  if (length <= 0 || length > 64) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  std::array<std::uint8_t, platform::kHidReportSize> report{};
  while (true) {
    if (stopRequested()) return false;
    // Each read waits at most 20 ms, so a stop is noticed between reads. The deadline is checked
    // after the read, so even a zero time-out gets one read.
    switch (port_.read(report, std::min(remainingMs(deadline), kWaitSliceMs))) {
      case platform::HidIo::Ok: {
        // Skips the report id byte. The reply is cut to the table's length, for example 12 bytes
        // for Identify.
        const std::span<const std::uint8_t> packet(report.begin() + 1, report.end());
        if (packet[0] == command && accept(packet.first(static_cast<std::size_t>(length)))) {
          reply.assign(packet.begin(), packet.begin() + length);
          return true;
        }
        break;  // a late reply, or one to someone else's request
      }
      case platform::HidIo::TimedOut: break;
      case platform::HidIo::Failed: hardFailure(notify); return false;
    }
    if (Clock::now() >= deadline) return false;
  }
}

bool HidDevice::read(std::uint8_t command, std::vector<std::uint8_t>& reply, int timeoutMs, bool notify) {
  return readUntil([](std::span<const std::uint8_t>) { return true; }, reply, command, timeoutMs, notify);
}

void HidDevice::drainStaleReports() {
  std::array<std::uint8_t, platform::kHidReportSize> report{};
  for (int i = 0; i < kMaxStaleReports; ++i)
    if (port_.read(report, 0) != platform::HidIo::Ok) return;
}

bool HidDevice::exchange(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& reply, int timeoutMs,
                         bool notify) {
  if (request.empty() || !open_ || lost_) return false;
  drainStaleReports();
  if (!open_ || !write(request, notify)) return false;
  return readUntil([request](std::span<const std::uint8_t> r) { return answersRequest(request, r); }, reply,
                   request[0], timeoutMs, notify);
}

HidDevice::PollResult HidDevice::readPolled(std::uint8_t command, std::vector<std::uint8_t>& reply, int timeoutMs,
                                            const std::atomic<int>* abortFlag, bool notify) {
  if (!open_ || lost_) return PollFailed;
  const int length = commandLength(command, Column::Reply);
  if (length <= 0 || length > 64) return PollFailed;
  // Example: a 5 ms time-out becomes 15, 0 still allows one 15 ms read, and -1 never times out. No
  // stale reports are drained first, and any report with the command byte is accepted.
  if (timeoutMs > 0 && timeoutMs < kPollStepMs) timeoutMs = kPollStepMs;
  const auto start = Clock::now();
  std::array<std::uint8_t, platform::kHidReportSize> report{};
  while (true) {
    // Looked at before every report: a unit that never stops reporting must
    // not keep a cancel or a stop from ending the wait.
    if (abortFlag && abortFlag->load() != 0) return PollAborted;
    if (stopRequested()) return PollFailed;
    switch (port_.read(report, kPollStepMs)) {
      case platform::HidIo::Ok:
        if (report[1] == command) {
          reply.assign(report.begin() + 1, report.begin() + 1 + length);
          return PollReply;
        }
        break;  // not what is being waited for
      case platform::HidIo::Failed:
        hardFailure(notify);
        return PollFailed;
      case platform::HidIo::TimedOut: break;
    }
    if (timeoutMs != -1 && Clock::now() - start >= std::chrono::milliseconds(timeoutMs)) return PollTimedOut;
  }
}

bool HidDevice::identify(bool notify) {
  mismatch_ = 0;
  std::vector<std::uint8_t> reply;
  if (!exchange(buildRequest(Cmd::Identify), reply, timing_.replyTimeoutMs, notify)) return false;
  const std::optional<Identification> id = decodeIdentification(reply);
  if (!id) return false;
  {
    std::scoped_lock l(identityLock_);
    firmware_ = id->firmware;
    expansionReported_ = id->expansion;
  }
  // The event goes out only when the expansion differs from the last one sent, starting from 1, so
  // a reopen of an unchanged unit stays quiet.
  if (id->expansion != expansionBroadcast_) {
    expansionBroadcast_ = id->expansion;
    if (events_) events_->expansionChanged(id->expansion);
  }
  // A running loader is wanted only in rescue mode. Either mismatch reports its code and fails
  // before anything is marked identified.
  if (id->loaderRunning && !rescue_) {
    mismatch_ = -3;
    if (events_) events_->versionMismatch(-3);
    return false;
  }
  if (!id->loaderRunning && rescue_) {
    mismatch_ = -4;
    if (events_) events_->versionMismatch(-4);
    return false;
  }
  {
    std::scoped_lock l(identityLock_);
    if (rescue_) loaderVersion_ = id->loader;
    identified_ = true;
  }
  if (events_) {
    events_->deviceVersion(id->firmware, rescue_ ? 5 : 4);
    if (rescue_) events_->loaderVersion(id->loader);
  }
  // Normal mode starts the remote refresh and queries the remote twice with a pause between; any
  // failure fails the identification.
  if (!rescue_) {
    if (events_) events_->remoteTimer(true);
    remoteTimerRunning_ = true;
    if (!queryRemote(notify)) return false;
    if (!pause(timing_.identifyRemotePauseMs)) return false;
    if (!queryRemote(notify)) return false;
  }
  // Units whose firmware predates 0.2.0.0 report no serial number.
  if (rescue_ && id->firmware < std::array<std::uint8_t, 4>{0, 2, 0, 0}) return true;
  // The serial is reply bytes 1 to 14, after the command byte, so a reply shorter than 15 bytes is
  // a failure.
  if (!exchange(buildRequest(Cmd::Serial), reply, timing_.replyTimeoutMs, notify) || reply.size() < 15) return false;
  std::array<std::uint8_t, 14> serial{};
  std::copy(reply.begin() + 1, reply.begin() + 15, serial.begin());
  {
    std::scoped_lock l(identityLock_);
    serial_ = serial;
  }
  if (events_) events_->deviceSerial(serial);
  return true;
}

bool HidDevice::queryRemote(bool notify) {
  if (!open_) return true;
  std::vector<std::uint8_t> reply;
  if (!exchange(buildRequest(Cmd::RemoteVersion), reply, timing_.replyTimeoutMs, notify)) return false;
  const std::optional<RemoteReply> r = decodeRemote(reply);
  if (!r) return false;
  std::scoped_lock rl(remoteLock_);
  remote_.version = r->connected;
  // The remote counts as present when either version byte is nonzero.
  remote_.present = r->connected[0] != 0 || r->connected[1] != 0;
  if (remote_.version != lastRemoteVersion_) lastRemoteVersion_ = remote_.version;
  return true;
}

HidDevice::RemoteState HidDevice::remote() const {
  std::scoped_lock rl(remoteLock_);
  return remote_;
}

bool HidDevice::keepAlive() {
  // Only every 22nd call writes: calls at counts 0 to 20 just count, and the next one resets the
  // count and sends. Opening or closing restarts the count.
  const int before = keepAliveCounter_++;
  if (before < 21) return true;
  keepAliveCounter_ = 0;
  if (!open_) return true;
  return write(buildKeepAlive(), true);
}

int HidDevice::compareVersion(int major, int minor) const {
  std::scoped_lock l(identityLock_);
  if (!identified_) return 0;
  // Only the first two firmware bytes are compared. Example: unit 1.3 against program 1.2 gives
  // -1, and unit 1.1 gives -2.
  const int unitMajor = firmware_[0];
  const int unitMinor = firmware_[1];
  if (unitMajor == major && unitMinor == minor) return 1;
  if (unitMajor > major || (unitMajor == major && unitMinor > minor)) return -1;
  return -2;
}

bool HidDevice::firmwareVersion(std::array<std::uint8_t, 4>& out) const {
  std::scoped_lock l(identityLock_);
  if (!identified_) return false;
  out = firmware_;
  return true;
}

bool HidDevice::reopenAfterArrival(int programMajor, int programMinor, int& versionResult) {
  versionResult = 1;
  // Does nothing when already ready, or when open with no failed open. versionResult stays 1 on
  // every path that ends before the version check.
  if (ready_ || (open_ && !openFailed_)) return false;
  if (!port_.open()) {
    open_ = false;
    openFailed_ = true;
    return false;
  }
  open_ = true;
  openFailed_ = false;
  keepAliveCounter_ = 0;
  loaderConnection_ = false;
  if (!identify(true)) {
    close(mismatch_ == 0);
    return false;
  }
  if (!rescue_) {
    versionResult = compareVersion(programMajor, programMinor);
    // A mismatch closes without a loss notice and reports versionMismatch alone, as with a unit in
    // the wrong mode.
    if (versionResult != 1) {
      close(false);
      if (events_) events_->versionMismatch(versionResult);
      return false;
    }
  }
  ready_ = true;
  return true;
}

void HidDevice::dropAfterRemoval() {
  // Reports a loss only if a connection was open; openFailed_ is reset either way.
  if (open_) close(true);
  openFailed_ = false;
}

}  // namespace t5::device
