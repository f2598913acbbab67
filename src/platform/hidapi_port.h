#pragma once

// The real unit: hidapi's hidraw backend finds it by vendor and product id
// and moves its reports. A libudev monitor thread reports every hidraw
// arrival and removal so the worker can look again; when the monitor cannot
// start, the thread says so once on standard error and looks at the hidraw
// device nodes every second instead.
//
// A write that fails while the unit is still there (usbhid gives up on an
// OUT report after 5 s) is a time-out and keeps the port open; only a unit
// that is gone (its own path, with other units attached too) closes it.
// A write the kernel gave up on is tried again while the write's time-out
// lasts and no stop is requested; neither a shorter time-out nor a stop can
// cut the kernel's 5 s short. A read or
// write ended by a signal is not a gone unit. No lock is held during a read
// or write, so hot-plug notifications are never held back by a long read.
//
// Any number of ports may live in one process, on any threads: they share
// one hidapi initialisation, counted, and its global calls (init, exit,
// enumeration, open) run under one process-wide lock. When the udev monitor
// fails while running, the watcher falls back to polling the nodes.

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "hid_port.h"

struct hid_device_;

namespace t5::platform {

struct HotplugOptions {
  bool useUdev = true;                // false: poll the device nodes from the start
  std::string nodeFolder = "/dev";    // where hidraw nodes appear
  int pollMs = 1000;
};

class HidapiPort : public HidPort {
 public:
  explicit HidapiPort(HotplugOptions options = {});
  ~HidapiPort() override;
  HidapiPort(const HidapiPort&) = delete;
  HidapiPort& operator=(const HidapiPort&) = delete;

  bool present() override;
  bool open() override;
  void close() override;
  bool isOpen() const override;
  HidIo write(std::span<const std::uint8_t, kHidReportSize> report, int timeoutMs) override;
  HidIo read(std::span<std::uint8_t, kHidReportSize> report, int timeoutMs) override;
  void setChangeCallback(std::function<void()> onChange) override;
  std::string lastError() const override;

  // Whether hot-plug comes from the udev monitor (false: polling).
  bool monitoring() const { return udevMonitor_.load(); }

 private:
  void watch();
  bool watchUdev();
  void pollNodes();
  std::set<std::string> hidrawNodes() const;
  std::string findPath();
  static std::string describeOpenFailure(const std::string& path);

  HotplugOptions options_;
  mutable std::mutex lock_;  // guards device_, path_ and error_, never held during I/O
  hid_device_* device_ = nullptr;
  std::string path_;
  std::string error_;
  ChangeCallback callback_;
  std::set<std::string> nodesAtStart_;  // for the watcher thread only, once it runs
  std::atomic<bool> udevMonitor_{false};
  std::thread watcher_;
  int stopPipe_[2] = {-1, -1};
};

}  // namespace t5::platform
