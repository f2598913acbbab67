/*
 * Builds outgoing packets and checks and decodes replies for the unit's commands, taking each
 * packet's length from commandLength. Every builder starts from blank, which zero-fills the packet
 * and writes the command byte and, for application commands, the request or write marker into byte
 * 1. Parameters of a write start at byte 2. A reply carries no marker, so its parameters start at
 * byte 1. Decoders first call complete, which checks the command byte and the table's reply
 * length, and indexed decoders also compare the preset, channel or band echoed in the reply.
 * answersRequest applies the same echo rule to raw request and reply bytes.
 */
#include "packets.h"

#include <algorithm>

#include "encoding.h"
#include "model/types.h"

namespace t5::device {
namespace {

// A command the table has no form for in this column yields an empty packet. The send helpers
// elsewhere treat an empty packet as a failure.
Packet blank(std::uint8_t command, Column column) {
  const int n = commandLength(command, column);
  if (n <= 0) return {};
  Packet p(static_cast<std::size_t>(n), 0);
  p[0] = command;
  // Application commands from SubVol upward take the marker in byte 1. The three loader commands
  // named here never get one, and a one-byte packet has no room for it.
  if (command >= Cmd::SubVol && command != Cmd::LoaderAuxBegin && command != Cmd::LoaderAuxChunk &&
      command != Cmd::LoaderFinish && n >= 2)
    p[1] = column == Column::Request ? kRequestMarker : kWriteMarker;
  return p;
}

Packet write(std::uint8_t command) { return blank(command, Column::Write); }

std::uint8_t byteOf(int v) { return static_cast<std::uint8_t>(v); }

bool isLoaderCommand(std::uint8_t c) {
  return c == Cmd::LoaderQuery || c == Cmd::LoaderErase || c == Cmd::LoaderProgram ||
         c == Cmd::LoaderProgramComplete || c == Cmd::LoaderReset || c == Cmd::LoaderAuxBegin ||
         c == Cmd::LoaderAuxChunk || c == Cmd::LoaderFinish;
}

// A reply that is too short or that answers another command is rejected. This lets the decoders
// index any byte up to the table's reply length.
bool complete(Reply r, std::uint8_t command) {
  const int n = commandLength(command, Column::Reply);
  return n > 0 && r.size() >= static_cast<std::size_t>(n) && r[0] == command;
}

}  // namespace

Packet buildSubVol(double db) {
  Packet p = write(Cmd::SubVol);
  putU32(p, 2, gainPatternWithFloor(db, kSubVolFloorDb));
  return p;
}

Packet buildVolume(double db) {
  Packet p = write(Cmd::Volume);
  putU32(p, 2, gainPatternWithFloor(db, kVolumeFloorDb));
  return p;
}

Packet buildSerialWrite(std::span<const std::uint8_t, 14> serial) {
  Packet p = write(Cmd::Serial);
  std::copy(serial.begin(), serial.end(), p.begin() + 2);
  return p;
}

Packet buildExternalSources(const std::array<int, 3>& enables) {
  Packet p = write(Cmd::ExternalSources);
  for (std::size_t i = 0; i < 3; ++i) p[2 + i] = enables[i] ? 1 : 0;
  return p;
}

Packet buildWorkingMode(int mode) {
  Packet p = write(Cmd::WorkingMode);
  p[2] = byteOf(mode);
  return p;
}

Packet buildEqBand(int preset, int channel, int band, double gainDb, int mark) {
  Packet p = write(Cmd::EqBand);
  p[2] = byteOf(preset);
  p[3] = byteOf(channel);
  p[4] = byteOf(band);
  putI32(p, 5, q26(gainDb));
  p[9] = byteOf(mark);
  return p;
}

Packet buildCrossover(int preset, int channel, const CrossoverBlock& x) {
  Packet p = write(Cmd::Crossover);
  p[2] = byteOf(preset);
  p[3] = byteOf(channel);
  // Phase inversion is carried by negating the gain of one half. Full-range, high-pass and
  // band-pass filters negate the high-pass half, a low-pass filter negates the low-pass half, and
  // any other type keeps both gains unchanged.
  const bool invert = x.invertPhase != 0;
  const bool hpCarriesPolarity = x.filterType == FilterType::FullRange || x.filterType == FilterType::HighPass ||
                                 x.filterType == FilterType::BandPass;
  const double hpGain = invert && hpCarriesPolarity ? -x.hpGain : x.hpGain;
  const double lpGain = invert && x.filterType == FilterType::LowPass ? -x.lpGain : x.lpGain;
  // Each half takes 28 bytes: a Q30 gain, then two stages of 12 bytes (Q31 coefficient, Q31
  // cosine, integer kind). For the half at 4, the gain is at bytes 4..7, stage 0 at 8, 12 and 16,
  // and stage 1 at 20, 24 and 28.
  const auto half = [&p](std::size_t at, double gain, const double* coef, const double* cosw, const double* kind) {
    putI32(p, at, q30(gain));
    for (std::size_t s = 0; s < 2; ++s) {
      putI32(p, at + 4 + 12 * s, q31(coef[s]));
      putI32(p, at + 8 + 12 * s, q31(cosw[s]));
      putI32(p, at + 12 + 12 * s, static_cast<std::int32_t>(kind[s]));
    }
  };
  half(4, hpGain, x.hpCoef, x.hpCosw, x.hpKind);
  // The low-pass half occupies bytes 32..59, which leaves bytes 60..63 for flags, slopes and
  // frequency codes.
  half(32, lpGain, x.lpCoef, x.lpCosw, x.lpKind);
  // Flag byte layout, the same one decodeCrossover reads: filter type code in the low bits, then 4
  // for Butterworth, 8 for inverted phase and 16 for the link.
  p[60] = static_cast<std::uint8_t>(filterTypeCode(x.filterType) | (x.butterworth == 1 ? 4 : 0) | (invert ? 8 : 0) |
                                    (x.lrLink ? 16 : 0));
  // The high-pass slope code sits in bits 0..1 and the low-pass code in bits 2..3. Codes 1 and 2
  // give 1 | 2 << 2 = 9.
  p[61] = static_cast<std::uint8_t>(slopeCode(x.hiPassSlope) | slopeCode(x.loPassSlope) << 2);
  p[62] = frequencyCode(x.hiPassFreq);
  p[63] = frequencyCode(x.loPassFreq);
  return p;
}

Packet buildDelay(int preset, int channel, int distance, int delay, int fineDelay) {
  Packet p = write(Cmd::Delay);
  p[2] = byteOf(preset);
  p[3] = byteOf(channel);
  // The delay in milliseconds is derived from the summed sample counts and kSampleRate and sent as
  // Q17. The raw distance, fine delay and delay follow as 16-bit values.
  const double ms = static_cast<double>(delay + fineDelay) / kSampleRate * 1000.0;
  putI32(p, 4, q17(ms));
  putU16(p, 8, static_cast<std::uint16_t>(distance));
  putU16(p, 10, static_cast<std::uint16_t>(fineDelay));
  putU16(p, 12, static_cast<std::uint16_t>(delay));
  return p;
}

Packet buildEqSwitches(int preset, std::span<const ChannelRecord, kOutputCount> records) {
  Packet p = write(Cmd::EqSwitches);
  p[2] = byteOf(preset);
  for (std::size_t i = 0; i < kOutputCount; ++i) {
    // Bit i of byte 3 means the equaliser of output i is on, which is the inverse of eqOff.
    // Outputs 0 and 2 on give 0b101 = 5.
    if (records[i].eqOff == 0) p[3] |= static_cast<std::uint8_t>(1u << i);
    if (records[i].eqLink != 0) p[4] |= static_cast<std::uint8_t>(1u << i);
  }
  return p;
}

Packet buildMuteMask(std::uint8_t silenced) {
  Packet p = write(Cmd::MuteMask);
  p[2] = silenced;
  return p;
}

Packet buildInputSource(int selector) {
  Packet p = write(Cmd::InputSource);
  p[2] = sourceCode(selector);
  return p;
}

Packet buildActivePreset(int preset) {
  Packet p = write(Cmd::ActivePreset);
  p[2] = byteOf(preset);
  return p;
}

Packet buildOutputLevel(int preset, int channel, double db) {
  Packet p = write(Cmd::OutputLevel);
  p[2] = byteOf(preset);
  p[3] = byteOf(channel);
  putU32(p, 4, gainPattern(db));
  return p;
}

Packet buildListeningPoints(int pointA, int pointB) {
  Packet p = write(Cmd::ListeningPoints);
  // Each point is cut to two bits, with A in bits 0..1 and B in bits 2..3. A = 1 and B = 2 give 1
  // | 8 = 9.
  p[2] = static_cast<std::uint8_t>((pointA & 3) | (pointB & 3) << 2);
  return p;
}

Packet buildInputConfig(int inputType, const std::array<int, 3>& enables) {
  Packet p = write(Cmd::InputConfig);
  p[2] = byteOf(inputType);
  for (std::size_t i = 0; i < 3; ++i) p[3 + i] = enables[i] ? 1 : 0;
  return p;
}

Packet buildChannelMap(std::span<const ChannelRecord, kOutputCount> records) {
  std::vector<ChannelMapEntry> entries;
  // One entry per record, in output order. buildChannelMap keeps only those whose output, position
  // and type are in range.
  for (const ChannelRecord& r : records)
    entries.push_back({r.outputIndex, r.position, r.speakerType, r.speakerVariant, r.wizardCode});
  return buildChannelMap(entries);
}

Packet buildChannelMap(std::span<const ChannelMapEntry> entries) {
  Packet p = write(Cmd::ChannelMap);
  // Positions (bytes 10..17) and types (bytes 18..25) start as 0xFF, so an output that no entry
  // names reads back as unassigned. applyReadBack treats 0xFF that way.
  std::fill(p.begin() + 10, p.begin() + 26, 0xFF);
  for (const ChannelMapEntry& e : entries) {
    // Entries out of range are skipped rather than rejected. A later entry for the same output
    // overwrites an earlier one.
    if (e.output < 0 || e.output >= kOutputCount || e.position < 0 || e.position > kMaxRoleCode || e.type < 0 ||
        e.type > kMaxRoleCode)
      continue;
    const auto o = static_cast<std::size_t>(e.output);
    // Each output has one byte in each of five 8-byte tables starting at 2, 10, 18, 26 and 34.
    p[2 + o] = speakerCode(e.position, e.type, e.variant);
    p[10 + o] = byteOf(e.position);
    p[18 + o] = byteOf(e.type);
    p[26 + o] = byteOf(e.variant);
    p[34 + o] = byteOf(e.wizardCode);
  }
  return p;
}

Packet buildUnitDelays(std::uint16_t startupMs, std::uint16_t shutdownMs) {
  Packet p = write(Cmd::UnitDelays);
  putU16(p, 2, startupMs);
  putU16(p, 4, shutdownMs);
  return p;
}

Packet buildKeepAlive() { return write(Cmd::KeepAlive); }

Packet buildSourceOptions(std::uint8_t first, std::uint8_t second) {
  Packet p = write(Cmd::SourceOptions);
  p[2] = first;
  p[3] = second;
  return p;
}

Packet buildWizardFinished() { return write(Cmd::WizardFinished); }

Packet buildRequest(std::uint8_t command) {
  Packet p = blank(command, Column::Request);
  // Loader requests are zeroed from byte 1 on, so they carry the command byte alone, whatever
  // blank wrote there.
  if (!p.empty() && isLoaderCommand(command) && p.size() > 1) std::fill(p.begin() + 1, p.end(), 0);
  return p;
}

Packet buildEqBandRequest(int preset, int channel, int band) {
  Packet p = buildRequest(Cmd::EqBand);
  p[2] = byteOf(preset);
  p[3] = byteOf(channel);
  p[4] = byteOf(band);
  return p;
}

Packet buildIndexedRequest(std::uint8_t command, int preset, int channel) {
  Packet p = buildRequest(command);
  // A command whose request form is shorter than 4 bytes cannot hold preset and channel, so an
  // empty packet is returned.
  if (p.size() < 4) return {};
  p[2] = byteOf(preset);
  p[3] = byteOf(channel);
  return p;
}

Packet buildEqSwitchesRequest(int preset) {
  Packet p = buildRequest(Cmd::EqSwitches);
  p[2] = byteOf(preset);
  return p;
}

Packet buildLeaveWizard(int finished) {
  Packet p = buildRequest(Cmd::LeaveWizard);
  p[2] = finished ? 1 : 0;
  return p;
}

Packet buildProgramBlock(std::uint32_t address, std::span<const std::uint8_t> data) {
  // Data longer than kMaxBlockData does not fit after the 6 header bytes, so an empty packet is
  // returned instead of truncating it.
  if (data.size() > kMaxBlockData) return {};
  Packet p = write(Cmd::LoaderProgram);
  // The address goes little-endian into bytes 1..4, with the data count in byte 5.
  putU32le(p, 1, address);
  p[5] = static_cast<std::uint8_t>(data.size());
  // The data is right-aligned so that it ends at the packet's last byte. The gap between byte 6
  // and the data stays zero.
  std::copy(data.begin(), data.end(), p.end() - static_cast<std::ptrdiff_t>(data.size()));
  return p;
}

Packet buildAuxChunk(std::uint32_t offset, std::span<const std::uint8_t> data) {
  if (data.size() > kMaxBlockData) return {};
  Packet p = write(Cmd::LoaderAuxChunk);
  putU32le(p, 1, offset);
  p[5] = static_cast<std::uint8_t>(data.size());
  // Unlike a program block, chunk data is left-aligned at byte 6.
  std::copy(data.begin(), data.end(), p.begin() + 6);
  return p;
}

std::optional<std::uint8_t> replyByte(Reply r, std::uint8_t command, std::size_t k) {
  // k is also checked against the actual reply size, so any k past the end yields nullopt.
  if (!complete(r, command) || k >= r.size()) return std::nullopt;
  return r[k];
}

bool replyIs(Reply r, std::uint8_t command) { return complete(r, command); }

std::optional<Identification> decodeIdentification(Reply r) {
  // The reply must also carry 11 in byte 1. Firmware version bytes are 2..5 and loader version
  // bytes 8..11.
  if (!complete(r, Cmd::Identify) || r[1] != 11) return std::nullopt;
  Identification id;
  std::copy(r.begin() + 2, r.begin() + 6, id.firmware.begin());
  id.expansion = r[6];
  id.loaderRunning = r[7] != 0;
  std::copy(r.begin() + 8, r.begin() + 12, id.loader.begin());
  return id;
}

std::optional<CrossoverReply> decodeCrossover(Reply r, int preset, int channel) {
  // The reply must echo the preset and channel that were asked for, so a late answer to another
  // request is not taken for this one.
  if (!complete(r, Cmd::Crossover) || r[1] != preset || r[2] != channel) return std::nullopt;
  CrossoverReply x;
  // The same bit layout as byte 60 of buildCrossover: two bits of type code, then the Butterworth,
  // inversion and link bits.
  x.filterType = filterTypeFromCode(r[3] & 3);
  x.butterworth = (r[3] >> 2) & 1;
  x.invertPhase = (r[3] >> 3) & 1;
  x.lrLink = (r[3] >> 4) & 1;
  x.hiPassSlope = slopeFromCode(r[4] & 3);
  x.loPassSlope = slopeFromCode((r[4] >> 2) & 3);
  x.hiPassFreq = frequencyFromCode(r[5]);
  x.loPassFreq = frequencyFromCode(r[6]);
  return x;
}

std::optional<DelayReply> decodeDelay(Reply r, int preset, int channel) {
  if (!complete(r, Cmd::Delay) || r[1] != preset || r[2] != channel) return std::nullopt;
  // The fields are read as unsigned and reinterpreted as signed 16-bit. In the reply the order is
  // distance, fine delay, delay.
  return DelayReply{static_cast<std::int16_t>(getU16(r, 3)), static_cast<std::int16_t>(getU16(r, 5)),
                    static_cast<std::int16_t>(getU16(r, 7))};
}

std::optional<EqBandReply> decodeEqBand(Reply r, int preset, int channel, int band) {
  if (!complete(r, Cmd::EqBand) || r[1] != preset || r[2] != channel || r[3] != band) return std::nullopt;
  // Any non-zero mark byte becomes 1.
  return EqBandReply{fromQ26(getI32(r, 4)), r[8] ? 1 : 0};
}

std::optional<EqSwitchesReply> decodeEqSwitches(Reply r, int preset) {
  if (!complete(r, Cmd::EqSwitches) || r[1] != preset) return std::nullopt;
  return EqSwitchesReply{r[2], r[3]};
}

std::optional<double> decodeOutputLevel(Reply r, int preset, int channel) {
  if (!complete(r, Cmd::OutputLevel) || r[1] != preset || r[2] != channel) return std::nullopt;
  return levelFromPattern(getU32(r, 3));
}

std::optional<double> decodeGainReply(Reply r, std::uint8_t command, double floorDb) {
  if (!complete(r, command)) return std::nullopt;
  return levelFromPattern(getU32(r, 1), floorDb);
}

std::optional<RemoteReply> decodeRemote(Reply r) {
  if (!complete(r, Cmd::RemoteVersion)) return std::nullopt;
  return RemoteReply{{r[1], r[2]}, {r[3], r[4]}};
}

std::optional<ChannelMapReply> decodeChannelMap(Reply r) {
  if (!complete(r, Cmd::ChannelMap)) return std::nullopt;
  ChannelMapReply m;
  // Five tables of eight bytes starting at reply bytes 1, 9, 17, 25 and 33. These are the write
  // layout shifted down by one because the reply has no marker.
  for (std::size_t i = 0; i < 8; ++i) {
    m.codes[i] = r[1 + i];
    m.positions[i] = r[9 + i];
    m.types[i] = r[17 + i];
    m.variants[i] = r[25 + i];
    m.wizardCodes[i] = r[33 + i];
  }
  return m;
}

std::optional<InputConfigReply> decodeInputConfig(Reply r) {
  if (!complete(r, Cmd::InputConfig)) return std::nullopt;
  return InputConfigReply{r[1], {r[2], r[3], r[4]}};
}

std::optional<LoaderQueryReply> decodeLoaderQuery(Reply r) {
  if (!complete(r, Cmd::LoaderQuery)) return std::nullopt;
  LoaderQueryReply q;
  q.packetDataSize = r[1];
  // Up to six 9-byte records starting at byte 3: a type byte, then start and length as
  // little-endian 32-bit values. The second record is at 12.
  for (std::size_t i = 0; i < 6; ++i) {
    const std::size_t at = 3 + 9 * i;
    // Parsing stops at a record whose type is 0xFF, or at one that would run past the end of the
    // reply.
    if (at + 9 > r.size() || r[at] == 0xFF) break;
    q.regions.push_back(LoaderRegion{r[at], getU32le(r, at + 1), getU32le(r, at + 5)});
  }
  return q;
}

bool answersRequest(std::span<const std::uint8_t> request, Reply reply) {
  if (request.empty() || reply.empty() || reply[0] != request[0]) return false;
  // Bytes of the request that the reply repeats from byte 1 on.
  std::size_t indices = 0;
  switch (request[0]) {
    case Cmd::EqBand: indices = 3; break;
    case Cmd::Crossover:
    case Cmd::Delay:
    case Cmd::OutputLevel: indices = 2; break;
    case Cmd::EqSwitches: indices = 1; break;
    case Cmd::LoaderAuxChunk:
      // A chunk's reply must report the offset just past the chunk. A request at offset 58 with 58
      // bytes expects 116.
      return request.size() >= 6 && reply.size() >= 5 &&
             getU32le(reply, 1) == static_cast<std::uint64_t>(getU32le(request, 1)) + request[5];
    // Commands with no indices are matched on the command byte alone.
    default: return true;
  }
  // Without this check, equal would read past a short request or reply.
  if (request.size() < 2 + indices || reply.size() < 1 + indices) return false;
  return std::equal(request.begin() + 2, request.begin() + 2 + static_cast<std::ptrdiff_t>(indices), reply.begin() + 1);
}

bool loaderMayReceive(std::uint8_t command) {
  // Only these commands may be sent while the loader runs. Every other application command is kept
  // from a unit in its loader.
  return isLoaderCommand(command) || command == Cmd::Identify || command == Cmd::Serial ||
         command == Cmd::KeepAlive;
}

}  // namespace t5::device
