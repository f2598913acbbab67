// Setup, preset and firmware files, and the coefficient export.

#include <ostream>
#include <string>

#include "args.h"
#include "cli.h"
#include "commands.h"
#include "json_writer.h"
#include "model/coefficient_export.h"
#include "model/filter_design.h"
#include "model/firmware_image.h"
#include "model/vocabulary.h"
#include "platform/file_io.h"
#include "setup_io.h"
#include "t5/version.h"

namespace t5::cli {
namespace {

// Any value outside the three enumerators falls through the switch and is shown as "setup", so a
// name is always returned.
const char* kindName(SetupFileKind k) {
  switch (k) {
    case SetupFileKind::Setup: return "setup";
    case SetupFileKind::AllPresets: return "all-presets";
    case SetupFileKind::CurrentPreset: return "current-preset";
  }
  return "setup";
}

// Needs exactly one positional argument. With none the message asks for a file name, with two or
// more it asks for exactly one. On failure the usage exit code goes into code and false is
// returned, so the caller only has to return code.
bool onePositional(Args& a, Io& io, std::string_view command, std::string& path, int& code) {
  if (a.positional().size() != 1) {
    code = usageError(io, command, a.positional().empty() ? "a file name is required" : "give exactly one file");
    return false;
  }
  path = std::string(a.positional()[0]);
  return true;
}

// -o/--output must be present and non-empty. It uses the same pattern as onePositional: on failure
// code holds the usage exit code and false is returned.
bool outputOption(Args& a, Io& io, std::string_view command, std::string& path, int& code) {
  const auto o = a.get("output");
  if (!o || o->empty()) {
    code = usageError(io, command, "-o FILE is required");
    return false;
  }
  path = std::string(*o);
  return true;
}

// Writes through writeFileAtomic. The library's reason passes through oneLine, so a reason that
// spans lines still prints as a single error line. Returns whether the write succeeded.
bool saveOutput(Io& io, std::string_view command, const std::string& path, std::span<const std::uint8_t> bytes) {
  const platform::FileResult r = platform::writeFileAtomic(path, bytes);
  if (!r.ok) io.err << "t5dsp-cli " << command << ": " << oneLine(r.error) << "\n";
  return r.ok;
}

// One output's record becomes an object with nested crossover, delay and eq objects. The level
// comes from the caller because levels are held apart from the records (see levelsOf).
void writeRecordJson(JsonWriter& j, int output, const ChannelRecord& r, float level) {
  const CrossoverBlock& x = r.crossover;
  j.beginObject();
  j.key("output").value(output);
  j.key("assigned").value(r.isAssigned());
  j.key("position").value(r.position);
  j.key("type").value(r.speakerType);
  j.key("variant").value(r.speakerVariant);
  j.key("wizardCode").value(r.wizardCode);
  // An unassigned record passes position -1 to channelName instead of its stored position.
  j.key("name").value(channelName(r.isAssigned() ? r.position : -1, r.speakerType, r.speakerVariant));
  j.key("crossover").beginObject();
  j.key("filterType").value(x.filterType);
  j.key("filterTypeText").value(filterTypeText(x.filterType));
  // The stored flag maps 1 to "butterworth" and 0 to "linkwitz"; any other byte is reported as
  // "unknown" rather than guessed.
  j.key("model").value(x.butterworth == 1 ? "butterworth" : x.butterworth == 0 ? "linkwitz" : "unknown");
  j.key("loPassFreq").value(x.loPassFreq);
  j.key("loPassSlope").value(x.loPassSlope);
  j.key("hiPassFreq").value(x.hiPassFreq);
  j.key("hiPassSlope").value(x.hiPassSlope);
  j.key("invertPhase").value(x.invertPhase != 0);
  j.key("lrLink").value(x.lrLink != 0);
  j.key("valid").value(unitStagesValid(x));
  j.endObject();
  j.key("delay").beginObject();
  j.key("distance").value(x.distance);
  j.key("delay").value(x.delay);
  j.key("fineDelay").value(x.fineDelay);
  j.endObject();
  j.key("eq").beginObject();
  j.key("gains").array(r.eqGain, kEqBandCount);
  j.key("link").value(r.eqLink != 0);
  j.key("off").value(r.eqOff != 0);
  j.endObject();
  j.key("level").value(level);
  j.endObject();
}

// Levels per stored preset and the unit-wide pair, as a load would apply them.
struct ShownLevels {
  // Indexed [preset][output], preset 0 being A and 1 being B.
  float channel[kPresetCount][kOutputCount];
  bool hasVolume = false, hasSubVol = false;
  float volume = 0, subVol = 0;
};

// Every channel starts at OutputLevels::kChannelDefault, so any level the file does not carry
// shows the default, and an empty list leaves them all there. How the list is read depends on the
// file kind and its length.
ShownLevels levelsOf(const SetupFileData& f) {
  ShownLevels s{};
  for (auto& p : s.channel)
    for (float& v : p) v = OutputLevels::kChannelDefault;
  const std::size_t n = f.levels.size();
  // A current-preset file fills only one preset: B when tagB is set, otherwise A.
  if (f.kind == SetupFileKind::CurrentPreset) {
    const int p = f.tagB ? 1 : 0;
    for (std::size_t i = 0; i < 8; ++i) s.channel[p][i] = f.levels[i];
    return s;
  }
  // A short list of 1 to 10 values gives one set of up to 8 levels, copied to both presets. The
  // 9th value, when present, is the volume and the 10th is the sub volume.
  if (n >= 1 && n <= 10) {
    for (std::size_t i = 0; i < n && i < 8; ++i) s.channel[0][i] = s.channel[1][i] = f.levels[i];
    if (n > 8) s.hasVolume = true, s.volume = f.levels[8];
    if (n > 9) s.hasSubVol = true, s.subVol = f.levels[9];
  } else if (n >= 11) {
    // With 11 or more values, value i goes to preset i/8, output i%8; for example value 11 lands
    // on preset B, output 3. The 17th value is the volume and the 18th is the sub volume.
    for (std::size_t i = 0; i < n && i < 16; ++i) s.channel[i / 8][i % 8] = f.levels[i];
    if (n > 16) s.hasVolume = true, s.volume = f.levels[16];
    if (n > 17) s.hasSubVol = true, s.subVol = f.levels[17];
  }
  return s;
}

// Parses a file with the program's rules and reports why it is refused.
bool parseForCommand(Io& io, std::string_view command, const std::string& path, std::optional<int> expansion,
                     SetupFileData& f, std::string_view& message) {
  // Returns false only when the file cannot be read, and that failure is already reported.
  // Otherwise it returns true, and message stays empty for an accepted file or names the reason
  // the file was refused.
  std::vector<std::uint8_t> bytes;
  if (!readInputFile(io, command, path, kMaxSetupFileBytes, bytes)) return false;
  FileHeader h;
  // The header is read here only to learn the file's own expansion flag, which is used when
  // --expansion is absent. Its result is not checked, because parseSetupFile checks the header
  // again.
  checkFileHeader(bytes, kProgramVersion, 1, &h);
  const ParseResult r = parseSetupFile(bytes, kProgramVersion, expansion.value_or(h.expansion ? 1 : 0), f);
  // A newer header maps to the unsupported-version message and an expansion mismatch to the
  // invalid-expansion message. Any other failed parse gives the generic invalid-file message.
  if (r.header == HeaderResult::Newer) {
    message = FileMessage::UnsupportedVersion;
  } else if (r.header == HeaderResult::ExpansionMismatch) {
    message = FileMessage::InvalidExpansion;
  } else if (!r.ok) {
    message = FileMessage::InvalidFile;
  }
  return true;
}

// Writes a factory-reset setup, stamped with kProgramVersion, to the -o file and reports the path
// and byte count as JSON. Any positional argument is refused.
int setupNew(std::span<const std::string_view> args, Io& io) {
  static constexpr OptionSpec kOptions[] = {{"output", true, 'o'}};
  Args a;
  if (!a.parse(args, kOptions)) return usageError(io, "setup new", a.error());
  if (!a.positional().empty()) return usageError(io, "setup new", "unexpected argument '" + std::string(a.positional()[0]) + "'");
  std::string out;
  int code = 0;
  if (!outputOption(a, io, "setup new", out, code)) return code;
  Setup setup;
  setup.resetToFactory();
  const std::vector<std::uint8_t> bytes = writeSetupFile(setup, kProgramVersion);
  if (!saveOutput(io, "setup new", out, bytes)) return kExitFailure;
  JsonWriter j;
  j.beginObject().key("written").value(out).key("bytes").value(static_cast<long long>(bytes.size())).endObject();
  io.out << j.str();
  return kExitOk;
}

// Serves both subcommands from one parse. check adds a "valid" field. show adds the presets,
// levels and, for full setup files, the input settings. Both print kind, version and expansion.
int setupShowOrCheck(std::span<const std::string_view> args, Io& io, bool show) {
  static constexpr OptionSpec kOptions[] = {{"expansion", true}};
  const std::string_view command = show ? "setup show" : "setup check";
  Args a;
  if (!a.parse(args, kOptions)) return usageError(io, command, a.error());
  std::string path;
  int code = 0;
  if (!onePositional(a, io, command, path, code)) return code;
  std::optional<int> expansion;
  std::string error;
  if (!expansionOption(a, expansion, error)) return usageError(io, command, error);

  SetupFileData f;
  std::string_view message;
  if (!parseForCommand(io, command, path, expansion, f, message)) return kExitFailure;
  // Both subcommands report a refusal on stderr and exit with failure. check also prints
  // {"valid":false,...} on stdout, so a script still gets JSON.
  if (!message.empty()) {
    io.err << "t5dsp-cli " << command << ": " << oneLine(path) << ": " << message << "\n";
    if (!show) {
      JsonWriter j;
      j.beginObject().key("valid").value(false).key("message").value(message).endObject();
      io.out << j.str();
    }
    return kExitFailure;
  }
  JsonWriter j;
  j.beginObject();
  if (!show) j.key("valid").value(true);
  j.key("kind").value(kindName(f.kind));
  j.key("version").value(versionText(f.header.version));
  j.key("expansion").value(static_cast<int>(f.header.expansion));
  if (show) {
    const ShownLevels levels = levelsOf(f);
    j.key("workingMode").value(static_cast<long long>(f.workingMode));
    j.key("presets").beginArray();
    for (std::size_t i = 0; i < f.presets.size(); ++i) {
      // In setup and all-presets files, entry i is preset i. A current-preset file holds one
      // preset whose identity comes from tagB, so p indexes listeningPoint and the levels by the
      // real preset.
      const int p = f.kind == SetupFileKind::Setup || f.kind == SetupFileKind::AllPresets ? static_cast<int>(i)
                                                                                         : (f.tagB ? 1 : 0);
      j.beginObject().key("preset").value(presetName(p)).key("listeningPoint").value(f.listeningPoint[p]);
      j.key("outputs").beginArray();
      for (int o = 0; o < kOutputCount; ++o)
        writeRecordJson(j, o, f.presets[i].records[static_cast<std::size_t>(o)], levels.channel[p][o]);
      j.endArray().endObject();
    }
    j.endArray();
    if (levels.hasVolume) j.key("volume").value(levels.volume);
    if (levels.hasSubVol) j.key("subVol").value(levels.subVol);
    // Input sources, input type, delays and options are shown only for full setup files.
    if (f.kind == SetupFileKind::Setup) {
      j.key("inputSources").array(f.sourceFlags.data(), 4);
      j.key("inputType").value(f.inputType).key("inputTypeText").value(inputTypeText(f.inputType));
      j.key("startupDelay").value(static_cast<int>(f.startupDelay));
      j.key("shutdownDelay").value(static_cast<int>(f.shutdownDelay));
      j.key("options").beginArray();
      for (int k = 0; k < 2; ++k) j.value(static_cast<int>(f.options[k]));
      j.endArray();
    }
  }
  j.endObject();
  io.out << j.str();
  return kExitOk;
}

}  // namespace

// Dispatches on the first word and passes the rest of the arguments to the subcommand.
int cmdSetup(std::span<const std::string_view> args, Io& io) {
  if (args.empty()) return usageError(io, "setup", "give new, show or check");
  const std::string_view sub = args[0];
  if (sub == "new") return setupNew(args.subspan(1), io);
  if (sub == "show") return setupShowOrCheck(args.subspan(1), io, true);
  if (sub == "check") return setupShowOrCheck(args.subspan(1), io, false);
  return usageError(io, "setup", "unknown subcommand '" + std::string(sub) + "' (new, show or check)");
}

// Loads the --setup file with the program's own checks and makes the chosen preset (default A)
// current. It then checks the positional preset file against that setup. "compatible" mirrors
// outcome.applied. Each message goes both into the JSON and onto its own stderr line.
int cmdPreset(std::span<const std::string_view> args, Io& io) {
  if (args.empty() || args[0] != "check") return usageError(io, "preset", "give check");
  static constexpr OptionSpec kOptions[] = {{"setup", true}, {"preset", true}, {"expansion", true}};
  Args a;
  if (!a.parse(args.subspan(1), kOptions)) return usageError(io, "preset check", a.error());
  std::string path;
  int code = 0;
  if (!onePositional(a, io, "preset check", path, code)) return code;
  const auto setupPath = a.get("setup");
  if (!setupPath) return usageError(io, "preset check", "--setup SETUP is required");
  const auto preset = presetFromName(a.get("preset").value_or("A"));
  if (!preset) return usageError(io, "preset check", "--preset must be A or B");
  std::optional<int> expansion;
  std::string error;
  if (!expansionOption(a, expansion, error)) return usageError(io, "preset check", error);

  Setup setup;
  // loadSetupForCommand returns 0 once loaded, so any non-zero exit code it gives is returned as
  // is.
  if (const int c = loadSetupForCommand(io, "preset check", std::string(*setupPath), expansion, setup)) return c;
  setup.model.setCurrentPreset(*preset);
  std::vector<std::uint8_t> bytes;
  if (!readInputFile(io, "preset check", path, kMaxSetupFileBytes, bytes)) return kExitFailure;
  const FileOutcome outcome = checkPresetCompatibility(setup, bytes, kProgramVersion);
  JsonWriter j;
  j.beginObject().key("compatible").value(outcome.applied).key("preset").value(presetName(*preset));
  j.key("messages").beginArray();
  for (std::string_view m : outcome.messages) j.value(m);
  j.endArray().endObject();
  io.out << j.str();
  for (std::string_view m : outcome.messages) io.err << "t5dsp-cli preset check: " << oneLine(path) << ": " << m << "\n";
  return outcome.applied ? kExitOk : kExitFailure;
}

int cmdFirmware(std::span<const std::string_view> args, Io& io) {
  if (args.empty() || args[0] != "check") return usageError(io, "firmware", "give check");
  static constexpr OptionSpec kOptions[] = {{"unit-version", true}, {"rescue", false}};
  Args a;
  if (!a.parse(args.subspan(1), kOptions)) return usageError(io, "firmware check", a.error());
  std::string path;
  int code = 0;
  if (!onePositional(a, io, "firmware check", path, code)) return code;
  std::optional<FirmwareVersion> unit;
  if (const auto v = a.get("unit-version")) {
    FirmwareVersion fv;
    std::string_view rest = *v;
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
      const auto dot = rest.find('.');
      const std::string_view part = rest.substr(0, dot);
      double n = -1;
      ok = parseNumber(part, n) && n >= 0 && n <= 255 && n == static_cast<int>(n) && (i == 3) == (dot == std::string_view::npos);
      if (ok) fv.parts[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n);
      rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    }
    if (!ok) return usageError(io, "firmware check", "--unit-version must be four numbers 0 to 255 like 1.1.0.5");
    unit = fv;
  }
  std::vector<std::uint8_t> bytes;
  if (!readInputFile(io, "firmware check", path, kMaxFirmwareFileBytes, bytes)) return kExitFailure;
  FirmwareVersion version;
  // The version is printed unless the result is Invalid. Any result other than Valid adds a
  // message, the outdated one only for Outdated, and exits with failure.
  const int result = checkFirmwareImage(bytes, unit, a.has("rescue"), &version);
  JsonWriter j;
  j.beginObject().key("result").value(result).key("valid").value(result == FirmwareCheck::Valid);
  if (result != FirmwareCheck::Invalid)
    j.key("version").value(std::to_string(version.parts[0]) + "." + std::to_string(version.parts[1]) + "." +
                           std::to_string(version.parts[2]) + "." + std::to_string(version.parts[3]));
  if (result != FirmwareCheck::Valid)
    j.key("message").value(result == FirmwareCheck::Outdated ? FirmwareMessage::Outdated : FirmwareMessage::NotValid);
  j.endObject();
  io.out << j.str();
  if (result != FirmwareCheck::Valid) {
    io.err << "t5dsp-cli firmware check: " << oneLine(path) << ": "
           << oneLine(result == FirmwareCheck::Outdated ? FirmwareMessage::Outdated : FirmwareMessage::NotValid) << "\n";
    return kExitFailure;
  }
  return kExitOk;
}

// Loads the positional setup file and builds the coefficient header text for one preset (default
// A). Nothing is written when exportCoefficientHeader gives no text.
int cmdExportCoeffs(std::span<const std::string_view> args, Io& io) {
  static constexpr OptionSpec kOptions[] = {{"preset", true}, {"output", true, 'o'}, {"expansion", true}};
  Args a;
  if (!a.parse(args, kOptions)) return usageError(io, "export-coeffs", a.error());
  std::string path, out;
  int code = 0;
  if (!onePositional(a, io, "export-coeffs", path, code)) return code;
  if (!outputOption(a, io, "export-coeffs", out, code)) return code;
  const auto preset = presetFromName(a.get("preset").value_or("A"));
  if (!preset) return usageError(io, "export-coeffs", "--preset must be A or B");
  std::optional<int> expansion;
  std::string error;
  if (!expansionOption(a, expansion, error)) return usageError(io, "export-coeffs", error);
  Setup setup;
  if (const int c = loadSetupForCommand(io, "export-coeffs", path, expansion, setup)) return c;
  const std::optional<std::string> header = exportCoefficientHeader(setup.model, *preset);
  if (!header) {
    io.err << "t5dsp-cli export-coeffs: preset " << presetName(*preset)
           << " has coefficients that are not finite numbers; nothing was written\n";
    return kExitFailure;
  }
  const std::string& text = *header;
  const platform::FileResult r = platform::writeFileAtomic(out, text);
  if (!r.ok) {
    io.err << "t5dsp-cli export-coeffs: " << oneLine(r.error) << "\n";
    return kExitFailure;
  }
  // "outputs" counts the assigned records in the exported preset.
  int outputs = 0;
  for (int o = 0; o < kOutputCount; ++o) outputs += setup.model.record(*preset, o).isAssigned() ? 1 : 0;
  JsonWriter j;
  j.beginObject().key("written").value(out).key("preset").value(presetName(*preset)).key("outputs").value(outputs);
  j.key("bytes").value(static_cast<long long>(text.size())).endObject();
  io.out << j.str();
  return kExitOk;
}

}  // namespace t5::cli
