/*
 * Draws the input-source selector and turns clicks on its fields into source selections. Each
 * public setter forwards to the shared InputSources object and then repaints, so the drawing
 * matches that object after every call. A click selects through the same object and marks the
 * selector modified only when the selection took.
 */
#include "input_source.h"

namespace t5::panels {

using namespace t5::plat;

namespace {

// The third slot has an empty field and name, so Redraw skips it.
constexpr Rect kFields[InputSources::kCount] = {{9, 26, 91, 52}, {104, 26, 186, 52}, {}, {104, 65, 186, 91}};
constexpr const char* kNames[InputSources::kCount] = {"Master", "Aux", "", "Optical"};
constexpr Argb kAvailable = argb(190, 190, 190, 250);
constexpr Argb kCurrent = rgb(249, 135, 12);

}  // namespace

// Out-of-range indices give an empty rectangle or "" instead of reading past the tables.
Rect InSrcSel::Field(int s) { return s >= 0 && s < InputSources::kCount ? kFields[s] : Rect{}; }
const char* InSrcSel::Name(int s) { return s >= 0 && s < InputSources::kCount ? kNames[s] : ""; }

InSrcSel::InSrcSel(Win parentWin, int x, int y, InputSources& sources)
    : FrameWnd(nullptr, parentWin, Rect::xywh(x, y, 50, 50), kBitmap, 0xFF000000u, ui::FrameStyle{}),
      sources_(sources) {
  Redraw(true);
}

void InSrcSel::SetEnables(const int* enables, int count) {
  sources_.setEnables(enables, count);
  Redraw(true);
}

void InSrcSel::ResetSources() {
  sources_.resetSources();
  Redraw(true);
}

void InSrcSel::SelectMaster() {
  sources_.selectMaster();
  Redraw(true);
}

void InSrcSel::SetExpansion(int expansion) {
  sources_.setExpansion(expansion);
  Redraw(true);
}

void InSrcSel::Redraw(bool refresh) {
  // Without a back buffer there is nothing to paint into, so nothing is drawn or refreshed.
  if (!back.valid()) return;
  Painter p(back);
  if (background.valid()) p.copy(background, Point{0, 0});
  const Font font{"TitilliumText25L", pt(13.0f), true};
  const int current = sources_.currentSource();
  for (int s = 0; s < InputSources::kCount; ++s) {
    // Disabled sources are left as background; the current source is drawn in kCurrent, the others
    // in kAvailable.
    if (!sources_.enabled(s) || kFields[s].empty()) continue;
    p.text(kNames[s], kFields[s], font, s == current ? kCurrent : kAvailable,
           TextFlag::HCenter | TextFlag::VCenter | TextFlag::NoClip);
  }
  if (refresh) Refresh();
}

void InSrcSel::OnLButtonDown(int x, int y, unsigned) {
  for (int s = 0; s < InputSources::kCount; ++s) {
    if (!kFields[s].contains({x, y})) continue;
    // Only the first field under the pointer counts; a click that changes nothing neither marks
    // nor repaints.
    if (sources_.select(s)) {
      modified_ = true;
      Redraw(true);
    }
    return;
  }
}

void InSrcSel::OnMouseMove(int, int, unsigned) {
  if (pointerHook_) pointerHook_();
}

}  // namespace t5::panels
