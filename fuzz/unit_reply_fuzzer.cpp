// The unit's replies as the fuzzer wants them. The input chooses one job (a
// read back, a write-all, a finalize, or a firmware update with or without
// rescue mode), how many reports go by untouched, and then, report by
// report, whether the program gets the right reply, a corruption of it, the
// right command with bytes of the input's choosing, a report nobody asked
// for, a late reply, no reply, or a unit that is gone; and whether a write
// goes out, times out or finds the unit gone. Nothing may crash or hang, a
// read back that fails leaves the model byte for byte as it was, one that
// succeeds gives a setup that saves and loads, and an update refused before
// erasing leaves the unit with its firmware.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <thread>

#include "device/hid_device.h"
#include "device/transfer.h"
#include "model/setup_file.h"
#include "sim/simulated_unit.h"
#include "t5/version.h"

namespace {

using t5::platform::HidIo;
using t5::platform::kHidReportSize;

class Script {
 public:
  explicit Script(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool empty() const { return at_ >= bytes_.size(); }
  std::uint8_t next() { return empty() ? 0 : bytes_[at_++]; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// The simulated unit behind a port whose reads and writes the script decides
// once `untouched` of them went by as the unit would have them.
class ScriptedPort : public t5::platform::HidPort {
 public:
  ScriptedPort(t5::sim::SimulatedUnit& unit, Script& script) : unit_(unit), script_(script) {}
  bool armed = false;
  int untouched = 0;

  bool present() override { return unit_.present(); }
  bool open() override { return unit_.open(); }
  void close() override { unit_.close(); }
  bool isOpen() const override { return unit_.isOpen(); }
  void setChangeCallback(std::function<void()> onChange) override { unit_.setChangeCallback(std::move(onChange)); }

  HidIo write(std::span<const std::uint8_t, kHidReportSize> report, int timeoutMs) override {
    if (!scripted()) return unit_.write(report, timeoutMs);
    switch (script_.next() % 8) {
      case 6: return HidIo::TimedOut;  // the unit did not take it
      case 7:
        unit_.close();
        return HidIo::Failed;
      default: return unit_.write(report, timeoutMs);
    }
  }

  HidIo read(std::span<std::uint8_t, kHidReportSize> report, int timeoutMs) override {
    if (!scripted()) return unit_.read(report, timeoutMs);
    switch (script_.next() % 9) {
      case 3: {  // the right reply, one byte changed
        const HidIo r = unit_.read(report, timeoutMs);
        if (r == HidIo::Ok) report[1 + script_.next() % 64] ^= script_.next() | 1;
        return r;
      }
      case 4: {  // the right command, the rest chosen
        const HidIo r = unit_.read(report, timeoutMs);
        if (r == HidIo::Ok)
          for (std::size_t k = 2; k < kHidReportSize; ++k) report[k] = script_.next();
        return r;
      }
      case 5:  // the reply is lost
        unit_.read(report, 0);
        wait(timeoutMs);
        return HidIo::TimedOut;
      case 6:  // the reply comes late: at the next read
        wait(timeoutMs);
        return HidIo::TimedOut;
      case 7:  // a report nobody here asked for
        report[0] = 0;
        for (std::size_t k = 1; k < kHidReportSize; ++k) report[k] = script_.next();
        return HidIo::Ok;
      case 8:  // the unit is gone
        unit_.close();
        return HidIo::Failed;
      default: return unit_.read(report, timeoutMs);
    }
  }

 private:
  bool scripted() {
    if (!armed || script_.empty()) return false;
    if (untouched > 0) {
      --untouched;
      return false;
    }
    return true;
  }
  static void wait(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  t5::sim::SimulatedUnit& unit_;
  Script& script_;
};

// A valid image for region 0 of the simulated loader (address 0x400, byte 0x800).
std::vector<std::uint8_t> firmwareImage() {
  const std::string marker = "T5DSP_FWFILE";
  std::vector<std::uint8_t> image(marker.begin(), marker.end());
  image.insert(image.end(), {1, 1, 9, 0, 'V', 4, 0, 1, 1, 9, 0});
  for (std::uint8_t b = 1; b < 9; ++b) image.insert(image.end(), {b, 1, 0, b});
  const std::string hex = ":04080000DEADBEEFBC\r\n:00000001FF\r\n";
  image.insert(image.end(), hex.begin(), hex.end());
  return image;
}

t5::device::Timing shortTiming() {
  t5::device::Timing t = t5::device::Timing::fast();
  t.replyTimeoutMs = t.finalizeTimeoutMs = t.factoryResetTimeoutMs = 3;
  t.loaderEraseTimeoutMs = t.loaderAuxTimeoutMs = 3;
  return t;
}

// The model's bytes as they stand: every record as stored in files, and the
// values that live beside the records.
std::vector<std::uint8_t> modelBytes(t5::Setup& s) {
  std::vector<std::uint8_t> out;
  const auto add = [&out](const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  for (int p = 0; p < t5::kPresetCount; ++p) {
    for (int o = 0; o < t5::kOutputCount; ++o) add(&s.model.record(p, o), sizeof(t5::ChannelRecord));
    const int point = s.model.listeningPoint(p);
    add(&point, sizeof point);
    for (int o = 0; o < t5::kOutputCount; ++o) {
      const float level = s.levels.level(p, o);
      add(&level, sizeof level);
    }
  }
  const int values[] = {s.model.currentPreset(), s.model.workingMode(), s.sources.currentSource(),
                        s.input.inputType, s.input.sourceEnables[0], s.input.sourceEnables[1],
                        s.input.sourceEnables[2], s.unit.workingMode(), static_cast<int>(s.unit.startupDelay()),
                        static_cast<int>(s.unit.shutdownDelay()), s.unit.outputSetting(0), s.unit.outputSetting(1)};
  add(values, sizeof values);
  const float levels[] = {s.levels.volume(), s.levels.subVol()};
  add(levels, sizeof levels);
  return out;
}

// Setups are large; two serve every input, each returned to the factory
// state before it is used again.
t5::Setup& setupNumber(int which) {
  static std::unique_ptr<t5::Setup> setups[2] = {std::make_unique<t5::Setup>(), std::make_unique<t5::Setup>()};
  t5::Setup& s = *setups[which];
  s.resetToFactory();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  enum Job { ReadBack, WriteAll, Finalize, Update, RescueUpdate, Jobs };
  const int job = data[0] % Jobs;
  const bool rescue = job == RescueUpdate;
  Script script(std::span<const std::uint8_t>(data + 3, size - 3));
  t5::sim::UnitConfig config;
  config.loaderMode = rescue;
  t5::sim::SimulatedUnit unit(config);
  ScriptedPort port(unit, script);
  port.untouched = (data[1] | data[2] << 8) % 2048;
  t5::device::HidDevice device(port, rescue, nullptr, shortTiming());
  // The identification's replies are the unit's own: every job starts connected.
  if (!device.open(false, false)) std::abort();
  port.armed = true;
  t5::Setup& setup = setupNumber(0);
  t5::device::TransferContext c{device, setup, nullptr, nullptr};

  switch (job) {
    case ReadBack: {
      const std::vector<std::uint8_t> before = modelBytes(setup);
      t5::device::ReadBackResult r;
      if (t5::device::readBack(c, r)) {
        t5::device::applyReadBack(setup, r);
        // What a unit reports becomes a setup the program can save and load.
        const auto saved = t5::writeSetupFile(setup, t5::kProgramVersion);
        if (!t5::loadSetupFile(setupNumber(1), saved, t5::kProgramVersion).applied) std::abort();
      } else if (modelBytes(setup) != before) {
        std::abort();
      }
      break;
    }
    case WriteAll: {
      std::atomic<int> state{t5::device::UpdateState::Confirmed}, withWizard{1};
      const bool ok = t5::device::writeAll(c, state, withWizard);
      if (state != (ok ? t5::device::UpdateState::Success : t5::device::UpdateState::Failure)) std::abort();
      break;
    }
    case Finalize: t5::device::finalize(c); break;
    case Update:
    case RescueUpdate: {
      t5::device::FirmwareJob update{firmwareImage(), nullptr};
      t5::device::FirmwareError error;
      if (!t5::device::firmwareUpdate(c, update, &error) &&
          (error.kind == t5::device::FirmwareError::NotValid || error.kind == t5::device::FirmwareError::NotStarted) &&
          !unit.firmwareInstalled())
        std::abort();  // refused before erasing, yet the unit lost its firmware
      break;
    }
    default: break;
  }
  return 0;
}
