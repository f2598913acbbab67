/*
 * Emulates a USB HID DSP unit in software: host reports written through any open handle are
 * counted, logged and dispatched to either the update-loader or the application command set, which
 * edit the running state and queue replies. Every reply goes through sendReport into the reply
 * queue of each open handle, and readFor hands queued replies out once they are due. It also wakes
 * on timers for wizard measurements and the pending switch into the loader. All shared state is
 * guarded by mutex_; change notifications are only counted while it is held and are delivered by
 * deliverNotes after it is released. Commands that must persist set save_, and writeFrom then runs
 * the save through the locked state file with the mutex dropped before it answers.
 */
#include "simulated_unit.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "device/command_table.h"
#include "device/encoding.h"
#include "device/packets.h"
#include "model/byte_io.h"
#include "model/setup.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"

namespace t5::sim {

namespace Cmd = device::Cmd;
using platform::HidIo;
using Clock = std::chrono::steady_clock;

namespace {

// Version 1 files have no flags byte: their firmware counts as installed.
constexpr char kStateMagicV1[8] = {'T', '5', 'S', 'I', 'M', 'S', 'T', '1'};
// Current file layout: these 8 bytes, 4 firmware bytes, one flags byte, then the state exactly as
// writeState lays it out.
constexpr char kStateMagic[8] = {'T', '5', 'S', 'I', 'M', 'S', 'T', '2'};
// The only flag bit a file may carry; readStateFile rejects a flags byte with any other bit set.
constexpr std::uint8_t kFirmwareInstalledFlag = 1;
// 1 << 20 bytes caps how much of a state file is read.
constexpr std::size_t kMaxStateFileBytes = 1 << 20;
// Data bytes per loader block: reported by the loader query and used to cap the count byte of
// program and auxiliary packets.
constexpr std::uint8_t kPacketDataSize = 58;


// Field order and widths here must match readState exactly; a field added to only one side makes
// every file fail the remaining() == 0 check in readStateFile.
void writeState(ByteWriter& w, const UnitState& s) {
  for (const auto& preset : s.presets)
    for (const ChannelState& c : preset) {
      w.bytes(c.crossover);
      for (std::int32_t g : c.eqGain) w.i32(g);
      w.bytes(c.eqMark);
      // Signed values are stored as their 16-bit pattern and cast back on load, so -5 goes out as
      // 0xFFFB and returns as -5.
      w.u16(static_cast<std::uint16_t>(c.distance));
      w.u16(static_cast<std::uint16_t>(c.fineDelay));
      w.u16(static_cast<std::uint16_t>(c.delay));
      w.u32(c.levelPattern);
    }
  w.bytes(s.eqOnMask);
  w.bytes(s.eqLinkMask);
  w.u32(s.volumePattern);
  w.u32(s.subVolPattern);
  // These six bytes must stay in the same order as the pointer list in readState.
  for (std::uint8_t b : {s.muteMask, s.sourceCode, s.activePreset, s.workingMode, s.listeningPoints, s.inputType})
    w.u8(b);
  w.bytes(s.inputEnables);
  w.bytes(s.externalSources);
  w.bytes(s.channelMap);
  w.u16(s.startupDelay);
  w.u16(s.shutdownDelay);
  w.bytes(s.options);
}

// There are no early returns: every field is attempted and only the reader's final ok() decides,
// so a caller must discard s when this returns false.
bool readState(ByteReader& in, UnitState& s) {
  for (auto& preset : s.presets)
    for (ChannelState& c : preset) {
      in.bytes(c.crossover);
      for (std::int32_t& g : c.eqGain) in.i32(g);
      in.bytes(c.eqMark);
      // One scratch value is reused for the three signed 16-bit fields, which are read as unsigned
      // and cast back.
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
  // Pointers let the loop write into s's fields; copying the bytes by value would lose the reads.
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

// The bounds match UnitState::presets (2 presets of 8 channels) and guard every ch() access in
// handleApplication.
bool validIndex(int preset, int channel) { return preset >= 0 && preset < 2 && channel >= 0 && channel < 8; }

// Missing is kept apart from Error so that an absent file can mean a factory unit while a bad file
// is reported.
enum class Found { Missing, Ok, Error };

template <typename Stored>
Found readStateFile(const std::string& path, Stored& out, std::string& error) {
  std::error_code ec;
  // symlink_status does not follow links, so only a path with nothing at all counts as missing; a
  // dangling link goes on to the read and is reported as an error.
  if (std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found)
    return Found::Missing;  // a unit fresh from the factory
  std::vector<std::uint8_t> bytes;
  // readWholeFile is limited to kMaxStateFileBytes.
  const platform::FileResult r = platform::readWholeFile(path, kMaxStateFileBytes, bytes);
  if (!r.ok) {
    error = r.error;
    return Found::Error;
  }
  ByteReader in(bytes);
  std::array<std::uint8_t, 8> magic{};
  Stored s;
  // Starts as installed so that version 1 files, which have no flags byte, load as having
  // firmware.
  std::uint8_t flags = kFirmwareInstalledFlag;
  // Both versions put the 4 firmware bytes right after the magic.
  bool ok = in.bytes(magic) && in.bytes(s.firmware);
  const bool v1 = ok && std::memcmp(magic.data(), kStateMagicV1, 8) == 0;
  ok = ok && (v1 || std::memcmp(magic.data(), kStateMagic, 8) == 0);
  // Only version 2 files carry the flags byte; any unknown bit makes the file invalid.
  if (ok && !v1) ok = in.u8(flags) && (flags & ~kFirmwareInstalledFlag) == 0;
  // Trailing bytes, or a file shorter than the layout, fail here, so only an exact state file is
  // accepted.
  ok = ok && readState(in, s.flash) && in.remaining() == 0;
  if (!ok) {
    error = "'" + path + "' is not a simulated unit's state file";
    return Found::Error;
  }
  s.firmwareInstalled = (flags & kFirmwareInstalledFlag) != 0;
  // out is assigned only on success; on Missing or Error the caller's value is left untouched,
  // which saveStateFile relies on.
  out = s;
  return Found::Ok;
}

}  // namespace

// Builds the factory state once per process from Setup's factory reset and returns copies of it.
UnitState SimulatedUnit::factoryState() {
  // Designing the factory setup is the slow part of powering a unit up: once per process.
  static const UnitState factory = [] {
    auto setup = std::make_unique<Setup>();
    setup->resetToFactory();
    UnitState s;
    for (int p = 0; p < 2; ++p) {
      for (int o = 0; o < 8; ++o) {
        const ChannelRecord& r = setup->model.record(p, o);
        ChannelState& c = s.presets[static_cast<std::size_t>(p)][static_cast<std::size_t>(o)];
        // The crossover is kept as the whole packet the program would write, in the same form a
        // Crossover write stores, so a crossover read answers consistently whether the data came
        // from the factory or from the host.
        const device::Packet x = device::buildCrossover(p, o, r.crossover);
        std::copy(x.begin(), x.end(), c.crossover.begin());
        c.levelPattern = device::gainPattern(setup->levels.level(p, o));
        // Bit o of a preset's mask stands for output o, e.g. output 3 sets 0x08.
        if (r.eqOff == 0) s.eqOnMask[static_cast<std::size_t>(p)] |= static_cast<std::uint8_t>(1u << o);
        if (r.eqLink) s.eqLinkMask[static_cast<std::size_t>(p)] |= static_cast<std::uint8_t>(1u << o);
      }
    }
    s.volumePattern = device::gainPattern(0.0);
    s.subVolPattern = device::gainPattern(0.0);
    // The channel map is built from the kOutputCount records that begin at preset 0, output 0.
    const device::Packet map = device::buildChannelMap(
        std::span<const ChannelRecord, kOutputCount>(&setup->model.record(0, 0), kOutputCount));
    std::copy(map.begin(), map.end(), s.channelMap.begin());
    return s;
  }();
  return factory;
}

// The order matters: factory flash comes first so a missing or bad file still leaves a usable
// flash; running_ is copied after the load, and loader_ is decided only once firmwareInstalled_
// may have come from the file.
SimulatedUnit::SimulatedUnit(UnitConfig config) : config_(std::move(config)) {
  flash_ = factoryState();
  if (!config_.stateFile.empty()) loadStateFile();
  running_ = flash_;
  loader_ = config_.loaderMode || !firmwareInstalled_;
  // primary_ is registered like any secondPort so that sendReport reaches it too.
  handles_.push_back(&primary_);
}

SimulatedUnit::~SimulatedUnit() = default;

// On a lock or read failure, flash_, firmware and firmwareInstalled_ keep their factory values and
// the reason is kept in stateError_; construction goes on.
void SimulatedUnit::loadStateFile() {
  const platform::FileLock lock(config_.stateFile);
  if (!lock.locked()) {
    stateError_ = lock.error();
    return;
  }
  Stored s;
  if (readStateFile(config_.stateFile, s, stateError_) != Found::Ok) return;
  flash_ = s.flash;
  config_.firmware = s.firmware;
  firmwareInstalled_ = s.firmwareInstalled;
}

// Without a state file the save counts as done. Otherwise it holds the file lock across read,
// merge and replace, so two processes cannot interleave their saves.
bool SimulatedUnit::saveStateFile(const SaveJob& job, std::string& error) const {
  if (config_.stateFile.empty()) return true;
  const platform::FileLock lock(config_.stateFile);
  if (!lock.locked()) {
    error = lock.error();
    return false;
  }
  // What another process saved since this one started stays; only the part
  // this save is about is replaced.
  Stored file = job.stored;
  switch (readStateFile(config_.stateFile, file, error)) {
    case Found::Error: return false;
    // A missing file is written whole from the job, flash and firmware both.
    case Found::Missing: file = job.stored; break;
    case Found::Ok: break;
  }
  // Only the part this job is about replaces the disk copy: a finalize here keeps a firmware
  // update another process saved, and the other way round.
  if (job.part == SaveJob::Flash) {
    file.flash = job.stored.flash;
  } else {
    file.firmware = job.stored.firmware;
    file.firmwareInstalled = job.stored.firmwareInstalled;
  }
  ByteWriter w;
  // Always written in the current format, so saving a version 1 file upgrades it.
  w.bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(kStateMagic), 8));
  w.bytes(file.firmware);
  w.u8(file.firmwareInstalled ? kFirmwareInstalledFlag : 0);
  writeState(w, file.flash);
  // Replaced, never rewritten in place: a process killed mid-save leaves the
  // old state or the new one. A hard link to the file keeps the old state
  // and is a state file of its own from then on.
  const platform::FileResult r = platform::replaceFileAtomic(config_.stateFile, w.data());
  if (!r.ok) error = r.error;
  return r.ok;
}

SimulatedUnit::Stored SimulatedUnit::storedNow() const { return Stored{config_.firmware, firmwareInstalled_, flash_}; }

// The job is taken out of save_ before the lock is dropped for file I/O, so reads and other
// handles are not blocked by the disk and a new save can be queued meanwhile. flash_ changes only
// when the save succeeds, so a failed finalize or factory reset leaves the unit as it was;
// firmware jobs never touch flash_.
void SimulatedUnit::runSave(std::unique_lock<std::mutex>& l, int packet) {
  const SaveJob job = std::move(*save_);
  save_.reset();
  std::string error;
  l.unlock();
  const bool ok = saveStateFile(job, error);
  l.lock();
  if (!ok) stateError_ = error;
  if (job.part == SaveJob::Flash && ok) {
    flash_ = job.stored.flash;
    if (job.factoryReset) running_ = flash_;
  }
  // The outcome goes to the packet that asked for it, so fault settings for that packet number
  // also apply to this answer: 1 for success, 0 for failure, then a 0 byte.
  if (job.answer) replyTo(packet, {job.answer, static_cast<std::uint8_t>(ok ? 1 : 0), 0});
}

std::string SimulatedUnit::stateFileError() const {
  std::scoped_lock l(mutex_);
  return stateError_;
}

// --- handles ---

class SimulatedUnit::Handle : public platform::HidPort {
 public:
  // Registering in handles_ makes this handle receive every report the unit sends from now on.
  explicit Handle(SimulatedUnit& unit) : unit_(unit) {
    std::scoped_lock l(unit_.mutex_);
    unit_.handles_.push_back(&state_);
  }
  // deliverNotes calls copies of the shared callback objects outside the lock, so the callback is
  // emptied before the handle leaves handles_.
  ~Handle() override {
    state_.callback->set(nullptr);
    std::scoped_lock l(unit_.mutex_);
    std::erase(unit_.handles_, &state_);
  }
  bool present() override { return unit_.present(); }
  bool open() override {
    std::scoped_lock l(unit_.mutex_);
    return unit_.openFor(state_);
  }
  void close() override {
    std::scoped_lock l(unit_.mutex_);
    unit_.closeFor(state_);
  }
  bool isOpen() const override {
    std::scoped_lock l(unit_.mutex_);
    return state_.open;
  }
  HidIo write(std::span<const std::uint8_t, platform::kHidReportSize> report, int) override {
    std::unique_lock l(unit_.mutex_);
    const HidIo r = unit_.writeFrom(state_, report, l);
    // deliverNotes takes the mutex itself and runs callbacks that may call back into the unit, so
    // the lock must be released first.
    l.unlock();
    unit_.deliverNotes();
    return r;
  }
  HidIo read(std::span<std::uint8_t, platform::kHidReportSize> report, int timeoutMs) override {
    std::unique_lock l(unit_.mutex_);
    const HidIo r = unit_.readFor(state_, report, timeoutMs, l);
    l.unlock();
    unit_.deliverNotes();
    return r;
  }
  void setChangeCallback(std::function<void()> onChange) override { state_.callback->set(std::move(onChange)); }
  std::string lastError() const override { return unit_.lastError(); }

 private:
  SimulatedUnit& unit_;
  HandleState state_;
};

// Each call adds another handle registered with this unit; the handle refers to the unit, so the
// unit must outlive it.
std::unique_ptr<platform::HidPort> SimulatedUnit::secondPort() { return std::make_unique<Handle>(*this); }

// Polling here lets a pending switch into the loader take effect even when nobody reads.
bool SimulatedUnit::present() {
  bool plugged = false;
  {
    std::scoped_lock l(mutex_);
    pollLoaderSwitch(Clock::now());
    plugged = plugged_;
  }
  deliverNotes();
  return plugged;
}

bool SimulatedUnit::open() {
  bool opened = false;
  {
    std::scoped_lock l(mutex_);
    pollLoaderSwitch(Clock::now());
    opened = openFor(primary_);
  }
  deliverNotes();
  return opened;
}

void SimulatedUnit::close() {
  std::scoped_lock l(mutex_);
  closeFor(primary_);
}

bool SimulatedUnit::isOpen() const {
  std::scoped_lock l(mutex_);
  return primary_.open;
}

HidIo SimulatedUnit::write(std::span<const std::uint8_t, platform::kHidReportSize> report, int) {
  std::unique_lock l(mutex_);
  const HidIo r = writeFrom(primary_, report, l);
  l.unlock();
  deliverNotes();
  return r;
}

HidIo SimulatedUnit::read(std::span<std::uint8_t, platform::kHidReportSize> report, int timeoutMs) {
  std::unique_lock l(mutex_);
  const HidIo r = readFor(primary_, report, timeoutMs, l);
  l.unlock();
  deliverNotes();
  return r;
}

std::string SimulatedUnit::lastError() const {
  std::scoped_lock l(mutex_);
  // The message depends only on whether the unit is plugged in.
  return plugged_ ? std::string() : "T5 DSP not found.";
}

void SimulatedUnit::setChangeCallback(std::function<void()> onChange) { primary_.callback->set(std::move(onChange)); }

bool SimulatedUnit::openFor(HandleState& h) {
  if (!plugged_) return false;
  h.open = true;
  // Clearing also drops replies queued while the handle was closed and then reopened.
  h.replies.clear();  // a new handle hears only what the unit sends from now on
  return true;
}

void SimulatedUnit::closeFor(HandleState& h) {
  h.open = false;
  h.replies.clear();
}

// Each pending note calls every registered handle's callback once: two notes after a restart with
// two handles make four calls. The callbacks are copied under the lock and run without it.
void SimulatedUnit::deliverNotes() {
  std::vector<std::shared_ptr<platform::ChangeCallback>> callbacks;
  int n = 0;
  {
    std::scoped_lock l(mutex_);
    n = notes_;
    notes_ = 0;
    if (n == 0) return;
    for (HandleState* h : handles_) callbacks.push_back(h->callback);
  }
  for (int i = 0; i < n; ++i)
    for (const auto& c : callbacks) c->notify();
}

// Closing every handle drops their queued replies; the measurement and any pending loader switch
// end, and waiting readers are woken so they see the unplug and return Failed.
void SimulatedUnit::unplugLocked() {
  plugged_ = false;
  for (HandleState* h : handles_) closeFor(*h);
  measurement_ = {};
  loaderSwitchAt_.reset();
  wizardMode_ = false;
  notifyChange();
  replyReady_.notify_all();
}

void SimulatedUnit::unplug() {
  {
    std::scoped_lock l(mutex_);
    if (!plugged_) return;
    unplugLocked();
  }
  deliverNotes();
}

// With Cable, running_ and loader_ stay as they were, as for a unit that kept its power.
void SimulatedUnit::plug(Reinsert how) {
  {
    std::scoped_lock l(mutex_);
    if (plugged_) return;
    plugged_ = true;
    if (how == Reinsert::PowerCycle) {
      running_ = flash_;  // power comes back: the unit starts from what it stored
      loader_ = config_.loaderMode || !firmwareInstalled_;
    }
    notifyChange();
  }
  deliverNotes();
}

// Runs with the lock held (from LoaderReset). A unit without firmware comes back in the loader.
// Queued replies are dropped because the unit starts afresh.
void SimulatedUnit::restart() {
  running_ = flash_;
  loader_ = config_.loaderMode || !firmwareInstalled_;
  wizardMode_ = false;
  measurement_ = {};
  loaderSwitchAt_.reset();
  for (HandleState* h : handles_) h->replies.clear();
  // It leaves the bus and comes back as what it now is.
  notifyChange();
  // Two notes: one for leaving the bus and one for coming back.
  notifyChange();
}

// Packet numbers in the plan are absolute, since packets_ is never reset, so a plan set later must
// use numbers beyond packetsReceived().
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
  // A switch whose time has passed counts as done even before any poll has carried it out.
  return loader_ || (loaderSwitchAt_ && Clock::now() >= *loaderSwitchAt_);
}

bool SimulatedUnit::firmwareInstalled() const {
  std::scoped_lock l(mutex_);
  return firmwareInstalled_;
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

HidIo SimulatedUnit::writeFrom(HandleState& h, std::span<const std::uint8_t, platform::kHidReportSize> report,
                               std::unique_lock<std::mutex>& l) {
  if (!plugged_ || !h.open) return HidIo::Failed;
  pollLoaderSwitch(Clock::now());
  // The refused write is not counted: with 4 packets received and timeOutWrite 5, this write times
  // out and the next write becomes packet 5 with no fault left.
  if (packets_ + 1 == faults_.timeOutWrite) {
    faults_.timeOutWrite = -1;
    return HidIo::TimedOut;
  }
  const int n = ++packets_;
  // Byte 0 of the report is dropped; the packet starts at the command byte.
  const std::span<const std::uint8_t> packet = report.subspan(1);
  // The log stops growing at 200000 entries.
  if (log_.size() < 200000) log_.push_back({Clock::now(), true, {packet.begin(), packet.end()}});
  // current_ lets reply() attribute answers to this packet number for the fault plan.
  current_ = n;
  handle(packet);
  // Saves queued by handle() run now, with the lock dropped inside runSave, before the write
  // returns.
  if (save_) runSave(l, n);
  // The unplug comes after handling, so packet N's reply is queued and then discarded when
  // unplugLocked closes the handles.
  if (n == faults_.unplugAfterPacket && plugged_) unplugLocked();
  replyReady_.notify_all();
  return HidIo::Ok;
}

HidIo SimulatedUnit::readFor(HandleState& h, std::span<std::uint8_t, platform::kHidReportSize> report, int timeoutMs,
                             std::unique_lock<std::mutex>& l) {
  // Negative time-outs become 0, which makes the call a single poll.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  while (true) {
    if (!plugged_ || !h.open) return HidIo::Failed;
    const auto now = Clock::now();
    pollMeasurement(now);
    pollLoaderSwitch(now);
    // Only the front reply is checked, so a delayed reply also holds back every reply queued after
    // it, as on a real bus.
    if (!h.replies.empty() && h.replies.front().due <= now) {
      PendingReply r = std::move(h.replies.front());
      h.replies.pop_front();
      std::fill(report.begin(), report.end(), 0);
      // The report is zeroed, then up to 64 reply bytes go after the report ID byte.
      std::copy(r.bytes.begin(), r.bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(r.bytes.size(), 64)),
                report.begin() + 1);
      return HidIo::Ok;
    }
    if (now >= deadline) return HidIo::TimedOut;
    // Sleeps until the earliest of the deadline, the front reply's due time, the loader switch and
    // the next measurement step; the loop re-checks everything after any wake-up.
    auto wake = deadline;
    if (!h.replies.empty()) wake = std::min(wake, h.replies.front().due);
    if (loaderSwitchAt_) wake = std::min(wake, *loaderSwitchAt_);
    if (measurement_.running)
      wake = std::min(wake, measurement_.start + std::chrono::milliseconds(config_.measureStepMs *
                                                                            static_cast<int>(measurement_.next + 1)));
    // wait_until releases the mutex while waiting, so writers can queue replies and notify.
    replyReady_.wait_until(l, wake);
  }
}

void SimulatedUnit::reply(std::vector<std::uint8_t> bytes) { replyTo(current_, std::move(bytes)); }

void SimulatedUnit::replyTo(int packet, std::vector<std::uint8_t> bytes) {
  if (packet == faults_.dropReplyTo) return;
  if (packet == faults_.corruptReplyTo) {
    // Corruption keeps the command byte and XORs byte 1 with a fixed mask; a one-byte reply has
    // its command byte inverted instead.
    if (bytes.size() > 1) bytes[1] ^= 0x5A;
    else bytes[0] ^= 0xFF;
  }
  auto due = Clock::now();
  // A delayed reply still arrives, just later than the reader's time-out may allow.
  if (packet == faults_.delayReplyTo) due += std::chrono::milliseconds(faults_.delayMs);
  sendReport(std::move(bytes), due);
}

void SimulatedUnit::sendReport(std::vector<std::uint8_t> bytes, Clock::time_point due) {
  // The log records the due time rather than the time of sending. Closed handles never receive
  // this report, even if they open later.
  if (log_.size() < 200000) log_.push_back({due, false, bytes});
  for (HandleState* h : handles_)
    if (h->open) h->replies.push_back({bytes, due});
  replyReady_.notify_all();
}

// Once the time has passed the switch happens once: a unit already in the loader only forgets it;
// otherwise the wizard and measurement end and two notes stand for leaving and rejoining the bus.
void SimulatedUnit::pollLoaderSwitch(Clock::time_point now) {
  if (!loaderSwitchAt_ || now < *loaderSwitchAt_) return;
  loaderSwitchAt_.reset();
  if (loader_) return;
  loader_ = true;
  wizardMode_ = false;
  measurement_ = {};
  notifyChange();
  notifyChange();
}

// Step k (from 0) is due at start + (k + 1) * measureStepMs: with 20 ms and outputs {0, 2, 5},
// progress for 0 comes at 20 ms, 2 at 40 ms, 5 at 60 ms and the final status at 80 ms. The loop
// catches up on missed steps and stamps each with its own due time.
void SimulatedUnit::pollMeasurement(Clock::time_point now) {
  while (measurement_.running) {
    const auto due = measurement_.start + std::chrono::milliseconds(config_.measureStepMs *
                                                                    static_cast<int>(measurement_.next + 1));
    if (now < due) return;
    if (measurement_.next < measurement_.outputs.size()) {
      const int output = measurement_.outputs[measurement_.next];
      sendReport({Cmd::TestProgress, static_cast<std::uint8_t>(0x80 | output)}, due);
      ++measurement_.next;
    } else {
      // 0x40 only for an equalisation test on an equalised head unit; a de-equalisation always
      // ends with 0x00.
      const std::uint8_t status = measurement_.deEqualise ? 0x00 : (config_.headUnitEqualised ? 0x40 : 0x00);
      sendReport({Cmd::TestProgress, status}, due);
      measurement_.running = false;
    }
  }
}

void SimulatedUnit::handle(std::span<const std::uint8_t> packet) {
  const std::uint8_t command = packet[0];
  if (command == faults_.ignoreCommand) return;
  // Identify is answered in both modes; its loader byte tells the host which mode the unit is in.
  if (command == Cmd::Identify) {
    reply({Cmd::Identify, 11, config_.firmware[0], config_.firmware[1], config_.firmware[2], config_.firmware[3],
           static_cast<std::uint8_t>(config_.expansion ? 1 : 0), static_cast<std::uint8_t>(loader_ ? 1 : 0),
           config_.loaderVersion[0], config_.loaderVersion[1], config_.loaderVersion[2], config_.loaderVersion[3]});
    return;
  }
  // Serial stays an application command even while in the loader.
  if (loader_ && command != Cmd::Serial) handleLoader(packet);
  else handleApplication(packet);
}

void SimulatedUnit::handleLoader(std::span<const std::uint8_t> p) {
  switch (p[0]) {
    // Reply: block size, a fixed 2, then 9-byte entries of type and little-endian start and
    // length, ended by 0xFF. With the entries starting at 3, a seventh would need 57 + 9 = 66 >=
    // 64 bytes, so at most six are listed.
    case Cmd::LoaderQuery: {
      std::vector<std::uint8_t> r(64, 0);
      r[0] = Cmd::LoaderQuery;
      r[1] = kPacketDataSize;
      r[2] = 2;
      std::size_t at = 3;
      for (const LoaderRegionInfo& g : config_.loaderRegions) {
        if (at + 9 >= r.size()) break;
        r[at] = g.type;
        device::putU32le(r, at + 1, g.start);
        device::putU32le(r, at + 5, g.length);
        at += 9;
      }
      r[at] = 0xFF;
      reply(std::move(r));
      break;
    }
    // No reply; the firmware's removal is saved right away, so an interrupted update leaves a unit
    // without firmware.
    case Cmd::LoaderErase:
      memory_.clear();
      firmwareInstalled_ = false;
      save_ = SaveJob{SaveJob::Firmware, storedNow(), 0, false};
      break;
    case Cmd::LoaderProgram: {
      // Addresses count two-byte words, hence address * 2 as byte address. The data sits at the
      // end of the 64-byte packet: 58 bytes fill 6..63, 10 bytes fill 54..63.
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
    // Data starts at byte 6; an offset beyond 65536 is ignored without a reply. The reply gives
    // the next offset: offset 116 with 58 bytes answers 174.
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
    case Cmd::LoaderFinish: {
      // An auxiliary block tagged 'V' carries the new firmware's version.
      std::size_t at = 0;
      // Walks at most 9 blocks of tag, 16-bit little-endian length and payload; every 'V' block
      // with at least four bytes overwrites the version, so the last one wins.
      for (int b = 0; b < 9 && at + 3 <= aux_.size(); ++b) {
        const std::uint8_t tag = aux_[at];
        const std::size_t n = static_cast<std::size_t>(aux_[at + 1] | aux_[at + 2] << 8);
        if (tag == 'V' && n >= 4 && at + 3 + 4 <= aux_.size())
          std::copy(aux_.begin() + static_cast<std::ptrdiff_t>(at + 3),
                    aux_.begin() + static_cast<std::ptrdiff_t>(at + 7), config_.firmware.begin());
        at += 3 + n;
      }
      // Firmware counts as installed only if some program data was written since the last erase.
      firmwareInstalled_ = !memory_.empty();
      save_ = SaveJob{SaveJob::Firmware, storedNow(), 0, false};
      break;
    }
    case Cmd::LoaderReset:
      restart();
      break;
    default:
      break;
  }
}

void SimulatedUnit::handleApplication(std::span<const std::uint8_t> p) {
  const std::uint8_t command = p[0];
  // Byte 1 decides read or write; any other value drops the packet silently.
  const bool request = p[1] == device::kRequestMarker;
  if (!request && p[1] != device::kWriteMarker) return;
  const int preset = p[2];
  const int channel = p[3];
  auto& chans = running_.presets;
  // ch() is evaluated lazily, so it is only called after validIndex has checked preset and
  // channel.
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
        // The whole 64-byte packet is stored; reads answer with bytes 60 to 63 of it.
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
          // Here byte 3 is the on mask, not a channel index, and byte 4 the link mask.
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
      // All 42 packet bytes are kept; reads return bytes 2 to 41, and a measurement uses bytes 10
      // to 17, one per output.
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
    case Cmd::EnterLoader: {
      // The unit leaves once its answer is on the bus, whether anyone reads
      // it in time or at all.
      auto at = Clock::now();
      // The switch is timed to match when the reply is due, a delay fault included;
      // pollLoaderSwitch carries it out whether or not the reply is read.
      if (current_ == faults_.delayReplyTo) at += std::chrono::milliseconds(faults_.delayMs);
      loaderSwitchAt_ = at;
      reply({command});
      break;
    }
    case Cmd::RemoteVersion:
      // The last two reply bytes are fixed.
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
      // The output being measured still reports before the unit turns to the request.
      if (measurement_.running && measurement_.next < measurement_.outputs.size())
        sendReport({Cmd::TestProgress, static_cast<std::uint8_t>(0x80 | measurement_.outputs[measurement_.next])},
                   Clock::now());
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
    case Cmd::Finalize: {
      // Nothing is answered here: runSave answers with the outcome once the running state has been
      // saved as flash.
      Stored s = storedNow();
      s.flash = running_;
      save_ = SaveJob{SaveJob::Flash, s, command, false};
      break;
    }
    case Cmd::FactoryReset: {
      Stored s = storedNow();
      // factoryReset true makes runSave also reset the running state, and only if the save
      // succeeded.
      s.flash = factoryState();
      save_ = SaveJob{SaveJob::Flash, s, command, true};
      break;
    }
    case Cmd::SourceOptions: reply({command, running_.options[0], running_.options[1]}); break;
    default:
      break;
  }
}

}  // namespace t5::sim
