#pragma once

// The vertical fader: a thumb picture over a background taken from the
// parent's picture, its pixel position mapped linearly to a value.
//
// Owned by its window (see Wnd); made with make<Slider>(parent, id, ...).
// To the parent (the id in wParam's high word, see Wnd):
// - WM_SLIDER_CHANGED, sent, lParam a pointer to a float holding the value
//   after minus the value before (valid during the call), for every change
//   the user makes: drag, wheel, keys, double click, jump and follow (a
//   step that leaves the value where it was sends nothing);
// - WM_SLIDER_PAINT, posted, value 1 at a right-button press and 0 at its
//   release, only in jump mode;
// - WM_SLIDER_NEIGHBOUR, sent, lParam -1 for Left and +1 for Right.
// Changes made by the program send nothing. On capture loss (disabled or
// hidden mid-drag, a modal box opening) a drag ends where it is.

#include "messages.h"
#include "platform/gfx/surface.h"
#include "wnd.h"

namespace t5::ui {

struct SliderLook {
  const plat::Surface* background = nullptr;  // the parent's picture; the slider shows the part under it
  plat::Point backgroundOrigin{};             // where the slider's area starts in that picture
  const plat::Surface* thumb = nullptr;       // a strip of frameCount frames
  plat::Rect thumbSrc;                        // frame 0 in the strip; empty: the whole strip / frameCount
  const plat::Surface* thumbFocus = nullptr;  // optional picture of the focused thumb
  int frameCount = 1;
  bool focusLook = false;
};

class Slider : public Wnd {
 public:
  Slider(Win parent, int id, plat::Rect rect, const SliderLook& look, int trackLeft, int trackTop, int trackRight,
         int trackBottom, float minValue, float maxValue);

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

  bool Dragging() const { return dragging; }

 protected:
  ~Slider() override = default;
  std::intptr_t OnMessage(const plat::Event& e) override;

 private:
  int posOf(float v) const;
  float valueOf(int p) const;
  plat::Rect thumbRect() const;
  void changed(float before);
  void takeFocus();

  int pos = 0;
  float value;
  float maxValue;
  float minValue;
  float defaultValue;
  SliderLook look;
  int frameWidth = 0, frameHeight = 0;
  int trackLeft, trackTop, trackRight, trackBottom;
  bool dragging = false;
  int lastX = 0, lastY = 0;
  int frameIndex = 0;
  bool jumpMode = false;
  bool followMode = false;
};

}  // namespace t5::ui
