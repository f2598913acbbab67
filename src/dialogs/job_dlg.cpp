/*
 * Implements the shared base of the job dialogs. The constructor makes a 300 x 220 pop-up with its
 * page background. Presses in the top strip become caption drags. Sentences are painted either
 * into the back buffer or baked into the background. Subclasses run a single timer id through
 * StartTimer and StopTimer and test it with TimerRunning.
 */
#include "job_dlg.h"

#include "ui/popup_place.h"

namespace t5::dialogs {

using namespace t5::plat;

namespace {
const Argb kTextColour = argb(255, 47, 50, 51);
constexpr const char* kTextFamily = "TitilliumText25L";
}  // namespace

// Example: a 300 x 220 client starts as {5, 35, 295, 165} and becomes {83, 35, 283, 165}; with
// down 27 it becomes {83, 62, 283, 192}.
Rect sentenceBox(Point client, int down) {
  Rect r{5, 35, client.x - 5, client.y - 55};
  r.l += 78;
  r.r += 78 - 90;
  r.t += down;
  r.b += down;
  return r;
}

JobDlg::JobDlg(Win owner, int x, int y, int overlayBitmap, bool leavesClose)
    : FrameWnd(nullptr, owner, Rect::xywh(x, y, 300, 220), 152, rgb(212, 208, 200),
               ui::FrameStyle{ui::WindowKind::Popup, false}),
      dragLeavesClose(leavesClose) {
  if (overlayBitmap) SetBackgroundBitmap(152, overlayBitmap);
}

void JobDlg::OnLButtonDown(int x, int y, unsigned) {
  const Point client = ws().clientSize(hwnd);
  // Posting a caption hit lets the window system drag the pop-up. With dragLeavesClose, the
  // rightmost 30 pixels of the strip are left to the close button.
  if (y < 30 && (!dragLeavesClose || x < client.x - 30)) ws().post(hwnd, Msg::NcLButtonDown, HitCaption, 0);
}

void JobDlg::DrawSentence(const std::string& text, Rect box, bool bold) {
  if (!back.valid()) return;
  Painter p(back);
  p.text(text, box, Font{kTextFamily, pt(12.5f), bold}, kTextColour, TextFlag::Wrap);
}

void JobDlg::BakeSentence(const std::string& text, Rect box, bool bold) {
  if (!background.valid()) return;
  Painter p(background);
  p.text(text, box, Font{kTextFamily, pt(12.5f), bold}, kTextColour, TextFlag::Wrap);
}

void JobDlg::Place() { ui::PlacePopup(hwnd); }

void JobDlg::Show(ui::Wnd* w, bool shown) {
  if (w && ws().isWindow(w->GetHwnd())) ws().show(w->GetHwnd(), shown);
}

void JobDlg::StartTimer(unsigned periodMs) {
  ws().setTimer(hwnd, kTimer, periodMs);
  timerId = static_cast<int>(kTimer);
}

void JobDlg::StopTimer() {
  if (timerId) ws().killTimer(hwnd, kTimer);
  timerId = 0;
}

}  // namespace t5::dialogs
