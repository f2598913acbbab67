#pragma once

// The two modal dialog shells of the program (the start-up dialog and the
// message-box dialog): a pop-up sized to its background picture and centred
// on the monitor that contains it, image buttons that report clicks, a
// hidden control that only takes the focus, and no dialog manager: Escape,
// Alt+F4 and Tab do nothing.

#include <memory>
#include <vector>

#include "frame_wnd.h"
#include "messages.h"

namespace t5::ui {

// A picture that reports clicks to its parent (WM_IMAGE_CLICKED with its id)
// and can change its picture.
class ImageButton : public plat::Handler {
 public:
  ImageButton(Win parent, int id, int x, int y, int bitmapId, bool visible = true);
  ~ImageButton() override;
  ImageButton(const ImageButton&) = delete;
  ImageButton& operator=(const ImageButton&) = delete;
  Win GetHwnd() const { return hwnd; }
  int Id() const { return id; }
  void SetImage(int bitmapId);
  void Enable(bool enable);
  std::intptr_t onMessage(Win self, const plat::Event& e) override;

 private:
  Win hwnd = 0;
  Win parent;
  int id;
  const plat::Surface* image = nullptr;
};

// A window that cannot be seen and only holds the focus.
class FocusSink : public plat::Handler {
 public:
  explicit FocusSink(Win parent);
  ~FocusSink() override;
  FocusSink(const FocusSink&) = delete;
  FocusSink& operator=(const FocusSink&) = delete;
  Win GetHwnd() const { return hwnd; }
  std::intptr_t onMessage(Win, const plat::Event&) override { return plat::kDefault; }

 private:
  Win hwnd = 0;
};

class DialogShell : public FrameWnd {
 public:
  DialogShell(Win owner, int bitmapId, bool dragAnywhere);
  ~DialogShell() override;

  // Centres the dialog on the monitor that contains it (or its owner).
  void CenterOnMonitor();
  // Runs the dialog modally: the owner is disabled until EndModal.
  std::intptr_t RunModal();
  void EndModal(std::intptr_t result);
  ImageButton& AddImageButton(int id, int x, int y, int bitmapId);
  Win FocusSinkWindow() const { return sink ? sink->GetHwnd() : 0; }

  void OnLButtonDown(int x, int y, unsigned keys) override;
  int OnClose() override { return 0; }  // only the dialog's own buttons end it

 protected:
  Win owner;
  bool dragAnywhere;
  std::unique_ptr<FocusSink> sink;
  std::vector<std::unique_ptr<ImageButton>> buttons;
};

}  // namespace t5::ui
