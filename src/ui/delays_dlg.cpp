/*
 * Runs the delays dialog, in which two digit-only fields mirror two millisecond values. Take
 * parses a field into its value only when that field is confirmed, so Escape can restore the last
 * accepted number. runDelaysCommand fetches the current delays from the main window, shows the
 * dialog, and posts back the pair if it changed.
 */
#include "delays_dlg.h"

#include <charconv>
#include <string>

#include "help_areas.h"

namespace t5::ui {

using namespace t5::plat;

MsgBoxSpec DelaysDlg::Params() {
  MsgBoxSpec s;
  s.bgBitmap = 313;
  s.textRect = {40, 35, 276, 152};
  s.headingRect = {77, 0, 287, 32};
  s.headingBitmap = 312;
  s.buttons = MB_OK | MB_CANCEL;
  s.checkState = -1;
  s.bandHeight = -1;
  return s;
}

DelaysDlg::DelaysDlg(std::uint16_t startup, std::uint16_t shutdown, Win ownerWin, OpenBoxCounter* counter,
                     HelpService* helpService)
    : MsgBox(ownerWin, counter, Params()),
      startupMs(std::min<std::uint16_t>(startup, kMaxDelayMs)),
      shutdownMs(std::min<std::uint16_t>(shutdown, kMaxDelayMs)),
      help(helpService) {
  EditStyle style;
  style.align = TextFlag::Right;
  // Five digits are enough for 60000; larger numbers such as 99999 are then limited by Take.
  style.maxLength = 5;
  style.digitsOnly = true;
  startupEdit = make<EditBox>(hwnd, Rect::xywh(180, 81, 74, 14), style, true);
  shutdownEdit = make<EditBox>(hwnd, Rect::xywh(180, 114, 74, 14), style, true);
  startupEdit->SetId(kStartupField);
  shutdownEdit->SetId(kShutdownField);
  startupEdit->setText(std::to_string(startupMs));
  shutdownEdit->setText(std::to_string(shutdownMs));
  if (help) {
    const HelpTarget start{startupEdit->GetHwnd(), {}};
    const HelpTarget stop{shutdownEdit->GetHwnd(), {}};
    // Each field is registered as its own help area, under the ids that OnDestroy unregisters.
    help->RegisterHelpArea({&start, 1}, help::StartupDelay);
    help->RegisterHelpArea({&stop, 1}, help::ShutdownDelay);
  }
}

void DelaysDlg::OnDestroy() {
  if (help) {
    help->UnregisterHelpArea(help::StartupDelay);
    help->UnregisterHelpArea(help::ShutdownDelay);
  }
  MsgBox::OnDestroy();
}

std::intptr_t DelaysDlg::OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  if (msg == WM_EDIT_NOTIFY) {
    // Any id other than the startup field is treated as the shutdown field.
    EditBox* edit = NotifyId(wparam) == kStartupField ? startupEdit : shutdownEdit;
    std::uint16_t& value = NotifyId(wparam) == kStartupField ? startupMs : shutdownMs;
    switch (NotifyValue(wparam)) {
      case EditEnter:
      case EditKillFocus: Take(*edit, value); break;
      case EditEscape: edit->setText(std::to_string(value)); break;
      default: break;
    }
    return 0;
  }
  // A number typed and confirmed with Ok, without Enter, is still meant.
  if (msg == WM_BUTTON_NOTIFY && NotifyId(wparam) == kButtonIdBase) {
    // Both fields are read before the base handler sees the press, so the values reflect the typed
    // text.
    Take(*startupEdit, startupMs);
    Take(*shutdownEdit, shutdownMs);
  }
  return MsgBox::OnAppMessage(from, msg, wparam, lparam);
}

void DelaysDlg::Take(EditBox& edit, std::uint16_t& value) {
  const std::string text = edit.text();
  unsigned v = 0;
  const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Only a complete number counts; anything else leaves field and value alone.
  if (text.empty() || ec != std::errc() || p != text.data() + text.size()) return;
  // For example, "75000" becomes 60000 and the field is rewritten to show it. A number too large
  // for unsigned fails from_chars and is left alone.
  v = std::min<unsigned>(v, kMaxDelayMs);
  value = static_cast<std::uint16_t>(v);
  edit.setText(std::to_string(v));
}

void runDelaysCommand(Win mainWindow, OpenBoxCounter* app, HelpService* help) {
  std::uint16_t delays[2] = {0, 0};
  // The main window fills the array during the send: startup first, shutdown second.
  ws().send(mainWindow, UM_GET_DELAYS, 0, reinterpret_cast<std::intptr_t>(delays));
  Owned<DelaysDlg> dialog = makeOwned<DelaysDlg>(delays[0], delays[1], mainWindow, app, help);
  if (!dialog || dialog->Run() != 1 || !dialog) return;
  // Unchanged values post nothing.
  if (dialog->GetStartupMs() == delays[0] && dialog->GetShutdownMs() == delays[1]) return;
  // Shutdown goes in the high 16 bits and startup in the low 16 bits. For example, startup 500 and
  // shutdown 2000 post 2000 << 16 | 500 = 131072500.
  ws().post(mainWindow, UM_SET_DELAYS, 0,
            static_cast<std::intptr_t>(static_cast<std::uint32_t>(dialog->GetShutdownMs()) << 16 |
                                       dialog->GetStartupMs()));
}

}  // namespace t5::ui
