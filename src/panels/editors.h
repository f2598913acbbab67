#pragma once

// What the main panel needs of the three editors it hosts besides the
// channel map: the car picture (speakers and listening point), the
// crossover editor and the equaliser. An editor window implements its
// interface and tells the main panel about the user's edits with its
// messages (panel_messages.h); the main panel then asks it for its values
// through the interface and updates the model, the other outputs, the chart
// and the unit.
//
// Until an editor's window exists, the main panel keeps what the editor
// would show in a plain holder below (no window, no drawing): the rules
// that read the editor's values (a Reset Settings takes the equaliser's
// flat gains and cleared boxes) work the same either way.

#include <array>
#include <vector>

#include "model/records.h"
#include "platform/win/window_system.h"
#include "speaker_selection.h"
#include "ui/help_tips.h"

namespace t5::panels {

// The values the equaliser edits for the edit target.
struct EqValues {
  std::array<float, kEqBandCount> gains{};
  int link = 0;  // the EQ L/R Link box
  int off = 0;   // the EQ Off box
  friend bool operator==(const EqValues&, const EqValues&) = default;
};

class CarPicture {
 public:
  virtual ~CarPicture() = default;
  virtual plat::Win Window() const { return 0; }
  virtual void ClearSpeakers(bool redraw) = 0;
  virtual void AddSpeaker(int position, int type, bool redraw, int variant) = 0;
  virtual void SetSelected(int position, int type, bool state, bool clearOthers, bool redraw) = 0;
  virtual int CountSelected() const = 0;
  virtual std::vector<SpeakerRef> GetSelected() const = 0;
  virtual bool HasSpeaker(int position, int type) const = 0;
  virtual void SetListeningPoint(int point) = 0;
  virtual int ListeningPoint() const = 0;
  virtual void Enable(bool on) = 0;
  virtual std::vector<ui::HelpTarget> HelpTargets(int area) const {
    (void)area;
    return {};
  }
};

class CrossoverEditor {
 public:
  virtual ~CrossoverEditor() = default;
  virtual plat::Win Window() const { return 0; }
  // Shows a copy of an output's block; the editor edits the copy.
  virtual void Load(const CrossoverBlock& block) = 0;
  virtual void Clear() = 0;
  virtual bool Loaded() const = 0;
  virtual const CrossoverBlock& Block() const = 0;
  // Ticks or unticks Xover L/R Link (the copy's lrLink follows).
  virtual void SetLinkChecked(bool checked) = 0;
  virtual void EnableLink(bool on) = 0;
  virtual bool LinkEnabled() const = 0;
  virtual void SetWorkingMode(int mode) = 0;
  // Ends the auto-repeat of a step button that ran into a limit.
  virtual void StopRepeat() = 0;
  // The editor's values are about to be replaced (another output, another
  // preset, a read back, a loaded file): every press, drag and auto-repeat
  // in it ends here rather than carry on into the new values.
  virtual void EndInput() {}
  // A value being typed is taken as leaving the typing would take it (not
  // as Escape): before the editor is loaded with another preset's block.
  virtual void CommitTyping() {}
  virtual void Enable(bool on) = 0;
  virtual std::vector<ui::HelpTarget> HelpTargets(int area) const {
    (void)area;
    return {};
  }
};

class EqualiserEditor {
 public:
  virtual ~EqualiserEditor() = default;
  virtual plat::Win Window() const { return 0; }
  // Shows an output's values and lamps, with its crossover for the pass
  // band, and enables the editor.
  virtual void Load(const EqValues& values, const std::array<int, kEqBandCount>& marks,
                    const CrossoverBlock& passBand) = 0;
  virtual void SetPassBand(const CrossoverBlock& block) = 0;
  // Disabled: no output to edit; the gains read "---".
  virtual void Disable() = 0;
  virtual bool Enabled() const = 0;
  virtual EqValues Values() const = 0;
  virtual void SetValues(const EqValues& values) = 0;
  virtual void SetLinkChecked(bool checked) = 0;
  virtual void EnableLink(bool on) = 0;
  virtual bool LinkEnabled() const = 0;
  // As CrossoverEditor::EndInput: a stroke, a band drag, a lamp drag or a
  // held button ends before the values are replaced.
  virtual void EndInput() {}
  virtual std::vector<ui::HelpTarget> HelpTargets(int area) const {
    (void)area;
    return {};
  }
};

// Takes the mouse capture from a window inside root (root included), which
// ends the press or drag it was holding; a capture elsewhere stays.
void releaseCaptureWithin(plat::Win root);

// --- holders used until the editor windows exist ---

class HeldCarPicture : public CarPicture {
 public:
  void ClearSpeakers(bool) override;
  void AddSpeaker(int position, int type, bool, int variant) override;
  void SetSelected(int position, int type, bool state, bool clearOthers, bool) override;
  int CountSelected() const override;
  std::vector<SpeakerRef> GetSelected() const override;
  bool HasSpeaker(int position, int type) const override;
  void SetListeningPoint(int point) override;
  int ListeningPoint() const override { return point_; }
  void Enable(bool) override {}
  int Count(int position, int type) const;

 private:
  static constexpr int kPositions = 6, kTypes = 7;
  static bool valid(int p, int t) { return p >= 0 && p < kPositions && t >= 0 && t < kTypes; }
  std::array<std::array<int, kTypes>, kPositions> count_{};
  std::array<std::array<bool, kTypes>, kPositions> selected_{};
  std::array<std::array<int, kTypes>, kPositions> variant_{};
  int point_ = 0;
};

class HeldCrossoverEditor : public CrossoverEditor {
 public:
  void Load(const CrossoverBlock& block) override;
  void Clear() override { loaded_ = false; }
  bool Loaded() const override { return loaded_; }
  const CrossoverBlock& Block() const override { return block_; }
  void SetLinkChecked(bool checked) override { block_.lrLink = checked ? 1 : 0; }
  void EnableLink(bool on) override { linkEnabled_ = on; }
  bool LinkEnabled() const override { return linkEnabled_; }
  void SetWorkingMode(int mode) override { mode_ = mode; }
  int WorkingMode() const { return mode_; }
  void StopRepeat() override {}
  void Enable(bool) override {}
  // What a user's edit in the editor would leave in its copy.
  CrossoverBlock& Edit() { return block_; }

 private:
  CrossoverBlock block_{};
  bool loaded_ = false;
  bool linkEnabled_ = true;
  int mode_ = 1;
};

class HeldEqualiser : public EqualiserEditor {
 public:
  HeldEqualiser() { values_.link = 1; }
  void Load(const EqValues& values, const std::array<int, kEqBandCount>& marks,
            const CrossoverBlock& passBand) override;
  void SetPassBand(const CrossoverBlock& block) override { passBand_ = block; }
  void Disable() override { enabled_ = false; }
  bool Enabled() const override { return enabled_; }
  EqValues Values() const override { return values_; }
  void SetValues(const EqValues& values) override { values_ = values; }
  void SetLinkChecked(bool checked) override { values_.link = checked ? 1 : 0; }
  void EnableLink(bool on) override { linkEnabled_ = on; }
  bool LinkEnabled() const override { return linkEnabled_; }
  const std::array<int, kEqBandCount>& Marks() const { return marks_; }
  const CrossoverBlock& PassBand() const { return passBand_; }

 private:
  EqValues values_{};
  std::array<int, kEqBandCount> marks_{};
  CrossoverBlock passBand_{};
  bool enabled_ = true;
  bool linkEnabled_ = true;
};

}  // namespace t5::panels
