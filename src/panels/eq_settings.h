#pragma once

// The graphic equaliser of the output being edited: 31 third-octave bands,
// each a continuous gain slider of ±12 dB (4 pixels per dB) with its gain
// written above it and a selection lamp, plus Select All, Flat, EQ L/R Link
// and EQ Off. Lit bands move as a group that keeps its shape. A right-button
// stroke paints a curve: every band the pointer crosses takes the pointer's
// height, including bands a fast pointer jumped over between two motion
// events. The knobs of bands inside the output's crossover pass band are
// drawn in their pass-band frame. The editor holds the values only in its
// controls; the main panel copies them in and out.
//
// Owned by its window (see ui/wnd.h), a child of the main panel; made with
// make<EqSettings>(parent, x, y). Sends to its parent (value in wParam's low
// word, see ui/wnd.h), after its own controls changed:
// - WM_EQ_CHANGED (band 0..30; -1 after Flat; -2 after a group move); the
//   parent reads the gains with Values();
// - WM_EQ_LINK (1 when EQ L/R Link is now checked); the parent may uncheck
//   it again with SetLinkChecked(false);
// - WM_EQ_SELECT (band, or -1 for Select All; lParam the new lamp state);
// - WM_EQ_OFF (1 when EQ Off is now checked);
// - WM_EQ_BATCH (1, then 0) around the changes of one stroke motion that
//   crossed several bands, so that the parent redraws once per motion.
// - WM_EQ_STROKE (1 when a stroke starts, 0 when it ends, however it ends),
//   so that the parent may put off what nobody sees until then.
// All are sent. A stroke holds the mouse capture from the press to the
// release; it ends at the release, when the pointer leaves the panel, and
// on capture loss (a message box, the panel disabled), and when Load brings
// new values in mid-stroke (the panel then holds the pointer, painting
// nothing, until the release). Destruction needs
// nothing of the parent.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "editors.h"
#include "ui/btn_wnd.h"
#include "ui/frame_wnd.h"
#include "ui/slider.h"

namespace t5::panels {

using plat::Win;

class EqSettings : public ui::FrameWnd, public EqualiserEditor {
 public:
  static constexpr int kBitmap = 107;
  static constexpr int kBands = kEqBandCount;
  static constexpr float kMaxGain = kMaxEqGainDb;
  // Panel client coordinates.
  static plat::Rect BandRect(int band);   // the slider, 22 by 119
  static plat::Rect LampRect(int band);   // the selection lamp
  static plat::Rect TextRect(int band);   // the gain text
  // The slider pixel (panel y) of a gain: 0 dB at 109, +12 at 61, -12 at 157.
  static int GainY(float db);
  static constexpr plat::Point kSelectAllAt{14, 29}, kFlatAt{18, 69}, kLinkAt{9, 100}, kOffAt{19, 140};

  EqSettings(Win parent, int x, int y);

  // --- EqualiserEditor ---
  Win Window() const override { return hwnd; }
  void Load(const EqValues& values, const std::array<int, kEqBandCount>& marks, const CrossoverBlock& passBand) override;
  void SetPassBand(const CrossoverBlock& block) override { ShowPassBand(block); }
  void Disable() override { Enable(false); }
  void EndInput() override;
  bool Enabled() const override { return enabled_; }
  EqValues Values() const override;
  void SetValues(const EqValues& values) override;
  void SetLinkChecked(bool checked) override;
  void EnableLink(bool on) override;
  bool LinkEnabled() const override { return linkAllowed_; }
  std::vector<ui::HelpTarget> HelpTargets(int area) const override;

  // Fills up to 31 gains (the rest of `count` zeroed) and the two boxes when
  // asked; returns the number of gains written.
  int GetGains(float* gains, int count, int* link, int* off) const;
  // Gains outside ±12 dB (or no number) are shown at the nearest end (0 dB).
  void SetGains(const float* gains, int count, int link, int off);
  // Select All follows: checked exactly when all 31 lamps are on.
  void SetSelection(const int* flags, int count);
  // Disabled: no control takes input and every gain reads "---"; the link
  // and off states are kept and shown again on enabling.
  void Enable(bool on);
  void ShowPassBand(const CrossoverBlock& block);
  bool IsLinkChecked() const { return link_; }
  bool IsOffChecked() const { return off_; }
  void SetOffChecked(bool checked);

  // Whether a band's centre lies within an octave of the crossover's pass band.
  static bool InPassBand(int band, const CrossoverBlock& block);

  // --- what tests and the gallery look at ---
  ui::Slider* Band(int band) const;
  ui::ChkWnd* Lamp(int band) const;
  ui::ChkWnd* SelectAllBox() const { return selectAll_; }
  ui::BtnWnd* FlatButton() const { return flat_; }
  ui::ChkWnd* LinkBox() const { return linkBox_; }
  ui::ChkWnd* OffBox() const { return offBox_; }
  std::string GainText(int band) const;
  bool Stroking() const { return stroking_; }
  std::array<int, kEqBandCount> Marks() const;
  void SetPointerHook(std::function<void()> hook) { pointerHook_ = std::move(hook); }

  // FrameWnd
  void Redraw(bool refresh) override;
  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;
  void OnRButtonUp(int x, int y, unsigned keys) override;
  void OnMouseMove(int x, int y, unsigned keys) override;
  void OnMouseLeave() override;
  void OnMouseHover(int x, int y) override;

 protected:
  ~EqSettings() override = default;
  std::intptr_t OnMessage(const plat::Event& e) override;

 private:
  void bandMoved(int band, float difference);
  void drawText(int band, bool refresh);
  void lampClicked(int band);
  void selectAllClicked();
  void flat();
  void startStroke();
  void strokeTo(plat::Point to);
  void endStroke();
  void abandonStroke();
  void stopDraining();
  void showBoxes();
  int litCount() const;
  void send(std::uint32_t msg, int value, std::intptr_t lparam = 0);

  plat::Surface ground_;  // the picture with the 31 tracks on it
  std::array<ui::Slider*, kEqBandCount> bands_{};
  std::array<ui::ChkWnd*, kEqBandCount> lamps_{};
  ui::ChkWnd* selectAll_ = nullptr;
  ui::BtnWnd* flat_ = nullptr;
  ui::ChkWnd* linkBox_ = nullptr;
  ui::ChkWnd* offBox_ = nullptr;
  bool link_ = true;  // checked at construction
  bool off_ = false;
  bool enabled_ = true;
  bool linkAllowed_ = true;
  bool stroking_ = false;
  bool draining_ = false;  // a stroke ended early; the pointer is held until the release
  plat::Point strokeAt_{};
  bool hovering_ = false;
  std::function<void()> pointerHook_;
};

}  // namespace t5::panels
