/*
 * Builds the mixer strip: ten sliders over a background with the track pictures painted in, a solo
 * and a mute switch for each of the eight channels, and a Link switch. Data moves in two
 * directions. Slider moves arrive as WM_SLIDER_CHANGED carrying the difference, and faderMoved
 * writes the new values into the OutputLevels model and sets modified_. ShowLevels pushes the
 * model's values back into the sliders. The solo and mute states are mirrored in soloState_ and
 * muteState_, so a channel can be disabled and enabled again, and a click sends all eight states
 * up. Redraw paints the value boxes from the sliders' current values.
 */
#include "output_level.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "panel_messages.h"
#include "ui/help_areas.h"
#include "ui/messages.h"
#include "ui/resources.h"

namespace t5::panels {

using namespace t5::plat;

namespace {

// Pixel positions of the channel tracks; each slider sits exactly on its track.
constexpr int kChannelX[8] = {43, 89, 137, 184, 231, 278, 325, 372};
constexpr int kChannelY = 19;
constexpr int kChannelTop = 11, kChannelBottom = 82;
constexpr int kMasterX[2] = {432, 486};  // Volume, Sub Vol
constexpr int kMasterY = 18;
constexpr int kMasterTop = 12, kMasterBottom = 83;
// Picture ids of the Volume and Sub Vol tracks, in the same order as kMasterX.
constexpr int kMasterTrack[2] = {306, 304};
constexpr int kSoloX[8] = {38, 84, 132, 179, 226, 273, 320, 367};
constexpr int kMuteX[8] = {38, 85, 132, 179, 226, 273, 320, 367};
// Left edges of the value boxes, indexed like the faders: eight channels, then Volume and Sub Vol.
constexpr int kBoxX[10] = {42, 89, 136, 183, 230, 277, 324, 371, 433, 487};
// Solo ids are 100 to 107 and mute ids 200 to 207; OnAppMessage tells the controls apart by these
// ranges.
constexpr int kSoloId = 100, kMuteId = 200, kLinkId = 300;
constexpr int kKnob = 303;
constexpr Argb kBackColour = rgb(164, 160, 160);
constexpr Argb kValueText = rgb(220, 220, 220);

}  // namespace

// Rounds down to half-decibel steps. For example, -12.3 gives floor(-24.6) = -25, which becomes
// -12.5; 0.2 gives floor(0.4) = 0, which becomes "0.0".
std::string OutputLevel::FormatLevel(float db) {
  const double shown = std::floor(static_cast<double>(db) * 2.0) / 2.0 + 0.0;  // + 0.0: no "-0.0"
  char text[16];
  std::snprintf(text, sizeof text, "%2.1f", shown == 0.0 ? 0.0 : shown);
  return text;
}

OutputLevel::OutputLevel(Win parentWin, int x, int y, OutputLevels& levels)
    : FrameWnd(nullptr, parentWin, Rect::xywh(x, y, 50, 50), kBitmap, kBackColour, ui::FrameStyle{}),
      levels_(levels) {
  // If the frame could not be made, no child controls exist; the arrays stay null, so the
  // accessors return null.
  if (!hwnd) return;
  // ground_ is a copy of the background, or a blank 530 by 144 surface, with the tracks painted
  // on. The sliders take their backdrop from it, so a moving thumb redraws over its track.
  ground_ = background.valid() ? background.clone() : Surface(530, 144);
  {
    Painter p(ground_);
    // Channel track pictures are ids 382 to 389, one for each channel.
    for (int i = 0; i < 8; ++i)
      if (const Surface* t = ui::picture(382 + i)) p.copy(*t, Point{kChannelX[i], kChannelY});
    for (int k = 0; k < 2; ++k)
      if (const Surface* t = ui::picture(kMasterTrack[k])) p.copy(*t, Point{kMasterX[k], kMasterY});
  }
  // All sliders share one look; only backgroundOrigin changes per slider, so each takes its own
  // patch of ground_.
  ui::SliderLook look;
  look.background = &ground_;
  look.thumb = ui::pngPicture(kKnob);
  look.frameCount = 2;
  look.focusLook = true;
  for (int i = 0; i < kFaders; ++i) {
    const bool channel = i < 8;
    // Indexes 0 to 7 are channels, and 8 and 9 are the master faders, in kMasterX order.
    const int trackId = channel ? 382 + i : kMasterTrack[i - 8];
    const Surface* track = ui::picture(trackId);
    const Point at = channel ? Point{kChannelX[i], kChannelY} : Point{kMasterX[i - 8], kMasterY};
    // A missing track picture falls back to a slider 28 by 85 pixels.
    const Rect r = Rect::xywh(at.x, at.y, track ? track->width() : 28, track ? track->height() : 85);
    look.backgroundOrigin = at;
    const float min = channel ? OutputLevels::kChannelMin
                      : i == OutputLevels::kVolumeFader ? OutputLevels::kVolumeMin
                                                        : OutputLevels::kSubVolMin;
    // The slider's id is its fader index, which NotifyId later returns to faderMoved. Its range is
    // from the chosen minimum up to 0 dB.
    ui::Slider* s = ui::make<ui::Slider>(hwnd, i, r, look, 0, channel ? kChannelTop : kMasterTop, r.width(),
                                         channel ? kChannelBottom : kMasterBottom, min, 0.0f);
    // A slider that failed to be made leaves a null entry; later uses go through Fader() or check
    // for null.
    if (!s) continue;
    // Default values are the channel default, -45 dB for Volume and 0 dB for Sub Vol.
    s->SetDefault(channel ? OutputLevels::kChannelDefault : i == OutputLevels::kVolumeFader ? -45.0f : 0.0f);
    faders_[static_cast<std::size_t>(i)] = s;
  }
  for (int i = 0; i < 8; ++i) {
    // Solo switches form the row at y 1 and mute switches the row at y 122; ids are set right
    // after.
    solo_[static_cast<std::size_t>(i)] = ui::make<ui::ChkWnd>(hwnd, kSoloX[i], 1, 3, 422 + i, true);
    mute_[static_cast<std::size_t>(i)] = ui::make<ui::ChkWnd>(hwnd, kMuteX[i], 122, 3, 430 + i, true);
    if (solo_[static_cast<std::size_t>(i)]) solo_[static_cast<std::size_t>(i)]->SetId(kSoloId + i);
    if (mute_[static_cast<std::size_t>(i)]) mute_[static_cast<std::size_t>(i)]->SetId(kMuteId + i);
  }
  // OnAppMessage has no branch for this switch; its state is read only through LinkOn when a
  // channel fader moves.
  link_ = ui::make<ui::ChkWnd>(hwnd, 7, 72, 3, 139, true);
  if (link_) link_->SetId(kLinkId);
  // The faders show the model's values from the start.
  ShowLevels();
}

ui::Slider* OutputLevel::Fader(int index) const {
  return index >= 0 && index < kFaders ? faders_[static_cast<std::size_t>(index)] : nullptr;
}
ui::ChkWnd* OutputLevel::SoloLamp(int c) const { return c >= 0 && c < 8 ? solo_[static_cast<std::size_t>(c)] : nullptr; }
ui::ChkWnd* OutputLevel::MuteButton(int c) const { return c >= 0 && c < 8 ? mute_[static_cast<std::size_t>(c)] : nullptr; }
// A state of 1 means Link is on.
bool OutputLevel::LinkOn() const { return link_ && link_->GetState() == 1; }
bool OutputLevel::ChannelEnabled(int c) const { return c >= 0 && c < 8 && enabled_[static_cast<std::size_t>(c)]; }

float OutputLevel::faderValue(int index) const {
  const ui::Slider* s = Fader(index);
  return s ? s->GetValue() : 0.0f;
}

// The count is clamped to 0 to kFaders; for example, a count of 12 writes and returns 10. The out
// array must hold that many values.
int OutputLevel::GetLevels(float* out, int count) const {
  const int n = std::clamp(count, 0, kFaders);
  for (int i = 0; i < n; ++i) out[i] = faderValue(i);
  return n;
}

void OutputLevel::ShowLevels() {
  // Channel levels are kept per preset, while Volume and Sub Vol are not.
  const int preset = levels_.currentPreset();
  for (int i = 0; i < 8; ++i)
    if (ui::Slider* s = Fader(i)) s->SetValue(levels_.level(preset, i));
  if (ui::Slider* s = Fader(OutputLevels::kVolumeFader)) s->SetValue(levels_.volume());
  if (ui::Slider* s = Fader(OutputLevels::kSubVolFader)) s->SetValue(levels_.subVol());
  Redraw(true);
}

void OutputLevel::SetPreset(int preset) {
  // Only presets 0 and 1 are accepted; asking for the current preset does nothing and does not
  // redraw.
  if (preset == levels_.currentPreset() || preset < 0 || preset > 1) return;
  levels_.setPreset(preset);
  ShowLevels();
}

void OutputLevel::CopyLevels(int from, int to) {
  levels_.copyLevels(from, to);
  ShowLevels();
}

void OutputLevel::ClearLevels() {
  levels_.clearLevels();
  ShowLevels();
}

void OutputLevel::SetMasterVolume(float db) {
  // The slider shows the value the model kept, not db itself. modified_ is not set, since the
  // value came from the unit.
  levels_.takeVolumeFromUnit(db);
  if (ui::Slider* s = Fader(OutputLevels::kVolumeFader)) s->SetValue(levels_.volume());
  Redraw(true);
}

void OutputLevel::RequestFullSend() { levels_.requestFullSend(); }

void OutputLevel::EnableChannels(const std::array<int, 8>& flags) {
  for (int i = 0; i < 8; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const bool on = flags[k] != 0;
    enabled_[k] = on;
    // Disabling forgets the switch states, so the channel comes back with its switches off.
    if (!on) muteState_[k] = soloState_[k] = 0;
    if (faders_[k]) faders_[k]->Enable(on);
    for (ui::ChkWnd* b : {solo_[k], mute_[k]}) {
      if (!b) continue;
      // Enabling shows the unchecked frame; the switch's own state comes back after.
      b->Enable(on);
    }
    if (on && solo_[k]) solo_[k]->SetState(soloState_[k]);
    if (on && mute_[k]) mute_[k]->SetState(muteState_[k]);
  }
  Redraw(true);
}

void OutputLevel::SetMute(const std::array<int, 8>& flags) {
  for (std::size_t i = 0; i < 8; ++i) {
    // Disabled channels ignore the flags and keep their switch states at 0.
    if (!enabled_[i]) continue;
    muteState_[i] = flags[i] ? 1 : 0;
    if (mute_[i]) mute_[i]->SetState(muteState_[i]);
  }
}

void OutputLevel::SetSolo(const std::array<int, 8>& flags) {
  for (std::size_t i = 0; i < 8; ++i) {
    if (!enabled_[i]) continue;
    soloState_[i] = flags[i] ? 1 : 0;
    if (solo_[i]) solo_[i]->SetState(soloState_[i]);
  }
}

std::array<int, 8> OutputLevel::Mutes() const { return muteState_; }
std::array<int, 8> OutputLevel::Solos() const { return soloState_; }

// The index is not checked; box i spans from kBoxX[i] to 31 pixels right of it, in rows 104 to
// 123.
Rect OutputLevel::valueBox(int index) const { return Rect{kBoxX[index], 104, kBoxX[index] + 31, 123}; }

std::string OutputLevel::ValueText(int index) const {
  if (index < 0 || index >= kFaders) return {};
  // An empty text makes Redraw skip the box, so a disabled channel shows no value.
  if (index < 8 && !enabled_[static_cast<std::size_t>(index)]) return {};
  return FormatLevel(faderValue(index));
}

void OutputLevel::Redraw(bool refresh) {
  // Before the frame has a back surface there is nothing to paint on.
  if (!back.valid()) return;
  Painter p(back);
  if (ground_.valid()) p.copy(ground_, Point{0, 0});
  else if (background.valid()) p.copy(background, Point{0, 0});
  const Font font{"Tahoma", pt(7.0f)};
  for (int i = 0; i < kFaders; ++i) {
    const std::string text = ValueText(i);
    if (text.empty()) continue;
    const Rect box = valueBox(i);
    // The text is inset 2 pixels on each side and 4 pixels at top and bottom of its box.
    p.text(text, Rect{box.l + 2, box.t + 4, box.r - 2, box.b - 4}, font, kValueText,
           TextFlag::HCenter | TextFlag::VCenter | TextFlag::NoClip);
  }
  if (refresh) Refresh();
}

void OutputLevel::faderMoved(int index, float d) {
  // A key, the wheel or Home at the end of the travel moves nothing: nothing
  // is stored, sent or left to save.
  if (d == 0.0f) return;
  const int preset = levels_.currentPreset();
  if (index == OutputLevels::kVolumeFader) {
    // The slider has already moved, so its current value is the new level.
    levels_.setVolume(faderValue(index));
  } else if (index == OutputLevels::kSubVolFader) {
    levels_.setSubVol(faderValue(index));
  } else if (index >= 0 && index < 8) {
    if (!LinkOn()) {
      levels_.setLevel(preset, index, faderValue(index));
    } else {
      // The group keeps its shape: the move stops where the loudest channel
      // reaches 0 dB or the quietest -40 dB.
      ui::Slider* moved = Fader(index);
      // The moved fader is first put back by d, so the shared step below moves it only once and
      // not twice.
      moved->SetValue(moved->GetValue() - d);
      // These starting values are replaced by the first enabled fader.
      float lo = 0.0f, hi = OutputLevels::kChannelMin;
      bool any = false;
      for (int i = 0; i < 8; ++i) {
        if (!enabled_[static_cast<std::size_t>(i)] || !Fader(i)) continue;
        lo = any ? std::min(lo, faderValue(i)) : faderValue(i);
        hi = any ? std::max(hi, faderValue(i)) : faderValue(i);
        any = true;
      }
      // Example: faders at -10 and -30 moved by +15 would put the loudest at +5, so d becomes +10
      // and they end at 0 and -20. Moved by -15, the quietest would reach -45, so d becomes -10.
      if (hi + d > 0.0f) d = -hi;
      if (lo + d < OutputLevels::kChannelMin) d = OutputLevels::kChannelMin - lo;
      // Clipped to nothing: the group stays where it is, as the unit has it.
      if (d == 0.0f) return;
      std::array<float, kOutputCount> values{};
      // Only enabled channels are flagged, so setLevels leaves the other channels' levels as they
      // are.
      std::array<bool, kOutputCount> which{};
      for (int i = 0; i < 8; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (!enabled_[k] || !faders_[k]) continue;
        faders_[k]->SetValue(faders_[k]->GetValue() + d);
        // Stores the value the slider reports after the set.
        values[k] = faders_[k]->GetValue();
        which[k] = true;
      }
      levels_.setLevels(preset, values, which);
    }
  }
  // Set for any nonzero move, whichever fader moved.
  modified_ = true;
  Redraw(true);
}

std::intptr_t OutputLevel::OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  switch (msg) {
    case ui::WM_SLIDER_CHANGED:
      // lParam points to the float difference; a null pointer is ignored.
      if (lparam) faderMoved(ui::NotifyId(wparam), *reinterpret_cast<const float*>(lparam));
      return 0;
    case ui::WM_SLIDER_NEIGHBOUR: {
      // The next fader that takes keys: a disabled one (an unassigned
      // output) would hold the focus and drop every key.
      const int step = lparam < 0 ? kFaders - 1 : 1;
      int next = ui::NotifyId(wparam);
      // Up to kFaders-1 other faders are tried; if none can take keys, the focus stays where it
      // is.
      for (int tries = 1; tries < kFaders; ++tries) {
        next = (next + step) % kFaders;
        ui::Slider* s = Fader(next);
        // The master faders are always eligible; channel faders only while enabled.
        if (!s || (next < 8 && !enabled_[static_cast<std::size_t>(next)])) continue;
        ws().setFocus(s->GetHwnd());
        break;
      }
      return 0;
    }
    case ui::WM_BUTTON_NOTIFY: {
      const int control = ui::NotifyId(wparam);
      if (control >= kSoloId && control < kSoloId + 8) {
        int states[8];
        // All eight states are read again from the switches, not only the clicked one. The array
        // lives on the stack, and since the message is sent, it stays valid for the call.
        for (std::size_t i = 0; i < 8; ++i) {
          soloState_[i] = solo_[i] && solo_[i]->GetState() == 1 ? 1 : 0;
          states[i] = soloState_[i];
        }
        ws().send(parent, WM_SOLO_CHANGED, 0, reinterpret_cast<std::intptr_t>(states));
      } else if (control >= kMuteId && control < kMuteId + 8) {
        int states[8];
        for (std::size_t i = 0; i < 8; ++i) {
          muteState_[i] = mute_[i] && mute_[i]->GetState() == 1 ? 1 : 0;
          states[i] = muteState_[i];
        }
        // Mute states go to the main window with wParam 1, while solo states went to the parent.
        ws().send(ws().parentOf(parent), UM_OUTPUT_SWITCHES, 1, reinterpret_cast<std::intptr_t>(states));
      }
      return 0;
    }
    default:
      return FrameWnd::OnAppMessage(from, msg, wparam, lparam);
  }
}

void OutputLevel::OnMouseMove(int, int, unsigned) {
  // Runs the hook on every pointer move over the panel itself.
  if (pointerHook_) pointerHook_();
}

// Collects the windows of the controls in a help area; null controls are skipped, and an unknown
// area gives an empty list.
std::vector<ui::HelpTarget> OutputLevel::HelpTargets(int area) const {
  std::vector<ui::HelpTarget> out;
  const auto add = [&out](const Wnd* w) {
    if (w) out.push_back({w->GetHwnd(), {}});
  };
  switch (area) {
    case ui::help::ChannelFaders:
      for (int i = 0; i < 8; ++i) add(Fader(i));
      break;
    case ui::help::FaderLink: add(link_); break;
    case ui::help::SoloLamps:
      for (const ui::ChkWnd* b : solo_) add(b);
      break;
    case ui::help::MuteButtons:
      for (const ui::ChkWnd* b : mute_) add(b);
      break;
    case ui::help::MasterVolume: add(Fader(OutputLevels::kVolumeFader)); break;
    case ui::help::SubVolume: add(Fader(OutputLevels::kSubVolFader)); break;
    default: break;
  }
  return out;
}

}  // namespace t5::panels
