#pragma once

// The crossover editor: filter type, filter model, the two cut-off
// frequencies and slopes, the speaker distance, the fine delay, phase
// inversion and the left/right crossover link of the one output the main
// panel edits. It works on its own copy of that output's crossover block
// and never touches the model or the unit: after every accepted change it
// tells its parent, which takes the copy back (Block) and does the rest.
// The Standard working mode restricts the filter types by the output's
// place in the speaker layout, which the editor asks its parent about.
//
// Owned by its window (see ui/wnd.h), a child of the main panel at
// (251, 0); made with AttachCrossoverEditor(panel, owner), which also puts it in
// the panel's place for it. Sends to its parent, always after its copy was
// updated and always synchronously:
// - WM_XO_CHANGED (1 when the distance changed, else 0; lParam 1 when the
//   link box was toggled, else 0);
// - WM_XO_FINE_DELAY (0; lParam the step button's window, or 0 for the
//   wheel, the keys and the value editor);
// - WM_XO_POSITION_COUNT, WM_XO_SPEAKER_TYPE, WM_XO_WOOFER_PRESENT, whose
//   answers decide the Standard mode's filter types.
// Its drop-down menus run modally on the pop-up menu loop and post their
// choice back to the editor. The step buttons hold the capture while
// pressed and end their repeat on capture loss (a message box opening);
// the value editor commits when it loses the focus, and when the main
// panel switches presets (CommitTyping). On destruction the value editor
// closes without committing.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dsp_owner.h"
#include "editors.h"
#include "ui/btn_wnd.h"
#include "ui/edit_box.h"
#include "ui/frame_wnd.h"
#include "ui/menu.h"

namespace t5::panels {

class DSPSetting;

class FilterSettings : public ui::FrameWnd, public CrossoverEditor {
 public:
  static constexpr int kBitmap = 102;
  static constexpr plat::Point kPlace{251, 0};  // in the main panel

  // The fields the user can select; the value boxes of the drop-downs
  // first, in the order of their menus' table.
  enum class Field { None, Type, LoFreq, LoSlope, Model, HiFreq, HiSlope, Distance, FineDelay };
  // The value editor's modes.
  enum class ValueMode { Closed, Centimetres, Inches, FineDelay };
  // The boxes that show text besides the six drop-down boxes.
  enum class Box { Inches, Centimetres, DefaultDelay, FineDelay };

  FilterSettings(plat::Win parent, int x, int y);

  // --- what the main panel calls ---
  void LoadBlock(const CrossoverBlock& block);
  const CrossoverBlock& GetBlock() const { return block_; }
  // The reset values: Full Range, 300 Hz and 4000 Hz at 12 dB, Linkwitz,
  // everything else zero.
  void ResetToDefaults(bool refresh);
  // Redraws every box from the copy and enables what its type allows.
  void Refresh();
  bool IsLinkChecked() const { return block_.lrLink != 0; }

  // CrossoverEditor
  plat::Win Window() const override { return hwnd; }
  void Load(const CrossoverBlock& block) override { LoadBlock(block); }
  // Every box empty; the drop-downs, the distance buttons and Invert Phase
  // disabled (the fine-delay buttons and the link box keep their state).
  void Clear() override;
  bool Loaded() const override { return !cleared_; }
  const CrossoverBlock& Block() const override { return block_; }
  void SetLinkChecked(bool checked) override;
  void EnableLink(bool on) override;
  bool LinkEnabled() const override;
  // 1 Standard, 0 Expert: only kept for the type rules.
  void SetWorkingMode(int mode) override { mode_ = mode; }
  void StopRepeat() override;
  void EndInput() override;
  void CommitTyping() override { closeValueEditor(true); }
  void Enable(bool on) override;
  std::vector<ui::HelpTarget> HelpTargets(int area) const override;

  // --- what a test or the gallery looks at ---
  int WorkingMode() const { return mode_; }
  Field Selected() const { return selected_; }
  ValueMode EditorMode() const { return valueMode_; }
  ui::EditBox* ValueEditor() const { return edit_; }
  // The value box of a field where it is now (Band Pass swaps the
  // frequency columns), and the text it shows ("" when empty).
  plat::Rect FieldBox(Field f) const;
  static plat::Rect BoxRect(Box b);
  std::string FieldText(Field f) const;
  std::string BoxText(Box b) const;
  bool TextIsRed(Field f) const;
  bool ColumnsSwapped() const { return swapped_; }
  ui::BtnWnd* DropDown(Field f) const;
  ui::BtnWnd* StepButton(Field f, bool up) const;  // Distance or FineDelay
  ui::ChkWnd* InvertBox() const { return invert_; }
  ui::ChkWnd* LinkBox() const { return link_; }
  // The drop-down menu while it is open, else null.
  const ui::Menu* OpenMenu() const { return menu_; }

  // The texts of the distance and delay boxes.
  static std::string CentimetresText(int distance);
  static std::string InchesText(int distance);
  static std::string DelayText(int delay);
  static std::string FineDelayText(int fineDelay);
  // What a committed value editor text becomes: samples of distance
  // (0 to 720), or of fine delay (within the 16 bits the unit carries).
  // False for a text that is not a whole number.
  static bool DistanceFromText(const std::string& text, bool inches, int& distance);
  static bool FineDelayFromText(const std::string& text, int& fineDelay);
  // A whole number, as the value editor accepts it while typing.
  static bool ParseNumber(const std::string& text, double& value);

  // FrameWnd
  void Redraw(bool refresh) override;
  void OnLButtonDown(int x, int y, unsigned keys) override;
  void OnLButtonDblClk(int x, int y) override;
  void OnMouseMove(int x, int y, unsigned keys) override;
  void OnMouseWheel(int x, int y, std::intptr_t wparam) override;
  void OnKillFocus() override;
  void OnSetFocus() override;
  std::intptr_t OnKeyDown(std::intptr_t key, std::intptr_t mods) override;
  void OnCommand(std::intptr_t wparam, std::intptr_t lparam) override;
  std::intptr_t OnAppMessage(plat::Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;
  void OnDestroy() override;

  void SetPointerHook(std::function<void()> hook) { pointerHook_ = std::move(hook); }

 protected:
  ~FilterSettings() override = default;

 private:
  struct Layout;
  static constexpr int kDropDowns = 6;
  static int dropIndex(Field f) { return static_cast<int>(f) - static_cast<int>(Field::Type); }
  static bool isDropDown(Field f) { return f >= Field::Type && f <= Field::HiSlope; }

  bool available(Field f) const;
  bool fieldEnabled(Field f) const;
  Field fieldAt(plat::Point p) const;
  bool hasFocus() const;
  void drawBox(plat::Painter& p, const plat::Rect& box, const std::string& text, bool red);
  std::string menuText(Field f) const;
  void arrangeColumns();
  void enableButton(ui::BtnWnd* b, bool on);

  // The parent's answers about the edit target's place.
  struct Place {
    int count = 0;
    int type = -1;
    bool woofer = false;
  };
  Place askPlace() const;
  std::intptr_t tell(std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) const;
  // tell(), then whether this window still lives.
  bool tellAndLive(std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam);

  // Edits; each returns whether the copy changed.
  void openMenu(Field f);
  void menuChoice(Field f, int command);
  void applyType(int type);
  bool applyModel(int butterworth);
  bool stepField(Field f, int direction);  // +1 wheel forward / Up
  bool stepType(int direction);
  bool stepSlope(bool low, int direction);
  bool stepFrequency(bool low, int direction);
  bool frequencyAllowed(bool low, float hz) const;
  void setDistance(int distance);
  void stepFineDelay(int by, plat::Win button);

  void openValueEditor(ValueMode mode);
  void closeValueEditor(bool commit);
  void valueEdited();

  CrossoverBlock block_{};
  int mode_ = 1;
  bool cleared_ = true;
  bool swapped_ = false;
  Field selected_ = Field::None;
  ValueMode valueMode_ = ValueMode::Closed;
  std::string lastValid_;
  // The menu being shown, and the field it was opened for until its choice arrives.
  ui::Menu* menu_ = nullptr;
  Field menuField_ = Field::None;
  std::array<ui::Menu, 4> texts_;  // the menus the box texts come from: 124, 125, 123, 126

  std::array<ui::BtnWnd*, kDropDowns> drop_{};
  std::array<ui::BtnWnd*, 4> step_{};  // distance up, down, fine up, down
  ui::ChkWnd* invert_ = nullptr;
  ui::ChkWnd* link_ = nullptr;
  ui::EditBox* edit_ = nullptr;
  std::function<void()> pointerHook_;
};

// Makes the crossover editor in its place on the main panel and attaches
// it there (DSPSetting::AttachEditors); the owner's help tip goes when the
// pointer moves over it. Null when the window could not be made.
FilterSettings* AttachCrossoverEditor(DSPSetting& panel, DspOwner& owner);

}  // namespace t5::panels
