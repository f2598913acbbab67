/*
 * Declares the per-command length lookup and names each command byte that has a table row. It also
 * defines the byte-1 markers that tell a write packet from a request.
 */
#pragma once

// Lengths of every packet the unit understands: for each command byte the
// packet that writes a value, the request that asks for it, and the reply.
// A command without an entry has all three lengths 0.

#include <cstdint>

namespace t5::device {

// A length of 0 means the command has no packet of that form. Identify, for instance, has no write
// packet, a 2-byte request and a 12-byte reply.
struct CommandLengths {
  std::uint8_t write = 0;
  std::uint8_t request = 0;
  std::uint8_t reply = 0;
};

// Numbered in the same order as the fields of CommandLengths.
enum class Column { Write = 0, Request = 1, Reply = 2 };

CommandLengths commandLengths(std::uint8_t command);
// Returns the one length picked by column, and 0 for a command without a row.
int commandLength(std::uint8_t command, Column column);

// Command numbers by name.
namespace Cmd {
// Each name here matches one of the 41 rows in the table, and every one of those rows has at least
// one nonzero length.
inline constexpr std::uint8_t LoaderQuery = 2;
inline constexpr std::uint8_t LoaderErase = 4;
inline constexpr std::uint8_t LoaderProgram = 5;
inline constexpr std::uint8_t LoaderProgramComplete = 6;
inline constexpr std::uint8_t LoaderReset = 8;
inline constexpr std::uint8_t SubVol = 13;
inline constexpr std::uint8_t LoaderAuxBegin = 16;
inline constexpr std::uint8_t LoaderAuxChunk = 17;
inline constexpr std::uint8_t LoaderFinish = 18;
inline constexpr std::uint8_t WizardFinished = 25;
inline constexpr std::uint8_t Serial = 36;
inline constexpr std::uint8_t EnterLoader = 48;
inline constexpr std::uint8_t ExternalSources = 55;
inline constexpr std::uint8_t RemoteVersion = 57;
inline constexpr std::uint8_t Volume = 80;
inline constexpr std::uint8_t WorkingMode = 93;
inline constexpr std::uint8_t EqBand = 115;
inline constexpr std::uint8_t Crossover = 116;
inline constexpr std::uint8_t Delay = 117;
inline constexpr std::uint8_t EqSwitches = 118;
inline constexpr std::uint8_t MuteMask = 121;
inline constexpr std::uint8_t InputSource = 122;
inline constexpr std::uint8_t ActivePreset = 125;
inline constexpr std::uint8_t OutputLevel = 126;
inline constexpr std::uint8_t EqTest = 130;
inline constexpr std::uint8_t DeEqualise = 131;
inline constexpr std::uint8_t TestProgress = 132;
// Unused133 and Unused166 still have rows, so their packets pass the length checks like any other
// command.
inline constexpr std::uint8_t Unused133 = 133;
inline constexpr std::uint8_t ListeningPoints = 150;
inline constexpr std::uint8_t EnterWizard = 162;
inline constexpr std::uint8_t InputConfig = 163;
inline constexpr std::uint8_t ChannelMap = 164;
inline constexpr std::uint8_t OpenReadBack = 165;
inline constexpr std::uint8_t Unused166 = 166;
inline constexpr std::uint8_t LeaveWizard = 180;
inline constexpr std::uint8_t UnitDelays = 193;
inline constexpr std::uint8_t Finalize = 201;
inline constexpr std::uint8_t Identify = 204;
inline constexpr std::uint8_t KeepAlive = 206;
inline constexpr std::uint8_t FactoryReset = 214;
inline constexpr std::uint8_t SourceOptions = 221;
}  // namespace Cmd

// Byte 1 of application packets.
inline constexpr std::uint8_t kWriteMarker = 0x00;
// Used to choose, for the same command byte, between sending a value and asking the unit for it.
inline constexpr std::uint8_t kRequestMarker = 0xFF;

}  // namespace t5::device
