#include "hidapi_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace t5::platform {
namespace {

// The monitor's failure is told once per process, not once per port.
std::atomic<bool> fallbackReported{false};

// hidapi keeps process-wide state (whether it is initialised, its last
// error) that hid_init, hid_exit, enumeration and opening change without a
// lock of their own. Every port shares one initialisation, counted, and
// makes those calls under this lock; they read the device list and never
// wait for the unit. Reads and writes touch only their device and run
// without it.
std::mutex hidapiLock;
int hidapiUsers = 0;

std::vector<std::string> unitPaths() {
  std::vector<std::string> paths;
  std::scoped_lock l(hidapiLock);
  hid_device_info* list = hid_enumerate(kUnitVendorId, kUnitProductId);
  for (const hid_device_info* d = list; d; d = d->next)
    if (d->path) paths.emplace_back(d->path);
  hid_free_enumeration(list);
  return paths;
}

bool stillThere(const std::string& path) {
  const std::vector<std::string> paths = unitPaths();
  return std::find(paths.begin(), paths.end(), path) != paths.end();
}

void reportPollingFallback(const char* why) {
  if (fallbackReported.exchange(true)) return;
  std::fprintf(stderr,
               "T5 DSP: arrival and removal of USB devices cannot be followed (%s); the list of devices is "
               "looked at every second instead.\n",
               why);
}

}  // namespace

HidapiPort::HidapiPort(HotplugOptions options) : options_(std::move(options)) {
  {
    std::scoped_lock l(hidapiLock);
    if (hidapiUsers++ == 0) hid_init();
  }
  // Taken before the thread starts, so a change from now on is never missed.
  nodesAtStart_ = hidrawNodes();
  if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) == 0) watcher_ = std::thread([this] { watch(); });
}

HidapiPort::~HidapiPort() {
  if (watcher_.joinable()) {
    const char stop = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &stop, 1);
    watcher_.join();
  }
  for (int fd : stopPipe_)
    if (fd >= 0) ::close(fd);
  close();
  std::scoped_lock l(hidapiLock);
  if (--hidapiUsers == 0) hid_exit();
}

std::string HidapiPort::findPath() {
  const std::vector<std::string> paths = unitPaths();
  return paths.empty() ? std::string() : paths.front();
}

bool HidapiPort::present() { return !findPath().empty(); }

std::string HidapiPort::describeOpenFailure(const std::string& path) {
  // hidapi keeps no errno; a second attempt tells what stands in the way.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  const int err = fd < 0 ? errno : 0;
  if (fd >= 0) ::close(fd);
  if (err == EACCES || err == EPERM)
    return "The T5 DSP at " + path +
           " may not be used by this user. Install the udev rule 60-t5dsp.rules that comes with the program into "
           "/etc/udev/rules.d/, then run 'udevadm control --reload-rules && udevadm trigger' or plug the unit in "
           "again.";
  if (err == EBUSY) return "The T5 DSP at " + path + " is in use by another program.";
  if (err != 0) return "The T5 DSP at " + path + " cannot be opened: " + std::strerror(err) + ".";
  return "The T5 DSP at " + path + " could not be opened; try again.";
}

bool HidapiPort::open() {
  {
    std::scoped_lock l(lock_);
    if (device_) return true;
  }
  const std::string path = findPath();
  if (path.empty()) {
    std::scoped_lock l(lock_);
    error_ = "T5 DSP not found.";
    return false;
  }
  hid_device_* device = nullptr;
  {
    std::scoped_lock l(hidapiLock);
    device = hid_open_path(path.c_str());
  }
  if (!device) {
    const std::string why = describeOpenFailure(path);
    std::scoped_lock l(lock_);
    error_ = why;
    return false;
  }
  std::scoped_lock l(lock_);
  device_ = device;
  path_ = path;
  error_.clear();
  return true;
}

void HidapiPort::close() {
  hid_device_* device = nullptr;
  {
    std::scoped_lock l(lock_);
    device = device_;
    device_ = nullptr;
  }
  if (device) hid_close(device);
}

bool HidapiPort::isOpen() const {
  std::scoped_lock l(lock_);
  return device_ != nullptr;
}

HidIo HidapiPort::write(std::span<const std::uint8_t, kHidReportSize> report, int timeoutMs) {
  hid_device_* device = nullptr;
  std::string path;
  {
    std::scoped_lock l(lock_);
    device = device_;
    path = path_;
  }
  if (!device) return HidIo::Failed;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  while (true) {
    errno = 0;
    if (hid_write(device, report.data(), report.size()) >= 0) return HidIo::Ok;
    const int err = errno;
    // A unit that is gone fails, whichever other unit is attached.
    if (err == ENODEV || err == ESHUTDOWN || !stillThere(path)) {
      close();
      return HidIo::Failed;
    }
    // Not taken: usbhid gave up on the OUT report (after its own 5 s, which
    // nothing can cut short) or a signal ended the wait. Nothing went out,
    // so it is tried again while the caller's time-out lasts.
    const bool retry = err == EINTR || err == ETIMEDOUT;
    if (!retry || std::chrono::steady_clock::now() >= deadline || stopRequested()) return HidIo::TimedOut;
  }
}

HidIo HidapiPort::read(std::span<std::uint8_t, kHidReportSize> report, int timeoutMs) {
  hid_device_* device = nullptr;
  {
    std::scoped_lock l(lock_);
    device = device_;
  }
  if (!device) return HidIo::Failed;
  std::fill(report.begin(), report.end(), 0);
  // The unit's reports carry no report id: the 64 bytes land after byte 0.
  errno = 0;
  const int n = hid_read_timeout(device, report.data() + 1, kHidReportSize - 1, timeoutMs);
  if (n < 0) {
    // A signal that ends the wait is not a gone unit: nothing was read.
    if (errno == EINTR) return HidIo::TimedOut;
    close();
    return HidIo::Failed;
  }
  return n == 0 ? HidIo::TimedOut : HidIo::Ok;
}

void HidapiPort::setChangeCallback(std::function<void()> onChange) { callback_.set(std::move(onChange)); }

std::string HidapiPort::lastError() const {
  std::scoped_lock l(lock_);
  return error_;
}

void HidapiPort::watch() {
  if (options_.useUdev && watchUdev()) return;
  pollNodes();
}

// Returns false when the monitor could not start.
bool HidapiPort::watchUdev() {
  udev* u = udev_new();
  if (!u) {
    reportPollingFallback("libudev could not be started");
    return false;
  }
  udev_monitor* mon = udev_monitor_new_from_netlink(u, "udev");
  if (!mon || udev_monitor_filter_add_match_subsystem_devtype(mon, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(mon) < 0) {
    if (mon) udev_monitor_unref(mon);
    udev_unref(u);
    reportPollingFallback("the udev monitor could not be started");
    return false;
  }
  udevMonitor_ = true;
  pollfd fds[2] = {{udev_monitor_get_fd(mon), POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
  bool broken = false;
  while (true) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      broken = true;
      break;
    }
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) {
      // An error or hang-up on the monitor without anything to read
      // stays: looking again would spin.
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        broken = true;
        break;
      }
      continue;
    }
    udev_device* dev = udev_monitor_receive_device(mon);
    if (!dev) continue;
    const char* action = udev_device_get_action(dev);
    const bool relevant = action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0);
    udev_device_unref(dev);
    if (relevant) callback_.notify();
  }
  udev_monitor_unref(mon);
  udev_unref(u);
  if (broken) {
    udevMonitor_ = false;
    reportPollingFallback("the udev monitor stopped working");
    pollNodes();
  }
  return true;
}

std::set<std::string> HidapiPort::hidrawNodes() const {
  std::set<std::string> nodes;
  DIR* dir = ::opendir(options_.nodeFolder.c_str());
  if (!dir) return nodes;
  while (const dirent* e = ::readdir(dir))
    if (std::strncmp(e->d_name, "hidraw", 6) == 0) nodes.insert(e->d_name);
  ::closedir(dir);
  return nodes;
}

void HidapiPort::pollNodes() {
  std::set<std::string> seen = std::move(nodesAtStart_);
  pollfd stop = {stopPipe_[0], POLLIN, 0};
  while (true) {
    const int r = ::poll(&stop, 1, options_.pollMs);
    if (r > 0) break;
    if (r < 0 && errno != EINTR) break;
    std::set<std::string> now = hidrawNodes();
    if (now != seen) {
      seen = std::move(now);
      callback_.notify();
    }
  }
}

}  // namespace t5::platform
