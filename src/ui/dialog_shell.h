#pragma once

// The two modal dialog shells of the program (the start-up dialog and the
// message-box dialog): a pop-up sized to its background picture and centred
// on the usable part of its owner's monitor, image buttons that report
// clicks, a hidden control that only takes the focus, and no dialog manager:
// Escape, Alt+F4 and Tab do nothing. Owned by its window (see Wnd): a
// holder that is not a window keeps an Owned<...>; its controls are its
// children and go with it.

#include <vector>

#include "frame_wnd.h"
#include "messages.h"

namespace t5::ui {

// A picture that reports presses to its parent (posted WM_IMAGE_CLICKED,
// value 0, with its id and window; see Wnd) and can change its picture. A
// disabled one is drawn under a grey veil and reports nothing.
class ImageButton : public Wnd {
 public:
  ImageButton(Win parent, int id, int x, int y, int bitmapId, bool visible = true);
  int Id() const { return id; }
  void SetImage(int bitmapId);
  void Enable(bool enable);

 protected:
  ~ImageButton() override = default;
  std::intptr_t OnMessage(const plat::Event& e) override;

 private:
  void Draw();
  const plat::Surface* image = nullptr;
};

// A window that cannot be seen and only holds the focus.
class FocusSink : public Wnd {
 public:
  explicit FocusSink(Win parent);

 protected:
  ~FocusSink() override = default;
};

class DialogShell : public FrameWnd {
 public:
  DialogShell(Win owner, int bitmapId, bool dragAnywhere);

  // Centres the dialog on the usable part of its owner's monitor.
  void CenterOnMonitor();
  // Runs the dialog modally: the owner is disabled until EndModal.
  std::intptr_t RunModal();
  void EndModal(std::intptr_t result);
  ImageButton& AddImageButton(int buttonId, int x, int y, int bitmapId);
  Win FocusSinkWindow() const { return sink ? sink->GetHwnd() : 0; }

  void OnLButtonDown(int x, int y, unsigned keys) override;
  int OnClose() override { return 0; }  // only the dialog's own buttons end it

 protected:
  ~DialogShell() override = default;

  Win owner;
  bool dragAnywhere;
  FocusSink* sink = nullptr;
  std::vector<ImageButton*> buttons;
};

}  // namespace t5::ui
