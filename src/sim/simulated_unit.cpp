#include "simulated_unit.h"

#include <algorithm>
#include <cstring>

#include "device/command_table.h"
#include "device/encoding.h"
#include "device/packets.h"
#include "model/byte_io.h"
#include "model/setup.h"
#include "platform/file_io.h"

namespace t5::sim {

namespace Cmd = device::Cmd;
using platform::HidIo;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kStateMagic[8] = {'T', '5', 'S', 'I', 'M', 'S', 'T', '1'};
constexpr std::uint8_t kPacketDataSize = 58;

struct Region {
  std::uint8_t type;
  std::uint32_t start;   // in addresses of two bytes
  std::uint32_t length;
};
constexpr Region kRegions[] = {{1, 0x0400, 0x1000}, {3, 0x8000, 0x40}};

void writeState(ByteWriter& w, const UnitState& s) {
  for (const auto& preset : s.presets)
    for (const ChannelState& c : preset) {
      w.bytes(c.crossover);
      for (std::int32_t g : c.eqGain) w.i32(g);
      w.bytes(c.eqMark);
      w.u16(static_cast<std::uint16_t>(c.distance));
      w.u16(static_cast<std::uint16_t>(c.fineDelay));
      w.u16(static_cast<std::uint16_t>(c.delay));
      w.u32(c.levelPattern);
    }
  w.bytes(s.eqOnMask);
  w.bytes(s.eqLinkMask);
  w.u32(s.volumePattern);
  w.u32(s.subVolPattern);
  for (std::uint8_t b : {s.muteMask, s.sourceCode, s.activePreset, s.workingMode, s.listeningPoints, s.inputType})
    w.u8(b);
  w.bytes(s.inputEnables);
  w.bytes(s.externalSources);
  w.bytes(s.channelMap);
  w.u16(s.startupDelay);
  w.u16(s.shutdownDelay);
  w.bytes(s.options);
}

bool readState(ByteReader& in, UnitState& s) {
  for (auto& preset : s.presets)
    for (ChannelState& c : preset) {
      in.bytes(c.crossover);
      for (std::int32_t& g : c.eqGain) in.i32(g);
      in.bytes(c.eqMark);
      std::uint16_t v = 0;
      in.u16(v);
      c.distance = static_cast<std::int16_t>(v);
      in.u16(v);
      c.fineDelay = static_cast<std::int16_t>(v);
      in.u16(v);
      c.delay = static_cast<std::int16_t>(v);
      in.u32(c.levelPattern);
    }
  in.bytes(s.eqOnMask);
  in.bytes(s.eqLinkMask);
  in.u32(s.volumePattern);
  in.u32(s.subVolPattern);
  for (std::uint8_t* b : {&s.muteMask, &s.sourceCode, &s.activePreset, &s.workingMode, &s.listeningPoints,
                          &s.inputType})
    in.u8(*b);
  in.bytes(s.inputEnables);
  in.bytes(s.externalSources);
  in.bytes(s.channelMap);
  in.u16(s.startupDelay);
  in.u16(s.shutdownDelay);
  in.bytes(s.options);
  return in.ok();
}

bool validIndex(int preset, int channel) { return preset >= 0 && preset < 2 && channel >= 0 && channel < 8; }

}  // namespace

UnitState SimulatedUnit::factoryState() {
  auto setup = std::make_unique<Setup>();
  setup->resetToFactory();
  UnitState s;
  for (int p = 0; p < 2; ++p) {
    for (int o = 0; o < 8; ++o) {
      const ChannelRecord& r = setup->model.record(p, o);
      ChannelState& c = s.presets[static_cast<std::size_t>(p)][static_cast<std::size_t>(o)];
      const device::Packet x = device::buildCrossover(p, o, r.crossover);
      std::copy(x.begin(), x.end(), c.crossover.begin());
      c.levelPattern = device::gainPattern(setup->levels.level(p, o));
      if (r.eqOff == 0) s.eqOnMask[static_cast<std::size_t>(p)] |= static_cast<std::uint8_t>(1u << o);
      if (r.eqLink) s.eqLinkMask[static_cast<std::size_t>(p)] |= static_cast<std::uint8_t>(1u << o);
    }
  }
  s.volumePattern = device::gainPattern(0.0);
  s.subVolPattern = device::gainPattern(0.0);
  const device::Packet map =
      device::buildChannelMap(std::span<const ChannelRecord, kOutputCount>(&setup->model.record(0, 0), kOutputCount));
  std::copy(map.begin(), map.end(), s.channelMap.begin());
  return s;
}

SimulatedUnit::SimulatedUnit(UnitConfig config) : config_(std::move(config)) {
  flash_ = factoryState();
  if (!config_.stateFile.empty()) loadStateFile();
  running_ = flash_;
  loader_ = config_.loaderMode;
}

SimulatedUnit::~SimulatedUnit() = default;

void SimulatedUnit::loadStateFile() {
  std::vector<std::uint8_t> bytes;
  const platform::FileResult r = platform::readWholeFile(config_.stateFile, 1 << 20, bytes);
  if (!r.ok) return;  // no file yet: a unit fresh from the factory
  ByteReader in(bytes);
  std::uint8_t magic[8];
  UnitState s;
  std::array<std::uint8_t, 4> firmware{};
  if (!in.bytes(magic) || std::memcmp(magic, kStateMagic, 8) != 0 || !in.bytes(firmware) || !readState(in, s)) {
    stateError_ = "'" + config_.stateFile + "' is not a simulated unit's state file";
    return;
  }
  flash_ = s;
  config_.firmware = firmware;
}

void SimulatedUnit::saveStateFile() {
  if (config_.stateFile.empty()) return;
  ByteWriter w;
  w.bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(kStateMagic), 8));
  w.bytes(config_.firmware);
  writeState(w, flash_);
  const platform::FileResult r = platform::writeFileAtomic(config_.stateFile, w.data());
  if (!r.ok) stateError_ = r.error;
}

std::string SimulatedUnit::stateFileError() const {
  std::scoped_lock l(mutex_);
  return stateError_;
}

bool SimulatedUnit::present() {
  std::scoped_lock l(mutex_);
  return plugged_;
}

bool SimulatedUnit::open() {
  std::scoped_lock l(mutex_);
  if (!plugged_) return false;
  open_ = true;
  replies_.clear();
  return true;
}

void SimulatedUnit::close() {
  std::scoped_lock l(mutex_);
  open_ = false;
  replies_.clear();
}

bool SimulatedUnit::isOpen() const {
  std::scoped_lock l(mutex_);
  return open_;
}

std::string SimulatedUnit::lastError() const { return plugged_ ? std::string() : "T5 DSP not found."; }

void SimulatedUnit::setChangeCallback(std::function<void()> onChange) {
  std::scoped_lock l(mutex_);
  onChange_ = std::move(onChange);
}

void SimulatedUnit::notifyChange() {
  if (onChange_) onChange_();
}

void SimulatedUnit::unplug() {
  std::scoped_lock l(mutex_);
  plugged_ = false;
  open_ = false;
  replies_.clear();
  measurement_ = {};
  wizardMode_ = false;
  notifyChange();
  replyReady_.notify_all();
}

void SimulatedUnit::plug() {
  std::scoped_lock l(mutex_);
  if (plugged_) return;
  plugged_ = true;
  running_ = flash_;  // power comes back: the unit starts from what it stored
  notifyChange();
}

void SimulatedUnit::setFaults(const FaultPlan& plan) {
  std::scoped_lock l(mutex_);
  faults_ = plan;
}

void SimulatedUnit::setHeadUnitEqualised(bool equalised) {
  std::scoped_lock l(mutex_);
  config_.headUnitEqualised = equalised;
}

void SimulatedUnit::setMeasureStepMs(int ms) {
  std::scoped_lock l(mutex_);
  config_.measureStepMs = ms;
}

int SimulatedUnit::packetsReceived() const {
  std::scoped_lock l(mutex_);
  return packets_;
}

std::vector<PacketLogEntry> SimulatedUnit::packetLog() const {
  std::scoped_lock l(mutex_);
  return log_;
}

void SimulatedUnit::clearPacketLog() {
  std::scoped_lock l(mutex_);
  log_.clear();
}

UnitState SimulatedUnit::running() const {
  std::scoped_lock l(mutex_);
  return running_;
}

UnitState SimulatedUnit::flash() const {
  std::scoped_lock l(mutex_);
  return flash_;
}

void SimulatedUnit::setRunning(const UnitState& s) {
  std::scoped_lock l(mutex_);
  running_ = s;
}

bool SimulatedUnit::inLoader() const {
  std::scoped_lock l(mutex_);
  return loader_;
}

std::array<std::uint8_t, 4> SimulatedUnit::firmwareVersion() const {
  std::scoped_lock l(mutex_);
  return config_.firmware;
}

std::map<std::uint32_t, std::uint8_t> SimulatedUnit::programMemory() const {
  std::scoped_lock l(mutex_);
  return memory_;
}

std::vector<std::uint8_t> SimulatedUnit::auxiliaryBlock() const {
  std::scoped_lock l(mutex_);
  return aux_;
}

int SimulatedUnit::programCompleteCount() const {
  std::scoped_lock l(mutex_);
  return programCompletes_;
}

HidIo SimulatedUnit::write(std::span<const std::uint8_t, platform::kHidReportSize> report, int) {
  std::scoped_lock l(mutex_);
  if (!plugged_ || !open_) return HidIo::Failed;
  ++packets_;
  const std::span<const std::uint8_t> packet = report.subspan(1);
  if (log_.size() < 200000) log_.push_back({Clock::now(), true, {packet.begin(), packet.end()}});
  handle(packet);
  if (packets_ == faults_.unplugAfterPacket) {
    plugged_ = false;
    open_ = false;
    replies_.clear();
    measurement_ = {};
    notifyChange();
  }
  replyReady_.notify_all();
  return HidIo::Ok;
}

HidIo SimulatedUnit::read(std::span<std::uint8_t, platform::kHidReportSize> report, int timeoutMs) {
  std::unique_lock l(mutex_);
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  while (true) {
    if (!plugged_ || !open_) return HidIo::Failed;
    const auto now = Clock::now();
    pollMeasurement(now);
    if (!replies_.empty() && replies_.front().due <= now) {
      PendingReply r = std::move(replies_.front());
      replies_.pop_front();
      std::fill(report.begin(), report.end(), 0);
      std::copy(r.bytes.begin(), r.bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(r.bytes.size(), 64)),
                report.begin() + 1);
      if (log_.size() < 200000) log_.push_back({now, false, r.bytes});
      // The unit leaves for its update loader once it has answered the switch.
      if (r.bytes[0] == Cmd::EnterLoader && !loader_) {
        loader_ = true;
        wizardMode_ = false;
        notifyChange();
        notifyChange();
      }
      return HidIo::Ok;
    }
    if (now >= deadline) return HidIo::TimedOut;
    auto wake = deadline;
    if (!replies_.empty()) wake = std::min(wake, replies_.front().due);
    if (measurement_.running)
      wake = std::min(wake, measurement_.start + std::chrono::milliseconds(config_.measureStepMs *
                                                                            static_cast<int>(measurement_.next + 1)));
    replyReady_.wait_until(l, wake);
  }
}

void SimulatedUnit::reply(std::vector<std::uint8_t> bytes) {
  const int n = packets_;
  if (n == faults_.dropReplyTo) return;
  if (n == faults_.corruptReplyTo) {
    if (bytes.size() > 1) bytes[1] ^= 0x5A;
    else bytes[0] ^= 0xFF;
  }
  auto due = Clock::now();
  if (n == faults_.delayReplyTo) due += std::chrono::milliseconds(faults_.delayMs);
  replies_.push_back({std::move(bytes), due});
}

void SimulatedUnit::pollMeasurement(Clock::time_point now) {
  if (!measurement_.running) return;
  while (measurement_.running) {
    const auto due = measurement_.start + std::chrono::milliseconds(config_.measureStepMs *
                                                                    static_cast<int>(measurement_.next + 1));
    if (now < due) return;
    if (measurement_.next < measurement_.outputs.size()) {
      const int output = measurement_.outputs[measurement_.next];
      replies_.push_back({{Cmd::TestProgress, static_cast<std::uint8_t>(0x80 | output)}, due});
      ++measurement_.next;
    } else {
      const std::uint8_t status = measurement_.deEqualise ? 0x00 : (config_.headUnitEqualised ? 0x40 : 0x00);
      replies_.push_back({{Cmd::TestProgress, status}, due});
      measurement_.running = false;
    }
  }
}

void SimulatedUnit::handle(std::span<const std::uint8_t> packet) {
  const std::uint8_t command = packet[0];
  if (command == Cmd::Identify) {
    reply({Cmd::Identify, 11, config_.firmware[0], config_.firmware[1], config_.firmware[2], config_.firmware[3],
           static_cast<std::uint8_t>(config_.expansion ? 1 : 0), static_cast<std::uint8_t>(loader_ ? 1 : 0),
           config_.loaderVersion[0], config_.loaderVersion[1], config_.loaderVersion[2], config_.loaderVersion[3]});
    return;
  }
  if (loader_ && command != Cmd::Serial) handleLoader(packet);
  else handleApplication(packet);
}

void SimulatedUnit::leaveLoader() {
  // An auxiliary block tagged 'V' carries the new firmware's version.
  std::size_t at = 0;
  for (int b = 0; b < 9 && at + 3 <= aux_.size(); ++b) {
    const std::uint8_t tag = aux_[at];
    const std::size_t n = static_cast<std::size_t>(aux_[at + 1] | aux_[at + 2] << 8);
    if (tag == 'V' && n >= 4 && at + 3 + 4 <= aux_.size())
      std::copy(aux_.begin() + static_cast<std::ptrdiff_t>(at + 3), aux_.begin() + static_cast<std::ptrdiff_t>(at + 7),
                config_.firmware.begin());
    at += 3 + n;
  }
  loader_ = false;
  saveStateFile();
  replies_.clear();
  notifyChange();
  notifyChange();
}

void SimulatedUnit::handleLoader(std::span<const std::uint8_t> p) {
  switch (p[0]) {
    case Cmd::LoaderQuery: {
      std::vector<std::uint8_t> r(64, 0);
      r[0] = Cmd::LoaderQuery;
      r[1] = kPacketDataSize;
      r[2] = 2;
      std::size_t at = 3;
      for (const Region& g : kRegions) {
        r[at] = g.type;
        device::putU32le(r, at + 1, g.start);
        device::putU32le(r, at + 5, g.length);
        at += 9;
      }
      r[at] = 0xFF;
      reply(std::move(r));
      break;
    }
    case Cmd::LoaderErase:
      memory_.clear();
      break;
    case Cmd::LoaderProgram: {
      const std::uint32_t address = device::getU32le(p, 1);
      const std::size_t n = std::min<std::size_t>(p[5], kPacketDataSize);
      const std::span<const std::uint8_t> data = p.subspan(64 - n, n);
      for (std::size_t k = 0; k < n; ++k) memory_[address * 2 + static_cast<std::uint32_t>(k)] = data[k];
      break;
    }
    case Cmd::LoaderProgramComplete:
      ++programCompletes_;
      break;
    case Cmd::LoaderAuxBegin:
      aux_.clear();
      reply({Cmd::LoaderAuxBegin});
      break;
    case Cmd::LoaderAuxChunk: {
      const std::uint32_t offset = device::getU32le(p, 1);
      const std::size_t n = std::min<std::size_t>(p[5], kPacketDataSize);
      if (offset > 65536) break;
      if (aux_.size() < offset + n) aux_.resize(offset + n);
      std::copy(p.begin() + 6, p.begin() + 6 + static_cast<std::ptrdiff_t>(n), aux_.begin() + offset);
      std::vector<std::uint8_t> r(5, 0);
      r[0] = Cmd::LoaderAuxChunk;
      device::putU32le(r, 1, offset + static_cast<std::uint32_t>(n));
      reply(std::move(r));
      break;
    }
    case Cmd::LoaderFinish:
      break;
    case Cmd::LoaderReset:
      leaveLoader();
      break;
    default:
      break;
  }
}

void SimulatedUnit::handleApplication(std::span<const std::uint8_t> p) {
  const std::uint8_t command = p[0];
  const bool request = p[1] == device::kRequestMarker;
  if (!request && p[1] != device::kWriteMarker) return;
  const int preset = p[2];
  const int channel = p[3];
  auto& chans = running_.presets;
  const auto ch = [&]() -> ChannelState& {
    return chans[static_cast<std::size_t>(preset)][static_cast<std::size_t>(channel)];
  };
  const auto u32reply = [this](std::uint8_t c, std::uint32_t v) {
    std::vector<std::uint8_t> r(5, 0);
    r[0] = c;
    device::putU32(r, 1, v);
    reply(std::move(r));
  };

  if (!request) {
    switch (command) {
      case Cmd::SubVol: running_.subVolPattern = device::getU32(p, 2); break;
      case Cmd::Volume: running_.volumePattern = device::getU32(p, 2); break;
      case Cmd::ExternalSources: std::copy(p.begin() + 2, p.begin() + 5, running_.externalSources.begin()); break;
      case Cmd::WorkingMode: running_.workingMode = p[2]; break;
      case Cmd::EqBand:
        if (validIndex(preset, channel) && p[4] < 31) {
          ch().eqGain[p[4]] = device::getI32(p, 5);
          ch().eqMark[p[4]] = p[9];
        }
        break;
      case Cmd::Crossover:
        if (validIndex(preset, channel)) std::copy(p.begin(), p.begin() + 64, ch().crossover.begin());
        break;
      case Cmd::Delay:
        if (validIndex(preset, channel)) {
          ch().distance = static_cast<std::int16_t>(device::getU16(p, 8));
          ch().fineDelay = static_cast<std::int16_t>(device::getU16(p, 10));
          ch().delay = static_cast<std::int16_t>(device::getU16(p, 12));
        }
        break;
      case Cmd::EqSwitches:
        if (preset >= 0 && preset < 2) {
          running_.eqOnMask[static_cast<std::size_t>(preset)] = p[3];
          running_.eqLinkMask[static_cast<std::size_t>(preset)] = p[4];
        }
        break;
      case Cmd::MuteMask: running_.muteMask = p[2]; break;
      case Cmd::InputSource: running_.sourceCode = p[2]; break;
      case Cmd::ActivePreset: running_.activePreset = p[2]; break;
      case Cmd::OutputLevel:
        if (validIndex(preset, channel)) ch().levelPattern = device::getU32(p, 4);
        break;
      case Cmd::ListeningPoints: running_.listeningPoints = p[2]; break;
      case Cmd::InputConfig:
        running_.inputType = p[2];
        std::copy(p.begin() + 3, p.begin() + 6, running_.inputEnables.begin());
        break;
      case Cmd::ChannelMap: std::copy(p.begin(), p.begin() + 42, running_.channelMap.begin()); break;
      case Cmd::UnitDelays:
        running_.startupDelay = device::getU16(p, 2);
        running_.shutdownDelay = device::getU16(p, 4);
        break;
      case Cmd::SourceOptions:
        running_.options = {p[2], p[3]};
        break;
      case Cmd::WizardFinished:
      case Cmd::KeepAlive:
      default:
        break;
    }
    return;
  }

  switch (command) {
    case Cmd::SubVol: u32reply(command, running_.subVolPattern); break;
    case Cmd::Volume: u32reply(command, running_.volumePattern); break;
    case Cmd::Serial: {
      std::vector<std::uint8_t> r(15, 0);
      r[0] = command;
      std::copy(config_.serial.begin(), config_.serial.end(), r.begin() + 1);
      reply(std::move(r));
      break;
    }
    case Cmd::EnterLoader: reply({command}); break;
    case Cmd::RemoteVersion:
      reply({command, config_.remote[0], config_.remote[1], 1, 2});
      break;
    case Cmd::WorkingMode: reply({command, running_.workingMode}); break;
    case Cmd::EqBand: {
      const int band = p[4];
      if (!validIndex(preset, channel) || band > 30) break;
      std::vector<std::uint8_t> r(9, 0);
      r[0] = command;
      r[1] = static_cast<std::uint8_t>(preset);
      r[2] = static_cast<std::uint8_t>(channel);
      r[3] = static_cast<std::uint8_t>(band);
      device::putI32(r, 4, ch().eqGain[static_cast<std::size_t>(band)]);
      r[8] = ch().eqMark[static_cast<std::size_t>(band)];
      reply(std::move(r));
      break;
    }
    case Cmd::Crossover:
      if (!validIndex(preset, channel)) break;
      reply({command, static_cast<std::uint8_t>(preset), static_cast<std::uint8_t>(channel), ch().crossover[60],
             ch().crossover[61], ch().crossover[62], ch().crossover[63]});
      break;
    case Cmd::Delay: {
      if (!validIndex(preset, channel)) break;
      std::vector<std::uint8_t> r(9, 0);
      r[0] = command;
      r[1] = static_cast<std::uint8_t>(preset);
      r[2] = static_cast<std::uint8_t>(channel);
      device::putU16(r, 3, static_cast<std::uint16_t>(ch().distance));
      device::putU16(r, 5, static_cast<std::uint16_t>(ch().fineDelay));
      device::putU16(r, 7, static_cast<std::uint16_t>(ch().delay));
      reply(std::move(r));
      break;
    }
    case Cmd::EqSwitches:
      if (preset < 0 || preset > 1) break;
      reply({command, static_cast<std::uint8_t>(preset), running_.eqOnMask[static_cast<std::size_t>(preset)],
             running_.eqLinkMask[static_cast<std::size_t>(preset)]});
      break;
    case Cmd::MuteMask: reply({command, running_.muteMask}); break;
    case Cmd::InputSource: reply({command, running_.sourceCode}); break;
    case Cmd::ActivePreset: reply({command, running_.activePreset}); break;
    case Cmd::OutputLevel: {
      if (!validIndex(preset, channel)) break;
      std::vector<std::uint8_t> r(7, 0);
      r[0] = command;
      r[1] = static_cast<std::uint8_t>(preset);
      r[2] = static_cast<std::uint8_t>(channel);
      device::putU32(r, 3, ch().levelPattern);
      reply(std::move(r));
      break;
    }
    case Cmd::EqTest:
    case Cmd::DeEqualise: {
      reply({command});
      measurement_ = {};
      measurement_.running = true;
      measurement_.deEqualise = command == Cmd::DeEqualise;
      measurement_.start = Clock::now();
      for (int o = 0; o < 8; ++o)
        if (running_.channelMap[static_cast<std::size_t>(10 + o)] != 0xFF) measurement_.outputs.push_back(o);
      break;
    }
    case Cmd::Unused133: reply({command}); break;
    case Cmd::ListeningPoints: reply({command, running_.listeningPoints}); break;
    case Cmd::EnterWizard:
      wizardMode_ = true;
      reply({command});
      break;
    case Cmd::InputConfig:
      reply({command, running_.inputType, running_.inputEnables[0], running_.inputEnables[1],
             running_.inputEnables[2]});
      break;
    case Cmd::ChannelMap: {
      std::vector<std::uint8_t> r(41, 0);
      r[0] = command;
      std::copy(running_.channelMap.begin() + 2, running_.channelMap.begin() + 42, r.begin() + 1);
      reply(std::move(r));
      break;
    }
    case Cmd::OpenReadBack: reply({command, 1}); break;
    case Cmd::Unused166: reply({command, 0}); break;
    case Cmd::LeaveWizard:
      wizardMode_ = false;
      measurement_ = {};
      reply({command});
      break;
    case Cmd::UnitDelays: {
      std::vector<std::uint8_t> r(5, 0);
      r[0] = command;
      device::putU16(r, 1, running_.startupDelay);
      device::putU16(r, 3, running_.shutdownDelay);
      reply(std::move(r));
      break;
    }
    case Cmd::Finalize:
      flash_ = running_;
      saveStateFile();
      reply({command, 1, 0});
      break;
    case Cmd::FactoryReset:
      flash_ = factoryState();
      running_ = flash_;
      saveStateFile();
      reply({command, 1, 0});
      break;
    case Cmd::SourceOptions: reply({command, running_.options[0], running_.options[1]}); break;
    default:
      break;
  }
}

}  // namespace t5::sim
