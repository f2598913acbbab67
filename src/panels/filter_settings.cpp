/*
 * Edits the crossover of one output: drop-down menus for filter type, model, and low- and
 * high-pass frequency and slope; step buttons for distance and fine delay; invert and L/R link
 * boxes; and an edit box for typing a distance or fine delay. Every edit works on the copy in
 * block_ and is then reported to the parent with a sent WM_XO_CHANGED or WM_XO_FINE_DELAY. Refresh
 * sets which controls take input from the filter type and then calls Redraw, which paints the
 * value boxes onto the back surface. Clear blanks and disables the panel until LoadBlock, or
 * ResetToDefaults(true), brings a block in. When mode_ is 1, the parent is asked about the
 * speaker's position, and that answer limits the types offered.
 */
#include "filter_settings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "dsp_setting.h"
#include "model/vocabulary.h"
#include "panel_messages.h"
#include "ui/help_areas.h"
#include "ui/messages.h"

namespace t5::panels {

using namespace t5::plat;

namespace {

namespace FT = FilterType;
namespace T = SpeakerType;
using Field = FilterSettings::Field;
using Box = FilterSettings::Box;

// Drop-down value boxes and buttons in table order (type, low-pass
// frequency and slope, model, high-pass frequency and slope).
constexpr Rect kDropBox[6] = {{22, 47, 99, 61},   {22, 88, 99, 102},   {22, 128, 99, 142},
                              {132, 47, 209, 61}, {132, 88, 209, 102}, {132, 128, 209, 142}};
// The button with index i gets id kDropId + i, and OnAppMessage turns that id back into the field
// Field::Type + i, so the order here has to follow the order of the Field values.
constexpr Point kDropButton[6] = {{101, 44}, {101, 85}, {101, 126}, {211, 44}, {211, 85}, {211, 126}};
// Indexed by the Box value through BoxRect; the edit box is made on the second entry and moved by
// openValueEditor.
constexpr Rect kBoxes[4] = {{22, 170, 58, 184}, {62, 170, 98, 184}, {133, 170, 167, 184}, {175, 170, 208, 184}};
// Even indexes get the up picture and odd ones the down picture; StepButton and OnAppMessage rely
// on this order.
constexpr Point kStepAt[4] = {{100, 167}, {100, 177}, {210, 167}, {210, 177}};  // distance up, down, fine up, down
constexpr Point kInvertAt{6, 215};
constexpr Point kLinkAt{119, 217};
// The delay boxes are painted, not windows, so their help target is this rectangle of the panel
// itself.
constexpr Rect kDelayHelp{126, 151, 170, 201};

constexpr int kDropPicture = 113, kStepUpPicture = 114, kStepDownPicture = 115;
constexpr int kInvertPicture = 142, kLinkPicture = 119;
// The id ranges are dispatched by range in OnAppMessage: the drop-downs take 1 to 6 and the step
// buttons 11 to 14, clear of the single ids.
constexpr int kDropId = 1;    // + the drop-down's index
constexpr int kStepId = 11;   // + the step button's index
constexpr int kInvertId = 20, kLinkId = 21, kEditId = 30;

// texts_ loads these as type, model, slope, frequency; menuText addresses them by that index, 0 to
// 3.
constexpr int kTypeMenu = 124, kModelMenu = 125, kSlopeMenu = 123, kFreqMenu = 126;
constexpr int kBandPassLow = 40048, kBandPassHigh = 40052;  // 300 Hz and 500 Hz
// Slope commands run consecutively from Slope6: row 0 to 3 stands for 6, 12, 18 and 24 dB, so
// Slope6 + 1 is 12 dB.
constexpr int kSlope12 = Command::Slope6 + 1;
// One press of a distance step button, or one wheel or arrow step, moves the distance by this many
// samples.
constexpr int kDistanceStep = 4;
// Menu texts longer than this are cut before drawing; kMaxValueText limits what can be typed into
// the edit box.
constexpr std::size_t kMaxText = 30;
constexpr int kMaxValueText = 40;

constexpr Argb kBoxColour = rgb(212, 208, 200);
constexpr Argb kText = rgb(0, 0, 0);
// Used for the selected field's text only while the panel holds the focus in the active window
// (see TextIsRed).
constexpr Argb kSelectedText = rgb(200, 60, 60);
constexpr Argb kEditText = rgb(60, 60, 200);
const Font kFont{"Liberation Sans", 14.0f * 0.87f};

bool isSubwoofer(int t) { return t == T::SubwooferR || t == T::Subwoofer || t == T::SubwooferL; }

// Type masks have one bit per filter type; kAllTypes sets the low four bits and is what
// selectableTypes returns when nothing restricts the choice.
int typeBit(int t) { return 1 << t; }
constexpr int kAllTypes = 0xF;

// The filter types Standard mode offers a speaker: n outputs at its
// position, t its type.
int selectableTypes(int n, int t, bool woofer) {
  const int lowBand = typeBit(FT::LowPass) | typeBit(FT::BandPass);
  const int highBand = typeBit(FT::HighPass) | typeBit(FT::BandPass);
  // A negative type means the parent gave none, so everything is offered. For example, the middle
  // speaker of two with a woofer present gets High Pass and Band Pass, and without one gets Low
  // Pass and Band Pass.
  if (t < 0) return kAllTypes;
  if (isSubwoofer(t)) return lowBand;
  if (n == 1 && t == T::Tweeter) return highBand;
  if ((n == 2 || n == 3) && t == T::Woofer) return lowBand;
  if ((n == 2 || n == 3) && t == T::Tweeter) return highBand;
  if (n == 2 && t == T::Midrange) return woofer ? highBand : lowBand;
  if (n == 3 && t == T::Midrange) return typeBit(FT::BandPass);
  return kAllTypes;
}

// snprintf writes into a 64-byte buffer and truncates anything longer, so the result is never more
// than 63 characters.
std::string format(const char* f, double v) {
  char text[64];
  std::snprintf(text, sizeof text, f, v);
  return text;
}

// Distances are shown through the milliseconds they take sound to travel,
// kept in single precision as the unit's display does.
double distanceCm(int distance) {
  // The sample count is first made into float milliseconds and only then scaled by the speed of
  // sound, so the centimetre figure carries the same rounding as the millisecond one.
  const float ms = static_cast<float>(distance * 1000.0 / kSampleRate);
  return static_cast<double>(ms) * kSpeedOfSoundCmPerS / 1000.0;
}

// std::round takes halves away from zero: 2.5 gives 3 and -2.5 gives -3. Callers clamp the float
// first so that the int conversion stays in range.
int roundHalfAway(float v) { return static_cast<int>(std::round(v)); }

}  // namespace

// --- texts and numbers ---

std::string FilterSettings::CentimetresText(int distance) { return format("%1.1f", distanceCm(distance)); }
// Both distance texts show one decimal and start from distanceCm; inches divide the centimetres by
// kCmPerInch.
std::string FilterSettings::InchesText(int distance) { return format("%1.1f", distanceCm(distance) / kCmPerInch); }
std::string FilterSettings::DelayText(int delay) { return format("%1.2f", delay * 1000.0 / kSampleRate); }
// Zero and positive fine delays get an explicit plus, so 0 shows as "+0.00"; negative values carry
// their own minus.
std::string FilterSettings::FineDelayText(int fineDelay) {
  return format(fineDelay >= 0 ? "+%1.2f" : "%1.2f", fineDelay * 1000.0 / kSampleRate);
}

// Accepts a plain decimal in fixed notation, with at most one leading '+' (from_chars takes only
// '-'). "++1", "+-1", an empty string, an exponent such as "1e3" (parsing stops at 'e') and any
// trailing character all fail. value is written only on success.
bool FilterSettings::ParseNumber(const std::string& text, double& value) {
  const char* b = text.data();
  const char* e = b + text.size();
  if (b != e && *b == '+') {
    ++b;
    if (b != e && (*b == '+' || *b == '-')) return false;
  }
  if (b == e) return false;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(b, e, v, std::chars_format::fixed);
  if (end != e) return false;
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: what matters here is which.
    const bool large = std::any_of(b, std::find(b, e, '.'), [](char c) { return c >= '1' && c <= '9'; });
    const bool negative = *b == '-';
    v = large ? (negative ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max()) : 0.0;
  } else if (ec != std::errc()) {
    return false;
  }
  value = v;
  return true;
}

// Returns false, leaving distance untouched, for empty or non-numeric text. Otherwise it stores a
// sample count in 0..kMaxDelaySamples; a negative value ends at 0.
bool FilterSettings::DistanceFromText(const std::string& text, bool inches, int& distance) {
  double v = 0.0;
  if (text.empty() || !ParseNumber(text, v)) return false;
  // Clamped while still a double: a long row of digits would overflow the
  // single-precision arithmetic and the conversion to int.
  const double maxCm = kMaxDelaySamples * kSpeedOfSoundCmPerS / kSampleRate + 1.0;
  // The bounds lie one centimetre, or one inch, beyond the largest distance, so a clamped value
  // still rounds to at least kMaxDelaySamples and the final clamp lands exactly on it.
  v = std::clamp(v, 0.0, inches ? maxCm / kCmPerInch + 1.0 : maxCm);
  const float cm = inches ? static_cast<float>(v) * static_cast<float>(kCmPerInch) : static_cast<float>(v);
  const float samples = cm / static_cast<float>(kSpeedOfSoundCmPerS) * static_cast<float>(kSampleRate);
  distance = std::clamp(roundHalfAway(samples), 0, kMaxDelaySamples);
  return true;
}

// Milliseconds are turned into samples the same way the distance is, in float, and rounded half
// away from zero.
bool FilterSettings::FineDelayFromText(const std::string& text, int& fineDelay) {
  double ms = 0.0;
  if (text.empty() || !ParseNumber(text, ms)) return false;
  // The unit carries the fine delay as a signed 16-bit number of samples.
  constexpr int lo = std::numeric_limits<std::int16_t>::min(), hi = std::numeric_limits<std::int16_t>::max();
  const double perMs = kSampleRate / 1000.0;
  // The bounds are one sample outside the 16-bit range, expressed in ms. For example, "1000000"
  // becomes the ms of 32768 samples, rounds to 32768 and is clamped to 32767.
  ms = std::clamp(ms, (lo - 1) / perMs, (hi + 1) / perMs);
  const float samples = static_cast<float>(ms) * static_cast<float>(kSampleRate) / 1000.0f;
  fineDelay = std::clamp(roundHalfAway(samples), lo, hi);
  return true;
}

// --- construction ---

FilterSettings::FilterSettings(Win parentWin, int x, int y)
    : FrameWnd(nullptr, parentWin, Rect::xywh(x, y, 50, 50), kBitmap, 0xFF000000u, ui::FrameStyle{}) {
  // Without a window no child is made, and every control pointer stays null.
  if (!hwnd) return;
  // Loaded once so that commands can be turned into text for drawing; openMenu loads a fresh menu
  // each time it pops one up.
  texts_ = {ui::Menu::load(kTypeMenu), ui::Menu::load(kModelMenu), ui::Menu::load(kSlopeMenu),
            ui::Menu::load(kFreqMenu)};
  for (int i = 0; i < kDropDowns; ++i) {
    ui::BtnWnd* b = ui::make<ui::BtnWnd>(hwnd, kDropButton[i].x, kDropButton[i].y, 3, kDropPicture, true);
    if (b) b->SetId(kDropId + i);
    drop_[static_cast<std::size_t>(i)] = b;
  }
  // The step buttons repeat while held; setDistance and stepFineDelay ignore repeats that change
  // nothing.
  for (int i = 0; i < 4; ++i) {
    ui::BtnWnd* b = ui::make<ui::BtnWnd>(hwnd, kStepAt[i].x, kStepAt[i].y, 3,
                                         i % 2 == 0 ? kStepUpPicture : kStepDownPicture, true);
    if (b) {
      b->SetId(kStepId + i);
      b->SetAutoRepeat(true);
    }
    step_[static_cast<std::size_t>(i)] = b;
  }
  invert_ = ui::make<ui::ChkWnd>(hwnd, kInvertAt.x, kInvertAt.y, 3, kInvertPicture, true);
  link_ = ui::make<ui::ChkWnd>(hwnd, kLinkAt.x, kLinkAt.y, 2, kLinkPicture, true);
  if (invert_) invert_->SetId(kInvertId);
  if (link_) link_->SetId(kLinkId);
  ui::EditStyle style;
  style.align = TextFlag::HCenter;
  style.maxLength = kMaxValueText;
  style.font = kFont;
  style.text = kEditText;
  style.background = kBoxColour;
  style.padding = 1;
  // Made hidden; openValueEditor restyles it, moves it over the box being typed into and shows it.
  edit_ = ui::make<ui::EditBox>(hwnd, kBoxes[1], style, false);
  if (edit_) edit_->SetId(kEditId);

  // The copy before any output is loaded.
  block_.filterType = FT::FullRange;
  block_.typeCmd = filterTypeCommand(FT::FullRange);
  block_.loPassFreq = 100.0f;
  block_.loPassFreqCmd = FreqTable::commandOfValue(100.0f);
  block_.hiPassFreq = 2000.0f;
  block_.hiPassFreqCmd = FreqTable::commandOfValue(2000.0f);
  block_.loPassSlope = block_.hiPassSlope = 6.0f;
  block_.loPassSlopeCmd = block_.hiPassSlopeCmd = Command::Slope6;
  block_.butterworth = 0;
  block_.modelCmd = Command::ModelLinkwitz;
  // The defaults are kept in the copy, but Clear leaves the panel blank with its drop-downs,
  // distance steps and invert box disabled until a block is loaded.
  Clear();
}

// With the mode set to Closed, an EditKillFocus that arrives during teardown finds
// closeValueEditor returning at once, so nothing is written or sent.
void FilterSettings::OnDestroy() {
  // The value editor goes with the panel; nothing is committed to a parent being torn down.
  valueMode_ = ValueMode::Closed;
}

// Returns null, and attaches nothing, when the window cannot be made. Every mouse move over the
// editor dismisses the owner's help tip, and the hook holds owner by reference, so owner must
// outlive the editor.
FilterSettings* AttachCrossoverEditor(DSPSetting& panel, DspOwner& owner) {
  auto* xo = ui::make<FilterSettings>(panel.GetHwnd(), FilterSettings::kPlace.x, FilterSettings::kPlace.y);
  if (!xo) return nullptr;
  xo->SetPointerHook([&owner] { owner.DismissHelpTip(); });
  panel.AttachEditors(nullptr, xo, nullptr);
  return xo;
}

// --- geometry and state ---

Rect FilterSettings::BoxRect(Box b) { return kBoxes[static_cast<int>(b)]; }

// Drop-down fields map to their box through dropIndex, with the two frequency boxes exchanged
// while swapped_ is set. Distance and fine delay use their delay boxes, and any other field gets
// an empty rectangle.
Rect FilterSettings::FieldBox(Field f) const {
  if (isDropDown(f)) {
    int i = dropIndex(f);
    // Band Pass: the low-pass frequency shows its lower corner on the
    // right, under Hi-P, and the high-pass one its upper corner on the left.
    if (swapped_ && f == Field::LoFreq) i = dropIndex(Field::HiFreq);
    else if (swapped_ && f == Field::HiFreq) i = dropIndex(Field::LoFreq);
    return kDropBox[i];
  }
  if (f == Field::Distance) return kBoxes[static_cast<int>(Box::Centimetres)];
  if (f == Field::FineDelay) return kBoxes[static_cast<int>(Box::FineDelay)];
  return {};
}

ui::BtnWnd* FilterSettings::DropDown(Field f) const {
  return isDropDown(f) ? drop_[static_cast<std::size_t>(dropIndex(f))] : nullptr;
}

ui::BtnWnd* FilterSettings::StepButton(Field f, bool up) const {
  if (f == Field::Distance) return step_[up ? 0 : 1];
  if (f == Field::FineDelay) return step_[up ? 2 : 3];
  return nullptr;
}

// Says what the filter type shows: nothing when cleared, type, distance and fine delay always, the
// model unless Full Range, and each side's frequency and slope only when that side's filter is
// part of the type.
bool FilterSettings::available(Field f) const {
  if (cleared_) return false;
  const int t = block_.filterType;
  switch (f) {
    case Field::Type:
    case Field::Distance:
    case Field::FineDelay: return true;
    case Field::Model: return t != FT::FullRange;
    case Field::LoFreq:
    case Field::LoSlope: return t == FT::LowPass || t == FT::BandPass;
    case Field::HiFreq:
    case Field::HiSlope: return t == FT::HighPass || t == FT::BandPass;
    default: return false;
  }
}

// A field also needs its control enabled: the drop-down button, or the up step button for the
// distance and the fine delay.
bool FilterSettings::fieldEnabled(Field f) const {
  if (!available(f)) return false;
  const ui::BtnWnd* b = isDropDown(f) ? DropDown(f) : StepButton(f, true);
  return b && ws().isEnabled(b->GetHwnd());
}

// The distance answers to clicks in the inches, centimetres and default-delay boxes; the frequency
// boxes are looked up where they are currently drawn.
Field FilterSettings::fieldAt(Point p) const {
  for (Field f : {Field::Type, Field::LoFreq, Field::LoSlope, Field::Model, Field::HiFreq, Field::HiSlope})
    if (FieldBox(f).contains(p)) return f;
  for (Box b : {Box::Inches, Box::Centimetres, Box::DefaultDelay})
    if (BoxRect(b).contains(p)) return Field::Distance;
  if (BoxRect(Box::FineDelay).contains(p)) return Field::FineDelay;
  return Field::None;
}

// True only while this panel has the focus and its top-level window is the active one, so a
// selection stops showing red when the user switches away.
bool FilterSettings::hasFocus() const {
  return ws().focus() == hwnd && ws().activeTopLevel() == ws().topLevelOf(hwnd);
}

bool FilterSettings::TextIsRed(Field f) const { return f != Field::None && selected_ == f && hasFocus(); }

// Looks up the text of the copy's command in the matching loaded menu and cuts it to kMaxText
// characters.
std::string FilterSettings::menuText(Field f) const {
  int menu = 0, command = 0;
  switch (f) {
    case Field::Type: menu = 0, command = block_.typeCmd; break;
    case Field::Model: menu = 1, command = block_.modelCmd; break;
    case Field::LoSlope: menu = 2, command = block_.loPassSlopeCmd; break;
    case Field::HiSlope: menu = 2, command = block_.hiPassSlopeCmd; break;
    case Field::LoFreq: menu = 3, command = block_.loPassFreqCmd; break;
    case Field::HiFreq: menu = 3, command = block_.hiPassFreqCmd; break;
    default: return {};
  }
  std::string text = texts_[static_cast<std::size_t>(menu)].textOf(command);
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

// Empty for fields the type does not show; the distance field reads as centimetres.
std::string FilterSettings::FieldText(Field f) const {
  if (!available(f)) return {};
  if (isDropDown(f)) return menuText(f);
  if (f == Field::Distance) return CentimetresText(block_.distance);
  if (f == Field::FineDelay) return FineDelayText(block_.fineDelay);
  return {};
}

// Every box is empty while cleared; otherwise each gives its own format of the copy's value.
std::string FilterSettings::BoxText(Box b) const {
  if (cleared_) return {};
  switch (b) {
    case Box::Inches: return InchesText(block_.distance);
    case Box::Centimetres: return CentimetresText(block_.distance);
    case Box::DefaultDelay: return DelayText(block_.delay);
    case Box::FineDelay: return FineDelayText(block_.fineDelay);
  }
  return {};
}

// Sets swapped_ from the type and moves the two frequency drop-down buttons beside the column
// their box is now in. In Band Pass, the LoFreq box sits in the right column, so its button goes
// to the HiFreq button's place. A button is moved only when it is not already there.
void FilterSettings::arrangeColumns() {
  swapped_ = block_.filterType == FT::BandPass;
  const auto place = [this](Field f) {
    ui::BtnWnd* b = DropDown(f);
    if (!b) return;
    const Rect box = FieldBox(f);
    const Point at = kDropButton[box.l == kDropBox[0].l ? dropIndex(Field::LoFreq) : dropIndex(Field::HiFreq)];
    const Rect r = ws().rect(b->GetHwnd());
    if (r.l != at.x || r.t != at.y) ws().setRect(b->GetHwnd(), Rect::xywh(at.x, at.y, r.width(), r.height()));
  };
  place(Field::LoFreq);
  place(Field::HiFreq);
}

// Calls Enable only when the state differs, so repeated refreshes do not re-enable a control that
// is already enabled.
void FilterSettings::enableButton(ui::BtnWnd* b, bool on) {
  if (b && ws().isEnabled(b->GetHwnd()) != on) b->Enable(on);
}

// --- drawing ---

void FilterSettings::drawBox(Painter& p, const Rect& box, const std::string& text, bool red) {
  // The box is filled even when the text is empty, which is how cleared fields are blanked. Text
  // starts 2 pixels in and is centred vertically.
  p.fill(box, kBoxColour);
  if (!text.empty())
    p.text(text, Rect{box.l + 2, box.t, box.r, box.b}, kFont, red ? kSelectedText : kText, TextFlag::VCenter);
}

// The frame's picture is first drawn onto back without being shown, the boxes are painted over it,
// and the screen is updated once if refresh asks for it. Both distance boxes turn red together,
// and the default-delay box never does.
void FilterSettings::Redraw(bool refresh) {
  if (!back.valid()) return;
  FrameWnd::Redraw(false);
  {
    Painter p(back);
    for (Field f : {Field::Type, Field::LoFreq, Field::LoSlope, Field::Model, Field::HiFreq, Field::HiSlope})
      drawBox(p, FieldBox(f), FieldText(f), TextIsRed(f));
    const bool distanceRed = TextIsRed(Field::Distance);
    drawBox(p, BoxRect(Box::Inches), BoxText(Box::Inches), distanceRed);
    drawBox(p, BoxRect(Box::Centimetres), BoxText(Box::Centimetres), distanceRed);
    drawBox(p, BoxRect(Box::DefaultDelay), BoxText(Box::DefaultDelay), false);
    drawBox(p, BoxRect(Box::FineDelay), BoxText(Box::FineDelay), TextIsRed(Field::FineDelay));
  }
  if (refresh) Wnd::Refresh();
}

// --- operations of the main panel ---

void FilterSettings::LoadBlock(const CrossoverBlock& block) {
  // Takes the block as given, ends the cleared state and lets Refresh enable the controls that
  // this type uses.
  block_ = block;
  cleared_ = false;
  arrangeColumns();
  Refresh();
}

// With refresh false, the defaults are written into the copy, but cleared_ stays as it was and
// nothing is redrawn.
void FilterSettings::ResetToDefaults(bool refresh) {
  block_ = CrossoverBlock{};
  block_.filterType = FT::FullRange;
  block_.typeCmd = filterTypeCommand(FT::FullRange);
  block_.loPassFreq = 300.0f;
  block_.loPassFreqCmd = FreqTable::commandOfValue(300.0f);
  block_.hiPassFreq = 4000.0f;
  block_.hiPassFreqCmd = FreqTable::commandOfValue(4000.0f);
  block_.loPassSlope = block_.hiPassSlope = 12.0f;
  block_.loPassSlopeCmd = block_.hiPassSlopeCmd = kSlope12;
  block_.butterworth = 0;
  block_.modelCmd = Command::ModelLinkwitz;
  arrangeColumns();
  if (refresh) {
    cleared_ = false;
    Refresh();
  }
}

// The copy in block_ is kept, and only display and input stop. The value editor is closed without
// committing first, so typed text never reaches the cleared copy.
void FilterSettings::Clear() {
  if (valueMode_ != ValueMode::Closed) closeValueEditor(false);
  cleared_ = true;
  selected_ = Field::None;
  for (ui::BtnWnd* b : drop_) enableButton(b, false);
  enableButton(step_[0], false);
  enableButton(step_[1], false);
  enableButton(invert_, false);
  Redraw(true);
}

// Does nothing without a window. When not cleared, it enables each drop-down by the filter type
// and makes the invert box, and the link box if enabled, show the copy. It always redraws, which
// also blanks a cleared panel.
void FilterSettings::Refresh() {
  if (!hwnd) return;
  if (!cleared_) {
    const int t = block_.filterType;
    enableButton(invert_, true);
    if (invert_) invert_->SetState(block_.invertPhase ? 1 : 0);
    if (LinkEnabled()) link_->SetState(block_.lrLink ? 1 : 0);
    enableButton(DropDown(Field::Type), true);
    enableButton(DropDown(Field::Model), t != FT::FullRange);
    for (Field f : {Field::LoFreq, Field::LoSlope}) enableButton(DropDown(f), t == FT::LowPass || t == FT::BandPass);
    for (Field f : {Field::HiFreq, Field::HiSlope}) enableButton(DropDown(f), t == FT::HighPass || t == FT::BandPass);
    enableButton(step_[0], true);
    enableButton(step_[1], true);
  }
  Redraw(true);
}

// The copy always takes the state, but a disabled link box keeps its look until EnableLink shows
// the copy again. Nothing is sent to the parent.
void FilterSettings::SetLinkChecked(bool checked) {
  block_.lrLink = checked ? 1 : 0;
  if (LinkEnabled()) link_->SetState(block_.lrLink);
}

void FilterSettings::EnableLink(bool on) {
  enableButton(link_, on);
  if (on && link_) link_->SetState(block_.lrLink ? 1 : 0);
}

bool FilterSettings::LinkEnabled() const { return link_ && ws().isEnabled(link_->GetHwnd()); }

// Cancels the auto-repeat of all four step buttons, so that a held button stops changing values.
void FilterSettings::StopRepeat() {
  for (ui::BtnWnd* b : step_)
    if (b) b->Cancel();
}

// Also lets go of any mouse capture held within the panel, so that no press continues after the
// parent ends input.
void FilterSettings::EndInput() {
  StopRepeat();
  releaseCaptureWithin(hwnd);
}

void FilterSettings::Enable(bool on) { ws().enable(hwnd, on); }

// Returns the control windows that explain a help area, with empty rectangles. The delay boxes are
// given as a rectangle of the panel. An unknown area, or a control that was not made, adds
// nothing.
std::vector<ui::HelpTarget> FilterSettings::HelpTargets(int area) const {
  namespace H = ui::help;
  std::vector<ui::HelpTarget> out;
  const auto add = [&out](const ui::Wnd* w) {
    if (w) out.push_back({w->GetHwnd(), {}});
  };
  switch (area) {
    case H::FilterType: add(DropDown(Field::Type)); break;
    case H::FilterModel: add(DropDown(Field::Model)); break;
    case H::CutOff: add(DropDown(Field::LoFreq)), add(DropDown(Field::HiFreq)); break;
    case H::Slope: add(DropDown(Field::LoSlope)), add(DropDown(Field::HiSlope)); break;
    case H::Distance: add(step_[0]), add(step_[1]); break;
    case H::DelayBoxes: out.push_back({hwnd, kDelayHelp}); break;
    case H::FineDelay: add(step_[2]), add(step_[3]); break;
    case H::InvertPhase: add(invert_); break;
    case H::XoverLink: add(link_); break;
    default: break;
  }
  return out;
}

// --- the parent ---

std::intptr_t FilterSettings::tell(std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) const {
  // Sent, not posted: the parent handles the message before this returns, and its answer is
  // returned.
  return ws().send(parent, msg, wparam, lparam);
}

// The parent's answer to a change may run a loop (a question, a notice)
// that serves every window: when this window went meanwhile, its children
// are freed and nothing after the notice may touch them.
bool FilterSettings::tellAndLive(std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  // Callers return at once on false, touching no member after the notice.
  tell(msg, wparam, lparam);
  return ws().isWindow(hwnd);
}

// The woofer question is asked only for the middle of two outputs, the one case where
// selectableTypes and stepType look at it.
FilterSettings::Place FilterSettings::askPlace() const {
  Place p;
  p.count = static_cast<int>(tell(WM_XO_POSITION_COUNT, 0, 0));
  p.type = static_cast<int>(tell(WM_XO_SPEAKER_TYPE, 0, 0));
  p.woofer = p.count == 2 && p.type == T::Midrange && tell(WM_XO_WOOFER_PRESENT, 0, 0) != 0;
  return p;
}

// --- edits ---

void FilterSettings::applyType(int type) {
  // Sends nothing; menuChoice and stepField tell the parent afterwards.
  const int old = block_.filterType;
  block_.filterType = type;
  block_.typeCmd = filterTypeCommand(type);
  const auto exchange = [this] {
    std::swap(block_.loPassFreq, block_.hiPassFreq);
    std::swap(block_.loPassFreqCmd, block_.hiPassFreqCmd);
  };
  // The corners change roles with Band Pass: leaving it keeps the upper
  // corner as a low pass and the lower one as a high pass.
  if (old == FT::BandPass && (type == FT::LowPass || type == FT::HighPass)) exchange();
  if (type == FT::BandPass) {
    // Equal corners cannot form a band, so both are reset to the pair of table rows named by
    // kBandPassLow and kBandPassHigh.
    if (block_.loPassFreq == block_.hiPassFreq) {
      block_.loPassFreqCmd = kBandPassLow;
      block_.loPassFreq = FreqTable::valueAt(FreqTable::indexOfCommand(kBandPassLow));
      block_.hiPassFreqCmd = kBandPassHigh;
      block_.hiPassFreq = FreqTable::valueAt(FreqTable::indexOfCommand(kBandPassHigh));
    }
    // In Band Pass, loPassFreq is kept as the lower corner. Low Pass at 2000 Hz with the high pass
    // at 300 Hz becomes a band with lo 300 and hi 2000; going back to Low Pass exchanges them
    // again.
    if (block_.hiPassFreq < block_.loPassFreq) exchange();
  }
  arrangeColumns();
}

// Reports whether the model or either slope changed; the command fields follow the flag and are
// not compared. For example, Butterworth with 18 dB low and 24 dB high, switched to Linkwitz,
// becomes 12 and 24 and returns true.
bool FilterSettings::applyModel(int butterworth) {
  const CrossoverBlock before = block_;
  block_.butterworth = butterworth ? 1 : 0;
  block_.modelCmd = butterworth ? Command::ModelButterworth : Command::ModelLinkwitz;
  // Linkwitz builds only even orders of two sections: 6 and 18 dB become 12.
  if (!butterworth) {
    for (auto [slope, cmd] : {std::pair{&block_.loPassSlope, &block_.loPassSlopeCmd},
                              std::pair{&block_.hiPassSlope, &block_.hiPassSlopeCmd}}) {
      if (*slope == 6.0f || *slope == 18.0f) {
        *slope = 12.0f;
        *cmd = kSlope12;
      }
    }
  }
  return before.butterworth != block_.butterworth || before.loPassSlope != block_.loPassSlope ||
         before.hiPassSlope != block_.hiPassSlope;
}

// Outside Band Pass any table frequency is accepted. In a band from 300 to 2000 Hz, choosing 2000
// Hz for the low corner is refused because the upper corner is not above it.
bool FilterSettings::frequencyAllowed(bool low, float hz) const {
  if (block_.filterType != FT::BandPass) return true;
  // A band pass keeps its lower corner strictly below its upper one.
  return low ? block_.hiPassFreq > hz : block_.loPassFreq < hz;
}

void FilterSettings::openMenu(Field f) {
  // menu_ is set only while a popup is tracking, so a second request during tracking is ignored.
  if (!fieldEnabled(f) || menu_) return;
  int resource = kFreqMenu, command = 0;
  switch (f) {
    case Field::Type: resource = kTypeMenu, command = block_.typeCmd; break;
    case Field::Model: resource = kModelMenu, command = block_.modelCmd; break;
    case Field::LoSlope: resource = kSlopeMenu, command = block_.loPassSlopeCmd; break;
    case Field::HiSlope: resource = kSlopeMenu, command = block_.hiPassSlopeCmd; break;
    case Field::LoFreq: command = block_.loPassFreqCmd; break;
    case Field::HiFreq: command = block_.hiPassFreqCmd; break;
    default: return;
  }
  ui::Menu m = ui::Menu::load(resource);
  if (m.count() == 0) return;
  m.check(command, true);
  // When mode_ is 1, the types that selectableTypes leaves out for this speaker are grayed; they
  // stay in the menu but cannot be chosen.
  if (f == Field::Type && mode_ == 1) {
    const Place place = askPlace();
    const int allowed = selectableTypes(place.count, place.type, place.woofer);
    for (int t = FT::FullRange; t <= FT::BandPass; ++t)
      if (!(allowed & typeBit(t)))
        if (ui::MenuItem* item = m.byId(filterTypeCommand(t))) item->grayed = true;
  }
  // Linkwitz grays the 6 and 18 dB rows, which menuChoice would refuse anyway.
  if ((f == Field::LoSlope || f == Field::HiSlope) && !block_.butterworth) {
    for (int c : {Command::Slope6, Command::Slope6 + 2})
      if (ui::MenuItem* item = m.byId(c)) item->grayed = true;
  }
  const Rect box = FieldBox(f);
  menuField_ = f;
  menu_ = &m;
  const int chosen = ui::trackPopupMenu(m, hwnd, ws().toScreen(hwnd, {box.l, box.b + 3}));
  menu_ = nullptr;
  // A choice arrives as a command posted to this window; a dismissed menu leaves nothing to wait for.
  if (!chosen) menuField_ = Field::None;
}

void FilterSettings::OnCommand(std::intptr_t wparam, std::intptr_t) {
  // menuField_ is cleared before use, so that a later stray command applies to no field; a cleared
  // panel ignores the choice.
  const Field f = menuField_;
  menuField_ = Field::None;
  if (f == Field::None || cleared_) return;
  menuChoice(f, static_cast<int>(wparam));
}

// Choosing the item already checked changes nothing and tells nothing.
void FilterSettings::menuChoice(Field f, int command) {
  // accepted becomes false only for a refused frequency: then no message is sent, but Refresh
  // still draws the copy's old text back.
  bool accepted = true;
  switch (f) {
    case Field::Type: {
      const int type = filterTypeFromCommand(command);
      if (type < 0 || type == block_.filterType) return;
      applyType(type);
      break;
    }
    case Field::Model:
      if (command != Command::ModelButterworth && command != Command::ModelLinkwitz) return;
      if (!applyModel(command == Command::ModelButterworth)) return;
      break;
    case Field::LoSlope:
    case Field::HiSlope: {
      // Rows 0 to 3 give 6, 12, 18 and 24 dB, so Slope6 + 3 sets 24 dB; commands outside these
      // rows are ignored.
      const int row = command - Command::Slope6;
      if (row < 0 || row > 3) return;
      // Linkwitz builds no odd orders: such a choice is not taken at all.
      if (!block_.butterworth && (row == 0 || row == 2)) return;
      const bool low = f == Field::LoSlope;
      const float slope = 6.0f * static_cast<float>(row + 1);
      if ((low ? block_.loPassSlope : block_.hiPassSlope) == slope && (low ? block_.loPassSlopeCmd : block_.hiPassSlopeCmd) == command)
        return;
      (low ? block_.loPassSlope : block_.hiPassSlope) = slope;
      (low ? block_.loPassSlopeCmd : block_.hiPassSlopeCmd) = command;
      break;
    }
    case Field::LoFreq:
    case Field::HiFreq: {
      // The value comes from the table by the item's command, whatever its text reads.
      const int row = FreqTable::indexOfCommand(command);
      if (row < 0) return;
      const float hz = FreqTable::valueAt(row);
      const bool low = f == Field::LoFreq;
      if ((low ? block_.loPassFreq : block_.hiPassFreq) == hz && (low ? block_.loPassFreqCmd : block_.hiPassFreqCmd) == command)
        return;
      accepted = frequencyAllowed(low, hz);
      if (accepted) {
        (low ? block_.loPassFreq : block_.hiPassFreq) = hz;
        (low ? block_.loPassFreqCmd : block_.hiPassFreqCmd) = command;
      }
      break;
    }
    default: return;
  }
  // When the window went away under the parent's answer, Refresh must not run.
  if (accepted && !tellAndLive(WM_XO_CHANGED, 0, 0)) return;
  // Also puts back the text of a refused frequency.
  Refresh();
}

bool FilterSettings::stepType(int direction) {
  const int current = block_.filterType;
  int next = current;
  // Up (+1) moves to the type one lower in value, clamped between Full Range and Band Pass, and
  // this neighbour is used as it stands when mode_ is not 1.
  const int neighbour = std::clamp(current - direction, static_cast<int>(FT::FullRange), static_cast<int>(FT::BandPass));
  if (mode_ != 1) {
    next = neighbour;
  } else {
    const Place p = askPlace();
    const int n = p.count, t = p.type;
    // Along a pair of types: Up goes to the pair's plain filter, Down to Band Pass.
    const auto pair = [&](int plain) { return current == plain || current == FT::BandPass ? (direction > 0 ? plain : FT::BandPass) : current; };
    if (t == T::Full) next = neighbour;
    else if (isSubwoofer(t) || ((n == 2 || n == 3) && t == T::Woofer)) next = pair(FT::LowPass);
    else if ((n == 2 || n == 3) && t == T::Tweeter) next = pair(FT::HighPass);
    else if (n == 2 && t == T::Midrange) next = pair(p.woofer ? FT::HighPass : FT::LowPass);
    else if (n == 3 && t == T::Midrange) next = FT::BandPass;
  }
  if (next == current) return false;
  applyType(next);
  return true;
}

bool FilterSettings::stepSlope(bool low, int direction) {
  float& slope = low ? block_.loPassSlope : block_.hiPassSlope;
  int& command = low ? block_.loPassSlopeCmd : block_.hiPassSlopeCmd;
  int row = command - Command::Slope6;
  // The row comes from the command; a stale command falls back to the slope value, so 18 dB gives
  // row 2.
  if (row < 0 || row > 3) row = std::clamp(static_cast<int>(slope / 6.0f) - 1, 0, 3);
  const bool linkwitz = !block_.butterworth;
  // Linkwitz skips the odd orders: from 12 dB (row 1), Down goes to 24 dB and Up to row -1, which
  // is below the lowest allowed row 1 and is refused. Butterworth moves one row at a time.
  const int by = linkwitz && (row == 1 || row == 3) ? 2 : 1;
  const int next = direction > 0 ? row - by : row + by;  // Up: the next smaller slope
  if (next < (linkwitz ? 1 : 0) || next > 3) return false;
  slope = 6.0f * static_cast<float>(next + 1);
  command = Command::Slope6 + next;
  return true;
}

bool FilterSettings::stepFrequency(bool low, int direction) {
  const float current = low ? block_.loPassFreq : block_.hiPassFreq;
  const int row = FreqTable::indexOfValue(current);
  float next = -1.0f;
  if (row >= 0) {
    next = FreqTable::valueAt(row + direction);
  } else {
    // A corner between rows (a code the unit could not express) steps to the nearest row beyond it.
    for (int r = 0; r < FreqTable::kRows; ++r) {
      // Scans from the first row upward for Up, and from the last row downward for Down, and takes
      // the first value beyond the current corner.
      const float v = FreqTable::valueAt(direction > 0 ? r : FreqTable::kRows - 1 - r);
      if (direction > 0 ? v > current : v < current) {
        next = v;
        break;
      }
    }
  }
  // A value below zero counts as no row, and the step is refused. So is a corner that would break
  // the Band Pass order, which leaves the copy unchanged.
  if (next < 0.0f || !frequencyAllowed(low, next)) return false;
  (low ? block_.loPassFreq : block_.hiPassFreq) = next;
  (low ? block_.loPassFreqCmd : block_.hiPassFreqCmd) = FreqTable::commandOfValue(next);
  return true;
}

void FilterSettings::setDistance(int distance) {
  // The value is clamped into 0..kMaxDelaySamples. Only Redraw is needed because no enable state
  // depends on the distance, and the parent gets wParam 1 here where other edits send 0.
  distance = std::clamp(distance, 0, kMaxDelaySamples);
  // Held against a limit, the buttons repeat without changing anything: nothing to tell.
  if (distance == block_.distance) return;
  block_.distance = distance;
  Redraw(true);
  tell(WM_XO_CHANGED, 1, 0);
}

void FilterSettings::stepFineDelay(int by, Win button) {
  // lParam carries the step button's window, or 0 when the step came from the wheel, a key or
  // typed text.
  constexpr int lo = std::numeric_limits<std::int16_t>::min(), hi = std::numeric_limits<std::int16_t>::max();
  const int fine = std::clamp(block_.fineDelay + by, lo, hi);
  // Held against a limit, the buttons repeat without changing anything: nothing to tell.
  if (fine == block_.fineDelay) return;
  block_.fineDelay = fine;
  Redraw(true);
  tell(WM_XO_FINE_DELAY, 0, static_cast<std::intptr_t>(button));
}

bool FilterSettings::stepField(Field f, int direction) {
  // A wheel delta of 0 does nothing. Distance and fine delay report true even when held at a
  // limit; the other fields return false when nothing changed, and tell nothing.
  if (!fieldEnabled(f) || direction == 0) return false;
  bool changed = false;
  switch (f) {
    case Field::Model: changed = applyModel(!block_.butterworth); break;
    case Field::Type: changed = stepType(direction); break;
    case Field::LoSlope: changed = stepSlope(true, direction); break;
    case Field::HiSlope: changed = stepSlope(false, direction); break;
    case Field::LoFreq: changed = stepFrequency(true, direction); break;
    case Field::HiFreq: changed = stepFrequency(false, direction); break;
    case Field::Distance: setDistance(block_.distance + kDistanceStep * direction); return true;
    case Field::FineDelay: stepFineDelay(direction, 0); return true;
    default: return false;
  }
  if (!changed) return false;
  Refresh();
  tell(WM_XO_CHANGED, 0, 0);
  return true;
}

// --- input ---

void FilterSettings::OnLButtonDown(int x, int y, unsigned) {
  // A click selects the enabled field under the pointer and deselects everything else; Refresh
  // then redraws the red text.
  selected_ = Field::None;
  const Field f = fieldAt({x, y});
  if (fieldEnabled(f)) selected_ = f;
  Refresh();
}

// Only the centimetres, inches and fine-delay boxes open the editor; the default-delay box has
// nothing to type into.
void FilterSettings::OnLButtonDblClk(int x, int y) {
  if (cleared_) return;
  const Point p{x, y};
  if (BoxRect(Box::Centimetres).contains(p) && fieldEnabled(Field::Distance)) openValueEditor(ValueMode::Centimetres);
  else if (BoxRect(Box::Inches).contains(p) && fieldEnabled(Field::Distance)) openValueEditor(ValueMode::Inches);
  else if (BoxRect(Box::FineDelay).contains(p) && fieldEnabled(Field::FineDelay)) openValueEditor(ValueMode::FineDelay);
}

void FilterSettings::OnMouseMove(int x, int y, unsigned keys) {
  // The hook runs before the frame handles the move.
  if (pointerHook_) pointerHook_();
  FrameWnd::OnMouseMove(x, y, keys);
}

void FilterSettings::OnMouseWheel(int x, int y, std::intptr_t wparam) {
  // The high word of wParam is the signed wheel delta. Only its sign is used, so a delta of 240 is
  // still one step.
  const int delta = static_cast<std::int16_t>((wparam >> 16) & 0xFFFF);
  const int direction = delta > 0 ? 1 : delta < 0 ? -1 : 0;
  const Point p{x, y};
  const Field f = selected_;
  bool inside = false;
  // The wheel acts only on the selected field, and only with the pointer over its box. The
  // distance and fine delay are not stepped while the value editor is open.
  if (f == Field::Distance)
    inside = valueMode_ == ValueMode::Closed &&
             (BoxRect(Box::Inches).contains(p) || BoxRect(Box::Centimetres).contains(p));
  else if (f == Field::FineDelay)
    inside = valueMode_ == ValueMode::Closed && BoxRect(Box::FineDelay).contains(p);
  else if (f != Field::None)
    inside = FieldBox(f).contains(p);
  if (inside) stepField(f, direction);
}

std::intptr_t FilterSettings::OnKeyDown(std::intptr_t key, std::intptr_t) {
  // Up steps by +1 and Down by -1 on the selected field; all keys report 0.
  if (key == Key::Up) stepField(selected_, 1);
  else if (key == Key::Down) stepField(selected_, -1);
  return 0;
}

// Losing the focus drops the selection, so no field stays red.
void FilterSettings::OnKillFocus() {
  selected_ = Field::None;
  Refresh();
}

void FilterSettings::OnSetFocus() { Refresh(); }

// Button notices are sorted by id range. Steps 0 and 1 change the distance and steps 2 and 3 the
// fine delay; the fine delay is checked only against the cleared state.
std::intptr_t FilterSettings::OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  if (msg == ui::WM_BUTTON_NOTIFY) {
    const int control = ui::NotifyId(wparam);
    if (control >= kDropId && control < kDropId + kDropDowns) {
      openMenu(static_cast<Field>(static_cast<int>(Field::Type) + control - kDropId));
    } else if (control >= kStepId && control < kStepId + 4) {
      const int i = control - kStepId;
      if (i < 2) {
        if (fieldEnabled(Field::Distance)) setDistance(block_.distance + (i == 0 ? kDistanceStep : -kDistanceStep));
      } else if (!cleared_) {
        stepFineDelay(i == 2 ? 1 : -1, static_cast<Win>(lparam));
      }
    } else if (control == kInvertId && !cleared_) {
      // A notice that leaves the state as the copy holds it tells nothing.
      const int invert = ui::NotifyValue(wparam) == 1 ? 1 : 0;
      if (invert != block_.invertPhase) {
        block_.invertPhase = invert;
        if (!tellAndLive(WM_XO_CHANGED, 0, 0)) return 0;
      }
      Refresh();
    } else if (control == kLinkId) {
      // WM_XO_CHANGED with lParam 1 marks a link change, while other changes send 0.
      const int link = ui::NotifyValue(wparam) == 1 ? 1 : 0;
      if (link != block_.lrLink) {
        block_.lrLink = link;
        // The erase question runs its loop here; the main window may go under it.
        if (!tellAndLive(WM_XO_CHANGED, 0, 1)) return 0;
      }
      Refresh();
    }
    return 0;
  }
  if (msg == ui::WM_EDIT_NOTIFY && ui::NotifyId(wparam) == kEditId) {
    switch (ui::NotifyValue(wparam)) {
      case ui::EditChanged: valueEdited(); break;
      // Moving the focus to the panel makes the edit box report EditKillFocus, which commits the
      // text.
      case ui::EditEnter: ws().setFocus(hwnd); break;  // losing the focus commits
      case ui::EditEscape: closeValueEditor(false); break;
      case ui::EditKillFocus: closeValueEditor(true); break;
      default: break;
    }
    return 0;
  }
  return FrameWnd::OnAppMessage(from, msg, wparam, lparam);
}

// --- the value editor ---

void FilterSettings::openValueEditor(ValueMode mode) {
  // Only one value editor can be open; a second double-click while it is open is ignored.
  if (!edit_ || valueMode_ != ValueMode::Closed) return;
  const Box box = mode == ValueMode::Centimetres ? Box::Centimetres : mode == ValueMode::Inches ? Box::Inches : Box::FineDelay;
  ui::EditStyle style;
  style.align = TextFlag::HCenter;
  style.maxLength = kMaxValueText;
  style.font = kFont;
  style.text = kEditText;
  style.background = kBoxColour;
  style.padding = 1;
  // The fine delay accepts signs and distances do not. Every other character is refused while
  // typing.
  style.allowed = mode == ValueMode::FineDelay ? U"0123456789.+-" : U"0123456789.";
  edit_->setStyle(style);
  ws().setRect(edit_->GetHwnd(), BoxRect(box));
  // lastValid_ starts as the box's own text, and selectAll lets the first keystroke replace it.
  lastValid_ = BoxText(box);
  edit_->setText(lastValid_);
  valueMode_ = mode;
  ws().show(edit_->GetHwnd(), true);
  ws().raise(edit_->GetHwnd());
  ws().setFocus(edit_->GetHwnd());
  edit_->selectAll();
}

// Text that empties the field, or still parses, is kept; anything else, such as "1.2.3", makes the
// edit box revert.
void FilterSettings::valueEdited() {
  if (valueMode_ == ValueMode::Closed) return;
  const std::string text = edit_->text();
  double v = 0.0;
  // Typing may empty the field, but never leave something that is not a number.
  if (text.empty() || ParseNumber(text, v)) lastValid_ = text;
  else edit_->revert();
}

void FilterSettings::closeValueEditor(bool commit) {
  if (valueMode_ == ValueMode::Closed || !edit_) return;
  const ValueMode mode = valueMode_;
  // The mode is set to Closed before hiding the editor and moving the focus, because those raise
  // EditKillFocus, and the nested closeValueEditor must then return at once.
  valueMode_ = ValueMode::Closed;
  const std::string text = edit_->text();
  const bool hadFocus = ws().focus() == edit_->GetHwnd();
  ws().show(edit_->GetHwnd(), false);
  edit_->setText("");
  // The focus comes back to the panel only when the editor held it, so a close caused by focus
  // moving elsewhere does not pull it back.
  if (hadFocus) ws().setFocus(hwnd);
  if (!commit) return;
  if (mode == ValueMode::FineDelay) {
    int fine = 0;
    // Unparsable or empty text, or an unchanged value, sends nothing. A typed fine delay sends
    // lParam 0 and distances go through setDistance, which skips unchanged values.
    if (!FineDelayFromText(text, fine) || fine == block_.fineDelay) return;
    block_.fineDelay = fine;
    Redraw(true);
    tell(WM_XO_FINE_DELAY, 0, 0);
  } else {
    int distance = 0;
    if (!DistanceFromText(text, mode == ValueMode::Inches, distance)) return;
    setDistance(distance);
  }
}

}  // namespace t5::panels
