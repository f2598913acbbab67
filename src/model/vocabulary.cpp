/*
 * Fixed lookup tables and the functions over them: position and type texts composed into channel
 * names, left/right partner roles, and filter type, slope and model menu commands. It also holds
 * the 68-row cut-off frequency table, built once on first use, and the 31 band centres. Every
 * lookup answers input outside its table with an empty text, -1 or false.
 */
#include "vocabulary.h"

namespace t5 {
namespace {

// Index 4, the Subwoofer position, holds a single space, so channelName's length test names such a
// channel by its type alone.
constexpr std::array<std::string_view, SpeakerPosition::Count> kPositionTexts = {
    "Front Left", "Center", "Front Right", "Rear Right", " ", "Rear Left"};
constexpr std::array<std::string_view, SpeakerType::Count> kTypeTexts = {
    "Full", "Woofer", "Midrange", "Tweeter", "Subwoofer R", "Subwoofer", "Subwoofer L"};
constexpr std::array<std::string_view, 4> kFilterTypeTexts = {"Full Range", "Low  Pass", "High Pass",
                                                               "Band Pass"};

// Pairs each value with its text and a command number. Numbers count up from 40029 in table order,
// except for the five fixed ones, which do not advance the counter. Traced: 20 Hz gets 40029 and
// 2500 Hz (index 39) gets 40068. 2750 Hz then gets 40272, 3000 Hz gets 40069, and 20000 Hz ends
// the run at 40091.
std::array<FreqRow, FreqTable::kRows> buildFreqTable() {
  static constexpr std::array<float, FreqTable::kRows> kValues = {
      20,    25,    30,    35,    40,    45,    50,    60,    70,    80,    90,    100,
      110,   125,   150,   175,   200,   225,   250,   300,   350,   400,   450,   500,
      550,   600,   650,   750,   800,   900,   1000,  1100,  1200,  1300,  1400,  1500,
      1750,  2000,  2250,  2500,  2750,  3000,  3250,  3500,  3750,  4000,  4250,  4500,
      4750,  5000,  5500,  6000,  6500,  7000,  7500,  8000,  9000,  10000, 11000, 12000,
      13000, 14000, 15000, 16000, 17000, 18000, 19000, 20000};
  // The quarter-kHz rows between 2500 and 5000 Hz were added to the menu later
  // and carry command numbers outside the running sequence.
  static constexpr std::array<std::string_view, FreqTable::kRows> kTexts = {
      "20",    "25",    "30",    "35",    "40",    "45",    "50",    "60",    "70",    "80",
      "90",    "100",   "110",   "125",   "150",   "175",   "200",   "225",   "250",   "300",
      "350",   "400",   "450",   "500",   "550",   "600",   "650",   "750",   "800",   "900",
      "1000",  "1100",  "1200",  "1300",  "1400",  "1500",  "1750",  "2000",  "2250",  "2500",
      "2750",  "3000",  "3250",  "3500",  "3750",  "4000",  "4250",  "4500",  "4750",  "5000",
      "5500",  "6000",  "6500",  "7000",  "7500",  "8000",  "9000",  "10000", "11000", "12000",
      "13000", "14000", "15000", "16000", "17000", "18000", "19000", "20000"};
  std::array<FreqRow, FreqTable::kRows> rows{};
  int next = 40029;
  for (int i = 0; i < FreqTable::kRows; ++i) {
    const float v = kValues[static_cast<std::size_t>(i)];
    int cmd;
    // Exact float comparison is sound here because every table value is a whole number that a
    // float holds exactly.
    if (v == 2750.0f) cmd = 40272;
    else if (v == 3250.0f) cmd = 40273;
    else if (v == 3750.0f) cmd = 40275;
    else if (v == 4250.0f) cmd = 40276;
    else if (v == 4750.0f) cmd = 40277;
    else cmd = next++;
    rows[static_cast<std::size_t>(i)] = FreqRow{v, cmd, kTexts[static_cast<std::size_t>(i)]};
  }
  return rows;
}

}  // namespace

std::string_view positionText(int position) {
  if (position < 0 || position >= SpeakerPosition::Count) return {};
  return kPositionTexts[static_cast<std::size_t>(position)];
}

std::string_view typeText(int type) {
  if (type < 0 || type >= SpeakerType::Count) return {};
  return kTypeTexts[static_cast<std::size_t>(type)];
}

bool isMidHiVariant(int speakerVariant) { return speakerVariant == 3 || speakerVariant == 7; }

std::string channelName(int position, int type, int speakerVariant) {
  if (position == -1 || type == -1) return "Not Connected";
  // The Mid-Hi name replaces only the two front positions; any other position with such a variant
  // is named the usual way.
  if (isMidHiVariant(speakerVariant)) {
    if (position == SpeakerPosition::FrontLeft) return "Front Left Mid-Hi";
    if (position == SpeakerPosition::FrontRight) return "Front Right Mid-Hi";
  }
  const std::string_view pos = positionText(position);
  const std::string_view typ = typeText(type);
  // This catches the subwoofer position's single space and an unknown position's empty text. For
  // example, position 4 with type 6 yields just "Subwoofer L".
  if (pos.size() < 2) return std::string(typ);
  // A full-range speaker at Center or either rear position is named by position alone, e.g. "Rear
  // Left". Front positions keep the suffix, e.g. "Front Left Full".
  if (type == SpeakerType::Full &&
      (position == SpeakerPosition::Center || position == SpeakerPosition::RearRight ||
       position == SpeakerPosition::RearLeft))
    return std::string(pos);
  std::string name(pos);
  name += ' ';
  name += typ;
  return name;
}

// At the Subwoofer position only the R and L types swap with each other. Elsewhere the mono
// Subwoofer type and Center have no partner, while front and rear swap left and right and keep the
// type. The output arguments are left untouched whenever false is returned.
bool partnerRole(int position, int type, int& partnerPosition, int& partnerType) {
  if (type < 0 || type >= SpeakerType::Count) return false;
  if (position == SpeakerPosition::Subwoofer) {
    if (type == SpeakerType::SubwooferR) {
      partnerPosition = position;
      partnerType = SpeakerType::SubwooferL;
      return true;
    }
    if (type == SpeakerType::SubwooferL) {
      partnerPosition = position;
      partnerType = SpeakerType::SubwooferR;
      return true;
    }
    return false;
  }
  if (type == SpeakerType::Subwoofer) return false;
  switch (position) {
    case SpeakerPosition::FrontLeft: partnerPosition = SpeakerPosition::FrontRight; break;
    case SpeakerPosition::FrontRight: partnerPosition = SpeakerPosition::FrontLeft; break;
    case SpeakerPosition::RearLeft: partnerPosition = SpeakerPosition::RearRight; break;
    case SpeakerPosition::RearRight: partnerPosition = SpeakerPosition::RearLeft; break;
    default: return false;
  }
  partnerType = type;
  return true;
}

std::string_view filterTypeText(int filterType) {
  if (filterType < 0 || filterType > 3) return {};
  return kFilterTypeTexts[static_cast<std::size_t>(filterType)];
}

int filterTypeCommand(int filterType) {
  if (filterType < 0 || filterType > 3) return -1;
  return Command::FilterFullRange + filterType;
}

int filterTypeFromCommand(int command) {
  // The inverse of filterTypeCommand: 40015 gives 2, High Pass.
  const int t = command - Command::FilterFullRange;
  return (t >= 0 && t <= 3) ? t : -1;
}

int slopeCommand(float slopeDb) {
  if (slopeDb == 6.0f) return Command::Slope6;
  if (slopeDb == 12.0f) return Command::Slope6 + 1;
  if (slopeDb == 18.0f) return Command::Slope6 + 2;
  if (slopeDb == 24.0f) return Command::Slope6 + 3;
  return -1;
}

float slopeFromCommand(int command) {
  const int i = command - Command::Slope6;
  // Command 40019 gives i = 2 and so 18 dB.
  return (i >= 0 && i <= 3) ? 6.0f * static_cast<float>(i + 1) : -1.0f;
}

int modelCommand(int butterworth) {
  // Any value other than 1 selects the Linkwitz command.
  return butterworth == 1 ? Command::ModelButterworth : Command::ModelLinkwitz;
}

const std::array<FreqRow, FreqTable::kRows>& FreqTable::rows() {
  // A function-local static, so the table is built once, on the first call, and shared by all
  // later lookups.
  static const std::array<FreqRow, kRows> table = buildFreqTable();
  return table;
}

int FreqTable::indexOfValue(float hz) {
  // -1 is the absent value that valueAt returns, so passing it back in yields -1 again.
  if (hz == -1.0f) return -1;
  const auto& r = rows();
  for (int i = 0; i < kRows; ++i)
    if (r[static_cast<std::size_t>(i)].value == hz) return i;
  return -1;
}

// A linear scan of the 68 rows; for example, 40272 gives index 40.
int FreqTable::indexOfCommand(int command) {
  const auto& r = rows();
  for (int i = 0; i < kRows; ++i)
    if (r[static_cast<std::size_t>(i)].command == command) return i;
  return -1;
}

float FreqTable::valueAt(int index) {
  if (index < 0 || index >= kRows) return -1.0f;
  return rows()[static_cast<std::size_t>(index)].value;
}

int FreqTable::commandAt(int index) {
  if (index < 0 || index >= kRows) return -1;
  return rows()[static_cast<std::size_t>(index)].command;
}

// The 31 centres run from 19.686 Hz to 20158 Hz, each about 1.26 times the one before (1000,
// 1259.9, 1587.4).
const std::array<double, ThirdOctaveTable::kBands>& ThirdOctaveTable::centres() {
  static constexpr std::array<double, kBands> kCentres = {
      19.686, 24.803, 31.25, 39.373, 49.606, 62.5,  78.745, 99.213, 125,   157.49, 198.43,
      250,    314.98, 396.85, 500,   629.96, 793.7, 1000,   1259.9, 1587.4, 2000,  2519.8,
      3174.8, 4000,   5039.7, 6349.6, 8000,  10079, 12699,  16000,  20158};
  return kCentres;
}

// For example, band 17 gives 1000 Hz.
double ThirdOctaveTable::centre(int band) {
  if (band < 0 || band >= kBands) return -1.0;
  return centres()[static_cast<std::size_t>(band)];
}

}  // namespace t5
