#pragma once

// The packet sequences that move a setup between the program and the unit:
// live update, write all, read back (and its application on the user
// interface thread), finalize, factory reset, firmware update and the
// wizard's device steps. Each runs on the worker thread over an open
// HidDevice and returns whether it succeeded.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "hid_device.h"
#include "model/firmware_image.h"
#include "model/setup.h"
#include "packets.h"

namespace t5::device {

// The hand-shake words of the job dialogs.
namespace UpdateState {
inline constexpr int Idle = 0, Confirmed = 1, Running = 2, Success = 3, Failure = 4;
}
namespace FirmwareStage {
inline constexpr int Idle = 0, Confirmed = 2, Programming = 3, Finished = 4;
}

// What the wizard asks of the worker and what it reads back; the wizard
// window raises the flags, the worker clears them.
struct WizardLink {
  static constexpr int kPages = 17;
  std::array<std::atomic<int>, kPages> pageLeft{};
  std::array<std::atomic<int>, kPages> pageCancelled{};
  std::atomic<int> finished{0};
  // Measurement progress for the wizard's timer.
  std::atomic<int> outputsFinished{0};
  std::atomic<int> outputInProgress{-1};
  std::atomic<int> changeCounter{0};
  // The configuration the wizard sends, under the lock.
  std::mutex lock;
  int inputType = 0;
  std::array<int, 3> sourceEnables{1, 1, 1};
  std::vector<ChannelMapEntry> speakers;
};

// Everything a read-back brings, kept apart from the model until the user
// interface thread applies it.
struct ReadBackResult {
  int activePreset = 0;
  int workingMode = 1;
  std::uint16_t startupDelay = 0, shutdownDelay = 0;
  std::array<std::uint8_t, 2> options{};
  UnitDump dump;
  std::array<float, 18> levels{};
  int source = 0;
  InputConfigReply inputConfig;
  ChannelMapReply channelMap;
  int exchanges = 0;
};

struct TransferContext {
  HidDevice& device;
  Setup& setup;
  DeviceEvents* events = nullptr;
  WizardLink* wizard = nullptr;
};

// --- live update and its parts ---
bool liveUpdate(TransferContext& c);
bool sendOutputLevels(TransferContext& c);
bool sendInputSources(TransferContext& c);
// The unit-wide senders: each true only when its packet was written.
bool sendPreset(TransferContext& c);
bool sendWorkingMode(TransferContext& c);
bool sendDelays(TransferContext& c);
bool sendOutputSetting(TransferContext& c);

// --- jobs ---
// withWizardConfig is cleared once the channel map step ran.
bool writeAll(TransferContext& c, std::atomic<int>& dialogState, std::atomic<int>& withWizardConfig);
bool readBack(TransferContext& c, ReadBackResult& out);
// On the user interface thread: replaces the setup's values with the unit's.
void applyReadBack(Setup& setup, const ReadBackResult& r);
struct FinalizeResult {
  bool failed = true;
  std::uint8_t status1 = 0, status2 = 0;
};
FinalizeResult finalize(TransferContext& c);
bool factoryReset(TransferContext& c);

// Firmware update from an image file's bytes. The image is loaded and
// checked against the unit before the unit is switched to its loader.
struct FirmwareJob {
  std::vector<std::uint8_t> image;
  std::atomic<int>* stage = nullptr;
};
bool firmwareUpdate(TransferContext& c, FirmwareJob& job, std::string* error = nullptr);

// One pass of the wizard's device steps; sentAny tells whether a packet went out.
bool wizardStep(TransferContext& c, bool& sentAny);

}  // namespace t5::device
