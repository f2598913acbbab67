#pragma once

// The channel map: one row per output of the unit ("3: Front Left
// Tweeter"), with a mute switch at its left and the fine-delay and edit
// markers at its right. A click selects the output to edit; Ctrl-click
// builds a selection of outputs that may be edited together (see
// speaker_selection.h), one of which is the edit row whose settings the
// editors show. It also answers the main panel's questions about the
// speaker layout.
//
// Owned by its window (see ui/wnd.h), a child of the main panel; made with
// make<ChannelMap>(parent, x, y). Sends to its parent (sent, the value in
// wParam's low word):
// - WM_MAP_SELECT (position, lParam type) when a click changed the
//   selection: the clicked row's role, or the new edit row's when the edit
//   row was removed;
// - WM_MAP_FOCUS (row) when another selected row became the edit row;
// - WM_MAP_MUTE (0) when the user toggled a mute switch; the parent reads
//   them with GetMutes.
// Programmatic changes send nothing. Holds no capture; destruction needs
// nothing of the parent.

#include <array>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/records.h"
#include "speaker_selection.h"
#include "ui/frame_wnd.h"

namespace t5::panels {

using plat::Win;

class ChannelMap : public ui::FrameWnd {
 public:
  static constexpr int kBitmap = 103;
  static constexpr int kRows = 8;

  ChannelMap(Win parent, int x, int y);

  struct SelectedRow {
    int position, type, row;
  };

  // All rows "Not Connected", unselected, switches and markers off.
  void ClearRows(bool redraw);
  // Every record's role into the row of its outputIndex.
  void LoadRows(std::span<const ChannelRecord, kOutputCount> records);
  // Assigns a row, or unassigns it for a role the name tables do not know;
  // either way its mute switch goes off.
  void SetRow(int row, int position, int type, bool redraw, int variant, int code);
  // The only selected row; an unassigned row selects the first assigned one.
  void SelectRow(int row);
  void SelectSpeaker(int position, int type, bool value, bool clearFirst, bool redraw);
  std::vector<SelectedRow> GetSelectedRows() const;
  int FocusedRow() const;      // the selected row marked as edit row, or -1
  void SetFocusedRow(int row); // a selected row becomes the edit row
  int EditRow() const;         // the single selected row, else the focused one, else -1
  int CountSelected() const;
  int FirstSelected() const;
  bool IsSelected(int row) const;
  bool IsAssigned(int row) const;
  SpeakerRef RowSpeaker(int row) const;  // (-1, -1) outside 0..7 or unassigned
  int CountAtPosition(int position) const;
  bool WooferAtPosition(int position) const;
  bool HasSpeaker(int position, int type) const;
  // The name for messages ("Front Left Mid-Hi" for a Mid-Hi front speaker).
  std::string GetRowName(int row) const;
  // The text drawn for the row ("3: Front Left Tweeter").
  std::string RowText(int row) const;
  void SetFineDelayMarker(int row, bool value, bool redraw);
  bool FineDelayMarker(int row) const;
  void SetMutes(const std::array<int, kRows>& flags);
  std::array<int, kRows> GetMutes() const;
  // For the pointer's help tip.
  void SetPointerHook(std::function<void()> hook) { pointerHook_ = std::move(hook); }

  static plat::Rect RowRect(int row) { return {13, 30 + 18 * row, 240, 48 + 18 * row}; }
  static constexpr int kMuteColumn = 32;
  static constexpr int kEditColumn = 28;
  static constexpr int kMarkerColumn = 22;

  void Redraw(bool refresh) override;
  void OnLButtonDown(int x, int y, unsigned keys) override;
  // A quick second click is a click of its own (two fast toggles of a mute switch).
  void OnLButtonDblClk(int x, int y) override;
  void OnMouseMove(int x, int y, unsigned keys) override;
  std::intptr_t OnKeyDown(std::intptr_t wparam, std::intptr_t lparam) override;
  std::intptr_t OnKeyUp(std::intptr_t wparam, std::intptr_t lparam) override;

 protected:
  ~ChannelMap() override = default;

 private:
  struct Row {
    bool selected = false;
    bool focused = false;
    int position = -1, type = -1;
    int variant = -1, code = 0;
    int muted = 0;
    bool marker = false;
    bool assigned() const { return position != -1 && type != -1; }
  };
  int rowAt(plat::Point p) const;
  void updateCursor(plat::Point p, bool ctrl);
  void send(std::uint32_t msg, int value, std::intptr_t lparam);
  bool valid(int row) const { return row >= 0 && row < kRows; }

  std::array<Row, kRows> rows_{};
  std::function<void()> pointerHook_;
};

}  // namespace t5::panels
