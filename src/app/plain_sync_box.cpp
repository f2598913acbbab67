/*
 * Shows the plain box while the unit's setup is read, and hands the application a SyncDialogOwner
 * that wraps it. Open() resets the state, shows the bar and starts a repeating timer. Each tick
 * moves the bar, and after kGiveUpTicks the box fails by itself. Finish(true) posts UM_SYNC_READ
 * (0, 0) to the main window straight away. Finish(false) hides the bar, draws the failure text and
 * shows Ok, whose click posts UM_SYNC_READ (0, 1).
 */
#include "plain_sync_box.h"

#include "ui/popup_place.h"

namespace t5::app {

using namespace t5::plat;

namespace {

constexpr int kOkId = 1;
constexpr Argb kTextColour = 0xFF2F3233u;

class PlainSyncOwner : public SyncDialogOwner {
 public:
  explicit PlainSyncOwner(PlainSyncBox* box) : box_(box) {}
  // 0 when the box could not be made, so that every call through this owner does nothing.
  Win window() const override { return box_ ? box_->GetHwnd() : 0; }
  void open() override {
    if (box_) box_->Open();
  }
  void finish(bool success) override {
    if (box_) box_->Finish(success);
  }

 private:
  ui::Owned<PlainSyncBox> box_;
};

}  // namespace

std::unique_ptr<SyncDialogOwner> PlainSyncBox::makeOwner(Win mainWindow) {
  return std::make_unique<PlainSyncOwner>(ui::make<PlainSyncBox>(mainWindow));
}

PlainSyncBox::PlainSyncBox(Win main)
    : FrameWnd(nullptr, main, Rect::xywh(kDialogAt.x, kDialogAt.y, 300, 220), kPage, 0,
               {ui::WindowKind::Popup, false}),
      mainWindow(main) {
  SetBackgroundBitmap(kPage, kHeading);
  bar = ui::make<ui::ProgressBar>(hwnd, 73, 53, kBar, 0.0, 20.0, 6, 224, true);
  okButton = ui::make<ui::BtnWnd>(hwnd, 110, 168, 3, 149, false);
  // The id lets OnAppMessage tell this button's notification apart.
  if (okButton) okButton->SetId(kOkId);
}

void PlainSyncBox::Open() {
  failed = false;
  running = true;
  ticks = 0;
  if (bar) {
    bar->SetPos(0);
    ws().show(bar->GetHwnd(), true);
  }
  if (okButton) ws().show(okButton->GetHwnd(), false);
  Redraw(true);
  ws().setTimer(hwnd, kTimer, kStepMs);
  ui::PlacePopup(hwnd);
}

void PlainSyncBox::Finish(bool success) {
  ws().killTimer(hwnd, kTimer);
  running = false;
  if (success) {
    // Nothing to acknowledge: the box goes and the main window comes back.
    ws().post(mainWindow, UM_SYNC_READ, 0, 0);
    return;
  }
  failed = true;
  if (bar) ws().show(bar->GetHwnd(), false);
  Redraw(true);
  if (okButton) {
    okButton->Enable(true);
    ws().show(okButton->GetHwnd(), true);
  }
}

void PlainSyncBox::Redraw(bool refresh) {
  // The base repaints the page without refreshing, so the failure text lands on the back buffer
  // before the single refresh.
  FrameWnd::Redraw(false);
  if (failed && back.valid()) {
    Painter p(back);
    p.text("Synchronization failed:", Rect{83, 62, 290, 160}, Font{"TitilliumText25L", pt(12.5f), true}, kTextColour,
           TextFlag::Wrap);
  }
  if (refresh) Refresh();
}

void PlainSyncBox::OnTimer(std::intptr_t timer, std::intptr_t) {
  if (timer != kTimer || !running) return;
  // A busy indicator, not a measure: the bar empties step by step and starts again.
  if (bar) bar->SetPos(20 - ((ticks % 20) + 1));
  // 2400 ticks of 75 ms make 180 s.
  if (++ticks >= kGiveUpTicks) Finish(false);
}

std::intptr_t PlainSyncBox::OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  // Ok counts only after a failure; while running, its notification goes to the base.
  if (msg == ui::WM_BUTTON_NOTIFY && ui::NotifyId(wparam) == kOkId && failed) {
    ws().post(mainWindow, UM_SYNC_READ, 0, 1);
    return 0;
  }
  return FrameWnd::OnAppMessage(from, msg, wparam, lparam);
}

}  // namespace t5::app
