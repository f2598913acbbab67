#include "hidapi_port.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

namespace t5::platform {

HidapiPort::HidapiPort() {
  hid_init();
  if (::pipe2(stopPipe_, O_CLOEXEC | O_NONBLOCK) == 0) monitor_ = std::thread([this] { monitor(); });
}

HidapiPort::~HidapiPort() {
  if (monitor_.joinable()) {
    const char stop = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe_[1], &stop, 1);
    monitor_.join();
  }
  for (int fd : stopPipe_)
    if (fd >= 0) ::close(fd);
  close();
  hid_exit();
}

std::string HidapiPort::findPath() {
  std::string path;
  hid_device_info* list = hid_enumerate(kUnitVendorId, kUnitProductId);
  if (list && list->path) path = list->path;
  hid_free_enumeration(list);
  return path;
}

bool HidapiPort::present() { return !findPath().empty(); }

bool HidapiPort::open() {
  std::scoped_lock l(lock_);
  if (device_) return true;
  const std::string path = findPath();
  if (path.empty()) {
    error_ = "T5 DSP not found.";
    return false;
  }
  device_ = hid_open_path(path.c_str());
  if (!device_) {
    error_ = "The T5 DSP at " + path +
             " cannot be opened; install packaging/60-t5dsp.rules so that the logged-in user may use it.";
    return false;
  }
  error_.clear();
  return true;
}

void HidapiPort::close() {
  std::scoped_lock l(lock_);
  if (device_) hid_close(device_);
  device_ = nullptr;
}

bool HidapiPort::isOpen() const {
  std::scoped_lock l(lock_);
  return device_ != nullptr;
}

HidIo HidapiPort::write(std::span<const std::uint8_t, kHidReportSize> report, int) {
  std::scoped_lock l(lock_);
  if (!device_) return HidIo::Failed;
  // hidraw writes do not block for long; a failure means the unit is gone.
  if (hid_write(device_, report.data(), report.size()) < 0) {
    hid_close(device_);
    device_ = nullptr;
    return HidIo::Failed;
  }
  return HidIo::Ok;
}

HidIo HidapiPort::read(std::span<std::uint8_t, kHidReportSize> report, int timeoutMs) {
  std::scoped_lock l(lock_);
  if (!device_) return HidIo::Failed;
  std::fill(report.begin(), report.end(), 0);
  // The unit's reports carry no report id: the 64 bytes land after byte 0.
  const int n = hid_read_timeout(device_, report.data() + 1, kHidReportSize - 1, timeoutMs);
  if (n < 0) {
    hid_close(device_);
    device_ = nullptr;
    return HidIo::Failed;
  }
  return n == 0 ? HidIo::TimedOut : HidIo::Ok;
}

void HidapiPort::setChangeCallback(std::function<void()> onChange) {
  std::scoped_lock l(lock_);
  onChange_ = std::move(onChange);
}

std::string HidapiPort::lastError() const {
  std::scoped_lock l(lock_);
  return error_;
}

void HidapiPort::monitor() {
  udev* u = udev_new();
  if (!u) return;
  udev_monitor* mon = udev_monitor_new_from_netlink(u, "udev");
  if (!mon || udev_monitor_filter_add_match_subsystem_devtype(mon, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(mon) < 0) {
    if (mon) udev_monitor_unref(mon);
    udev_unref(u);
    return;
  }
  pollfd fds[2] = {{udev_monitor_get_fd(mon), POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
  while (true) {
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) continue;
    udev_device* dev = udev_monitor_receive_device(mon);
    if (!dev) continue;
    const char* action = udev_device_get_action(dev);
    const bool relevant = action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0);
    udev_device_unref(dev);
    if (!relevant) continue;
    std::function<void()> cb;
    {
      std::scoped_lock l(lock_);
      cb = onChange_;
    }
    if (cb) cb();
  }
  udev_monitor_unref(mon);
  udev_unref(u);
}

}  // namespace t5::platform
