#include "eq_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/vocabulary.h"
#include "panel_messages.h"
#include "ui/help_areas.h"
#include "ui/messages.h"
#include "ui/resources.h"

namespace t5::panels {

using namespace t5::plat;

namespace {

constexpr int kBandX = 52, kBandStep = 22, kBandTop = 46, kLampTop = 28;
constexpr int kTrackWidth = 22, kTrackHeight = 119;
// The knob travels 96 pixels of the track: 4 pixels per dB.
constexpr int kTravelTop = 15, kTravelBottom = 111;
constexpr int kTrackPicture = 351, kLampPicture = 391, kKnobPicture = 390;
constexpr int kKnobFrames = 4, kKnobNormal = 0, kKnobPassBand = 2;
constexpr int kTextStrip = 30;  // rows restored behind the gain texts
constexpr int kLampId = 100, kSelectAllId = 200, kFlatId = 201, kLinkId = 202, kOffId = 203;
constexpr Argb kTextColour = rgb(255, 190, 110);

bool validBand(int b) { return b >= 0 && b < kEqBandCount; }

float inRange(float db) { return std::isnan(db) ? 0.0f : std::clamp(db, -kMaxEqGainDb, kMaxEqGainDb); }

}  // namespace

Rect EqSettings::BandRect(int b) { return Rect::xywh(kBandX + kBandStep * b, kBandTop, kTrackWidth, kTrackHeight); }
Rect EqSettings::LampRect(int b) {
  const Surface* s = ui::picture(kLampPicture + b);
  return Rect::xywh(kBandX + kBandStep * b, kLampTop, s ? s->width() / 3 : 22, s ? s->height() : 18);
}
Rect EqSettings::TextRect(int b) { return Rect{53 + kBandStep * b, 13, 73 + kBandStep * b, 22}; }
int EqSettings::GainY(float db) {
  return kBandTop + kTravelBottom - static_cast<int>((db + kMaxEqGainDb) * (kTravelBottom - kTravelTop) / (2 * kMaxEqGainDb));
}

EqSettings::EqSettings(Win parentWin, int x, int y)
    : FrameWnd(nullptr, parentWin, Rect::xywh(x, y, 50, 50), kBitmap, 0xFF000000u, ui::FrameStyle{}) {
  if (!hwnd) return;
  ground_ = background.valid() ? background.clone() : Surface(773, 193);
  {
    Painter p(ground_);
    for (int b = 0; b < kBands; ++b)
      if (const Surface* t = ui::picture(kTrackPicture + b)) p.copy(*t, BandRect(b).topLeft());
  }
  ui::SliderLook look;
  look.background = &ground_;
  look.thumb = ui::pngPicture(kKnobPicture);
  look.frameCount = kKnobFrames;
  look.focusLook = true;
  for (int b = 0; b < kBands; ++b) {
    const auto k = static_cast<std::size_t>(b);
    const Rect r = BandRect(b);
    look.backgroundOrigin = r.topLeft();
    ui::Slider* s = ui::make<ui::Slider>(hwnd, b, r, look, 0, kTravelTop, r.width(), kTravelBottom, -kMaxGain, kMaxGain);
    if (s) {
      s->SetDefault(0.0f);
      s->SetValue(0.0f);
      s->SetJumpMode(true);
    }
    bands_[k] = s;
    lamps_[k] = ui::make<ui::ChkWnd>(hwnd, LampRect(b).l, kLampTop, 3, kLampPicture + b, true);
    if (lamps_[k]) {
      lamps_[k]->SetId(kLampId + b);
      lamps_[k]->SetDragMode(true);
    }
  }
  selectAll_ = ui::make<ui::ChkWnd>(hwnd, kSelectAllAt.x, kSelectAllAt.y, 3, 194, true);
  flat_ = ui::make<ui::BtnWnd>(hwnd, kFlatAt.x, kFlatAt.y, 3, 120, true);
  linkBox_ = ui::make<ui::ChkWnd>(hwnd, kLinkAt.x, kLinkAt.y, 3, 121, true);
  offBox_ = ui::make<ui::ChkWnd>(hwnd, kOffAt.x, kOffAt.y, 3, 193, true);
  if (selectAll_) selectAll_->SetId(kSelectAllId);
  if (flat_) flat_->SetId(kFlatId);
  if (linkBox_) linkBox_->SetId(kLinkId);
  if (offBox_) offBox_->SetId(kOffId);
  showBoxes();
  Redraw(true);
}

ui::Slider* EqSettings::Band(int b) const { return validBand(b) ? bands_[static_cast<std::size_t>(b)] : nullptr; }
ui::ChkWnd* EqSettings::Lamp(int b) const { return validBand(b) ? lamps_[static_cast<std::size_t>(b)] : nullptr; }

std::array<int, kEqBandCount> EqSettings::Marks() const {
  std::array<int, kEqBandCount> m{};
  for (int b = 0; b < kBands; ++b) m[static_cast<std::size_t>(b)] = Lamp(b) && Lamp(b)->GetState() == 1 ? 1 : 0;
  return m;
}

int EqSettings::litCount() const {
  const auto m = Marks();
  return static_cast<int>(std::count(m.begin(), m.end(), 1));
}

// --- values in and out ---

int EqSettings::GetGains(float* gains, int count, int* link, int* off) const {
  const int n = std::clamp(count, 0, kBands);
  for (int b = 0; b < count; ++b) gains[b] = b < n && Band(b) ? Band(b)->GetValue() : 0.0f;
  if (link) *link = link_ ? 1 : 0;
  if (off) *off = off_ ? 1 : 0;
  return n;
}

void EqSettings::SetGains(const float* gains, int count, int link, int off) {
  const int n = std::clamp(count, 0, kBands);
  for (int b = 0; b < n; ++b)
    if (ui::Slider* s = Band(b)) s->SetValue(inRange(gains[b]));
  link_ = link != 0;
  off_ = off != 0;
  showBoxes();
  Redraw(true);
}

EqValues EqSettings::Values() const {
  EqValues v;
  GetGains(v.gains.data(), kBands, &v.link, &v.off);
  return v;
}

void EqSettings::SetValues(const EqValues& v) { SetGains(v.gains.data(), kBands, v.link, v.off); }

void EqSettings::EndInput() {
  if (stroking_) abandonStroke();
  // A band drag or a held button ends its press when the capture goes. The
  // panel's own (a stroke draining to the release) stays.
  if (ws().capture() != hwnd) releaseCaptureWithin(hwnd);
  // Lamps painted by a drag hold no capture: the drag is over for each.
  for (ui::ChkWnd* l : lamps_)
    if (l) l->SetDragState(false, 0);
}

void EqSettings::Load(const EqValues& values, const std::array<int, kEqBandCount>& marks, const CrossoverBlock& passBand) {
  // Another output (or the same one afresh) replaces what a stroke was
  // painting: the stroke ends here rather than carry on into the new values.
  if (stroking_) abandonStroke();
  SetValues(values);
  Enable(true);
  SetSelection(marks.data(), kBands);
  ShowPassBand(passBand);
}

void EqSettings::SetSelection(const int* flags, int count) {
  const int n = std::clamp(count, 0, kBands);
  for (int b = 0; b < n; ++b)
    if (ui::ChkWnd* l = Lamp(b); l && enabled_) l->SetState(flags[b] ? 1 : 0);
  if (selectAll_ && enabled_) selectAll_->SetState(litCount() == kBands ? 1 : 0);
}

void EqSettings::SetLinkChecked(bool checked) {
  link_ = checked;
  showBoxes();
}

void EqSettings::SetOffChecked(bool checked) {
  off_ = checked;
  showBoxes();
}

void EqSettings::EnableLink(bool on) {
  linkAllowed_ = on;
  showBoxes();
}

// The boxes show the kept states; a disabled box shows its disabled frame
// and keeps its state here, so that enabling brings it back.
void EqSettings::showBoxes() {
  if (linkBox_) {
    const bool on = enabled_ && linkAllowed_;
    if (on != ws().isEnabled(linkBox_->GetHwnd())) linkBox_->Enable(on);
    if (on) linkBox_->SetState(link_ ? 1 : 0);
  }
  if (offBox_) {
    if (enabled_ != ws().isEnabled(offBox_->GetHwnd())) offBox_->Enable(enabled_);
    if (enabled_) offBox_->SetState(off_ ? 1 : 0);
  }
}

void EqSettings::Enable(bool on) {
  if (!on && stroking_) endStroke();
  const auto marks = Marks();
  const bool wasEnabled = enabled_;
  enabled_ = on;
  for (ui::Slider* s : bands_)
    if (s) s->Enable(on);
  if (on != wasEnabled) {
    // A check box shows its disabled frame while disabled; the lamps come
    // back lit as they were.
    for (int b = 0; b < kBands; ++b)
      if (ui::ChkWnd* l = Lamp(b)) {
        l->Enable(on);
        if (on) l->SetState(marks[static_cast<std::size_t>(b)]);
      }
    if (selectAll_) {
      const int all = litCount() == kBands ? 1 : 0;
      selectAll_->Enable(on);
      if (on) selectAll_->SetState(all);
    }
    if (flat_) flat_->Enable(on);
  }
  showBoxes();
  Redraw(true);
}

bool EqSettings::InPassBand(int band, const CrossoverBlock& x) {
  if (!validBand(band)) return false;
  double low = 0.0, high = 24000.0;
  switch (x.filterType) {
    case FilterType::LowPass: high = x.loPassFreq; break;
    case FilterType::HighPass: low = x.hiPassFreq; break;
    case FilterType::BandPass:
      low = x.loPassFreq;
      high = x.hiPassFreq;
      break;
    default: break;
  }
  const double c = ThirdOctaveTable::centre(band);
  return low / 2.0 <= c && c <= 2.0 * high;
}

void EqSettings::ShowPassBand(const CrossoverBlock& block) {
  for (int b = 0; b < kBands; ++b)
    if (ui::Slider* s = Band(b)) s->SetFrame(InPassBand(b, block) ? kKnobPassBand : kKnobNormal);
}

// --- drawing ---

std::string EqSettings::GainText(int b) const {
  if (!validBand(b)) return {};
  if (!enabled_ || !Band(b)) return "---";
  char text[16];
  std::snprintf(text, sizeof text, "%1.1f", static_cast<double>(Band(b)->GetValue()));
  return text;
}

void EqSettings::drawText(int b, bool refresh) {
  if (!back.valid()) return;
  const Rect box = TextRect(b);
  const Rect strip{box.l - 1, 0, box.r + 1, kTextStrip};
  Painter p(back);
  p.copy(ground_, strip, strip.topLeft());
  p.text(GainText(b), box, Font{"Arial", 12.0f}, kTextColour, TextFlag::HCenter | TextFlag::VCenter | TextFlag::NoClip);
  if (refresh) {
    ws().invalidate(hwnd, &strip);
    ws().updateNow(hwnd);
  }
}

void EqSettings::Redraw(bool refresh) {
  if (!back.valid()) return;
  {
    Painter p(back);
    p.copy(ground_, Point{0, 0});
  }
  for (int b = 0; b < kBands; ++b) drawText(b, false);
  if (refresh) Refresh();
}

// --- the user's edits ---

void EqSettings::send(std::uint32_t msg, int value, std::intptr_t lparam) { Notify(msg, value, lparam, true); }

void EqSettings::bandMoved(int band, float d) {
  ui::Slider* moved = Band(band);
  if (!moved) return;
  const auto marks = Marks();
  if (!marks[static_cast<std::size_t>(band)] || litCount() < 2) {
    drawText(band, true);
    send(WM_EQ_CHANGED, band);
    return;
  }
  // The lit bands move together and keep their shape: the move stops where
  // the highest reaches +12 dB or the lowest -12 dB.
  moved->SetValue(moved->GetValue() - d);
  float lo = kMaxGain, hi = -kMaxGain;
  for (int b = 0; b < kBands; ++b)
    if (marks[static_cast<std::size_t>(b)] && Band(b)) {
      lo = std::min(lo, Band(b)->GetValue());
      hi = std::max(hi, Band(b)->GetValue());
    }
  if (hi + d > kMaxGain) d = kMaxGain - hi;
  if (lo + d < -kMaxGain) d = -kMaxGain - lo;
  // A group already at an end does not move: nothing changed, nothing to send.
  if (d == 0.0f) return;
  for (int b = 0; b < kBands; ++b)
    if (marks[static_cast<std::size_t>(b)] && Band(b)) {
      Band(b)->SetValue(Band(b)->GetValue() + d);
      drawText(b, true);
    }
  send(WM_EQ_CHANGED, -2);
}

void EqSettings::lampClicked(int band) {
  const int state = Lamp(band)->GetState() == 1 ? 1 : 0;
  if (selectAll_) selectAll_->SetState(litCount() == kBands ? 1 : 0);
  send(WM_EQ_SELECT, band, state);
}

void EqSettings::selectAllClicked() {
  const int state = selectAll_->GetState() == 1 ? 1 : 0;
  for (ui::ChkWnd* l : lamps_)
    if (l) l->SetState(state);
  send(WM_EQ_SELECT, -1, state);
}

void EqSettings::flat() {
  for (ui::Slider* s : bands_)
    if (s && s->GetValue() != 0.0f) s->SetValue(0.0f);
  Redraw(true);
  send(WM_EQ_CHANGED, -1);
}

// --- the right-button stroke ---

void EqSettings::startStroke() {
  if (stroking_ || !enabled_) return;
  // The press may already be over (a release queued behind the start).
  if (!(ws().modifiers() & Mod::RButton)) return;
  stroking_ = true;
  strokeAt_ = ws().toClient(hwnd, ws().cursorPos());
  // The panel follows the pointer itself, so that it sees the whole path
  // and fills in the bands a fast motion jumped over.
  ws().setCapture(hwnd);
  send(WM_EQ_STROKE, 1);
}

void EqSettings::endStroke() {
  if (!stroking_) return;
  stroking_ = false;
  if (ws().capture() == hwnd) ws().releaseCapture();
  send(WM_EQ_STROKE, 0);
}

// The stroke ends while the button is still down. The panel keeps the
// pointer until the release, so that the release does not land on a band
// (a slider sets its value at a right-button release) of the new values.
void EqSettings::abandonStroke() {
  if (!stroking_) return;
  stroking_ = false;
  draining_ = ws().capture() == hwnd;
  send(WM_EQ_STROKE, 0);
}

void EqSettings::stopDraining() {
  draining_ = false;
  if (ws().capture() == hwnd) ws().releaseCapture();
}

// Every band whose column the segment from the last point to `to` crosses
// takes the height of the path over its centre; the band under the pointer
// takes the pointer's height. The band the segment starts in had its height.
void EqSettings::strokeTo(Point to) {
  const Point from = strokeAt_;
  strokeAt_ = to;
  const auto bandAt = [](int x) { return (x - kBandX) / kBandStep - (x < kBandX ? 1 : 0); };
  const int first = bandAt(from.x), last = bandAt(to.x);
  std::vector<std::pair<int, int>> crossed;  // band, panel y
  const int step = last >= first ? 1 : -1;
  for (int b = first;; b += step) {
    if (validBand(b) && (b != first || first == last)) {
      int y = to.y;
      if (b != last) {
        const double cx = kBandX + kBandStep * b + kBandStep / 2.0;
        const double t = (cx - from.x) / static_cast<double>(to.x - from.x);
        y = static_cast<int>(std::lround(from.y + t * (to.y - from.y)));
      }
      const Rect r = BandRect(b);
      if (y >= r.t && y < r.b) crossed.emplace_back(b, y);
    }
    if (b == last) break;
  }
  if (crossed.empty()) return;
  const bool several = crossed.size() > 1;
  if (several) send(WM_EQ_BATCH, 1);
  for (const auto& [b, y] : crossed) {
    ui::Slider* s = Band(b);
    if (s) s->SetFromPixel(0, y - kBandTop);
    if (!stroking_) break;  // the parent ended it (a box took the capture)
  }
  if (several) send(WM_EQ_BATCH, 0);
}

// --- messages ---

std::intptr_t EqSettings::OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  const int control = ui::NotifyId(wparam);
  const int value = ui::NotifyValue(wparam);
  switch (msg) {
    case ui::WM_SLIDER_CHANGED:
      if (validBand(control) && lparam) bandMoved(control, *reinterpret_cast<const float*>(lparam));
      return 0;
    case ui::WM_SLIDER_PAINT:
      if (value == 1) startStroke();
      else endStroke();
      return 0;
    case ui::WM_SLIDER_NEIGHBOUR:
      if (validBand(control)) {
        const int next = lparam < 0 ? (control + kBands - 1) % kBands : (control + 1) % kBands;
        if (ui::Slider* s = Band(next)) ws().setFocus(s->GetHwnd());
      }
      return 0;
    case ui::WM_CHECK_DRAG:
      for (ui::ChkWnd* l : lamps_)
        if (l) l->SetDragState(value == 1, static_cast<int>(lparam));
      return 0;
    case ui::WM_BUTTON_NOTIFY:
      if (control >= kLampId && control < kLampId + kBands) lampClicked(control - kLampId);
      else if (control == kSelectAllId && selectAll_) selectAllClicked();
      else if (control == kFlatId) flat();
      else if (control == kLinkId && linkBox_) {
        link_ = linkBox_->GetState() == 1;
        send(WM_EQ_LINK, link_ ? 1 : 0);
      } else if (control == kOffId && offBox_) {
        off_ = offBox_->GetState() == 1;
        send(WM_EQ_OFF, off_ ? 1 : 0);
      }
      return 0;
    default:
      return FrameWnd::OnAppMessage(from, msg, wparam, lparam);
  }
}

std::intptr_t EqSettings::OnMessage(const Event& e) {
  if (e.id == Msg::CaptureLost) {
    draining_ = false;
    if (stroking_) {
      stroking_ = false;
      send(WM_EQ_STROKE, 0);
    }
    return 0;
  }
  return FrameWnd::OnMessage(e);
}

void EqSettings::OnRButtonUp(int, int, unsigned) {
  if (draining_) stopDraining();
  else endStroke();
}

void EqSettings::OnMouseMove(int x, int y, unsigned keys) {
  if (draining_) {
    if (!(keys & Mod::RButton)) stopDraining();
    return;
  }
  if (stroking_) {
    const Point size = ws().clientSize(hwnd);
    if (x < 0 || y < 0 || x >= size.x || y >= size.y || !(keys & Mod::RButton)) endStroke();
    else strokeTo({x, y});
    return;
  }
  if (pointerHook_) pointerHook_();
  if (!hovering_) {
    ws().trackMouse(hwnd, true, true);
    hovering_ = true;
  }
}

void EqSettings::OnMouseLeave() {
  hovering_ = false;
  endStroke();
}

void EqSettings::OnMouseHover(int, int) { hovering_ = true; }

std::vector<ui::HelpTarget> EqSettings::HelpTargets(int area) const {
  std::vector<ui::HelpTarget> out;
  const auto add = [&out](const Wnd* w) {
    if (w) out.push_back({w->GetHwnd(), {}});
  };
  switch (area) {
    case ui::help::EqBands:
      for (const ui::Slider* s : bands_) add(s);
      add(selectAll_);
      break;
    case ui::help::EqFlat: add(flat_); break;
    case ui::help::EqLink: add(linkBox_); break;
    case ui::help::EqOff: add(offBox_); break;
    case ui::help::EqLamps:
      for (const ui::ChkWnd* l : lamps_) add(l);
      break;
    default: break;
  }
  return out;
}

}  // namespace t5::panels
