#pragma once

// What the job dialogs share: a hidden pop-up on the dialog page (picture
// 152) owned by the main window, dragged by its top 30 pixels, that
// Alt+F4 or the window manager's close never closes (only its buttons end
// it, and only when it allows), placed in the middle of the screen with the
// pop-up cascade each time it opens, and writing its sentences in the
// dialogs' font.

#include "ui/btn_wnd.h"
#include "ui/caption_bar.h"
#include "ui/frame_wnd.h"

namespace t5::dialogs {

using plat::Win;

class JobDlg : public ui::FrameWnd {
 public:
  // The window manager's close (Alt+F4) is refused, whatever the dialog shows.
  int OnClose() override { return 0; }
  void OnLButtonDown(int x, int y, unsigned keys) override;

 protected:
  // dragLeavesClose: the 30 pixels at the right of the strip belong to the close button.
  JobDlg(Win owner, int x, int y, int overlayBitmap, bool dragLeavesClose);
  ~JobDlg() override = default;

  // Draws into the back buffer (Redraw clears it again).
  void DrawSentence(const std::string& text, plat::Rect box, bool bold = false);
  // Drawn into the background itself, so that it survives Redraw.
  void BakeSentence(const std::string& text, plat::Rect box, bool bold = false);
  void Place();
  static void Show(ui::Wnd* w, bool shown);
  void StartTimer(unsigned periodMs);
  void StopTimer();
  bool TimerRunning() const { return timerId != 0; }

  static constexpr std::uint32_t kTimer = 12500;
  int timerId = 0;
  int ticks = 0;

 private:
  bool dragLeavesClose;
};

// The sentence box of the dialog page: the client area less 5 at the sides,
// 35 at the top and 55 at the bottom, then moved right by 78 and narrowed
// by 90, moved down by `down`.
plat::Rect sentenceBox(plat::Point client, int down);

}  // namespace t5::dialogs
