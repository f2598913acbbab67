/*
 * Draws a car with speaker icons around six anchor positions and four listening-point lamp
 * buttons, for the parent panel. Per position and type, count_, selected_ and variant_ hold how
 * many speakers there are, whether they are selected and which picture they use. layout turns
 * these into rect_, which Redraw paints into the back buffer and click handling hit-tests against.
 * Clicks change the selection and notify the parent with WM_CAR_SELECT, and lamp presses notify it
 * with WM_CAR_LISTENING_POINT. Changes made without a redraw are merged into one posted
 * kRedrawLater message.
 */
#include "car_channel.h"

#include <cstdio>

#include "panel_messages.h"
#include "ui/help_areas.h"
#include "ui/messages.h"
#include "ui/resources.h"

namespace t5::panels {

using namespace t5::plat;

namespace {

constexpr Point kAnchors[CarChannel::kPositions] = {{37, 141}, {125, 40}, {213, 141}, {213, 261}, {125, 325}, {37, 261}};
// Side icons sit a little towards the middle of the car.
constexpr int kShift[CarChannel::kPositions] = {8, 0, -8, -8, 0, 8};
constexpr Point kLampPlaces[CarChannel::kLamps] = {{101, 199}, {139, 199}, {120, 199}, {120, 232}};
constexpr int kLampPictures[CarChannel::kLamps] = {282, 284, 283, 285};
constexpr int kTypePictures[CarChannel::kTypes] = {129, 129, 130, 132, 220, 131, 221};
// Index 0 is never read, since variant 0 means the type's own picture.
constexpr int kVariantPictures[10] = {0, 210, 212, 208, 206, 209, 211, 207, 205, 213};
constexpr int kLampId = 100;
// Drawn once after changes the program made without asking for a redraw.
constexpr std::uint32_t kRedrawLater = 0x8069;
constexpr Argb kCountText = rgb(255, 255, 255);

// Only the subwoofer position lays its icons out in a row; every other position stacks them.
bool horizontal(int position) { return position == SpeakerPosition::Subwoofer; }

// Each picture holds two frames side by side, so one frame is half its width. A missing picture
// gives a zero size and takes no room in the layout.
Point frameSize(int picture) {
  const Surface* s = ui::picture(picture);
  return s ? Point{s->width() / 2, s->height()} : Point{0, 0};
}

}  // namespace

Point CarChannel::Anchor(int position) { return position >= 0 && position < kPositions ? kAnchors[position] : Point{}; }
Point CarChannel::LampAt(int lamp) { return lamp >= 0 && lamp < kLamps ? kLampPlaces[lamp] : Point{}; }

int CarChannel::IconPicture(int type, int variant) {
  // A group variant from 1 to 9 overrides the type. An invalid type gives 0.
  if (variant >= 1 && variant <= 9) return kVariantPictures[variant];
  return type >= 0 && type < kTypes ? kTypePictures[type] : 0;
}

// A speaker icon shows its selected look first; a group picture second.
int CarChannel::IconFrame(bool selected, int variant) {
  const bool group = variant >= 1 && variant <= 9;
  // A selected plain speaker and an unselected group both use frame 0, while an unselected plain
  // speaker and a selected group use frame 1.
  return selected != group ? 0 : 1;
}

CarChannel::CarChannel(Win parentWin, int x, int y)
    : FrameWnd(nullptr, parentWin, Rect::xywh(x, y, 50, 50), kBitmap, 0xFF000000u, ui::FrameStyle{}) {
  if (!hwnd) return;
  for (int i = 0; i < kLamps; ++i) {
    auto* lamp = ui::make<ui::RadioChkWnd>(hwnd, kLampPlaces[i].x, kLampPlaces[i].y, 3, kLampPictures[i], true);
    // The id kLampId + i lets OnAppMessage turn a notification back into the lamp index.
    if (lamp) lamp->SetId(kLampId + i);
    lamps_[static_cast<std::size_t>(i)] = lamp;
  }
  // Lamp 0 starts lit.
  SetListeningPoint(0);
  Redraw(true);
}

ui::ChkWnd* CarChannel::Lamp(int i) const { return i >= 0 && i < kLamps ? lamps_[static_cast<std::size_t>(i)] : nullptr; }

int CarChannel::Count(int p, int t) const {
  return valid(p, t) ? count_[static_cast<std::size_t>(p)][static_cast<std::size_t>(t)] : 0;
}

bool CarChannel::IsSelected(int p, int t) const {
  return valid(p, t) && selected_[static_cast<std::size_t>(p)][static_cast<std::size_t>(t)];
}

Rect CarChannel::IconRect(int p, int t) const {
  // Only icons with a count get a rectangle; absent ones give an empty Rect.
  return valid(p, t) && Count(p, t) > 0 ? rect_[static_cast<std::size_t>(p)][static_cast<std::size_t>(t)] : Rect{};
}

void CarChannel::later() {
  // redrawPosted_ merges repeated changes into one posted redraw; OnAppMessage clears it when the
  // message arrives.
  if (redrawPosted_) return;
  redrawPosted_ = true;
  ws().post(hwnd, kRedrawLater);
}

void CarChannel::ClearSpeakers(bool redraw) {
  count_ = {};
  selected_ = {};
  variant_ = {};
  if (redraw) Redraw(true);
  else later();
}

void CarChannel::AddSpeaker(int p, int t, bool redraw, int variant) {
  if (!valid(p, t)) return;
  const auto pi = static_cast<std::size_t>(p), ti = static_cast<std::size_t>(t);
  ++count_[pi][ti];
  // Repeated adds raise the count, and the last add's variant wins. A variant outside 1 to 9
  // becomes 0.
  variant_[pi][ti] = variant >= 1 && variant <= 9 ? variant : 0;
  if (redraw) Redraw(true);
  else later();
}

// ClearSpeakers(false) posts a later redraw as well, so the panel paints here and again when that
// message is handled.
void CarChannel::LoadSpeakers(std::span<const ChannelRecord, kOutputCount> records) {
  ClearSpeakers(false);
  for (const ChannelRecord& r : records)
    if (r.isAssigned()) AddSpeaker(r.position, r.speakerType, false, r.speakerVariant);
  Redraw(true);
}

void CarChannel::SetSelected(int p, int t, bool state, bool clearOthers, bool redraw) {
  // With clearOthers set and an invalid position or type, the call simply deselects everything.
  if (clearOthers) selected_ = {};
  if (valid(p, t)) selected_[static_cast<std::size_t>(p)][static_cast<std::size_t>(t)] = state;
  if (redraw) Redraw(true);
  else later();
}

int CarChannel::CountSelected() const { return static_cast<int>(GetSelected().size()); }

std::vector<SpeakerRef> CarChannel::GetSelected() const {
  std::vector<SpeakerRef> out;
  for (int p = 0; p < kPositions; ++p)
    for (int t = 0; t < kTypes; ++t)
      if (IsSelected(p, t)) out.push_back({p, t});
  return out;
}

void CarChannel::SetListeningPoint(int point) {
  // An out-of-range point is ignored and point_ keeps its value.
  if (point < 0 || point >= kLamps) return;
  point_ = point;
  for (int i = 0; i < kLamps; ++i)
    if (ui::ChkWnd* l = Lamp(i); l && ws().isEnabled(l->GetHwnd())) l->SetState(i == point ? 1 : 0);
}

void CarChannel::Enable(bool on) {
  for (int i = 0; i < kLamps; ++i)
    if (ui::ChkWnd* l = Lamp(i)) {
      l->Enable(on);
      if (on) l->SetState(i == point_ ? 1 : 0);
    }
}

// --- drawing ---

// Icons around each anchor: tweeters above midranges above woofers (types
// from the last to the first), side positions stacked, the subwoofer
// position in a row.
void CarChannel::layout() {
  // Each position's icons are centred on its anchor along the stacking axis. For two icons 30 and
  // 20 high at anchor y 141, the total is 50 and the first icon starts at y 116. That first icon
  // is the higher type, y 116 to 146, and the second runs from 146 to 166. Stacked icons are
  // centred across at the anchor's x plus kShift.
  rect_ = {};
  for (int p = 0; p < kPositions; ++p) {
    const auto pi = static_cast<std::size_t>(p);
    int total = 0;
    for (int t = kTypes - 1; t >= 0; --t)
      if (count_[pi][static_cast<std::size_t>(t)] > 0) {
        const Point s = frameSize(IconPicture(t, variant_[pi][static_cast<std::size_t>(t)]));
        total += horizontal(p) ? s.x : s.y;
      }
    const Point a = kAnchors[p];
    int along = (horizontal(p) ? a.x : a.y) - total / 2;
    for (int t = kTypes - 1; t >= 0; --t) {
      const auto ti = static_cast<std::size_t>(t);
      if (count_[pi][ti] <= 0) continue;
      const Point s = frameSize(IconPicture(t, variant_[pi][ti]));
      rect_[pi][ti] = horizontal(p) ? Rect::xywh(along, a.y - s.y / 2, s.x, s.y)
                                    : Rect::xywh(a.x + kShift[p] - s.x / 2, along, s.x, s.y);
      along += horizontal(p) ? s.x : s.y;
    }
  }
}

void CarChannel::Redraw(bool refresh) {
  // Without a back buffer nothing is drawn and rect_ is left as it was.
  if (!back.valid()) return;
  layout();
  Painter p(back);
  if (background.valid()) p.copy(background, Point{0, 0});
  const Font font{"Arial", 12.0f, true};
  for (int pos = 0; pos < kPositions; ++pos)
    for (int t = 0; t < kTypes; ++t) {
      const auto pi = static_cast<std::size_t>(pos), ti = static_cast<std::size_t>(t);
      const int n = count_[pi][ti];
      if (n <= 0) continue;
      const int variant = variant_[pi][ti];
      const Surface* s = ui::picture(IconPicture(t, variant));
      const Rect r = rect_[pi][ti];
      // The source rectangle picks the frame by offsetting one frame width per frame index.
      if (s) p.copy(*s, Rect::xywh(r.width() * IconFrame(selected_[pi][ti], variant), 0, r.width(), r.height()), r.topLeft());
      // The "xN" label appears only when more than one speaker shares a position and type. It is
      // drawn in a 25 by 25 box at the icon's top-left.
      if (n > 1) {
        char text[16];
        std::snprintf(text, sizeof text, "x%d", n);
        p.text(text, Rect::xywh(r.l, r.t, 25, 25), font, kCountText, TextFlag::HCenter | TextFlag::VCenter | TextFlag::NoClip);
      }
    }
  if (refresh) Refresh();
}

// --- the user's clicks ---

void CarChannel::send(std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  ws().send(parent, msg, wparam, lparam);
}

void CarChannel::OnLButtonDown(int x, int y, unsigned keys) {
  // The layout is recomputed so the hit test uses current rectangles even while a posted redraw is
  // pending.
  layout();
  SpeakerRef hit;
  // The outer loop stops at the first hit, so the earliest position and type whose rectangle
  // contains the point wins.
  for (int p = 0; p < kPositions && hit.position < 0; ++p)
    for (int t = 0; t < kTypes; ++t)
      if (Count(p, t) > 0 && rect_[static_cast<std::size_t>(p)][static_cast<std::size_t>(t)].contains({x, y})) {
        hit = {p, t};
        break;
      }
  // A click on empty space only repaints; the selection is unchanged.
  if (hit.position < 0) {
    Redraw(true);
    return;
  }
  const auto pi = static_cast<std::size_t>(hit.position), ti = static_cast<std::size_t>(hit.type);
  // A plain click selects this icon alone and sends its position and type. A Ctrl click toggles
  // the icon and sends 0, 0.
  if (!(keys & Mod::Ctrl)) {
    SetSelected(hit.position, hit.type, true, true, true);
    send(WM_CAR_SELECT, hit.position, hit.type);
    return;
  }
  const std::vector<SpeakerRef> selected = GetSelected();
  if (selected_[pi][ti]) {
    // The last selected speaker stays: something is always being edited.
    if (selected.size() < 2) return;
    selected_[pi][ti] = false;
  } else {
    // An addition that mayJoinSelection declines leaves the selection and the screen unchanged.
    if (!mayJoinSelection(selected, hit)) return;
    selected_[pi][ti] = true;
  }
  Redraw(true);
  send(WM_CAR_SELECT, 0, 0);
}

// A double click acts as a press, using the modifiers held at that moment.
void CarChannel::OnLButtonDblClk(int x, int y) { OnLButtonDown(x, y, ws().modifiers()); }

void CarChannel::OnMouseMove(int, int, unsigned) {
  if (pointerHook_) pointerHook_();
}

std::intptr_t CarChannel::OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  if (msg == kRedrawLater) {
    // The flag is cleared before drawing so that later changes can post again.
    redrawPosted_ = false;
    Redraw(true);
    return 0;
  }
  if (msg == ui::WM_BUTTON_NOTIFY) {
    // Notifications from anything other than a lamp are ignored.
    const int lamp = ui::NotifyId(wparam) - kLampId;
    if (lamp < 0 || lamp >= kLamps) return 0;
    // A lit lamp stays lit; the parent ignores a point it already has.
    SetListeningPoint(lamp);
    send(WM_CAR_LISTENING_POINT, lamp, 0);
    return 0;
  }
  return FrameWnd::OnAppMessage(from, msg, wparam, lparam);
}

// The ListeningPoint area returns every lamp that was created, CarPicture returns the panel
// itself, and any other area returns nothing.
std::vector<ui::HelpTarget> CarChannel::HelpTargets(int area) const {
  std::vector<ui::HelpTarget> out;
  if (area == ui::help::ListeningPoint) {
    for (const ui::ChkWnd* l : lamps_)
      if (l) out.push_back({l->GetHwnd(), {}});
  } else if (area == ui::help::CarPicture) {
    out.push_back({hwnd, {}});
  }
  return out;
}

}  // namespace t5::panels
