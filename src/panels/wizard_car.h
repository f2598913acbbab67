#pragma once

// The car picture of the wizard's speaker pages: on Set Available Speakers
// every known speaker, lit when installed; on Set Passive Cross-over
// Configuration the installed ones with the xover boxes of each position;
// on Assign Output Channels one entry per speaker or passive group with its
// output number box and step buttons. It keeps the boxes' states and the
// output list; the wizard keeps the speaker list it starts from (and which
// must outlive this window).
//
// Owned by its window (see ui/wnd.h), a child of the wizard at (0, 33).
// Sends to its parent (synchronously, so the group record lives for the call):
// - WM_CAR_SELECT (type, position) when a click toggled a speaker, then
//   (number lit, -1);
// - WM_CAR_GROUP (pointer to a wizard::PassiveGroup, 0) for each group a box
//   click set or cleared, then (outputs needed, -2);
// - WM_CAR_OUTPUT_CONFLICT (1 when two entries share an output, else 0)
//   after every step.
// Holds no capture itself (its step buttons end their repeat on capture
// loss); destruction needs nothing of the parent.

#include <array>
#include <vector>

#include "ui/btn_wnd.h"
#include "ui/frame_wnd.h"
#include "wizard_speakers.h"

namespace t5::panels {

using plat::Win;

inline constexpr std::uint32_t WM_CAR_GROUP = 0x8061;
inline constexpr std::uint32_t WM_CAR_OUTPUT_CONFLICT = 0x80BE;

class WizardCar : public ui::FrameWnd {
 public:
  static constexpr int kBitmap = 198;
  static constexpr plat::Point kAt{0, 33};

  WizardCar(Win wizard, int x, int y, int page, wizard::SpeakerList& list);

  // Rebuilds the picture for page 12, 13 or 14 from the speaker list.
  void SetWizardPage(int page);
  int Page() const { return page_; }
  // Page 12: the lit states follow the list's availability.
  void ShowAvailability();
  bool Lit(int position, int type) const;
  int CountSelected() const;
  int CountOutputsNeeded() const { return wizard::outputsNeeded(boxes_, list_); }
  void ShowOutputWarning(bool shown);
  void ShowConflict(bool shown);
  // Page 14: the entries' outputs were set from outside; the numbers and
  // the conflict mark follow them.
  void ShowOutputs();
  bool OutputWarningShown() const { return warning_; }
  bool ConflictShown() const { return conflict_; }
  void SetExpansion(int flag) { expansion_ = flag ? 1 : 0; }

  const wizard::Boxes& Boxes() const { return boxes_; }
  const std::vector<wizard::OutputEntry>& OutputList() const { return entries_; }
  std::vector<wizard::OutputEntry>& OutputList() { return entries_; }
  // The pre-check of page 13 from the current setup: each box clicked as by the user.
  void ClickBox(int box);
  // A click on box b's window, on entry i's step buttons, or on a speaker
  // (page 12), at the places the user sees them; null / empty when absent.
  ui::ChkWnd* BoxWindow(int b) const { return b >= 0 && b < wizard::kBoxes ? boxWnd_[static_cast<std::size_t>(b)] : nullptr; }
  ui::BtnWnd* StepButton(int entry, bool up) const;
  plat::Rect SpeakerRect(int position, int type) const;
  plat::Rect NumberBox(int entry) const;

  void Redraw(bool refresh) override;
  void OnLButtonDown(int x, int y, unsigned keys) override;
  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;

  static plat::Point Anchor(int position);

 protected:
  ~WizardCar() override = default;

 private:
  struct Item {
    int position = -1, type = -1, variant = 0, entry = -1;
    bool lit = false;
    plat::Rect rect;
  };
  void layout();
  void placeBoxes();
  void makeStepButtons();
  void stepped(int entry, bool up);
  void boxClicked(int box);
  static bool rightSide(int position, int type);

  wizard::SpeakerList& list_;
  int page_ = 12;
  int expansion_ = 1;
  std::array<bool, wizard::kListSize> lit_{};
  wizard::Boxes boxes_;
  std::array<ui::ChkWnd*, wizard::kBoxes> boxWnd_{};
  std::vector<wizard::OutputEntry> entries_;
  std::vector<std::pair<ui::BtnWnd*, ui::BtnWnd*>> steps_;
  std::vector<Item> items_;
  std::vector<plat::Rect> numberBoxes_;
  bool warning_ = false;
  bool conflict_ = false;
};

}  // namespace t5::panels
