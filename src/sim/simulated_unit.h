#pragma once

// A complete T5 DSP unit in software, behind the same HidPort the real unit
// uses. What the program relies on is answered exactly as documented: every
// request of the command table with its reply layout, writes stored, the
// update loader's commands with memory regions and the auxiliary block.
// Where the real unit's inner working is unknown, this unit's own choices:
//
// - Storage: a running state and a flash copy. Power-on (construction)
//   loads the flash; finalize (201) copies the running state into flash and
//   answers status bytes 1, 0; factory reset (214) restores the factory state
//   in both and answers 1. With a state file, the flash, the firmware version
//   and whether a firmware is installed live in that file and survive
//   between processes.
// - State file: a missing file is a unit fresh from the factory; a file that
//   cannot be read, is not a regular file or is not exactly a state file is
//   an error (stateFileError), never a factory unit. Each load and save holds
//   an exclusive lock (FileLock: "<state file>.lock" beside the file its
//   links lead to, so a link and the real path share it), and a save first
//   reloads the file and replaces only what changed (the flash, or the
//   firmware), so processes sharing one state file do not undo each other's
//   finalize or update. A save replaces the file by a rename and never
//   rewrites it in place, so a process killed mid-save leaves the old state
//   or the new; a hard link to the file keeps the old state.
//   When the file cannot be saved, the unit behaves as if its flash could
//   not be written: finalize answers 0, 0 and factory reset 0, nothing
//   changes, and stateFileError says why.
// - Factory state: the program's factory layout (Reset Settings) with its
//   default designs, levels of -3 dB, Volume 0 dB, Sub Vol 0 dB.
// - Wizard: 162 enters the wizard mode, 130 and 131 start a measurement that
//   reports one output finished (132, 0x80 | output) every measureStepMs for
//   each output of the channel map, then a final status: 0x40 when the head
//   unit is equalised (130), 0x00 otherwise and for a finished
//   de-equalisation (131). 180 leaves the wizard mode; 180 during a
//   measurement still lets the output under way report (132) before it is
//   answered, so a progress report arrives between request and reply.
// - Update loader: 48 switches to the loader once its reply is sent (also
//   when that reply is late or lost); the unit disconnects and comes back in
//   loader mode (two change notifications). The loader reports the
//   regions of UnitConfig (up to six; by default program memory and a small
//   configuration area), 58 data bytes
//   per block, no reply to erase (4), program (5), program complete (6),
//   finish (18) or reset (8); the reply to the query (2) doubles as "erase
//   done". Erase removes the firmware; finish installs what was programmed
//   (the new version comes from an auxiliary block with tag 'V' (0x56) and
//   four version bytes, if any) and saves it to the state file, in rescue
//   mode too. Reset restarts the unit: into its firmware when one is
//   installed, otherwise back into the loader, as a unit erased and never
//   finished would.
// - Reports are shared as on hidraw: every open handle (this unit, and each
//   secondPort) receives every report the unit sends, whoever asked.
// - Unknown commands and malformed packets are ignored without a reply.
//
// Faults (setFaults) make it behave like troubled hardware: an unplug after
// a given packet, a reply dropped, delayed past its time-out (it arrives
// late, as on a real bus) or corrupted, and a write that times out.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/hid_port.h"

namespace t5::sim {

struct ChannelState {
  std::array<std::uint8_t, 64> crossover{};  // the last crossover packet as written
  std::array<std::int32_t, 31> eqGain{};     // Q26 dB
  std::array<std::uint8_t, 31> eqMark{};
  std::int16_t distance = 0, fineDelay = 0, delay = 0;
  std::uint32_t levelPattern = 0;
  bool operator==(const ChannelState&) const = default;
};

struct UnitState {
  std::array<std::array<ChannelState, 8>, 2> presets{};
  std::array<std::uint8_t, 2> eqOnMask{}, eqLinkMask{};
  std::uint32_t volumePattern = 0, subVolPattern = 0;
  std::uint8_t muteMask = 0, sourceCode = 0xFF, activePreset = 0, workingMode = 1, listeningPoints = 0;
  std::uint8_t inputType = 0;
  std::array<std::uint8_t, 3> inputEnables{1, 1, 1};
  std::array<std::uint8_t, 3> externalSources{1, 1, 1};
  std::array<std::uint8_t, 42> channelMap{};  // the last channel map packet as written
  std::uint16_t startupDelay = 2000, shutdownDelay = 2000;
  std::array<std::uint8_t, 2> options{};
  bool operator==(const UnitState&) const = default;
};

// Packets are counted from 1 over all handles, writes only.
struct FaultPlan {
  int unplugAfterPacket = -1;
  int dropReplyTo = -1;
  int delayReplyTo = -1;
  int delayMs = 0;
  int corruptReplyTo = -1;
  // The write that would become packet N is not taken: it reports a time-out
  // (at once, where a unit would take the port's time-out), once.
  int timeOutWrite = -1;
  // Packets of this command are ignored and never answered, as by a unit
  // that hangs on them.
  int ignoreCommand = -1;
};

// One memory region as the loader's query (2) reports it.
struct LoaderRegionInfo {
  std::uint8_t type;
  std::uint32_t start;   // in addresses of two bytes
  std::uint32_t length;  // in addresses
};

struct UnitConfig {
  std::array<std::uint8_t, 4> firmware{1, 1, 0, 23};
  std::array<std::uint8_t, 4> loaderVersion{1, 0, 0, 4};
  std::array<std::uint8_t, 14> serial{'T', '5', 'D', 'S', 'P', '-', 'S', 'I', 'M', '-', '0', '0', '0', '1'};
  bool expansion = true;
  bool loaderMode = false;       // powered up in its update loader (the upgrade switch is on)
  std::array<std::uint8_t, 2> remote{0, 0};  // connected remote control version; 0.0 = none
  bool headUnitEqualised = true;
  int measureStepMs = 20;
  // Program memory and a small configuration area.
  std::vector<LoaderRegionInfo> loaderRegions{{1, 0x0400, 0x1000}, {3, 0x8000, 0x40}};
  std::string stateFile;         // empty: nothing survives the process
};

struct PacketLogEntry {
  std::chrono::steady_clock::time_point time;
  bool fromHost;
  std::vector<std::uint8_t> bytes;
};

class SimulatedUnit : public platform::HidPort {
 public:
  explicit SimulatedUnit(UnitConfig config = {});
  ~SimulatedUnit() override;
  SimulatedUnit(const SimulatedUnit&) = delete;
  SimulatedUnit& operator=(const SimulatedUnit&) = delete;

  // HidPort
  bool present() override;
  bool open() override;
  void close() override;
  bool isOpen() const override;
  platform::HidIo write(std::span<const std::uint8_t, platform::kHidReportSize> report, int timeoutMs) override;
  platform::HidIo read(std::span<std::uint8_t, platform::kHidReportSize> report, int timeoutMs) override;
  void setChangeCallback(std::function<void()> onChange) override;
  std::string lastError() const override;

  // Another handle on this unit, as another program opening it would hold:
  // its own open state and change callback, every report the unit sends.
  // It must not outlive the unit.
  std::unique_ptr<platform::HidPort> secondPort();

  // Test and CLI controls. Unplugging closes every handle. Plugging back in
  // powers the unit up again from its flash by default; a unit powered by
  // the car keeps running while only its USB cable is pulled (Cable).
  enum class Reinsert { PowerCycle, Cable };
  void unplug();
  void plug(Reinsert how = Reinsert::PowerCycle);
  void setFaults(const FaultPlan& plan);
  void setHeadUnitEqualised(bool equalised);
  void setMeasureStepMs(int ms);
  int packetsReceived() const;
  std::vector<PacketLogEntry> packetLog() const;
  void clearPacketLog();
  UnitState running() const;
  UnitState flash() const;
  void setRunning(const UnitState& s);
  bool inLoader() const;
  bool firmwareInstalled() const;
  std::array<std::uint8_t, 4> firmwareVersion() const;
  // Memory written through the loader: byte address -> byte.
  std::map<std::uint32_t, std::uint8_t> programMemory() const;
  std::vector<std::uint8_t> auxiliaryBlock() const;
  int programCompleteCount() const;
  // Why the state file could not be loaded or saved; empty when all went well.
  std::string stateFileError() const;

  static UnitState factoryState();

 private:
  class Handle;
  struct PendingReply {
    std::vector<std::uint8_t> bytes;
    std::chrono::steady_clock::time_point due;
  };
  struct HandleState {
    bool open = false;
    std::deque<PendingReply> replies;
    std::shared_ptr<platform::ChangeCallback> callback = std::make_shared<platform::ChangeCallback>();
  };
  struct Measurement {
    bool running = false;
    bool deEqualise = false;
    std::vector<int> outputs;
    std::size_t next = 0;
    std::chrono::steady_clock::time_point start;
  };
  // What the state file holds.
  struct Stored {
    std::array<std::uint8_t, 4> firmware{};
    bool firmwareInstalled = true;
    UnitState flash;
  };
  // A save the unit asked for while handling a packet; done once the unit's
  // lock is released, then answered.
  struct SaveJob {
    enum Part { Flash, Firmware } part = Flash;
    Stored stored;
    std::uint8_t answer = 0;  // the command to answer with the outcome, or 0
    bool factoryReset = false;
  };

  // Everything below runs with mutex_ held.
  bool openFor(HandleState& h);
  void closeFor(HandleState& h);
  platform::HidIo writeFrom(HandleState& h, std::span<const std::uint8_t, platform::kHidReportSize> report,
                            std::unique_lock<std::mutex>& l);
  platform::HidIo readFor(HandleState& h, std::span<std::uint8_t, platform::kHidReportSize> report, int timeoutMs,
                          std::unique_lock<std::mutex>& l);

  void handle(std::span<const std::uint8_t> packet);
  void handleLoader(std::span<const std::uint8_t> packet);
  void handleApplication(std::span<const std::uint8_t> packet);
  void reply(std::vector<std::uint8_t> bytes);  // to the packet being handled
  void replyTo(int packet, std::vector<std::uint8_t> bytes);
  void sendReport(std::vector<std::uint8_t> bytes, std::chrono::steady_clock::time_point due);
  void unplugLocked();
  void restart();
  // Change notifications wait until the lock is released (deliverNotes).
  void notifyChange() { ++notes_; }
  void deliverNotes();  // without the lock
  void pollMeasurement(std::chrono::steady_clock::time_point now);
  void pollLoaderSwitch(std::chrono::steady_clock::time_point now);
  Stored storedNow() const;
  // Saves with the unit's lock released, then answers.
  void runSave(std::unique_lock<std::mutex>& l, int packet);

  void loadStateFile();
  bool saveStateFile(const SaveJob& job, std::string& error) const;

  UnitConfig config_;
  mutable std::mutex mutex_;
  std::condition_variable replyReady_;
  HandleState primary_;
  std::vector<HandleState*> handles_;
  int notes_ = 0;
  bool plugged_ = true;
  bool loader_ = false;
  bool firmwareInstalled_ = true;
  bool wizardMode_ = false;
  int packets_ = 0;
  int current_ = 0;  // the packet being handled
  FaultPlan faults_;
  UnitState running_;
  UnitState flash_;
  std::vector<PacketLogEntry> log_;
  Measurement measurement_;
  std::optional<std::chrono::steady_clock::time_point> loaderSwitchAt_;  // 48 taken, not yet left
  std::map<std::uint32_t, std::uint8_t> memory_;
  std::vector<std::uint8_t> aux_;
  int programCompletes_ = 0;
  std::optional<SaveJob> save_;
  std::string stateError_;
};

}  // namespace t5::sim
