#pragma once

// The mixer strip: one fader per output (-40 to 0 dB), the master Volume
// (-60 to 0 dB) and Sub Vol (-12 to 0 dB), a solo lamp above and a mute
// button below each channel fader, and a Link switch that makes the channel
// faders move together. The levels themselves live in the setup
// (model/output_levels.h), which the worker sends from; this panel shows and
// edits them. A channel without a speaker has no thumb and no value.
//
// Owned by its window (see ui/wnd.h), a child of the main panel; made with
// make<OutputLevel>(parent, x, y, levels). Sends (the value in wParam's low
// word):
// - WM_SOLO_CHANGED (0, lParam int[8] of solo states) to its parent when a
//   solo lamp was clicked;
// - UM_OUTPUT_SWITCHES (1, lParam int[8] of mute states) to the main window
//   (its parent's parent) when a mute button was clicked.
// Both are sent; the arrays live for the call. Holds no capture (its
// sliders end their drags on capture loss); destruction needs nothing of
// the parent.

#include <array>
#include <functional>
#include <vector>

#include "model/output_levels.h"
#include "ui/btn_wnd.h"
#include "ui/frame_wnd.h"
#include "ui/help_tips.h"
#include "ui/slider.h"

namespace t5::panels {

using plat::Win;

class OutputLevel : public ui::FrameWnd {
 public:
  static constexpr int kBitmap = 133;
  static constexpr int kFaders = OutputLevels::kFaders;

  OutputLevel(Win parent, int x, int y, OutputLevels& levels);

  // Values of up to 10 faders (channels, Volume, Sub Vol); returns the count.
  int GetLevels(float* out, int count) const;
  void SetPreset(int preset);
  void CopyLevels(int from, int to);
  void ClearLevels();
  // Enables a channel's fader, solo lamp and mute button; a disabled
  // channel shows no thumb and an empty value box, and its switches go off.
  void EnableChannels(const std::array<int, 8>& flags);
  bool ChannelEnabled(int channel) const;
  void SetMasterVolume(float db);
  // Sets the buttons of enabled channels without sending anything.
  void SetMute(const std::array<int, 8>& flags);
  void SetSolo(const std::array<int, 8>& flags);
  std::array<int, 8> Mutes() const;
  std::array<int, 8> Solos() const;
  void RequestFullSend();
  void SetExpansion(int expansion) { expansion_ = expansion; }
  // After the levels changed underneath (a file, a read back): faders follow.
  void ShowLevels();

  bool Modified() const { return modified_; }
  void ClearModified() { modified_ = false; }
  bool LinkOn() const;
  ui::Slider* Fader(int index) const;
  ui::ChkWnd* SoloLamp(int channel) const;
  ui::ChkWnd* MuteButton(int channel) const;
  ui::ChkWnd* LinkSwitch() const { return link_; }
  // The text of a value box, empty for a disabled channel.
  std::string ValueText(int fader) const;
  std::vector<ui::HelpTarget> HelpTargets(int area) const;
  void SetPointerHook(std::function<void()> hook) { pointerHook_ = std::move(hook); }

  static std::string FormatLevel(float db);

  void Redraw(bool refresh) override;
  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;
  void OnMouseMove(int x, int y, unsigned keys) override;

 protected:
  ~OutputLevel() override = default;

 private:
  void faderMoved(int index, float difference);
  float faderValue(int index) const;
  plat::Rect valueBox(int index) const;

  OutputLevels& levels_;
  plat::Surface ground_;  // the picture with the tracks on it, under the sliders
  std::array<ui::Slider*, kFaders> faders_{};
  std::array<ui::ChkWnd*, 8> solo_{};
  std::array<ui::ChkWnd*, 8> mute_{};
  ui::ChkWnd* link_ = nullptr;
  std::array<bool, 8> enabled_{true, true, true, true, true, true, true, true};
  std::array<int, 8> muteState_{};
  std::array<int, 8> soloState_{};
  int expansion_ = 1;
  bool modified_ = false;
  std::function<void()> pointerHook_;
};

}  // namespace t5::panels
