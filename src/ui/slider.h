#pragma once

// The vertical fader: a thumb picture over a background taken from the
// parent's picture, its pixel position mapped linearly to a value. Every
// change the user makes is sent to the parent as a difference
// (WM_SLIDER_CHANGED with a pointer to a float); changes made by the program
// send nothing.

#include "messages.h"
#include "platform/gfx/surface.h"
#include "platform/win/window_system.h"

namespace t5::ui {

using plat::Win;

struct SliderLook {
  const plat::Surface* background = nullptr;  // the parent's picture; the slider shows the part under it
  plat::Point backgroundOrigin{};             // where the slider's area starts in that picture
  const plat::Surface* thumb = nullptr;       // a strip of frameCount frames
  plat::Rect thumbSrc;                        // frame 0 in the strip; empty: the whole strip / frameCount
  const plat::Surface* thumbFocus = nullptr;  // optional picture of the focused thumb
  int frameCount = 1;
  bool focusLook = false;
};

class Slider : public plat::Handler {
 public:
  Slider(Win parent, int id, plat::Rect rect, const SliderLook& look, int trackLeft, int trackTop, int trackRight,
         int trackBottom, float minValue, float maxValue);
  ~Slider() override;
  Slider(const Slider&) = delete;
  Slider& operator=(const Slider&) = delete;

  Win GetHwnd() const { return hwnd; }
  float GetValue() const { return value; }
  int GetPos() const { return pos; }
  void SetValue(float v);
  float MoveBy(int pixels);
  void SetFromPixel(int x, int y);
  void SetDefault(float v) { defaultValue = v; }
  void SetFrame(int index);
  void SetJumpMode(bool on) { jumpMode = on; }
  void SetFollowMode(bool on) { followMode = on; }
  void Enable(bool enable);
  void Draw(bool refresh);

  std::intptr_t onMessage(Win self, const plat::Event& e) override;

 private:
  int posOf(float v) const;
  float valueOf(int p) const;
  plat::Rect thumbRect() const;
  void changed(float before);
  void takeFocus();

  Win hwnd = 0;
  Win parent;
  int pos = 0;
  float value;
  float maxValue;
  float minValue;
  float defaultValue;
  plat::Surface back;
  SliderLook look;
  int frameWidth = 0, frameHeight = 0;
  int trackLeft, trackTop, trackRight, trackBottom;
  int id;
  bool dragging = false;
  int lastX = 0, lastY = 0;
  int frameIndex = 0;
  bool jumpMode = false;
  bool followMode = false;
};

}  // namespace t5::ui
