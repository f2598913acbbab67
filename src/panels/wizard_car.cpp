/*
 * Draws the wizard's car picture on pages 12 to 14. Speaker icons are stacked around six anchors,
 * lit or dark. Page 12 toggles speakers by click, page 13 shows check boxes that group speakers,
 * and page 14 shows a numbered box with up and down step buttons for each output entry.
 * SetWizardPage resets the state belonging to the page, places the boxes, rebuilds the step
 * buttons and redraws. layout() recomputes items_ and numberBoxes_ whenever buttons are made and
 * on every Redraw. list_ is the wizard's own list, edited in place; lit_ is indexed like it.
 * Results reach the parent as WM_CAR_SELECT, WM_CAR_GROUP and WM_CAR_OUTPUT_CONFLICT.
 */
#include "wizard_car.h"

#include <algorithm>
#include <cstdio>

#include "panel_messages.h"
#include "ui/resources.h"

namespace t5::panels {

using namespace t5::plat;

namespace {

// Entry e gets ids 100+2e for up and 101+2e for down; for example, entry 3 gets 106 and 107, and
// OnAppMessage halves the offset to find the entry again.
constexpr int kStepIdBase = 100;  // step button ids: base + entry * 2 (+1 for down)
// Check box b has id 10+b.
constexpr int kBoxIdBase = 10;
// Size of a number box, which is also the part of pictures 214 and 215 that is copied.
constexpr int kBoxW = 79, kBoxH = 20;
// Icons at this position are laid out in a row, left to right, not stacked.
constexpr int kSubPosition = 4;

// Picture for a speaker type; unknown types fall back to 129.
int iconBitmap(int type) {
  switch (type) {
    case 2: return 130;
    case 3: return 132;
    case 4: return 220;
    case 5: return 131;
    case 6: return 221;
    default: return 129;
  }
}

// Variants 1 to 9 have pictures; 0 or anything outside gives 0, and layout then uses the type's
// icon.
int variantBitmap(int variant) {
  static constexpr std::array<int, 10> kBitmaps{0, 210, 212, 208, 206, 209, 211, 207, 205, 213};
  return variant > 0 && variant < 10 ? kBitmaps[static_cast<std::size_t>(variant)] : 0;
}

// Size of one frame of a two-frame picture.
Point frameSize(int bitmap) {
  // A missing picture counts as a 60 by 30 frame.
  const Surface* s = ui::picture(bitmap);
  if (!s) return {60, 30};
  return {s->width() / 2, s->height()};
}

}  // namespace

Point WizardCar::Anchor(int position) {
  static constexpr std::array<Point, 6> kAnchors{{{126, 171}, {221, 50}, {316, 171}, {316, 291}, {221, 385}, {126, 291}}};
  // Positions 0 to 5 have anchors; any other position gets the origin.
  return position >= 0 && position < 6 ? kAnchors[static_cast<std::size_t>(position)] : Point{0, 0};
}

bool WizardCar::rightSide(int position, int type) {
  // Decides whether an entry's number box sits to the right of its icon; every other role gets it
  // on the left.
  return position == 2 || position == 3 || (position == 1 && type == 1) || (position == kSubPosition && type == 4);
}

WizardCar::WizardCar(Win wizard, int x, int y, int page, wizard::SpeakerList& list)
    : FrameWnd(nullptr, wizard, Rect::xywh(x, y, 442, 420), kBitmap, rgb(212, 208, 200), ui::FrameStyle{}),
      list_(list),
      page_(page) {
  // One check box per box, made at the origin and moved and shown by placeBoxes.
  static constexpr std::array<int, wizard::kBoxes> kBitmaps{204, 202, 201, 200, 203, 200, 204};
  for (int b = 0; b < wizard::kBoxes; ++b) {
    ui::ChkWnd* w = ui::make<ui::ChkWnd>(hwnd, 0, 0, 2, kBitmaps[static_cast<std::size_t>(b)], false);
    if (w) w->SetId(kBoxIdBase + b);
    boxWnd_[static_cast<std::size_t>(b)] = w;
  }
}

void WizardCar::SetWizardPage(int page) {
  // Other pages are ignored and change nothing.
  if (page < 12 || page > 14) return;
  page_ = page;
  if (page == 12) {
    // Page 12 starts over: no groups, no checked boxes, no assigned outputs, and lit set from
    // availability.
    for (wizard::Speaker& s : list_) s.grouped = false;
    boxes_ = {};
    for (wizard::OutputEntry& e : entries_) {
      e.output = -1;
      e.code = 0;
    }
    ShowAvailability();
  } else if (page == 13) {
    for (wizard::OutputEntry& e : entries_) {
      e.output = -1;
      e.code = 0;
    }
    for (std::size_t i = 0; i < list_.size(); ++i) lit_[i] = list_[i].available;
    // Page 13 clears the outputs again and lets showBoxes decide which boxes appear.
    wizard::showBoxes(boxes_, list_);
  } else {
    // Page 14 rebuilds the entries from the list, handing in the old ones.
    entries_ = wizard::buildEntries(list_, entries_);
  }
  // Each flag belongs to its own page and is cleared when leaving that page.
  if (page != 14) conflict_ = false;
  if (page != 13) warning_ = false;
  // Placing uses the boxes_ set above. makeStepButtons runs layout, so numberBoxes_ exists before
  // the buttons are placed on it.
  placeBoxes();
  makeStepButtons();
  Redraw(true);
}

void WizardCar::ShowAvailability() {
  for (std::size_t i = 0; i < list_.size(); ++i) lit_[i] = list_[i].available;
  Redraw(true);
}

bool WizardCar::Lit(int position, int type) const {
  const int i = wizard::indexOf(list_, position, type);
  return i >= 0 && lit_[static_cast<std::size_t>(i)];
}

int WizardCar::CountSelected() const {
  int n = 0;
  // Counts lit entries that have a real position.
  for (std::size_t i = 0; i < list_.size(); ++i) n += lit_[i] && list_[i].position >= 0 ? 1 : 0;
  return n;
}

void WizardCar::ShowOutputWarning(bool shown) {
  warning_ = shown;
  Redraw(true);
}

void WizardCar::ShowConflict(bool shown) {
  conflict_ = shown;
  Redraw(true);
}

ui::BtnWnd* WizardCar::StepButton(int entry, bool up) const {
  if (entry < 0 || static_cast<std::size_t>(entry) >= steps_.size()) return nullptr;
  return up ? steps_[static_cast<std::size_t>(entry)].first : steps_[static_cast<std::size_t>(entry)].second;
}

Rect WizardCar::SpeakerRect(int position, int type) const {
  for (const Item& it : items_)
    if (it.position == position && it.type == type) return it.rect;
  return {};
}

Rect WizardCar::NumberBox(int entry) const {
  return entry >= 0 && static_cast<std::size_t>(entry) < numberBoxes_.size() ? numberBoxes_[static_cast<std::size_t>(entry)] : Rect{};
}

// Icons of a position are stacked around its anchor, tweeters above woofers
// (the row of subwoofers runs left to right from Subwoofer L).
void WizardCar::layout() {
  items_.clear();
  // Rebuilt from scratch; every entry gets a box slot, which stays empty if its role has no
  // anchor.
  numberBoxes_.assign(entries_.size(), Rect{});
  for (int p = 0; p < 6; ++p) {
    std::vector<Item> here;
    for (int t = 6; t >= 0; --t) {
      // Page 14 draws one always-lit icon per output entry, so a role may appear more than once.
      // Other pages draw list entries, and page 13 leaves out unavailable ones.
      if (page_ == 14) {
        for (std::size_t e = 0; e < entries_.size(); ++e)
          if (entries_[e].position == p && entries_[e].type == t)
            here.push_back(Item{p, t, entries_[e].variant, static_cast<int>(e), true, {}});
      } else {
        const int i = wizard::indexOf(list_, p, t);
        if (i < 0) continue;
        const bool lit = lit_[static_cast<std::size_t>(i)];
        if (page_ == 13 && !list_[static_cast<std::size_t>(i)].available) continue;
        here.push_back(Item{p, t, 0, -1, lit, {}});
      }
    }
    if (here.empty()) continue;
    const Point a = Anchor(p);
    const bool row = p == kSubPosition;
    // The stack's total length along its direction centres it on the anchor. For example, two
    // icons 30 high at anchor y 171 start at 141 and span 141 to 171 and 171 to 201.
    int total = 0;
    for (const Item& it : here) {
      const Point s = frameSize(it.variant ? variantBitmap(it.variant) : iconBitmap(it.type));
      total += row ? s.x : s.y;
    }
    int at = (row ? a.x : a.y) - total / 2;
    for (Item& it : here) {
      const Point s = frameSize(it.variant ? variantBitmap(it.variant) : iconBitmap(it.type));
      it.rect = row ? Rect::xywh(at, a.y - s.y / 2, s.x, s.y) : Rect::xywh(a.x - s.x / 2, at, s.x, s.y);
      at += row ? s.x : s.y;
      if (it.entry >= 0) {
        const bool right = rightSide(p, it.type);
        // The number box is centred vertically on its icon.
        const int y = (it.rect.t + it.rect.b) / 2 - kBoxH / 2;
        int x;
        // In the subwoofer row, boxes sit 10 pixels beside the icon. Elsewhere, left-hand boxes
        // sit 10 pixels left of the icon, and right-hand ones sit at a fixed offset from the
        // anchor.
        if (row) x = right ? it.rect.r + 10 : it.rect.l - 10 - kBoxW;
        else if (it.variant) x = right ? a.x + 37 : it.rect.l - 10 - kBoxW;
        else x = right ? a.x + 36 : a.x - 36 - kBoxW;
        numberBoxes_[static_cast<std::size_t>(it.entry)] = Rect::xywh(x, y, kBoxW, kBoxH);
      }
      items_.push_back(it);
    }
  }
}

void WizardCar::placeBoxes() {
  for (int b = 0; b < wizard::kBoxes; ++b) {
    ui::ChkWnd* w = boxWnd_[static_cast<std::size_t>(b)];
    if (!w) continue;
    // Boxes are shown only on page 13; hidden ones still get their checked state.
    const bool shown = page_ == 13 && boxes_.shown[static_cast<std::size_t>(b)];
    if (shown) {
      const wizard::BoxPlace place = wizard::boxPlace(b, list_);
      const Point a = Anchor(place.position);
      const Rect r = ws().rect(w->GetHwnd());
      // Keeps the box's size and moves it to its anchor plus the offset for its place.
      ws().setRect(w->GetHwnd(), Rect::xywh(a.x + place.dx, a.y + place.dy, r.width(), r.height()));
    }
    w->SetState(boxes_.checked[static_cast<std::size_t>(b)]);
    ws().show(w->GetHwnd(), shown);
  }
}

void WizardCar::makeStepButtons() {
  // The old buttons are destroyed before layout, so steps_[e] always matches entries_[e].
  for (auto& [up, down] : steps_) {
    if (up) up->Destroy();
    if (down) down->Destroy();
  }
  steps_.clear();
  layout();
  if (page_ != 14) return;
  for (std::size_t e = 0; e < entries_.size(); ++e) {
    const Rect box = numberBoxes_[e];
    const bool right = rightSide(entries_[e].position, entries_[e].type);
    // field is where the numeral stands: near the left edge of right-hand boxes, with the buttons
    // 12 pixels after it, and near the right edge of left-hand boxes, with the buttons 21 pixels
    // before it.
    const int field = right ? box.l + 5 : box.l + 68;
    const int x = right ? field + 10 + 2 : field - 21;
    const int y = box.t + 1;
    ui::BtnWnd* up = ui::make<ui::BtnWnd>(hwnd, x, y, 3, 217, true);
    // The down button sits 9 pixels below the up button.
    ui::BtnWnd* down = ui::make<ui::BtnWnd>(hwnd, x, y + 9, 3, 218, true);
    if (up) {
      up->SetId(kStepIdBase + static_cast<int>(e) * 2);
      up->SetAutoRepeat(true);
    }
    if (down) {
      down->SetId(kStepIdBase + static_cast<int>(e) * 2 + 1);
      down->SetAutoRepeat(true);
    }
    // A pair may hold null if making a button failed; StepButton then returns null.
    steps_.emplace_back(up, down);
  }
}

void WizardCar::Redraw(bool refresh) {
  if (!back.valid()) return;
  // The frame paints its background without refreshing, and the icons go on top.
  FrameWnd::Redraw(false);
  // Layout runs on each redraw, so changes to lit_ and entries_ show without another call.
  layout();
  Painter p(back);
  for (const Item& it : items_) {
    if (it.variant) {
      const int bmp = variantBitmap(it.variant);
      if (const Surface* s = ui::picture(bmp)) {
        const int w = s->width() / 2;
        // For variant pictures the lit frame is the right half; for type icons it is the left
        // half.
        p.copy(*s, Rect::xywh(it.lit ? w : 0, 0, w, s->height()), {it.rect.l, it.rect.t});
      }
    } else if (const Surface* s = ui::picture(iconBitmap(it.type))) {
      const int w = s->width() / 2;
      p.copy(*s, Rect::xywh(it.lit ? 0 : w, 0, w, s->height()), {it.rect.l, it.rect.t});
    }
  }
  if (page_ == 14) {
    for (std::size_t e = 0; e < entries_.size(); ++e) {
      const Rect box = numberBoxes_[e];
      const bool right = rightSide(entries_[e].position, entries_[e].type);
      if (const Surface* s = ui::picture(right ? 214 : 215)) p.copy(*s, Rect::xywh(0, 0, kBoxW, kBoxH), {box.l, box.t});
      char text[16];
      // Outputs are shown counting from 1, so an unassigned entry (-1) shows 0.
      std::snprintf(text, sizeof text, "%d", entries_[e].output + 1);
      const int field = right ? box.l + 5 : box.l + 68;
      // Red marks an entry that shares its output with another.
      const Argb colour = wizard::sharesOutput(entries_, static_cast<int>(e)) ? rgb(255, 0, 0) : rgb(0, 0, 0);
      p.text(text, Rect::xywh(field - 2, box.t, 14, kBoxH), Font{"Arial", 12.0f, true}, colour,
             TextFlag::HCenter | TextFlag::VCenter | TextFlag::NoClip);
    }
  }
  if (warning_)
    if (const Surface* s = ui::picture(270)) p.copy(*s, Point{0, 0});
  if (conflict_)
    if (const Surface* s = ui::picture(289)) p.copy(*s, Point{151, 84});
  if (refresh) Refresh();
}

void WizardCar::OnLButtonDown(int x, int y, unsigned) {
  // Only page 12 takes clicks on icons.
  if (page_ != 12) return;
  for (const Item& it : items_) {
    if (!it.rect.contains({x, y})) continue;
    const int i = wizard::indexOf(list_, it.position, it.type);
    // An icon with no list entry ends the click without a change.
    if (i < 0) return;
    lit_[static_cast<std::size_t>(i)] = !lit_[static_cast<std::size_t>(i)];
    Redraw(true);
    // The first send gives the toggled speaker's type and position; the second gives the number
    // selected, with lParam -1.
    ws().send(parent, WM_CAR_SELECT, it.type, it.position);
    ws().send(parent, WM_CAR_SELECT, CountSelected(), -1);
    return;
  }
}

void WizardCar::ClickBox(int box) { boxClicked(box); }

void WizardCar::boxClicked(int box) {
  // clickBox updates boxes_ and returns the groups to report. Every box's check is set again,
  // since one click may change other boxes.
  const std::vector<wizard::PassiveGroup> groups = wizard::clickBox(boxes_, list_, box);
  for (int b = 0; b < wizard::kBoxes; ++b)
    if (ui::ChkWnd* w = boxWnd_[static_cast<std::size_t>(b)]) w->SetState(boxes_.checked[static_cast<std::size_t>(b)]);
  // Each group's address is valid while the message is sent, because groups outlives the loop.
  for (const wizard::PassiveGroup& g : groups) ws().send(parent, WM_CAR_GROUP, reinterpret_cast<std::intptr_t>(&g), 0);
  const int needed = CountOutputsNeeded();
  // The warning shows when the grouping needs more outputs than the unit has; the count follows
  // with lParam -2.
  warning_ = needed > wizard::kUnitOutputs;
  Redraw(true);
  ws().send(parent, WM_CAR_GROUP, needed, -2);
}

void WizardCar::ShowOutputs() {
  conflict_ = page_ == 14 && wizard::anyConflict(entries_);
  Redraw(true);
}

void WizardCar::stepped(int entry, bool up) {
  wizard::stepOutput(entries_, entry, up);
  // The conflict is recomputed after each step and sent as 1 or 0.
  conflict_ = wizard::anyConflict(entries_);
  Redraw(true);
  ws().send(parent, WM_CAR_OUTPUT_CONFLICT, conflict_ ? 1 : 0, 0);
}

std::intptr_t WizardCar::OnAppMessage(Win, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  // Only button notifications from this window's own children are handled; lParam is the sending
  // button's window.
  if (msg != ui::WM_BUTTON_NOTIFY || ws().parentOf(static_cast<Win>(lparam)) != hwnd) return 0;
  const int control = ui::NotifyId(wparam);
  if (control >= kBoxIdBase && control < kBoxIdBase + wizard::kBoxes && page_ == 13) {
    boxClicked(control - kBoxIdBase);
  } else if (control >= kStepIdBase && page_ == 14) {
    const int entry = (control - kStepIdBase) / 2;
    // An even offset is an up button; entries beyond the list are ignored.
    if (static_cast<std::size_t>(entry) < entries_.size()) stepped(entry, (control - kStepIdBase) % 2 == 0);
  }
  return 0;
}

}  // namespace t5::panels
