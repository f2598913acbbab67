#pragma once

// Vocabulary shared by the whole setup core: sizes, sample rate and the
// numeric codes the unit, the files and the panels agree on.

#include <cstdint>

namespace t5 {

inline constexpr int kPresetCount = 2;   // 0 = A, 1 = B
inline constexpr int kOutputCount = 8;   // outputs 0 to 7
inline constexpr int kEqBandCount = 31;  // equaliser bands 0 to 30
inline constexpr int kCrossoverSectionCapacity = 30;
inline constexpr int kFlagsPerOutput = 37;
inline constexpr double kSampleRate = 48000.0;

// Delays and distances are counted in samples at 48 kHz.
inline constexpr int kMaxDelaySamples = 720;
inline constexpr double kSpeedOfSoundCmPerS = 34000.0;
inline constexpr double kCmPerInch = 2.54;

// The equaliser editor's range of band gains, in dB either way.
inline constexpr float kMaxEqGainDb = 12.0f;

namespace SpeakerPosition {
inline constexpr int FrontLeft = 0;
inline constexpr int Center = 1;
inline constexpr int FrontRight = 2;
inline constexpr int RearRight = 3;
inline constexpr int Subwoofer = 4;  // the position of subwoofers: no side, no text
inline constexpr int RearLeft = 5;
inline constexpr int Count = 6;
}  // namespace SpeakerPosition

namespace SpeakerType {
inline constexpr int Full = 0;
inline constexpr int Woofer = 1;
inline constexpr int Midrange = 2;
inline constexpr int Tweeter = 3;
inline constexpr int SubwooferR = 4;
inline constexpr int Subwoofer = 5;
inline constexpr int SubwooferL = 6;
inline constexpr int Count = 7;
}  // namespace SpeakerType

// Role codes travel through the channel-map packet and the curve identifiers,
// both of which leave room for twelve positions and twelve types.
inline constexpr int kMaxRoleCode = 11;
// Speaker variants and wizard codes travel as one byte of the same packet.
inline constexpr int kMaxByteCode = 255;

namespace FilterType {
inline constexpr int FullRange = 0;
inline constexpr int LowPass = 1;
inline constexpr int HighPass = 2;
inline constexpr int BandPass = 3;
}  // namespace FilterType

// Menu command numbers that the model stores beside the values they stand for.
namespace Command {
inline constexpr int FilterFullRange = 40013;  // + filterType
inline constexpr int Slope6 = 40017;           // 6, 12, 18, 24 dB: 40017 to 40020
inline constexpr int ModelButterworth = 40025;
inline constexpr int ModelLinkwitz = 40026;
}  // namespace Command

// Change flag indices per preset and output.
namespace Flag {
inline constexpr int EqLink = 0;
inline constexpr int EqOff = 1;
inline constexpr int EqBand0 = 2;  // 2 to 32: bands 0 to 30
inline constexpr int EqMarks = 33;
inline constexpr int Crossover = 34;
inline constexpr int Delay = 35;
}  // namespace Flag

}  // namespace t5
