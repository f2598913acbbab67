#pragma once

// The car seen from above, on which the user picks the output to edit: an
// icon for every speaker the channel mapping places at each of the six
// positions (several outputs of one type at one position share an icon
// marked "x2", "x3"...), a passive group drawn as its group picture, and
// four lamps for the listening point. A click selects one speaker; a
// Ctrl-click adds or removes one as long as the selection stays one side of
// the car (or the centre line) with its subwoofer. The selection lives only
// here; the main panel mirrors it with the channel map.
//
// Owned by its window (see ui/wnd.h), a child of the main panel; made with
// make<CarChannel>(parent, x, y). Sends to its parent:
// - WM_CAR_SELECT (position, type) after a plain click selected exactly
//   that speaker; (0, 0) after a Ctrl-click added or removed one; the
//   parent reads the selection with GetSelected;
// - WM_CAR_LISTENING_POINT (lamp 0..3) after a lamp click.
// Both are sent. Holds no capture. Changes made by the program without a
// redraw are drawn once, later (a message posted to itself); destruction
// needs nothing of the parent.

#include <array>
#include <functional>
#include <span>
#include <vector>

#include "editors.h"
#include "ui/btn_wnd.h"
#include "ui/frame_wnd.h"

namespace t5::panels {

using plat::Win;

class CarChannel : public ui::FrameWnd, public CarPicture {
 public:
  static constexpr int kBitmap = 108;
  static constexpr int kPositions = SpeakerPosition::Count, kTypes = SpeakerType::Count;
  static constexpr int kLamps = 4;
  // Anchors of the positions and places of the lamps, panel client pixels.
  static plat::Point Anchor(int position);
  static plat::Point LampAt(int lamp);

  CarChannel(Win parent, int x, int y);

  // --- CarPicture ---
  Win Window() const override { return hwnd; }
  void ClearSpeakers(bool redraw) override;
  // Refused for indices outside the tables; the variant is 0 (a plain
  // speaker) or a passive group 1..9.
  void AddSpeaker(int position, int type, bool redraw, int variant) override;
  void SetSelected(int position, int type, bool state, bool clearOthers, bool redraw) override;
  int CountSelected() const override;
  std::vector<SpeakerRef> GetSelected() const override;
  bool HasSpeaker(int position, int type) const override { return Count(position, type) > 0; }
  void SetListeningPoint(int point) override;
  int ListeningPoint() const override { return point_; }
  void Enable(bool on) override;
  std::vector<ui::HelpTarget> HelpTargets(int area) const override;

  // The channel records of one preset, as the mapping gives them.
  void LoadSpeakers(std::span<const ChannelRecord, kOutputCount> records);
  int Count(int position, int type) const;
  bool IsSelected(int position, int type) const;
  // Where a speaker was last drawn (empty when it is not shown).
  plat::Rect IconRect(int position, int type) const;
  ui::ChkWnd* Lamp(int lamp) const;
  // The picture and frame a speaker is drawn with.
  static int IconPicture(int type, int variant);
  static int IconFrame(bool selected, int variant);
  void SetPointerHook(std::function<void()> hook) { pointerHook_ = std::move(hook); }

  // FrameWnd
  void Redraw(bool refresh) override;
  void OnLButtonDown(int x, int y, unsigned keys) override;
  // A second click soon after the first is a click of its own (a Ctrl-click
  // toggles each time).
  void OnLButtonDblClk(int x, int y) override;
  void OnMouseMove(int x, int y, unsigned keys) override;
  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;

 protected:
  ~CarChannel() override = default;

 private:
  static bool valid(int p, int t) { return p >= 0 && p < kPositions && t >= 0 && t < kTypes; }
  void layout();
  void later();
  void send(std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam);

  std::array<std::array<int, kTypes>, kPositions> count_{};
  std::array<std::array<bool, kTypes>, kPositions> selected_{};
  std::array<std::array<int, kTypes>, kPositions> variant_{};
  std::array<std::array<plat::Rect, kTypes>, kPositions> rect_{};
  std::array<ui::ChkWnd*, kLamps> lamps_{};
  int point_ = 0;
  bool redrawPosted_ = false;
  std::function<void()> pointerHook_;
};

}  // namespace t5::panels
