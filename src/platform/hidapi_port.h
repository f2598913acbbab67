#pragma once

// The real unit: hidapi's hidraw backend finds it by vendor and product id
// and moves its reports; a libudev monitor thread reports every hidraw
// arrival and removal so the worker can look again.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "hid_port.h"

struct hid_device_;

namespace t5::platform {

class HidapiPort : public HidPort {
 public:
  HidapiPort();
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

 private:
  void monitor();
  std::string findPath();

  hid_device_* device_ = nullptr;
  mutable std::mutex lock_;
  std::function<void()> onChange_;
  std::string error_;
  std::thread monitor_;
  int stopPipe_[2] = {-1, -1};
};

}  // namespace t5::platform
