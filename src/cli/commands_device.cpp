// Device jobs against the real unit or, with --simulated-unit, the simulated one.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "args.h"
#include "cli.h"
#include "commands.h"
#include "device/hid_device.h"
#include "device/transfer.h"
#include "json_writer.h"
#include "model/setup_file.h"
#include "platform/file_io.h"
#include "platform/hidapi_port.h"
#include "setup_io.h"
#include "sim/simulated_unit.h"
#include "t5/version.h"

namespace t5::cli {
namespace {

using device::HidDevice;

// Fallback text in openUnit for NotFound and None, and also for CannotOpen when the port's
// lastError is empty.
constexpr std::string_view kNotFound = "T5 DSP not found.";
// Every program that has the unit open hears every reply it sends.
constexpr std::string_view kShared =
    "Another program talking to the T5 DSP at the same time hears its replies too and disturbs this one; "
    "close it and try again.";

// Remembers what the transport reports and shows firmware progress.
class CliEvents : public device::DeviceEvents {
 public:
  // Keeps a reference to the stream, so the stream must outlive these events; openUnit passes
  // io.err.
  explicit CliEvents(std::ostream& err) : err_(err) {}
  // Stores the code so openUnit can word a WrongMode failure with mismatchText; if this is never
  // called, mismatch stays 0, which mismatchText reports as a unit that could not be identified.
  void versionMismatch(int r) override { mismatch = r; }
  // Rewrites one console line with "\r" and prints only when the whole percent changes; for
  // example, 512 of 2048 bytes gives 25, and a zero total counts as 100, which also ends the line.
  void firmwareProgress(std::size_t done, std::size_t total) override {
    const int percent = total ? static_cast<int>(done * 100 / total) : 100;
    if (percent == shown_) return;
    shown_ = percent;
    err_ << "\rfirmware: programming " << percent << "%" << (percent == 100 ? "\n" : "") << std::flush;
  }
  // Public so that openUnit can read it after a failed open.
  int mismatch = 0;

 private:
  std::ostream& err_;
  // Starts below any real percent, so the first report, even 0%, is always printed.
  int shown_ = -1;
};

// Codes -1 to -4 come from versionMismatch or compareVersion; any other value, including 0, gets
// the default text.
std::string mismatchText(int r) {
  switch (r) {
    case -1: return "Please update this PC software, because it is outdated compared to device firmware.";
    case -2:
      return "T5 DSP firmware is outdated compared to pc software. Please set upgrade mode switch to ON, cycle "
             "power supply, restart this application in rescue mode and upgrade firmware.";
    case -3: return "Please restart the application in Rescue mode. (The T5 DSP runs its update loader: use --rescue.)";
    case -4: return "Please restart the application in Target mode. (The T5 DSP runs its firmware: leave out --rescue.)";
    default: return "The unit could not be identified.";
  }
}

std::string versionString(const std::array<std::uint8_t, 4>& v) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

// The port, the connection and the events of one command.
struct Session {
  // Owns the port; with --simulated-unit this is the SimulatedUnit itself.
  std::unique_ptr<platform::HidPort> port;
  // A non-owning alias of port when the unit is simulated, and nullptr for hardware; later code
  // tests it to tell the two apart.
  sim::SimulatedUnit* simulated = nullptr;
  std::unique_ptr<CliEvents> events;
  // Declared last, so it is destroyed before the events and the port that were handed to it.
  std::unique_ptr<HidDevice> device;
};

// Shared by info, reset and firmware; read and write declare their own lists, which have no
// --rescue.
constexpr OptionSpec kUnitOptions[] = {{"simulated-unit", false, 0, true}, {"rescue", false}};

// Stray words are refused: a state file given as "--simulated-unit FILE"
// would otherwise leave the simulated unit without it.
int refusePositionals(Args& a, Io& io, std::string_view command) {
  // Only the first stray word is named; kExitOk is returned otherwise, which lets callers write
  // "if (int c = ...) return c".
  if (a.positional().empty()) return kExitOk;
  std::string message = "unexpected argument '" + std::string(a.positional()[0]) + "'";
  // The hint is added only when --simulated-unit has no value, as in "--simulated-unit state.bin",
  // where the file name was parsed as a stray word.
  if (a.has("simulated-unit") && !a.get("simulated-unit")) message += "; give a state file as --simulated-unit=STATEFILE";
  return usageError(io, command, message);
}

// Opens and identifies the unit; checks the version outside rescue mode.
int openUnit(Args& a, Io& io, std::string_view command, Session& s) {
  // The default timing serves the hardware; the simulated branch replaces it.
  device::Timing timing;
  const bool rescue = a.has("rescue");
  if (a.has("simulated-unit")) {
    sim::UnitConfig cfg;
    // Without a value, the simulated unit gets an empty state file name.
    cfg.stateFile = std::string(a.get("simulated-unit").value_or(""));
    if (rescue) cfg.loaderMode = true;
    auto unit = std::make_unique<sim::SimulatedUnit>(cfg);
    // A state file that cannot be loaded stops the command before any exchange.
    if (!unit->stateFileError().empty()) {
      io.err << "t5dsp-cli " << command << ": " << oneLine(unit->stateFileError()) << "\n";
      return kExitFailure;
    }
    // The raw pointer is taken before the move, because afterwards unit is empty.
    s.simulated = unit.get();
    s.port = std::move(unit);
    // The simulated unit answers at once; the waits for the hardware are not needed.
    timing = device::Timing::fast();
    // Keeps the short waits but still allows a reply up to 2000 ms.
    timing.replyTimeoutMs = 2000;
  } else {
    s.port = std::make_unique<platform::HidapiPort>();
  }
  // Created before the device, which is given a pointer to it.
  s.events = std::make_unique<CliEvents>(io.err);
  s.device = std::make_unique<HidDevice>(*s.port, rescue, s.events.get(), timing);
  if (!s.device->open(false, false)) {
    std::string why;
    // Turns the failure kind into text; an empty result falls back to kNotFound below.
    switch (s.device->lastOpenFailure()) {
      case HidDevice::OpenFailure::CannotOpen: why = s.port->lastError(); break;
      case HidDevice::OpenFailure::NotIdentified:
        why = "The T5 DSP was found but did not answer its identification. " + std::string(kShared);
        break;
      case HidDevice::OpenFailure::WrongMode: why = mismatchText(s.events->mismatch); break;
      case HidDevice::OpenFailure::NotFound:
      case HidDevice::OpenFailure::None: break;
    }
    if (why.empty()) why = std::string(kNotFound);
    io.err << "t5dsp-cli " << command << ": " << oneLine(why) << "\n";
    return kExitFailure;
  }
  // In rescue mode the version check is skipped; otherwise only the result 1 passes, and any other
  // code is worded by mismatchText.
  if (!rescue) {
    const int v = s.device->compareVersion(static_cast<int>(kProgramVersion.parts[0]),
                                           static_cast<int>(kProgramVersion.parts[1]));
    if (v != 1) {
      io.err << "t5dsp-cli " << command << ": " << mismatchText(v) << "\n";
      return kExitFailure;
    }
  }
  return kExitOk;
}

// A save the simulated unit could not make to its state file fails the command.
int stateFileFailure(Session& s, Io& io, std::string_view command) {
  // Hardware sessions and simulated saves without error pass. Callers check this before judging
  // their own result, so a failed save takes precedence.
  if (!s.simulated || s.simulated->stateFileError().empty()) return kExitOk;
  io.err << "t5dsp-cli " << command << ": the simulated unit's state file could not be saved: "
         << oneLine(s.simulated->stateFileError()) << "\n";
  return kExitFailure;
}

// "-o" naming a symbolic link writes the file the link points to, as a
// shell redirection would, and leaves the link in place.
bool outputTarget(Io& io, std::string_view command, const std::string& given, std::string& target) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // symlink_status does not follow the link; a missing path is not a symlink either, so a new file
  // is written under the given name.
  if (!fs::is_symlink(fs::symlink_status(given, ec))) {
    target = given;
    return true;
  }
  // canonical needs the link's target to exist, so a dangling link ends here with the link's text
  // in the message.
  const fs::path resolved = fs::canonical(given, ec);
  if (ec) {
    io.err << "t5dsp-cli " << command << ": '" << oneLine(given) << "' is a link to '"
           << oneLine(fs::read_symlink(given, ec).string()) << "', which does not exist\n";
    return false;
  }
  // The resolved absolute path is written, so the link itself is left as it is.
  target = resolved.string();
  return true;
}

// Fractional seconds on the monotonic clock.
double secondsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Parses, refuses stray words, opens, then prints one JSON object with firmware, expansion,
// rescueMode, the loader (in rescue mode only), serial, remote and versionCheck.
int deviceInfo(std::span<const std::string_view> args, Io& io) {
  Args a;
  if (!a.parse(args, kUnitOptions)) return usageError(io, "device info", a.error());
  if (const int c = refusePositionals(a, io, "device info")) return c;
  Session s;
  if (const int c = openUnit(a, io, "device info", s)) return c;
  HidDevice& d = *s.device;
  std::array<std::uint8_t, 4> fw{};
  d.firmwareVersion(fw);
  JsonWriter j;
  j.beginObject().key("firmware").value(versionString(fw));
  j.key("expansion").value(d.expansionReported());
  j.key("rescueMode").value(d.rescueMode());
  if (d.rescueMode()) j.key("loader").value(versionString(d.loaderVersionBytes()));
  std::string serial;
  // Bytes 0xFF and 0 become spaces, so 'A', 'B', 0xFF gives "AB ".
  for (std::uint8_t ch : d.serial()) serial += ch == 0xFF || ch == 0 ? ' ' : static_cast<char>(ch);
  j.key("serial").value(serial);
  const HidDevice::RemoteState remote = d.remote();
  j.key("remote").beginObject().key("present").value(remote.present);
  if (remote.present) {
    char v[16];
    // The minor part is padded to two digits: {1, 5} prints "1.05".
    std::snprintf(v, sizeof v, "%d.%.2d", remote.version[0], remote.version[1]);
    j.key("version").value(v);
  }
  j.endObject();
  // Reported raw; in rescue mode this may differ from 1, because openUnit did not check it.
  j.key("versionCheck").value(d.compareVersion(static_cast<int>(kProgramVersion.parts[0]),
                                               static_cast<int>(kProgramVersion.parts[1])));
  j.endObject();
  io.out << j.str();
  d.close(false);
  return kExitOk;
}

// Needs a non-empty -o. The link is resolved before the unit is opened, so a bad target fails
// without touching the device.
int deviceRead(std::span<const std::string_view> args, Io& io) {
  static constexpr OptionSpec kOptions[] = {{"simulated-unit", false, 0, true}, {"output", true, 'o'}};
  Args a;
  if (!a.parse(args, kOptions)) return usageError(io, "device read", a.error());
  if (const int c = refusePositionals(a, io, "device read")) return c;
  const auto out = a.get("output");
  if (!out || out->empty()) return usageError(io, "device read", "-o FILE is required");
  std::string target;
  if (!outputTarget(io, "device read", std::string(*out), target)) return kExitFailure;
  Session s;
  if (const int c = openUnit(a, io, "device read", s)) return c;
  // The setup starts from factory values with the unit's reported expansion; applyReadBack then
  // lays the values that were read on top.
  auto setup = std::make_unique<Setup>();
  setup->resetToFactory();
  setup->unit.setExpansionPresent(s.device->expansionReported());
  setup->sources.setExpansion(s.device->expansionReported());
  setup->input.setExpansion(s.device->expansionReported());
  device::TransferContext c{*s.device, *setup, s.events.get(), nullptr};
  device::ReadBackResult r;
  // Only the read-back itself is timed.
  const auto start = std::chrono::steady_clock::now();
  if (!device::readBack(c, r)) {
    io.err << "t5dsp-cli device read: reading the setup from the T5 DSP failed after " << r.exchanges
           << " exchanges. " << kShared << "\n";
    return kExitFailure;
  }
  const double seconds = secondsSince(start);
  device::applyReadBack(*setup, r);
  const std::vector<std::uint8_t> bytes = writeSetupFile(*setup, kProgramVersion);
  // The bytes go to the resolved target; the JSON below reports the name as the user gave it.
  const platform::FileResult w = platform::writeFileAtomic(target, bytes);
  if (!w.ok) {
    io.err << "t5dsp-cli device read: " << oneLine(w.error) << "\n";
    return kExitFailure;
  }
  JsonWriter j;
  j.beginObject().key("written").value(*out).key("exchanges").value(r.exchanges).key("seconds").value(seconds);
  j.endObject();
  io.out << j.str();
  return kExitOk;
}

// The single positional word is the setup file, so refusePositionals is not used here.
int deviceWrite(std::span<const std::string_view> args, Io& io) {
  static constexpr OptionSpec kOptions[] = {{"simulated-unit", false, 0, true}, {"finalize", false}};
  Args a;
  if (!a.parse(args, kOptions)) return usageError(io, "device write", a.error());
  if (a.positional().size() != 1) return usageError(io, "device write", "give exactly one setup file");
  Session s;
  if (const int c = openUnit(a, io, "device write", s)) return c;
  auto setup = std::make_unique<Setup>();
  // The file is loaded after the unit is opened, because loading needs the expansion the unit
  // reports.
  if (const int c = loadSetupForCommand(io, "device write", std::string(a.positional()[0]),
                                        s.device->expansionReported(), *setup))
    return c;
  device::TransferContext c{*s.device, *setup, s.events.get(), nullptr};
  std::atomic<int> state{device::UpdateState::Confirmed};
  std::atomic<int> withWizardConfig{1};  // a loaded setup carries its channel map and inputs
  const auto start = std::chrono::steady_clock::now();
  // A baseline, so that "packets" counts only this write's packets to the simulated unit.
  const int before = s.simulated ? s.simulated->packetsReceived() : 0;
  if (!device::writeAll(c, state, withWizardConfig)) {
    io.err << "t5dsp-cli device write: T5 DSP update failed.";
    // The hint about other programs is added only if the device is still open after the failure.
    if (s.device->isOpen()) io.err << " " << kShared;
    io.err << "\n";
    return kExitFailure;
  }
  JsonWriter j;
  j.beginObject().key("written").value(true).key("seconds").value(secondsSince(start));
  if (s.simulated) j.key("packets").value(s.simulated->packetsReceived() - before);
  // Finalize is optional. A failed state-file save is reported before the finalize result, and
  // success needs both no failure and status1 equal to 1.
  if (a.has("finalize")) {
    const device::FinalizeResult f = device::finalize(c);
    if (const int e = stateFileFailure(s, io, "device write")) return e;
    if (f.failed || f.status1 != 1) {
      io.err << "t5dsp-cli device write: the T5 DSP did not store the setup (FINALIZE failed).\n";
      return kExitFailure;
    }
    j.key("finalized").value(true);
  }
  j.endObject();
  io.out << j.str();
  return kExitOk;
}

int deviceReset(std::span<const std::string_view> args, Io& io) {
  Args a;
  if (!a.parse(args, kUnitOptions)) return usageError(io, "device reset", a.error());
  if (a.has("rescue"))
    return usageError(io, "device reset", "a unit in its update loader has no settings to reset; leave out --rescue");
  if (const int c = refusePositionals(a, io, "device reset")) return c;
  Session s;
  if (const int c = openUnit(a, io, "device reset", s)) return c;
  // An empty setup, needed only to build the transfer context.
  auto setup = std::make_unique<Setup>();
  device::TransferContext c{*s.device, *setup, s.events.get(), nullptr};
  const bool reset = device::factoryReset(c);
  if (const int e = stateFileFailure(s, io, "device reset")) return e;
  if (!reset) {
    io.err << "t5dsp-cli device reset: Reset to factory default unsuccessful.\n";
    return kExitFailure;
  }
  io.out << "{\"reset\":true}\n";
  return kExitOk;
}

// Interrupted and None fall through to the text that suggests a retry in rescue mode.
std::string firmwareFailureText(const device::FirmwareError& e) {
  switch (e.kind) {
    case device::FirmwareError::NotValid: return std::string(FirmwareMessage::NotValid);
    case device::FirmwareError::Outdated:
      return "Image firmware is outdated compared with device firmware. Downgrade is not allowed.";
    case device::FirmwareError::NotStarted:
      return "Firmware update not completed (" + e.detail + "); the T5 DSP keeps its firmware.";
    case device::FirmwareError::Interrupted:
    case device::FirmwareError::None: break;
  }
  return "Firmware update not completed (" + e.detail + "). If the problem persists, please retry in rescue mode.";
}

int deviceFirmware(std::span<const std::string_view> args, Io& io) {
  Args a;
  if (!a.parse(args, kUnitOptions)) return usageError(io, "device firmware", a.error());
  if (a.positional().size() != 1) return usageError(io, "device firmware", "give exactly one firmware image");
  device::FirmwareJob job;
  // The image is read, up to kMaxFirmwareFileBytes, before the unit is opened, so an unreadable
  // file never touches the device.
  if (!readInputFile(io, "device firmware", std::string(a.positional()[0]), kMaxFirmwareFileBytes, job.image))
    return kExitFailure;
  Session s;
  if (const int c = openUnit(a, io, "device firmware", s)) return c;
  auto setup = std::make_unique<Setup>();
  device::TransferContext c{*s.device, *setup, s.events.get(), nullptr};
  // The job keeps a pointer to this local, which lives until firmwareUpdate returns.
  std::atomic<int> stage{device::FirmwareStage::Confirmed};
  job.stage = &stage;
  device::FirmwareError why;
  // Printed before the progress lines that CliEvents writes.
  io.err << "firmware: checking the image\n";
  const bool updated = device::firmwareUpdate(c, job, &why);
  if (const int e = stateFileFailure(s, io, "device firmware")) return e;
  if (!updated) {
    io.err << "t5dsp-cli device firmware: " << firmwareFailureText(why) << "\n";
    return kExitFailure;
  }
  JsonWriter j;
  j.beginObject().key("updated").value(true);
  // The new version is reported only for the simulated unit.
  if (s.simulated) j.key("firmware").value(versionString(s.simulated->firmwareVersion()));
  j.endObject();
  io.out << j.str();
  return kExitOk;
}

}  // namespace

// The first word picks the subcommand, and the rest is passed to it.
int cmdDevice(std::span<const std::string_view> args, Io& io) {
  if (args.empty()) return usageError(io, "device", "give info, read, write, reset or firmware");
  const std::string_view sub = args[0];
  const auto rest = args.subspan(1);
  if (sub == "info") return deviceInfo(rest, io);
  if (sub == "read") return deviceRead(rest, io);
  if (sub == "write") return deviceWrite(rest, io);
  if (sub == "reset") return deviceReset(rest, io);
  if (sub == "firmware") return deviceFirmware(rest, io);
  return usageError(io, "device", "unknown subcommand '" + std::string(sub) + "'");
}

}  // namespace t5::cli
