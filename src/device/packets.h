#pragma once

// One builder per command and direction, each returning the packet
// zero-filled at the table's length and filled in; an empty packet means the
// table has no such form. Reply decoders check the reply's length and, for
// indexed replies, that it answers what was asked, before using any byte.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "command_table.h"
#include "model/records.h"
#include "model/unit_dump.h"

namespace t5::device {

using Packet = std::vector<std::uint8_t>;

// --- writes ---
Packet buildSubVol(double db);
Packet buildVolume(double db);
Packet buildSerialWrite(std::span<const std::uint8_t, 14> serial);
Packet buildExternalSources(const std::array<int, 3>& enables);
Packet buildWorkingMode(int mode);
Packet buildEqBand(int preset, int channel, int band, double gainDb, int mark);
Packet buildCrossover(int preset, int channel, const CrossoverBlock& block);
Packet buildDelay(int preset, int channel, int distance, int delay, int fineDelay);
Packet buildEqSwitches(int preset, std::span<const ChannelRecord, kOutputCount> records);
Packet buildMuteMask(std::uint8_t silenced);
Packet buildInputSource(int selector);
Packet buildActivePreset(int preset);
Packet buildOutputLevel(int preset, int channel, double db);
Packet buildListeningPoints(int pointA, int pointB);
Packet buildInputConfig(int inputType, const std::array<int, 3>& enables);
// The channel map from a preset's records; a later record with the same
// output overwrites an earlier one.
Packet buildChannelMap(std::span<const ChannelRecord, kOutputCount> records);
struct ChannelMapEntry {
  int output = -1;
  int position = -1;
  int type = -1;
  int variant = 0;
  int wizardCode = 0;
};
Packet buildChannelMap(std::span<const ChannelMapEntry> entries);
Packet buildUnitDelays(std::uint16_t startupMs, std::uint16_t shutdownMs);
Packet buildKeepAlive();
Packet buildSourceOptions(std::uint8_t first, std::uint8_t second);
Packet buildWizardFinished();

// --- requests ---
// A request without parameters: application commands carry the 0xFF marker,
// the loader's commands are the command byte alone.
Packet buildRequest(std::uint8_t command);
Packet buildEqBandRequest(int preset, int channel, int band);
Packet buildIndexedRequest(std::uint8_t command, int preset, int channel);  // 116, 117, 126
Packet buildEqSwitchesRequest(int preset);
Packet buildLeaveWizard(int finished);

// --- update loader ---
// Right-aligns the data so its last byte is byte 63.
Packet buildProgramBlock(std::uint32_t address, std::span<const std::uint8_t> data);
Packet buildAuxChunk(std::uint32_t offset, std::span<const std::uint8_t> data);
inline constexpr std::size_t kMaxBlockData = 58;

// --- replies ---
using Reply = std::span<const std::uint8_t>;

struct Identification {
  std::array<std::uint8_t, 4> firmware{};
  int expansion = 0;
  bool loaderRunning = false;
  std::array<std::uint8_t, 4> loader{};
};
std::optional<Identification> decodeIdentification(Reply r);

struct CrossoverReply {
  int filterType = 0;
  int butterworth = 0;
  int invertPhase = 0;
  int lrLink = 0;
  float hiPassSlope = 0, loPassSlope = 0;
  float hiPassFreq = 0, loPassFreq = 0;
};
std::optional<CrossoverReply> decodeCrossover(Reply r, int preset, int channel);

struct DelayReply {
  std::int16_t distance = 0, fineDelay = 0, delay = 0;
};
std::optional<DelayReply> decodeDelay(Reply r, int preset, int channel);

struct EqBandReply {
  double gainDb = 0;
  int mark = 0;
};
std::optional<EqBandReply> decodeEqBand(Reply r, int preset, int channel, int band);

struct EqSwitchesReply {
  std::uint8_t maskOn = 0;    // bit i: equaliser of output i is on
  std::uint8_t maskLink = 0;  // bit i: eqLink of output i
};
std::optional<EqSwitchesReply> decodeEqSwitches(Reply r, int preset);

std::optional<double> decodeOutputLevel(Reply r, int preset, int channel);
std::optional<double> decodeGainReply(Reply r, std::uint8_t command, double floorDb);  // 80, 13

struct RemoteReply {
  std::array<std::uint8_t, 2> connected{};
  std::array<std::uint8_t, 2> carried{};
};
std::optional<RemoteReply> decodeRemote(Reply r);

struct ChannelMapReply {
  std::array<std::uint8_t, 8> codes{}, positions{}, types{}, variants{}, wizardCodes{};
};
std::optional<ChannelMapReply> decodeChannelMap(Reply r);

struct InputConfigReply {
  int inputType = 0;
  std::array<int, 3> enables{};
};
std::optional<InputConfigReply> decodeInputConfig(Reply r);

struct LoaderRegion {
  std::uint8_t type = 0;
  std::uint32_t start = 0;
  std::uint32_t length = 0;
};
struct LoaderQueryReply {
  int packetDataSize = 0;
  std::vector<LoaderRegion> regions;
};
std::optional<LoaderQueryReply> decodeLoaderQuery(Reply r);

// Whether a reply answers a request: the same command and, where the request
// names them, the same preset, channel and band (115, 116, 117, 118, 126) or,
// for an auxiliary chunk (17), the offset that follows it.
bool answersRequest(std::span<const std::uint8_t> request, Reply reply);
// What a unit in its update loader may be sent: identification, keep-alive
// and the loader's own commands.
bool loaderMayReceive(std::uint8_t command);

// A reply of the expected command and length, else nullopt; byte k of the value.
std::optional<std::uint8_t> replyByte(Reply r, std::uint8_t command, std::size_t k);
bool replyIs(Reply r, std::uint8_t command);

}  // namespace t5::device
