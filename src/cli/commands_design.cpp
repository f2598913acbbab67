// Design and response commands: the filter core without any setup file.

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "args.h"
#include "commands.h"
#include "cli.h"
#include "json_writer.h"
#include "model/filter_design.h"
#include "model/output_response.h"
#include "model/vocabulary.h"
#include "setup_io.h"
#include "device/packets.h"

namespace t5::cli {
namespace {

// The names here must match those crossoverFromArgs reads; only "invert" is a plain flag.
constexpr OptionSpec kXoverOptions[] = {
    {"type", true},     {"model", true},    {"lo-freq", true}, {"lo-slope", true},
    {"hi-freq", true},  {"hi-slope", true}, {"invert", false}, {"packet", true},
};

// Both bounds are inclusive, because Args::number rejects only values outside [min, max].
constexpr double kMinFreq = 1.0;
constexpr double kMaxFreq = 23999.0;

// Only the exact values 6, 12, 18 and 24 pass: "12", "12.0" and "+12" are accepted and "12.5" is
// refused. An absent option leaves out unchanged.
bool parseSlope(Args& a, std::string_view name, float& out, std::string& error) {
  const auto v = a.get(name);
  if (!v) return true;
  double x = 0;
  if (!parseNumber(*v, x) || (x != 6 && x != 12 && x != 18 && x != 24)) {
    error = "--" + std::string(name) + " must be 6, 12, 18 or 24, not '" + std::string(*v) + "'";
    return false;
  }
  out = static_cast<float>(x);
  return true;
}

// Builds and designs the block the crossover options describe.
bool crossoverFromArgs(Args& a, CrossoverBlock& block, bool& valid, std::string& error) {
  // Starts from a default block so that no field keeps a value from an earlier use.
  block = CrossoverBlock{};
  const auto type = a.get("type");
  if (!type) {
    error = "--type is required";
    return false;
  }
  if (*type == "full") block.filterType = FilterType::FullRange;
  else if (*type == "lowpass") block.filterType = FilterType::LowPass;
  else if (*type == "highpass") block.filterType = FilterType::HighPass;
  else if (*type == "bandpass") block.filterType = FilterType::BandPass;
  else {
    error = "--type must be full, lowpass, highpass or bandpass, not '" + std::string(*type) + "'";
    return false;
  }
  // Without --model the Linkwitz model is used.
  const std::string_view model = a.get("model").value_or("linkwitz");
  if (model == "butterworth") block.butterworth = 1;
  else if (model == "linkwitz") block.butterworth = 0;
  else {
    error = "--model must be butterworth or linkwitz, not '" + std::string(model) + "'";
    return false;
  }

  const int t = block.filterType;
  // Low pass needs the lo options, high pass the hi options, band pass both and full range
  // neither. Options a type does not need may still be given; they are parsed and range-checked
  // all the same.
  const bool needLo = t == FilterType::LowPass || t == FilterType::BandPass;
  const bool needHi = t == FilterType::HighPass || t == FilterType::BandPass;
  for (auto [name, needed] : {std::pair{"lo-freq", needLo}, std::pair{"lo-slope", needLo},
                              std::pair{"hi-freq", needHi}, std::pair{"hi-slope", needHi}}) {
    if (needed && !a.has(name)) {
      error = std::string("--") + name + " is required for --type " + std::string(*type);
      return false;
    }
  }
  // Defaults for a corner the type does not use: 1000 Hz and 12 dB.
  double lo = 1000.0;
  double hi = 1000.0;
  block.loPassSlope = 12.0f;
  block.hiPassSlope = 12.0f;
  // Args::number writes its message into the Args, so it is copied into error for the caller.
  if (!a.number("lo-freq", kMinFreq, kMaxFreq, lo) || !a.number("hi-freq", kMinFreq, kMaxFreq, hi)) {
    error = a.error();
    return false;
  }
  if (!parseSlope(a, "lo-slope", block.loPassSlope, error) || !parseSlope(a, "hi-slope", block.hiPassSlope, error))
    return false;
  // A band pass from 2000 Hz to 500 Hz is refused, and so is one with both edges at the same
  // frequency.
  if (t == FilterType::BandPass && !(lo < hi)) {
    error = "a band pass needs --lo-freq below --hi-freq";
    return false;
  }
  block.loPassFreq = static_cast<float>(lo);
  block.hiPassFreq = static_cast<float>(hi);
  block.invertPhase = a.has("invert") ? 1 : 0;
  block.lrLink = 1;
  // The command fields are derived from the values just set, using the model's tables, before the
  // design runs.
  block.typeCmd = filterTypeCommand(block.filterType);
  block.modelCmd = modelCommand(block.butterworth);
  block.loPassFreqCmd = FreqTable::commandOfValue(block.loPassFreq);
  block.hiPassFreqCmd = FreqTable::commandOfValue(block.hiPassFreq);
  block.loPassSlopeCmd = slopeCommand(block.loPassSlope);
  block.hiPassSlopeCmd = slopeCommand(block.hiPassSlope);
  designCrossover(block);
  // A design the unit's stages cannot hold is not a usage error: the function still returns true,
  // and valid carries the result into the JSON output.
  valid = designUnitStages(block);
  return true;
}

void writeSection(JsonWriter& j, const BiquadSection& s) {
  // Every section is written with its order and five b and five a coefficients.
  j.beginObject().key("order").value(s.order);
  j.key("b").array(s.b, 5);
  j.key("a").array(s.a, 5);
  j.endObject();
}

void writeStage(JsonWriter& j, const StageParams& p) {
  j.beginObject().key("gain").value(p.gain);
  // The stage parameters hold two entries each for coef, cosw and kind.
  j.key("coef").array(p.coef, 2);
  j.key("cosw").array(p.cosw, 2);
  j.key("kind").array(p.kind, 2);
  j.endObject();
}

bool eqGainsFromArgs(Args& a, std::vector<BiquadSection>& bands, std::string& error) {
  const auto text = a.get("eq-gains");
  // Returns false without setting error when the option is absent; the caller only comes here when
  // has("eq-gains") is true.
  if (!text) return false;
  std::vector<double> gains;
  std::string_view rest = *text;
  while (true) {
    const auto comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    double g = 0;
    // An empty item, as in "1,,2" or a trailing comma, fails parseNumber and is refused.
    if (!parseNumber(item, g) || g < -60 || g > 60) {
      error = "--eq-gains must be 31 numbers from -60 to 60 dB separated by commas; '" + std::string(item) +
              "' is not one";
      return false;
    }
    gains.push_back(g);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  if (gains.size() != kEqBandCount) {
    error = "--eq-gains needs 31 values, got " + std::to_string(gains.size());
    return false;
  }
  bands.resize(kEqBandCount);
  for (int i = 0; i < kEqBandCount; ++i)
    designEqBand(bands[static_cast<std::size_t>(i)], std::pow(10.0, gains[static_cast<std::size_t>(i)] / 20), i);
  return true;
}

}  // namespace

int cmdXover(std::span<const std::string_view> args, Io& io) {
  Args a;
  if (!a.parse(args, kXoverOptions)) return usageError(io, "xover", a.error());
  // xover takes no positional arguments.
  if (!a.positional().empty()) return usageError(io, "xover", "unexpected argument '" + std::string(a.positional()[0]) + "'");
  CrossoverBlock block;
  bool valid = false;
  std::string error;
  if (!crossoverFromArgs(a, block, valid, error)) return usageError(io, "xover", error);

  JsonWriter j;
  j.beginObject().key("valid").value(valid).key("sectionCount").value(block.sectionCount);
  j.key("sections").beginArray();
  for (int i = 0; i < block.sectionCount; ++i) writeSection(j, block.sections[i]);
  j.endArray();
  j.key("hpStage");
  writeStage(j, block.hpStage());
  j.key("lpStage");
  writeStage(j, block.lpStage());
  if (const auto packet = a.get("packet")) {
    // "P,C": preset 0 or 1 (or A, B) and channel 0 to 7.
    const auto comma = packet->find(',');
    // The first part may be "0" or "1" directly; anything else goes through presetFromName, and p
    // stays -1 when that returns nothing.
    const auto preset = comma == std::string_view::npos ? std::nullopt : presetFromName(packet->substr(0, comma));
    double channel = -1;
    int p = -1;
    if (comma != std::string_view::npos) {
      const std::string_view first = packet->substr(0, comma);
      p = first == "0" ? 0 : first == "1" ? 1 : preset.value_or(-1);
    }
    // p < 0 is tested first, so the channel is never parsed when the comma is missing. The channel
    // must be a whole number: "3" and "3.0" pass, "3.5" and "8" fail.
    if (p < 0 || !parseNumber(packet->substr(comma + 1), channel) || channel < 0 || channel > 7 ||
        channel != static_cast<int>(channel))
      return usageError(io, "xover", "--packet must be PRESET,CHANNEL with preset 0 or 1 and channel 0 to 7");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // Each byte becomes two lowercase hex digits, high nibble first: 0x4A becomes "4a".
    for (std::uint8_t b : device::buildCrossover(p, static_cast<int>(channel), block)) {
      hex += kHex[b >> 4];
      hex += kHex[b & 15];
    }
    j.key("packet").value(hex);
  }
  j.endObject();
  io.out << j.str();
  return kExitOk;
}

int cmdEq(std::span<const std::string_view> args, Io& io) {
  static constexpr OptionSpec kOptions[] = {{"band", true}, {"gain", true}};
  Args a;
  if (!a.parse(args, kOptions)) return usageError(io, "eq", a.error());
  if (!a.positional().empty()) return usageError(io, "eq", "unexpected argument '" + std::string(a.positional()[0]) + "'");
  // parse does not require any option to be present, so the required ones are checked here.
  if (!a.has("band") || !a.has("gain")) return usageError(io, "eq", "--band and --gain are required");
  long band = 0;
  double gain = 0;
  // Band and gain are range-checked as in the help text, then the gain is turned into an amplitude
  // as in eqGainsFromArgs.
  if (!a.integer("band", 0, kEqBandCount - 1, band) || !a.number("gain", -60, 60, gain))
    return usageError(io, "eq", a.error());
  BiquadSection s;
  designEqBand(s, std::pow(10.0, gain / 20), static_cast<int>(band));
  JsonWriter j;
  writeSection(j, s);
  io.out << j.str();
  return kExitOk;
}

namespace {

void writeCurve(Io& io, const Curve& curve) {
  JsonWriter j;
  // x and y are written as two parallel arrays of equal length, in point order.
  j.beginObject().key("x").beginArray();
  for (const CurvePoint& p : curve.points) j.value(p.x);
  j.endArray().key("y").beginArray();
  for (const CurvePoint& p : curve.points) j.value(p.y);
  j.endArray().endObject();
  io.out << j.str();
}

// The curves of a setup file's outputs, as the chart shows them.
int responseFromSetup(Args& a, Io& io) {
  // With --setup the curves come from the file, so the options that design a filter inline are
  // refused.
  for (const char* name : {"type", "model", "lo-freq", "lo-slope", "hi-freq", "hi-slope", "invert", "eq-gains"})
    if (a.has(name)) return usageError(io, "response", std::string("--") + name + " cannot be combined with --setup");
  // The preset defaults to A.
  const auto preset = presetFromName(a.get("preset").value_or("A"));
  if (!preset) return usageError(io, "response", "--preset must be A or B");
  // Exactly one of --output and --sum is required: giving both or neither is refused.
  if (a.has("output") == a.has("sum")) return usageError(io, "response", "give either --output N or --sum N,N,...");
  std::optional<int> expansion;
  std::string error;
  if (!expansionOption(a, expansion, error)) return usageError(io, "response", error);

  std::vector<int> outputs;
  if (a.has("output")) {
    long o = 0;
    if (!a.integer("output", 0, kOutputCount - 1, o)) return usageError(io, "response", a.error());
    outputs.push_back(static_cast<int>(o));
  } else {
    // --sum takes a value, so when has("sum") is true get returns one.
    std::string_view rest = *a.get("sum");
    while (true) {
      const auto comma = rest.find(',');
      double v = -1;
      // "0,1,4" gives outputs 0, 1 and 4; repeated outputs are kept as given, while "8" and "1.5"
      // are refused.
      if (!parseNumber(rest.substr(0, comma), v) || v < 0 || v >= kOutputCount || v != static_cast<int>(v))
        return usageError(io, "response", "--sum must list outputs 0 to 7 separated by commas");
      outputs.push_back(static_cast<int>(v));
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
  }
  // --curve only chooses the curve for a single output; a sum always uses groupSumCurve.
  const std::string_view curveName = a.get("curve").value_or("combined");
  if (curveName != "eq" && curveName != "xover" && curveName != "combined")
    return usageError(io, "response", "--curve must be eq, xover or combined");

  Setup setup;
  // A nonzero result from the loader is returned as the exit code unchanged.
  if (const int c = loadSetupForCommand(io, "response", std::string(*a.get("setup")), expansion, setup)) return c;
  // responses is sized once and never resized, so the pointers stored in members stay valid.
  std::vector<OutputResponse> responses(outputs.size());
  std::vector<const OutputResponse*> members;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const ChannelRecord& r = setup.model.record(*preset, outputs[i]);
    // An output that is not connected is a failure with exit code 1, not a usage error.
    if (!r.isAssigned()) {
      io.err << "t5dsp-cli response: output " << outputs[i] << " of preset " << presetName(*preset)
             << " is not connected\n";
      return kExitFailure;
    }
    responses[i].updateCrossover(r.crossover);
    // The equaliser curve uses the sections stored in the record itself.
    responses[i].updateEq(std::span<const BiquadSection, kEqBandCount>(r.eqSections, kEqBandCount));
    members.push_back(&responses[i]);
  }
  if (a.has("sum")) {
    writeCurve(io, groupSumCurve(members));
  } else {
    const ChannelRecord& r = setup.model.record(*preset, outputs[0]);
    const OutputResponse& resp = responses[0];
    // The record's position and speaker type are passed to whichever curve is chosen.
    writeCurve(io, curveName == "eq"      ? resp.eqCurve(r.position, r.speakerType)
                   : curveName == "xover" ? resp.crossoverCurve(r.position, r.speakerType)
                                          : resp.combinedCurve(r.position, r.speakerType));
  }
  return kExitOk;
}

}  // namespace

int cmdResponse(std::span<const std::string_view> args, Io& io) {
  static constexpr OptionSpec kOptions[] = {
      {"type", true},    {"model", true},    {"lo-freq", true}, {"lo-slope", true}, {"hi-freq", true},
      {"hi-slope", true}, {"invert", false}, {"eq-gains", true}, {"setup", true},   {"preset", true},
      {"output", true},  {"curve", true},    {"sum", true},      {"expansion", true},
  };
  Args a;
  if (!a.parse(args, kOptions)) return usageError(io, "response", a.error());
  if (!a.positional().empty())
    return usageError(io, "response", "unexpected argument '" + std::string(a.positional()[0]) + "'");
  // --setup switches to the file-based mode, which checks the rest of the options itself.
  if (a.has("setup")) return responseFromSetup(a, io);
  // These options only make sense with a setup file.
  for (const char* name : {"preset", "output", "curve", "sum", "expansion"})
    if (a.has(name)) return usageError(io, "response", std::string("--") + name + " needs --setup FILE");
  // Giving any crossover option means a crossover is wanted, and crossoverFromArgs then insists on
  // --type.
  const bool wantXover = a.has("type") || a.has("model") || a.has("lo-freq") || a.has("lo-slope") ||
                         a.has("hi-freq") || a.has("hi-slope") || a.has("invert");
  const bool wantEq = a.has("eq-gains");
  if (!wantXover && !wantEq) return usageError(io, "response", "give crossover options, --eq-gains, or both");

  OutputResponse response;
  std::string error;
  if (wantXover) {
    CrossoverBlock block;
    bool valid = false;
    if (!crossoverFromArgs(a, block, valid, error)) return usageError(io, "response", error);
    response.updateCrossover(block);
  }
  if (wantEq) {
    std::vector<BiquadSection> bands;
    if (!eqGainsFromArgs(a, bands, error)) return usageError(io, "response", error);
    response.updateEq(std::span<const BiquadSection, kEqBandCount>(bands.data(), kEqBandCount));
  }
  // Without a setup file, position and speaker type are passed as 0.
  if (wantXover && wantEq) writeCurve(io, response.combinedCurve(0, 0));
  else if (wantXover) writeCurve(io, response.crossoverCurve(0, 0));
  else writeCurve(io, response.eqCurve(0, 0));
  return kExitOk;
}

}  // namespace t5::cli
