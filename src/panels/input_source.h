#pragma once

// The input source selector: which input the unit plays, Master or one of
// the external sources (Aux, Optical while the expansion is present). Each
// available source shows its name in its field, the current one in orange;
// a click on another available source makes it current. The selection and
// the enables live in the setup (model/input_sources.h) and reach the unit
// on the worker's next pass: the selection (122), then the enables (55).
//
// Owned by its window (see ui/wnd.h), a child of the main panel; made with
// make<InSrcSel>(parent, x, y, sources). Sends nothing. Holds no capture;
// destruction needs nothing of the parent.

#include <array>
#include <functional>

#include "model/input_sources.h"
#include "ui/frame_wnd.h"

namespace t5::panels {

using plat::Win;

class InSrcSel : public ui::FrameWnd {
 public:
  static constexpr int kBitmap = 305;

  InSrcSel(Win parent, int x, int y, InputSources& sources);

  // Up to three flags for the sources 1..3; the current source is checked again.
  void SetEnables(const int* enables, int count);
  void ResetSources();
  void SelectMaster();
  void SetExpansion(int expansion);
  // After the sources changed underneath (a file, a read back).
  void Show() { Redraw(true); }

  static plat::Rect Field(int source);  // empty for the source no control offers
  static const char* Name(int source);
  bool Modified() const { return modified_; }
  void ClearModified() { modified_ = false; }
  void SetPointerHook(std::function<void()> hook) { pointerHook_ = std::move(hook); }

  void Redraw(bool refresh) override;
  void OnLButtonDown(int x, int y, unsigned keys) override;
  void OnMouseMove(int x, int y, unsigned keys) override;

 protected:
  ~InSrcSel() override = default;

 private:
  InputSources& sources_;
  bool modified_ = false;
  std::function<void()> pointerHook_;
};

}  // namespace t5::panels
