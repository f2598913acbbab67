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
//   in both and answers 1. With a state file, the flash and the firmware
//   version live in that file and survive between processes.
// - Factory state: the program's factory layout (Reset Settings) with its
//   default designs, levels of -3 dB, Volume 0 dB, Sub Vol 0 dB.
// - Wizard: 162 enters the wizard mode, 130 and 131 start a measurement that
//   reports one output finished (132, 0x80 | output) every measureStepMs for
//   each output of the channel map, then a final status: 0x40 when the head
//   unit is equalised (130), 0x00 otherwise and for a finished
//   de-equalisation (131). 180 leaves the wizard mode.
// - Update loader: 48 switches to the loader; the unit disconnects and comes
//   back in loader mode (two change notifications). The loader has two
//   regions (program memory and a small configuration area), 58 data bytes
//   per block, no reply to erase (4), program (5), program complete (6),
//   finish (18) or reset (8); the reply to the query (2) doubles as "erase
//   done". Reset leaves the loader. The new firmware version is taken from
//   an auxiliary block with tag 'V' (0x56) and four version bytes, if any.
// - Unknown commands and malformed packets are ignored without a reply.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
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

struct FaultPlan {
  int unplugAfterPacket = -1;  // packets are counted from 1, writes only
  int dropReplyTo = -1;
  int delayReplyTo = -1;
  int delayMs = 0;
  int corruptReplyTo = -1;
};

struct UnitConfig {
  std::array<std::uint8_t, 4> firmware{1, 1, 0, 23};
  std::array<std::uint8_t, 4> loaderVersion{1, 0, 0, 4};
  std::array<std::uint8_t, 14> serial{'T', '5', 'D', 'S', 'P', '-', 'S', 'I', 'M', '-', '0', '0', '0', '1'};
  bool expansion = true;
  bool loaderMode = false;       // powered up in its update loader
  std::array<std::uint8_t, 2> remote{0, 0};  // connected remote control version; 0.0 = none
  bool headUnitEqualised = true;
  int measureStepMs = 20;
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

  // HidPort
  bool present() override;
  bool open() override;
  void close() override;
  bool isOpen() const override;
  platform::HidIo write(std::span<const std::uint8_t, platform::kHidReportSize> report, int timeoutMs) override;
  platform::HidIo read(std::span<std::uint8_t, platform::kHidReportSize> report, int timeoutMs) override;
  void setChangeCallback(std::function<void()> onChange) override;
  std::string lastError() const override;

  // Test and CLI controls.
  void unplug();
  void plug();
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
  std::array<std::uint8_t, 4> firmwareVersion() const;
  // Memory written through the loader: byte address -> byte.
  std::map<std::uint32_t, std::uint8_t> programMemory() const;
  std::vector<std::uint8_t> auxiliaryBlock() const;
  int programCompleteCount() const;
  std::string stateFileError() const;

  static UnitState factoryState();

 private:
  struct PendingReply {
    std::vector<std::uint8_t> bytes;
    std::chrono::steady_clock::time_point due;
  };
  struct Measurement {
    bool running = false;
    bool deEqualise = false;
    std::vector<int> outputs;
    std::size_t next = 0;
    std::chrono::steady_clock::time_point start;
  };

  void handle(std::span<const std::uint8_t> packet);  // lock held
  void handleLoader(std::span<const std::uint8_t> packet);
  void handleApplication(std::span<const std::uint8_t> packet);
  void reply(std::vector<std::uint8_t> bytes);
  void notifyChange();
  void pollMeasurement(std::chrono::steady_clock::time_point now);
  void saveStateFile();
  void loadStateFile();
  void leaveLoader();

  UnitConfig config_;
  mutable std::mutex mutex_;
  std::condition_variable replyReady_;
  std::function<void()> onChange_;
  bool plugged_ = true;
  bool open_ = false;
  bool loader_ = false;
  bool wizardMode_ = false;
  int packets_ = 0;
  FaultPlan faults_;
  UnitState running_;
  UnitState flash_;
  std::deque<PendingReply> replies_;
  std::vector<PacketLogEntry> log_;
  Measurement measurement_;
  std::map<std::uint32_t, std::uint8_t> memory_;
  std::vector<std::uint8_t> aux_;
  int programCompletes_ = 0;
  std::string stateError_;
};

}  // namespace t5::sim
