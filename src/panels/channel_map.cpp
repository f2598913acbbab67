/*
 * Keeps one row per output, each with its role, selection, edit-row mark, mute switch and
 * fine-delay marker, and paints them all onto the back bitmap in Redraw. A left click is routed by
 * column: the mute column toggles the switch, the edit column of a selected row that is not yet
 * the edit row makes it the edit row when several rows are selected, and anywhere else the click
 * changes the selection. Ctrl-clicks add a row only if mayJoinSelection accepts it. The pointer
 * shape follows the same rules through updateCursor, which runs on mouse moves, after a selection
 * change and when Ctrl is pressed or released.
 */
#include "channel_map.h"

#include <cstdio>

#include "model/types.h"
#include "model/vocabulary.h"
#include "panel_messages.h"

namespace t5::panels {

using namespace t5::plat;

namespace {

constexpr Argb kBand = argb(128, 120, 120, 120);
constexpr Argb kEditText = rgb(255, 60, 60);
constexpr Argb kRowText = rgb(255, 190, 110);
constexpr Argb kMuteOff = rgb(160, 160, 160);
constexpr Argb kLit = rgb(100, 255, 100);
constexpr Argb kSeparatorLight = rgb(128, 128, 128);
constexpr Argb kSeparatorDark = argb(200, 70, 70, 70);
// Only inside this area does updateCursor show anything but the arrow.
constexpr Rect kListArea{13, 34, 294, 259};
constexpr int kTextIndent = 29;

Font rowFont() { return Font{"TitilliumText25L", pt(9.0f)}; }
Font smallFont() { return Font{"TitilliumText25L", pt(8.0f)}; }

}  // namespace

ChannelMap::ChannelMap(Win parentWin, int x, int y)
    : FrameWnd(nullptr, parentWin, Rect::xywh(x, y, 50, 50), kBitmap, 0xFF000000u, ui::FrameStyle{}) {
  // Paints the empty rows at once; Redraw does nothing until the back bitmap is valid.
  Redraw(true);
}

void ChannelMap::send(std::uint32_t msg, int value, std::intptr_t lparam) { Notify(msg, value, lparam, true); }

void ChannelMap::ClearRows(bool redraw) {
  rows_.fill(Row{});
  if (redraw) Redraw(true);
}

void ChannelMap::LoadRows(std::span<const ChannelRecord, kOutputCount> records) {
  // Clearing first, without a redraw, leaves every output that has no valid assigned record "Not
  // Connected", and the whole map is drawn only once, at the end. Two records with the same
  // outputIndex both land in one row, and the later one wins.
  ClearRows(false);
  for (const ChannelRecord& r : records)
    if (r.isAssigned() && valid(r.outputIndex))
      SetRow(r.outputIndex, r.position, r.speakerType, false, r.speakerVariant, r.wizardCode);
  Redraw(true);
}

void ChannelMap::SetRow(int row, int position, int type, bool redraw, int variant, int code) {
  if (!valid(row)) return;
  Row& r = rows_[static_cast<std::size_t>(row)];
  // An assigned row keeps its selection, edit mark and fine-delay marker. Resetting to Row{} also
  // clears the selection and the marker, so an unknown role leaves nothing behind.
  if (isNamedRole(position, type)) {
    r.position = position;
    r.type = type;
    r.variant = variant;
    r.code = code;
  } else {
    r = Row{};
  }
  r.muted = 0;
  if (redraw) Redraw(true);
}

void ChannelMap::SelectRow(int row) {
  if (!valid(row) || !rows_[static_cast<std::size_t>(row)].assigned()) {
    // Falls back to the lowest assigned row. For example, a request for unassigned row 5, with
    // rows 2 and 4 assigned, selects row 2. With no assigned row, nothing is selected.
    row = -1;
    for (int i = 0; i < kRows && row < 0; ++i)
      if (rows_[static_cast<std::size_t>(i)].assigned()) row = i;
  }
  for (Row& r : rows_) r.selected = r.focused = false;
  if (row >= 0) rows_[static_cast<std::size_t>(row)].selected = true;
  Redraw(true);
}

void ChannelMap::SelectSpeaker(int position, int type, bool value, bool clearFirst, bool redraw) {
  if (clearFirst)
    for (Row& r : rows_) r.selected = r.focused = false;
  // Several outputs can carry the same role, so every matching row changes. A row that is
  // deselected also loses its edit mark.
  for (Row& r : rows_)
    if (r.assigned() && r.position == position && r.type == type) {
      r.selected = value;
      if (!value) r.focused = false;
    }
  if (redraw) Redraw(true);
}

std::vector<ChannelMap::SelectedRow> ChannelMap::GetSelectedRows() const {
  std::vector<SelectedRow> out;
  for (int i = 0; i < kRows; ++i) {
    const Row& r = rows_[static_cast<std::size_t>(i)];
    if (r.selected) out.push_back({r.position, r.type, i});
  }
  return out;
}

int ChannelMap::FocusedRow() const {
  for (int i = 0; i < kRows; ++i)
    if (rows_[static_cast<std::size_t>(i)].selected && rows_[static_cast<std::size_t>(i)].focused) return i;
  return -1;
}

void ChannelMap::SetFocusedRow(int row) {
  if (!valid(row) || !rows_[static_cast<std::size_t>(row)].selected) return;
  for (Row& r : rows_) r.focused = false;
  rows_[static_cast<std::size_t>(row)].focused = true;
  Redraw(true);
}

// With exactly one selected row no edit mark is needed. With two or more, the result is whichever
// row carries the mark, or -1.
int ChannelMap::EditRow() const { return CountSelected() == 1 ? FirstSelected() : FocusedRow(); }

int ChannelMap::CountSelected() const {
  int n = 0;
  for (const Row& r : rows_) n += r.selected ? 1 : 0;
  return n;
}

int ChannelMap::FirstSelected() const {
  for (int i = 0; i < kRows; ++i)
    if (rows_[static_cast<std::size_t>(i)].selected) return i;
  return -1;
}

bool ChannelMap::IsSelected(int row) const { return valid(row) && rows_[static_cast<std::size_t>(row)].selected; }
bool ChannelMap::IsAssigned(int row) const { return valid(row) && rows_[static_cast<std::size_t>(row)].assigned(); }

SpeakerRef ChannelMap::RowSpeaker(int row) const {
  if (!valid(row)) return {};
  const Row& r = rows_[static_cast<std::size_t>(row)];
  // An unassigned row returns its -1 position and type.
  return {r.position, r.type};
}

int ChannelMap::CountAtPosition(int position) const {
  int n = 0;
  for (const Row& r : rows_) n += r.assigned() && r.position == position ? 1 : 0;
  return n;
}

bool ChannelMap::WooferAtPosition(int position) const { return HasSpeaker(position, SpeakerType::Woofer); }

bool ChannelMap::HasSpeaker(int position, int type) const {
  for (const Row& r : rows_)
    if (r.assigned() && r.position == position && r.type == type) return true;
  return false;
}

std::string ChannelMap::GetRowName(int row) const {
  if (!valid(row)) return {};
  const Row& r = rows_[static_cast<std::size_t>(row)];
  return channelName(r.position, r.type, r.variant);
}

std::string ChannelMap::RowText(int row) const {
  if (!valid(row)) return {};
  // Rows are numbered from 1 for display, so row 2 reads "3: ...".
  return std::to_string(row + 1) + ": " + GetRowName(row);
}

void ChannelMap::SetFineDelayMarker(int row, bool value, bool redraw) {
  if (!valid(row)) return;
  rows_[static_cast<std::size_t>(row)].marker = value;
  if (redraw) Redraw(true);
}

bool ChannelMap::FineDelayMarker(int row) const { return valid(row) && rows_[static_cast<std::size_t>(row)].marker; }

void ChannelMap::SetMutes(const std::array<int, kRows>& flags) {
  for (int i = 0; i < kRows; ++i) {
    Row& r = rows_[static_cast<std::size_t>(i)];
    // Unassigned rows are forced off whatever the flags say. Nothing is sent to the parent.
    r.muted = r.assigned() && flags[static_cast<std::size_t>(i)] ? 1 : 0;
  }
  Redraw(true);
}

std::array<int, ChannelMap::kRows> ChannelMap::GetMutes() const {
  std::array<int, kRows> out{};
  for (int i = 0; i < kRows; ++i) out[static_cast<std::size_t>(i)] = rows_[static_cast<std::size_t>(i)].muted;
  return out;
}

void ChannelMap::Redraw(bool refresh) {
  if (!back.valid()) return;
  Painter p(back);
  if (background.valid()) p.copy(background, Point{0, 0});
  const int selected = CountSelected();
  for (int i = kRows - 1; i >= 0; --i) {
    const Row& r = rows_[static_cast<std::size_t>(i)];
    const Rect box = RowRect(i);
    // Example for row 0, whose RowRect is {13,30,240,48}: the edit column starts at 212, the
    // marker column at 190, and the row text runs from 42 to 190.
    const int editLeft = box.r - kEditColumn, markerLeft = editLeft - kMarkerColumn;
    if (r.selected) {
      p.fill(box, kBand);
      // Matches EditRow: the label goes on the edit row, or on the only selected row.
      if (r.focused || selected == 1)
        p.text("edit", Rect{editLeft, box.t, box.r, box.b}, smallFont(), kEditText,
               TextFlag::HCenter | TextFlag::VCenter);
      // Each column edge gets a light one-pixel line and a dark one beside it. The half-pixel
      // offsets centre each line on a whole pixel column.
      for (int x : {editLeft, markerLeft}) {
        p.line({static_cast<float>(x) + 0.5f, static_cast<float>(box.t)},
               {static_cast<float>(x) + 0.5f, static_cast<float>(box.b)}, kSeparatorLight);
        p.line({static_cast<float>(x) + 1.5f, static_cast<float>(box.t)},
               {static_cast<float>(x) + 1.5f, static_cast<float>(box.b)}, kSeparatorDark);
      }
    }
    // Drawn for unassigned rows too, which show their number and the name for an unassigned role.
    p.text(RowText(i), Rect{box.l + kTextIndent, box.t, markerLeft, box.b}, rowFont(), kRowText, TextFlag::VCenter);
    if (r.assigned()) {
      // At the row's left edge rather than centred: the word nearly fills
      // its column, and centred it runs into the row number.
      p.text("mute", Rect{box.l + 1, box.t, box.l + kMuteColumn, box.b}, smallFont(), r.muted ? kLit : kMuteOff,
             TextFlag::VCenter);
      if (r.marker)
        p.text("fds", Rect{markerLeft, box.t, editLeft, box.b}, smallFont(), kLit,
               TextFlag::HCenter | TextFlag::VCenter);
    }
  }
  if (refresh) Refresh();
}

int ChannelMap::rowAt(Point pt) const {
  // Returns the first row whose rectangle contains the point, or -1.
  for (int i = 0; i < kRows; ++i)
    if (RowRect(i).contains(pt)) return i;
  return -1;
}

void ChannelMap::OnLButtonDown(int x, int y, unsigned keys) {
  const int row = rowAt({x, y});
  if (row < 0) return;
  Row& r = rows_[static_cast<std::size_t>(row)];
  const Rect box = RowRect(row);
  // The mute column, x below 45 on every row, is checked before anything else, so a click there
  // never changes the selection.
  if (x < box.l + kMuteColumn) {
    if (!r.assigned()) return;
    r.muted = r.muted ? 0 : 1;
    Redraw(true);
    send(WM_MAP_MUTE, 0, 0);
    return;
  }
  const int selected = CountSelected();
  // Only a selected row that is not already the edit row moves the edit mark. A click on the edit
  // row's own edit column falls through to the selection rules below.
  if (selected > 1 && x >= box.r - kEditColumn && r.selected && !r.focused) {
    for (Row& o : rows_) o.focused = false;
    r.focused = true;
    Redraw(true);
    send(WM_MAP_FOCUS, row, 0);
    return;
  }
  if (!r.assigned()) return;
  int reportRow = row;
  bool changed = false;
  if (!(keys & Mod::Ctrl)) {
    // A plain click on the row that is already the only selection changes nothing and sends
    // nothing.
    changed = !(selected == 1 && r.selected);
    for (Row& o : rows_) o.selected = o.focused = false;
    r.selected = true;
  } else if (r.selected) {
    // The last selected row stays.
    if (selected > 1) {
      const bool wasEdit = r.focused;
      r.selected = r.focused = false;
      if (wasEdit) {
        // At least one other row was still selected, so first is valid. The edit mark passes to
        // the lowest selected row, and the message reports that row instead of the clicked one.
        const int first = FirstSelected();
        rows_[static_cast<std::size_t>(first)].focused = true;
        reportRow = first;
      }
      changed = true;
    }
  } else {
    std::vector<SpeakerRef> current;
    for (const Row& o : rows_)
      if (o.selected) current.push_back({o.position, o.type});
    if (mayJoinSelection(current, {r.position, r.type})) {
      for (Row& o : rows_) o.focused = false;
      // A row added with Ctrl becomes the edit row at once.
      r.selected = r.focused = true;
      changed = true;
    }
  }
  if (!changed) return;
  Redraw(true);
  // The cursor depends on the selection count, so it is refreshed at once rather than on the next
  // mouse move.
  updateCursor({x, y}, (keys & Mod::Ctrl) != 0);
  const Row& report = rows_[static_cast<std::size_t>(reportRow)];
  send(WM_MAP_SELECT, report.position, report.type);
}

// The double-click handler gets no key state, so the current modifiers are read here.
void ChannelMap::OnLButtonDblClk(int x, int y) { OnLButtonDown(x, y, ws().modifiers()); }

void ChannelMap::updateCursor(Point pt, bool ctrl) {
  Cursor c = Cursor::Arrow;
  if (kListArea.contains(pt)) {
    const int row = rowAt(pt);
    // All rows share the same left and right edges, so row 0 gives the edit column for any row.
    const bool inEdit = pt.x >= RowRect(0).r - kEditColumn && pt.x < RowRect(0).r;
    const int selected = CountSelected();
    const Row* r = row >= 0 ? &rows_[static_cast<std::size_t>(row)] : nullptr;
    if (inEdit) {
      if (r && r->selected && !r->focused && selected > 1) c = Cursor::Hand;
    } else if (ctrl) {
      // Add is shown for any unselected row, or for no row at all, before mayJoinSelection has
      // been asked. Remove is shown only when the removal would actually happen, that is, with
      // more than one row selected.
      if (!r || !r->selected) c = Cursor::Add;
      else if (selected > 1) c = Cursor::Remove;
    } else if (r && pt.x < RowRect(row).l + kMuteColumn) {
      c = Cursor::Hand;
    }
  }
  cursor = c;
  ws().setCursor(c);
}

void ChannelMap::OnMouseMove(int x, int y, unsigned keys) {
  // The hook runs before the cursor update, on every move.
  if (pointerHook_) pointerHook_();
  updateCursor({x, y}, (keys & Mod::Ctrl) != 0);
}

std::intptr_t ChannelMap::OnKeyDown(std::intptr_t key, std::intptr_t) {
  // Pressing Ctrl changes the cursor without any mouse movement, so the pointer's screen position
  // is converted to client coordinates here.
  if (key == Key::Control) updateCursor(ws().toClient(hwnd, ws().cursorPos()), true);
  return 0;
}

std::intptr_t ChannelMap::OnKeyUp(std::intptr_t key, std::intptr_t) {
  if (key == Key::Control) updateCursor(ws().toClient(hwnd, ws().cursorPos()), false);
  return 0;
}

}  // namespace t5::panels
