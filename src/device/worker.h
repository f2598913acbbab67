#pragma once

// The worker thread: owns the connection to the unit, paces itself at 25 ms,
// keeps the connection alive, follows arrival and removal, runs the jobs the
// user interface requests through flags, and between jobs sends every change
// of the setup. It reaches the user interface only through DeviceEvents, and
// it is the only thread that uses the connection while it runs: the user
// interface asks for a reconnection instead of making it.
//
// Two rules protect what the unit holds. From each connection until a read
// back of the unit's setup has succeeded (or the user writes everything),
// the live update, the unit-wide senders and the wizard's steps write
// nothing: the model's change flags and the wizard's requests stay raised,
// the read back's application clears the flags it answers, and the wizard's
// requests go out after it. A read back that fails while writes are held
// tells the user interface (editsHeld). In
// rescue mode the unit runs its update loader and hears nothing but
// identification and the firmware update; every other job fails at once.
// A stop request ends every wait of a job early.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "hid_device.h"
#include "model/setup.h"
#include "model/unit_settings.h"
#include "transfer.h"

namespace t5::device {

// Single words written by one thread and polled by the other.
struct JobFlags {
  std::atomic<int> readJob{0};
  std::atomic<int> readDone{0};
  // Raised by the user interface before each read job it starts; a read is
  // reported with the number it ran under, and dropped when the number
  // changed or readJob was cleared while it ran.
  std::atomic<int> readSerial{0};
  std::atomic<int> writeJob{0};
  std::atomic<int> writeWithWizardConfig{0};
  std::atomic<int> wizardJob{0};
  std::atomic<int> wizardExists{0};
  std::atomic<int> finalizeJob{0};
  std::atomic<int> firmwareJob{0};
  std::atomic<int> factoryResetRequested{0};
  std::atomic<int> deviceMode{1};
  std::atomic<int> stopWorker{0};
};

struct WorkerOptions {
  bool rescueMode = false;
  Timing timing;
  SoftwareVersion programVersion;
};

class Worker {
 public:
  Worker(platform::HidPort& port, Setup& setup, DeviceEvents& events, WorkerOptions options);
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  void start();
  // Asks the loop to end and waits for it at most waitMs; returns whether it ended.
  bool stop(int waitMs = 500);
  bool running() const { return running_.load(); }

  JobFlags& jobs() { return jobs_; }
  std::atomic<int>& updateDialogState() { return updateState_; }
  std::atomic<int>& firmwareStage() { return firmwareStage_; }
  WizardLink& wizard() { return wizard_; }
  // The image of the next firmware update; set before the stage becomes 2.
  void setFirmwareImage(std::vector<std::uint8_t> image);
  // The result of the last read job, for the user interface to apply.
  ReadBackResult readBackResult() const;
  HidDevice& device() { return *device_; }

  // User interface side of a loss: the worker clears the lost mark, reopens
  // the connection and examines the device at the start of its next pass,
  // before it looks at the job flags. A connection that is open and not
  // lost is left as it is.
  void requestReconnect() { reconnectRequested_ = 1; }
  // Whether live edits are held back until the unit's setup was read.
  bool writesHeld() const { return writesHeld_.load(); }
  // Counts as passes for tests and benchmarks.
  long passes() const { return passes_.load(); }

 private:
  void run();
  bool connectionCheck();
  void idlePass(TransferContext& c);
  void rescuePass();
  // Runs a confirmed firmware update; true when the loop should end.
  bool firmwareJob(TransferContext& c, bool open);
  // After every successful (re)connection.
  void connected();

  platform::HidPort& port_;
  Setup& setup_;
  DeviceEvents& events_;
  WorkerOptions options_;
  // Before the device: the device's port holds a pointer to the stop flag
  // until the device goes, so the flag must outlive it.
  JobFlags jobs_;
  std::unique_ptr<HidDevice> device_;
  std::atomic<int> updateState_{UpdateState::Idle};
  std::atomic<int> firmwareStage_{FirmwareStage::Idle};
  WizardLink wizard_;
  mutable std::mutex resultLock_;
  ReadBackResult readBack_;
  FirmwareJob firmware_;
  std::mutex firmwareLock_;
  std::atomic<int> reconnectRequested_{0};
  std::atomic<bool> writesHeld_{false};
  std::atomic<bool> running_{false};
  std::atomic<long> passes_{0};
  std::thread thread_;
};

}  // namespace t5::device
