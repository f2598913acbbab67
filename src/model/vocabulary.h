#pragma once

// Fixed tables of the program: speaker names, filter vocabulary, the
// cut-off frequency menu and the equaliser band centres.

#include <array>
#include <string>
#include <string_view>

#include "types.h"

namespace t5 {

// Texts of positions and types as they appear in channel names; an unknown
// code has the empty text.
std::string_view positionText(int position);
std::string_view typeText(int type);

// "Not Connected" for an unassigned role, else the composed name, with the
// Mid-Hi name for a front speaker of variant 3 or 7.
std::string channelName(int position, int type, int speakerVariant);

bool isMidHiVariant(int speakerVariant);

// The position and type of the left/right partner of a role, or false when
// the role has none (Center, mono Subwoofer, unknown codes).
bool partnerRole(int position, int type, int& partnerPosition, int& partnerType);

// Filter types, slopes and models with their menu command numbers.
std::string_view filterTypeText(int filterType);  // the table text, "" outside 0..3
int filterTypeCommand(int filterType);             // -1 outside 0..3
int filterTypeFromCommand(int command);            // -1 when absent
int slopeCommand(float slopeDb);                   // -1 unless 6, 12, 18, 24
float slopeFromCommand(int command);               // -1 when absent
int modelCommand(int butterworth);                 // 40025 for 1, 40026 otherwise

struct FreqRow {
  float value;
  int command;
  std::string_view text;
};

class FreqTable {
 public:
  static constexpr int kRows = 68;
  static const std::array<FreqRow, kRows>& rows();
  // Exact float equality; -1 when absent or for the value -1.
  static int indexOfValue(float hz);
  static int indexOfCommand(int command);
  // -1 outside 0 to 67.
  static float valueAt(int index);
  static int commandAt(int index);
  static int commandOfValue(float hz) { return commandAt(indexOfValue(hz)); }
};

class ThirdOctaveTable {
 public:
  static constexpr int kBands = kEqBandCount;
  static const std::array<double, kBands>& centres();
  static double centre(int band);  // -1 outside 0 to 30
};

}  // namespace t5
