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
// window raises the flags, the worker clears them. The input configuration
// here is also what a write-all with the wizard's configuration sends.
struct WizardLink {
  static constexpr int kPages = 17;
  std::array<std::atomic<int>, kPages> pageLeft{};
  std::array<std::atomic<int>, kPages> pageCancelled{};
  std::atomic<int> finished{0};
  // Raised by an opening that found an earlier one's ending (its finish or
  // Cancel) not taken yet: that ending goes to the unit before the steps of
  // the new opening, so the unit is not taken out of the new wizard mode.
  std::atomic<int> earlierEnding{0};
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
// Sends every flagged item and clears its flag. False when a write failed or
// a flagged item could not be sent (a crossover the unit cannot build, a
// delay outside 0..720 samples).
bool liveUpdate(TransferContext& c);
bool sendOutputLevels(TransferContext& c);
bool sendInputSources(TransferContext& c);
// The unit-wide senders: each true only when its packet was written.
bool sendPreset(TransferContext& c);
bool sendWorkingMode(TransferContext& c);
bool sendDelays(TransferContext& c);
bool sendOutputSetting(TransferContext& c);

// --- jobs ---
// withWizardConfig (a loaded setup file goes whole to the unit: its channel
// map and input configuration too) is cleared once the channel map step
// ran. The input configuration comes from the context's wizard link (under
// its lock) when there is one, which whoever raises the flag must have given
// the loaded setup's; otherwise from the setup, which must then not change.
bool writeAll(TransferContext& c, std::atomic<int>& dialogState, std::atomic<int>& withWizardConfig);
// On failure only out.exchanges changes: how many exchanges were tried.
bool readBack(TransferContext& c, ReadBackResult& out);
// On the user interface thread: replaces the setup's values with the unit's.
// Nothing is left to send except equaliser gains the program had to bring
// into its range, which go back to the unit as shown.
void applyReadBack(Setup& setup, const ReadBackResult& r);
struct FinalizeResult {
  bool failed = true;
  std::uint8_t status1 = 0, status2 = 0;
};
FinalizeResult finalize(TransferContext& c);
bool factoryReset(TransferContext& c);

// Firmware update from an image file's bytes. The image is checked against
// the unit before the unit is switched to its loader, and loaded into the
// loader's regions before anything is erased; a refusal until then restarts
// a unit that was switched back into its firmware.
struct FirmwareJob {
  std::vector<std::uint8_t> image;
  std::atomic<int>* stage = nullptr;
};
// How an update failed, for the message the user sees.
struct FirmwareError {
  enum Kind {
    None,
    NotValid,     // the image has nothing the unit could use; the unit keeps its firmware
    Outdated,     // the image is older than the unit's firmware; nothing was sent
    NotStarted,   // the unit was not changed, or was restarted into its firmware
    Interrupted,  // the unit may be left in its update loader
  } kind = None;
  std::string detail;
};
// The loader's regions together may not exceed this many addresses (two
// bytes each, 4 MiB): more than the unit's memory, and bounded before their
// buffers are allocated.
inline constexpr std::uint64_t kMaxLoaderAddresses = 0x200000;
bool firmwareUpdate(TransferContext& c, FirmwareJob& job, FirmwareError* error = nullptr);

// One pass of the wizard's device steps; sentAny tells whether a packet went out.
bool wizardStep(TransferContext& c, bool& sentAny);
// Only the endings among them: a raised finish, then a raised Cancel's
// return to normal. The worker takes them before a read back too, so that a
// unit left in its wizard mode (muted for measuring) is read as it normally
// is and the Cancel's Volume is still the program's own.
bool wizardEndings(TransferContext& c, bool& sentAny);
// Whether a finish or a Cancel waits to be taken.
bool wizardEndingPending(const WizardLink& w);

}  // namespace t5::device
