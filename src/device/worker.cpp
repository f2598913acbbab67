#include "worker.h"

#include <chrono>

namespace t5::device {

Worker::Worker(platform::HidPort& port, Setup& setup, DeviceEvents& events, WorkerOptions options)
    : port_(port), setup_(setup), events_(events), options_(options) {
  device_ = std::make_unique<HidDevice>(port_, options_.rescueMode, &events_, options_.timing);
  device_->setStopFlag(&jobs_.stopWorker);
}

Worker::~Worker() {
  jobs_.stopWorker = 1;
  // Every wait of a job ends on the stop flag, so this is short.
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
  while (running_ && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (running_) return false;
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

void Worker::connected() {
  if (!options_.rescueMode) writesHeld_ = true;
}

bool Worker::connectionCheck() {
  HidDevice& d = *device_;
  bool reconnected = false;
  while (d.takeDeviceChange() > 0) {
    if (d.isLost()) continue;
    if (d.findDevice()) {
      int version = 1;
      if (d.reopenAfterArrival(static_cast<int>(options_.programVersion.parts[0]),
                               static_cast<int>(options_.programVersion.parts[1]), version)) {
        reconnected = true;
        connected();
      }
    } else {
      d.dropAfterRemoval();
      reconnected = false;
    }
  }
  if (reconnected && d.isOpen() && !options_.rescueMode) events_.syncReadRequested(false);
  return d.isOpen();
}

void Worker::idlePass(TransferContext& c) {
  // The wizard's steps write to the unit like any edit, so they wait for the
  // read back too; raised while the unit was away, they stay raised.
  if (writesHeld_) return;
  bool sentAny = false;
  if (jobs_.wizardExists) wizardStep(c, sentAny);
  if (sentAny) return;
  liveUpdate(c);
  sendPreset(c);
  sendDelays(c);
  sendOutputSetting(c);
  sendWorkingMode(c);
}

// Rescue mode: the unit runs its update loader, so every job but the
// firmware update ends at once without a packet.
void Worker::rescuePass() {
  if (jobs_.readJob && !jobs_.readDone) {
    jobs_.readJob = 0;
    events_.syncReadDone(false, jobs_.readSerial);
  }
  if (jobs_.writeJob) {
    jobs_.writeJob = 0;
    updateState_ = UpdateState::Failure;
  }
  if (jobs_.finalizeJob && updateState_ == UpdateState::Confirmed) {
    jobs_.finalizeJob = 0;
    updateState_ = UpdateState::Success;
    events_.finalizeDone(true, 0, 0);
  }
}

bool Worker::firmwareJob(TransferContext& c, bool open) {
  if (firmwareStage_ != FirmwareStage::Confirmed) return false;
  if (!open) {
    jobs_.firmwareJob = 0;
    firmwareStage_ = FirmwareStage::Finished;
    events_.firmwareDone(false);
    return false;
  }
  FirmwareJob job;
  {
    std::scoped_lock l(firmwareLock_);
    job.image = firmware_.image;
  }
  job.stage = &firmwareStage_;
  const bool ok = firmwareUpdate(c, job);
  if (!ok) firmwareStage_ = FirmwareStage::Finished;
  events_.firmwareDone(ok);
  return ok && jobs_.stopWorker;
}

void Worker::run() {
  HidDevice& d = *device_;
  TransferContext c{d, setup_, &events_, &wizard_};
  const Timing& t = options_.timing;
  const bool rescue = options_.rescueMode;
  const int major = static_cast<int>(options_.programVersion.parts[0]);
  const int minor = static_cast<int>(options_.programVersion.parts[1]);
  bool stopAfterOpen = false;
  if (d.open(true, false)) {
    if (!rescue) {
      const int version = d.compareVersion(major, minor);
      if (version != 1) {
        // Rejected, not lost: the mismatch is the only report.
        d.close(false);
        stopAfterOpen = true;
        events_.versionMismatch(version);
      } else {
        connected();
        events_.syncReadRequested(false);
      }
    }
  } else if (d.lastOpenFailure() == HidDevice::OpenFailure::WrongMode) {
    stopAfterOpen = true;  // the unit runs the other program; the mismatch was reported
  }

  while (!stopAfterOpen && !jobs_.stopWorker) {
    d.pause(t.workerPaceMs);
    ++passes_;
    if (!jobs_.deviceMode || jobs_.stopWorker) break;
    // A connection that is open and not lost has nothing to reconnect: its
    // read back, if one is under way, stands.
    if (reconnectRequested_.exchange(0) && !(d.isOpen() && !d.isLost())) {
      d.clearLost();
      if (d.open(false, false)) {
        const int version = rescue ? 1 : d.compareVersion(major, minor);
        if (version == 1) {
          connected();
        } else {
          d.close(false);
          events_.versionMismatch(version);
        }
      }
    }
    connectionCheck();
    if (!rescue) d.keepAlive();
    if (jobs_.factoryResetRequested.exchange(0))
      events_.factoryResetDone(!rescue && d.isOpen() && !d.isLost() && factoryReset(c));

    const bool open = d.isOpen() && !d.isLost();
    if (rescue) {
      rescuePass();
      if (jobs_.firmwareJob && firmwareJob(c, open)) break;
    } else if (!jobs_.readJob && !jobs_.writeJob && !jobs_.wizardJob && !jobs_.firmwareJob && !jobs_.finalizeJob) {
      if (open) idlePass(c);
    } else if (jobs_.wizardJob && !(writesHeld_ && jobs_.readJob)) {
      bool sentAny = false;
      if (open && !writesHeld_) wizardStep(c, sentAny);
    } else if (jobs_.readJob) {
      const int serial = jobs_.readSerial;
      if (!open) {
        jobs_.readJob = 0;
        events_.syncReadDone(false, serial);
      } else if (jobs_.readDone) {
        d.pause(t.workerPaceMs);
        d.keepAlive();
      } else if (d.pause(t.readBackPauseMs)) {
        if (jobs_.wizardExists && c.wizard && wizardEndingPending(*c.wizard)) {
          // A wizard's ending not taken yet goes first, after the steps of its
          // opening that were held with it: an entry sent after its own
          // Cancel would leave the unit in its wizard mode, muted.
          bool sentAny = false;
          wizardStep(c, sentAny);
        }
        ReadBackResult r;
        const bool ok = readBack(c, r);
        // A read the user interface gave up (or replaced by a new one)
        // meanwhile is dropped whole: its result is not kept, nothing is
        // reported, and the writes stay held.
        if (!jobs_.readJob || jobs_.readSerial != serial) continue;
        if (ok) {
          std::scoped_lock l(resultLock_);
          readBack_ = r;
        }
        // What the unit holds is known now; the user interface applies it
        // (clearing every change flag) before it ends the read job.
        if (ok) writesHeld_ = false;
        jobs_.readDone = 1;
        events_.syncReadDone(ok, serial);
        if (!ok && writesHeld_) events_.editsHeld();
      }
    } else if (jobs_.writeJob) {
      if (!open) {
        jobs_.writeJob = 0;
        updateState_ = UpdateState::Failure;
      } else if (updateState_ == UpdateState::Confirmed) {
        writesHeld_ = false;  // the user asked for the program's setup to replace the unit's
        writeAll(c, updateState_, jobs_.writeWithWizardConfig);
      }
    } else if (jobs_.firmwareJob) {
      if (firmwareJob(c, open)) break;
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
  if (rescue && d.isOpen()) updateState_ = UpdateState::Success;
  d.close(false);
  running_ = false;
}

}  // namespace t5::device
