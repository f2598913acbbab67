#include "worker.h"

#include <chrono>

namespace t5::device {
namespace {

void pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

Worker::Worker(platform::HidPort& port, Setup& setup, DeviceEvents& events, WorkerOptions options)
    : port_(port), setup_(setup), events_(events), options_(options) {
  device_ = std::make_unique<HidDevice>(port_, options_.rescueMode, &events_, options_.timing);
}

Worker::~Worker() {
  jobs_.stopWorker = 1;
  // Joining may wait for a job's current time-out; leaving the thread behind
  // would let it outlive what it works on.
  if (thread_.joinable()) thread_.join();
}

void Worker::start() {
  if (thread_.joinable()) return;
  jobs_.stopWorker = 0;
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

bool Worker::stop(int waitMs) {
  jobs_.stopWorker = 1;
  if (!thread_.joinable()) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  while (running_ && std::chrono::steady_clock::now() < deadline) pause(1);
  if (running_) return false;  // a job is still talking to the unit; it ends at its next time-out
  thread_.join();
  return true;
}

void Worker::setFirmwareImage(std::vector<std::uint8_t> image) {
  std::scoped_lock l(firmwareLock_);
  firmware_.image = std::move(image);
}

ReadBackResult Worker::readBackResult() const {
  std::scoped_lock l(resultLock_);
  return readBack_;
}

bool Worker::reconnect() {
  device_->clearLost();
  device_->open(false, false);
  return connectionCheck();
}

bool Worker::connectionCheck() {
  HidDevice& d = *device_;
  bool reconnected = false;
  while (d.takeDeviceChange() > 0) {
    if (d.isLost()) continue;
    if (d.findDevice()) {
      int version = 1;
      if (d.reopenAfterArrival(static_cast<int>(options_.programVersion.parts[0]),
                               static_cast<int>(options_.programVersion.parts[1]), version))
        reconnected = true;
    } else {
      d.dropAfterRemoval();
      reconnected = false;
    }
  }
  if (reconnected && d.isOpen() && !options_.rescueMode) events_.syncReadRequested(false);
  return d.isOpen();
}

void Worker::idlePass(TransferContext& c) {
  bool sentAny = false;
  if (jobs_.wizardExists) wizardStep(c, sentAny);
  if (sentAny) return;
  liveUpdate(c);
  sendPreset(c);
  sendDelays(c);
  sendOutputSetting(c);
  sendWorkingMode(c);
}

void Worker::run() {
  HidDevice& d = *device_;
  TransferContext c{d, setup_, &events_, &wizard_};
  const Timing& t = options_.timing;
  bool stopAfterOpen = false;
  if (d.open(true, false)) {
    if (!options_.rescueMode) {
      const int version = d.compareVersion(static_cast<int>(options_.programVersion.parts[0]),
                                           static_cast<int>(options_.programVersion.parts[1]));
      if (version != 1) {
        d.close(true);
        stopAfterOpen = true;
        events_.versionMismatch(version);
      } else {
        events_.syncReadRequested(false);
      }
    }
  }

  while (!stopAfterOpen && !jobs_.stopWorker) {
    pause(t.workerPaceMs);
    ++passes_;
    if (!jobs_.deviceMode) break;
    connectionCheck();
    if (!options_.rescueMode) d.keepAlive();
    if (jobs_.factoryResetRequested.exchange(0)) events_.factoryResetDone(factoryReset(c));

    const bool open = d.isOpen() && !d.isLost();
    if (!jobs_.readJob && !jobs_.writeJob && !jobs_.wizardJob && !jobs_.firmwareJob && !jobs_.finalizeJob) {
      if (open) idlePass(c);
    } else if (jobs_.wizardJob) {
      bool sentAny = false;
      if (open) wizardStep(c, sentAny);
    } else if (jobs_.readJob) {
      if (!open) {
        jobs_.readJob = 0;
        events_.syncReadDone(false);
      } else if (jobs_.readDone) {
        pause(t.workerPaceMs);
        d.keepAlive();
      } else {
        pause(t.readBackPauseMs);
        ReadBackResult r;
        const bool ok = readBack(c, r);
        if (ok) {
          std::scoped_lock l(resultLock_);
          readBack_ = r;
        }
        jobs_.readDone = 1;
        events_.syncReadDone(ok);
      }
    } else if (jobs_.writeJob) {
      if (!open) {
        jobs_.writeJob = 0;
        updateState_ = UpdateState::Failure;
      } else if (updateState_ == UpdateState::Confirmed) {
        writeAll(c, updateState_, jobs_.writeWithWizardConfig);
      }
    } else if (jobs_.firmwareJob) {
      if (firmwareStage_ == FirmwareStage::Confirmed) {
        if (open) {
          FirmwareJob job;
          {
            std::scoped_lock l(firmwareLock_);
            job.image = firmware_.image;
          }
          job.stage = &firmwareStage_;
          const bool ok = firmwareUpdate(c, job);
          if (!ok) firmwareStage_ = FirmwareStage::Finished;
          events_.firmwareDone(ok);
          if (ok && jobs_.stopWorker) break;
        } else {
          jobs_.firmwareJob = 0;
          firmwareStage_ = FirmwareStage::Finished;
          events_.firmwareDone(false);
        }
      }
    } else if (jobs_.finalizeJob) {
      if (updateState_ == UpdateState::Confirmed) {
        // The state word is final before the dialog hears the result.
        FinalizeResult f;
        if (open) {
          f = finalize(c);
        } else {
          jobs_.finalizeJob = 0;
        }
        updateState_ = UpdateState::Success;
        events_.finalizeDone(f.failed, f.status1, f.status2);
      }
    }
  }
  if (options_.rescueMode && d.isOpen()) updateState_ = UpdateState::Success;
  d.close(false);
  running_ = false;
}

}  // namespace t5::device
