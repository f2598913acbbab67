/*
 * Builds, at compile time, one flat list of every picture resource the interface draws, with the
 * size and frame layout each is expected to have. The hand-written list of single pictures is
 * copied first, then the generated per-member entries of the equaliser and channel families are
 * appended behind it in a fixed order. The list can be read whole as a span or searched by id
 * together with its png flag. Both readers share the one constant table, which never changes after
 * compilation.
 */
#include "picture_inventory.h"

namespace t5::ui {
namespace {

// Short aliases so the table rows stay on one line; S rows carry a count of 1, while H and V rows
// carry 2 to 4, matching the descriptions that name each frame in turn.
constexpr FrameLayout S = FrameLayout::Single, H = FrameLayout::SideBySide, V = FrameLayout::Stacked;

// Sizes: exact where a window takes the picture's size at a stated place or
// the size is stated; otherwise the room up to the next control.
constexpr PictureSpec kPictures[] = {
    // Main window and its panels.
    {101, false, 1, S, 1023, 572, 0, 0, "main panel background"},
    {102, false, 1, S, 243, 242, 0, 0, "crossover editor"},
    {103, false, 1, S, 251, 193, 0, 0, "channel map"},
    {104, false, 1, S, 326, 109, 0, 0, "device information display"},
    {106, false, 1, S, 756, 125, 0, 0, "response chart (between the levels and the equaliser)"},
    {107, false, 1, S, 773, 193, 0, 0, "equaliser"},
    {108, false, 1, S, 251, 357, 0, 0, "car picture, channel selector"},
    {109, false, 1, S, 1024, 28, 0, 0, "caption bar"},
    {110, false, 1, S, 251, 24, 0, 0, "menu bar"},
    {133, false, 1, S, 530, 144, 0, 0, "output levels"},
    {305, false, 1, S, 195, 99, 0, 0, "input source selector"},
    // Caption bar and menu bar controls.
    {111, false, 2, H, 0, 0, 42, 24, "close button"},
    {112, false, 2, H, 0, 0, 42, 24, "minimise button"},
    {122, false, 2, H, 0, 0, 140, 20, "expansion indicator (off, lit)"},
    {143, false, 3, H, 0, 0, 138, 24, "File menu button"},
    {144, false, 3, H, 0, 0, 192, 24, "Config menu button"},
    {195, false, 3, H, 0, 0, 198, 24, "Memory menu button"},
    {189, false, 2, V, 139, 44, 0, 0, "preset A/B indicator, A row then B row"},
    // Crossover editor controls.
    {113, false, 3, H, 0, 0, 93, 20, "drop-down button"},
    {114, false, 3, H, 0, 0, 96, 10, "step up"},
    {115, false, 3, H, 0, 0, 96, 10, "step down"},
    {119, false, 2, H, 0, 0, 248, 25, "Xover L/R Link"},
    {142, false, 3, H, 0, 0, 339, 27, "Invert Phase"},
    // Equaliser controls.
    {120, false, 3, H, 0, 0, 102, 31, "Flat"},
    {121, false, 3, H, 0, 0, 129, 40, "EQ L/R Link"},
    {193, false, 3, H, 0, 0, 99, 53, "EQ Off"},
    {194, false, 3, H, 0, 0, 114, 40, "Select All"},
    {390, true, 4, H, 0, 0, 88, 40, "band knob: normal, focused, pass band, spare"},
    // Output level controls.
    {139, false, 3, H, 0, 0, 93, 40, "Link switch"},
    {303, true, 2, H, 0, 0, 88, 40, "fader knob: normal, focused"},
    // Volume and Sub Vol are drawn for a knob travel of track pixels 12-83,
    // level with the channel faders' 0 dB and bottom one row lower.
    {304, false, 1, S, 0, 0, 44, 86, "Sub Vol fader track"},
    {306, false, 1, S, 0, 0, 54, 86, "Volume fader track"},
    // Response chart zoom slider: track and one-frame thumb.
    // Drawn for a thumb travel of track pixels 7-75.
    {140, false, 1, S, 19, 83, 0, 0, "zoom slider track"},
    {141, false, 1, S, 0, 0, 19, 30, "zoom slider thumb"},
    // Car picture.
    {129, false, 2, H, 0, 0, 120, 30, "full-range speaker icon: selected, normal"},
    {130, false, 2, H, 0, 0, 120, 30, "midrange icon"},
    {131, false, 2, H, 0, 0, 120, 30, "subwoofer icon"},
    {132, false, 2, H, 0, 0, 120, 30, "tweeter icon"},
    {220, false, 2, H, 0, 0, 120, 30, "subwoofer R icon"},
    {221, false, 2, H, 0, 0, 120, 30, "subwoofer L icon"},
    {282, false, 3, H, 0, 0, 57, 33, "listening lamp front left"},
    {283, false, 3, H, 0, 0, 57, 33, "listening lamp front middle"},
    {284, false, 3, H, 0, 0, 57, 33, "listening lamp front right"},
    {285, false, 3, H, 0, 0, 57, 33, "listening lamp rear middle"},
    {205, false, 2, H, 0, 0, 160, 110, "variant 8: W+M+T front right"},
    {206, false, 2, H, 0, 0, 160, 110, "variant 4: W+M+T front left"},
    {207, false, 2, H, 0, 0, 160, 110, "variant 7: M+T right"},
    {208, false, 2, H, 0, 0, 160, 110, "variant 3: M+T left"},
    {209, false, 2, H, 0, 0, 160, 110, "variant 5: W+M right"},
    {210, false, 2, H, 0, 0, 160, 110, "variant 1: W+M left"},
    {211, false, 2, H, 0, 0, 160, 110, "variant 6: W+T right"},
    {212, false, 2, H, 0, 0, 160, 110, "variant 2: W+T left"},
    {213, false, 2, H, 0, 0, 160, 110, "variant 9: W+T center"},
    // Wizard.
    {145, false, 1, S, 300, 380, 0, 0, "wizard: Configuration Wizard"},
    {150, false, 1, S, 300, 380, 0, 0, "wizard: Source Type"},
    {151, false, 1, S, 300, 380, 0, 0, "wizard: Master Input Configuration"},
    {155, false, 1, S, 300, 380, 0, 0, "wizard: Input Level Setup 1"},
    {156, false, 1, S, 300, 380, 0, 0, "wizard: Input Level Setup 2"},
    {157, false, 1, S, 300, 380, 0, 0, "wizard: Auto Calibration 1"},
    {158, false, 1, S, 300, 380, 0, 0, "wizard: Auto Calibration 2"},
    {159, false, 1, S, 300, 380, 0, 0, "wizard: Wizard Completed"},
    {224, false, 1, S, 300, 380, 0, 0, "wizard: Auto Calibration 3"},
    {317, false, 1, S, 300, 380, 0, 0, "wizard: Input De-Eq Analysis 2"},
    {318, false, 1, S, 300, 380, 0, 0, "wizard: Input De-Eq Analysis 1"},
    {319, false, 1, S, 300, 380, 0, 0, "wizard: Input De-Eq Analysis 3"},
    {116, false, 3, H, 0, 0, 705, 24, "wizard Aux check box"},
    {117, false, 3, H, 0, 0, 705, 24, "wizard Optical check box"},
    {118, false, 2, H, 0, 0, 470, 24, "wizard input-type radio box"},
    {197, false, 1, S, 442, 520, 0, 0, "wizard speaker pages"},
    {198, false, 1, S, 442, 420, 0, 0, "wizard car picture"},
    {258, false, 1, S, 0, 0, 362, 33, "title: Assign Output Channels"},
    {259, false, 1, S, 0, 0, 362, 33, "title: Set Available Speakers"},
    {260, false, 1, S, 0, 0, 362, 33, "title: Set Passive Cross-over Configuration"},
    {261, false, 1, S, 0, 0, 362, 33, "title: Digital Amplifier Outputs"},
    // The wizard bar is drawn for a fill from column 6 over 181 columns.
    {199, false, 2, V, 239, 40, 0, 0, "wizard progress bar: empty, filled"},
    {200, false, 2, H, 0, 0, 0, 0, "passive box right, 2 drivers"},
    {201, false, 2, H, 0, 0, 0, 0, "passive box center"},
    {202, false, 2, H, 0, 0, 0, 0, "passive box front left 3-way"},
    {203, false, 2, H, 0, 0, 0, 0, "passive box front right 3-way"},
    {204, false, 2, H, 0, 0, 0, 0, "passive box left, 2 drivers"},
    {214, false, 1, S, 158, 20, 0, 0, "output number box, right side"},
    {215, false, 1, S, 158, 20, 0, 0, "output number box, left side"},
    {217, false, 3, H, 0, 0, 63, 9, "output step up"},
    {218, false, 3, H, 0, 0, 63, 9, "output step down"},
    {270, false, 1, S, 0, 0, 442, 420, "warning: too many outputs"},
    {289, false, 1, S, 0, 0, 291, 336, "warning: output assigned twice"},
    // Buttons shared by dialogs and the wizard.
    {146, false, 3, H, 0, 0, 258, 45, "Back"},
    {147, false, 3, H, 0, 0, 258, 45, "Cancel"},
    {148, false, 3, H, 0, 0, 258, 45, "Next"},
    {149, false, 3, H, 0, 0, 258, 45, "Ok"},
    {223, false, 3, H, 0, 0, 258, 45, "Skip"},
    {265, false, 3, H, 0, 0, 258, 45, "No"},
    {266, false, 3, H, 0, 0, 258, 45, "Yes"},
    {280, false, 2, H, 0, 0, 584, 20, "Don't show me again"},
    // Dialogs.
    {152, false, 1, S, 300, 220, 0, 0, "dialog page"},
    {297, false, 1, S, 0, 0, 300, 220, "firmware warning page"},
    {301, false, 1, S, 300, 380, 0, 0, "synchronisation failure page"},
    {313, false, 1, S, 0, 0, 300, 220, "delays dialog page"},
    {164, false, 1, S, 640, 400, 0, 0, "start-up dialog"},
    {169, false, 1, S, 0, 0, 640, 400, "credits"},
    {339, false, 1, S, 125, 78, 0, 0, "CONNECT"},
    {340, false, 1, S, 125, 78, 0, 0, "CONNECT pressed"},
    {341, false, 1, S, 125, 30, 0, 0, "OFFLINE MODE"},
    {342, false, 1, S, 125, 30, 0, 0, "OFFLINE MODE pressed"},
    {343, false, 1, S, 125, 30, 0, 0, "RESCUE MODE"},
    {344, false, 1, S, 125, 30, 0, 0, "RESCUE MODE pressed"},
    {263, false, 1, S, 211, 33, 0, 0, "heading: device update"},
    {264, false, 1, S, 0, 0, 211, 33, "heading: Connecting to device..."},
    {267, false, 1, S, 0, 0, 211, 33, "heading: Exiting Application..."},
    {275, false, 1, S, 0, 0, 211, 33, "heading: Firmware Update..."},
    {279, false, 1, S, 0, 0, 211, 26, "heading: Changing Operating Mode..."},
    {281, false, 1, S, 0, 0, 211, 32, "heading: Warning !"},
    {312, false, 1, S, 0, 0, 210, 32, "heading: delays"},
    {348, false, 1, S, 0, 0, 211, 26, "heading: Online Update"},
    {271, false, 1, S, 223, 130, 0, 0, "question: save the setup before closing?"},
    {272, false, 1, S, 223, 130, 0, 0, "question: finalize to the unit?"},
    {288, false, 1, S, 213, 130, 0, 0, "question: finalize before closing?"},
    {256, false, 2, V, 0, 0, 227, 60, "synchronisation progress: empty, filled"},
    {262, false, 2, V, 0, 0, 227, 60, "device update progress"},
    {286, false, 2, V, 0, 0, 227, 60, "firmware update progress"},
};

// The equaliser's 31 tracks and lamps and the eight channels' tracks, solo
// lamps and mute buttons are families with one entry per member.
constexpr int kFamilyCount = 31 + 31 + 8 + 8 + 8;

// Wraps the array in a struct so that a constexpr function can build and return it by value.
struct Table {
  // Sized to hold exactly the hand-written rows plus every family member. If build writes more
  // entries than this, constant evaluation fails and the program does not compile; if it writes
  // fewer, the extra slots stay at their zero values.
  PictureSpec all[std::size(kPictures) + kFamilyCount];
};

// Evaluated by the compiler because kTable is constexpr, so the loops below cost nothing at run
// time. Any change to a family's count must also be made in kFamilyCount.
constexpr Table build() {
  // Value-initialises every slot (id 0, png false, empty text) before any are assigned, which
  // constant evaluation requires and which leaves unfilled slots readable.
  Table t{};
  // Running write position shared by all the loops below, so each family starts where the previous
  // one ended.
  std::size_t n = 0;
  // The hand-written rows come first and keep their order, so findPicture meets them before any
  // family member with the same id and flag.
  for (const PictureSpec& p : kPictures) t.all[n++] = p;
  // Ids run 351 + i: i = 0 gives 351 and i = 30 gives 381, the last track, directly followed by
  // the channel tracks at 382.
  for (int i = 0; i < 31; ++i) t.all[n++] = {351 + i, false, 1, S, 22, 119, 0, 0, "equaliser band track"};
  // Lamps run from 391 to 421; 390, between the two ranges, is the png band knob listed in
  // kPictures.
  for (int i = 0; i < 31; ++i) t.all[n++] = {391 + i, false, 3, H, 0, 0, 66, 18, "equaliser band lamp"};
  // Eight channel fader tracks, ids 382 to 389, each a single frame 46 by 85.
  for (int i = 0; i < 8; ++i) t.all[n++] = {382 + i, false, 1, S, 0, 0, 46, 85, "channel fader track"};
  // Solo lamps 422 to 429, three frames side by side.
  for (int i = 0; i < 8; ++i) t.all[n++] = {422 + i, false, 3, H, 0, 0, 138, 18, "solo lamp"};
  // Mute buttons 430 to 437, directly after the solo lamps, also three frames side by side. After
  // this loop n equals the array's size.
  for (int i = 0; i < 8; ++i) t.all[n++] = {430 + i, false, 3, H, 0, 0, 138, 22, "mute button with its number"};
  return t;
}

// Constant initialisation: the table exists before any code runs, so the span and pointers handed
// out below stay valid for the whole program.
constexpr Table kTable = build();

}  // namespace

// Hand-written rows first, then the families in the order build appends them: band tracks, band
// lamps, channel tracks, solo lamps, mute buttons.
std::span<const PictureSpec> pictureInventory() { return kTable.all; }

// The png flag is part of the key, so the same id may appear once as a png and once otherwise and
// still be told apart; looking up 390 with png false finds nothing.
const PictureSpec* findPicture(int id, bool png) {
  // A linear scan over all rows; the first match wins, so any repeated id and flag pair resolves
  // to its earliest row.
  for (const PictureSpec& p : kTable.all)
    if (p.id == id && p.png == png) return &p;
  // Null for an id the table does not list, so callers must check the pointer before reading the
  // size.
  return nullptr;
}

}  // namespace t5::ui
