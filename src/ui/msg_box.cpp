#include "msg_box.h"

#include <algorithm>

#include "platform/utf8.h"
#include "popup_place.h"
#include "resources.h"

namespace t5::ui {

using namespace t5::plat;

namespace {

const Argb kTextColour = argb(255, 47, 50, 51);
constexpr const char* kTextFamily = "TitilliumText25L";

// Whole characters only: a cut never splits one.
std::string cut(const std::string& s) { return std::string(utf8::prefix(s, kMaxBoxText)); }

// The largest size, from the given one down in half points, at which the
// wrapped text fits the box; the smallest legible size when none does (the
// text is then clipped at the box's bottom rather than drawn over the buttons).
float fittingPoints(const std::string& text, const Rect& box, float points) {
  constexpr float kSmallest = 7;
  if (text.empty() || box.width() <= 0) return points;
  Surface probe(1, 1);
  Painter p(probe);
  while (points > kSmallest && p.measure(text, msgBoxFont(points), box.width()).height > box.height()) points -= 0.5f;
  return points;
}

}  // namespace

MsgBox::MsgBox(Win ownerWin, OpenBoxCounter* counter, MsgBoxSpec s)
    : DialogShell(ownerWin, s.bgBitmap, true), params(std::move(s)), app(counter) {
  params.heading = cut(params.heading);
  params.text = cut(params.text);
  textPoints = fittingPoints(params.text, params.textRect, params.textSize);
  if (app) {
    app->BoxOpened();
    counted = true;
  }
  Redraw(false);
  for (int bit = 0; bit < static_cast<int>(kMsgButtonBitmaps.size()); ++bit) {
    if (!(params.buttons & (1u << bit))) continue;
    BtnWnd* b = make<BtnWnd>(hwnd, 0, 0, 3, kMsgButtonBitmaps[static_cast<std::size_t>(bit)], false);
    if (!b) continue;
    b->SetId(kButtonIdBase + bit);
    btns.push_back(b);
    btnBits.push_back(bit);
  }
  if (params.checkState != -1) {
    check = make<ChkWnd>(hwnd, kCheckBoxAt.x, kCheckBoxAt.y, 2, kCheckBoxBitmap, true);
    if (check) check->SetState(params.checkState == 1 ? 1 : 0);
  }
  LayOut();
  PlacePopup(hwnd);
}

void MsgBox::OnDestroy() {
  if (counted && app) app->BoxClosed();
  counted = false;
  DialogShell::OnDestroy();
}

void MsgBox::LayOut() {
  const Point client = ws().clientSize(hwnd);
  const int band = params.bandHeight == -1 ? DefaultBand() : params.bandHeight;
  int total = 0, tallest = 0;
  for (BtnWnd* b : btns) {
    const Point size = ws().clientSize(b->GetHwnd());
    total += size.x;
    tallest = std::max(tallest, size.y);
  }
  int x = client.x / 2 - total / 2;
  const int y = band / 2 + (client.y - band) - tallest / 2 + 5;
  for (BtnWnd* b : btns) {
    const Point size = ws().clientSize(b->GetHwnd());
    ws().setRect(b->GetHwnd(), Rect::xywh(x, y, size.x, size.y));
    ws().show(b->GetHwnd(), true);
    x += size.x;
  }
}

void MsgBox::Redraw(bool refresh) {
  FrameWnd::Redraw(false);
  if (back.valid()) {
    Painter p(back);
    if (params.imageBitmap)
      if (const Surface* image = picture(params.imageBitmap)) p.copy(*image, params.textRect.topLeft());
    if (!params.text.empty())
      p.text(params.text, params.textRect, msgBoxFont(textPoints), kTextColour, TextFlag::Wrap);
    if (params.headingBitmap)
      if (const Surface* heading = picture(params.headingBitmap)) p.copy(*heading, params.headingRect.topLeft());
    if (!params.heading.empty())
      p.text(params.heading, params.headingRect, msgBoxFont(12.5f, true), kTextColour, TextFlag::Wrap);
  }
  if (refresh) Refresh();
}

unsigned MsgBox::Run() {
  // The loop serves every window: the owner (and with it this box) may be
  // destroyed before a button is pressed. Only the loop's own answer is used
  // afterwards, never a member: -1 (the box died) reads as no answer.
  const std::intptr_t r = RunModal();
  return r < 0 ? 0u : static_cast<unsigned>(r);
}

void MsgBox::Finish(unsigned value) {
  result = value;
  checked = check && check->GetState() == 1 ? 1 : 0;
  if (counted && app) app->BoxClosed();
  counted = false;
  EndModal(static_cast<std::intptr_t>(value));
}

std::intptr_t MsgBox::OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  if (msg == WM_BUTTON_NOTIFY) {
    const int bit = NotifyId(wparam) - kButtonIdBase;
    for (std::size_t i = 0; i < btnBits.size(); ++i)
      if (btnBits[i] == bit && ws().parentOf(static_cast<Win>(lparam)) == hwnd) {
        Finish(ResultFor(bit, static_cast<int>(i)));
        return 0;
      }
    return 0;  // the check box: read when the box closes
  }
  return DialogShell::OnAppMessage(from, msg, wparam, lparam);
}

plat::Font msgBoxFont(float points, bool bold) { return plat::Font{kTextFamily, plat::pt(points), bold}; }

}  // namespace t5::ui
