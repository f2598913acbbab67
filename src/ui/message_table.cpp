#include "message_table.h"

#include "model/firmware_image.h"
#include "model/setup_file.h"

namespace t5::ui {

using namespace t5::plat;

namespace {

constexpr unsigned kOk = MB_OK, kOkCancel = MB_OK | MB_CANCEL, kYesNo = MB_YES | MB_NO;
using P = MsgPreset;

constexpr MessageEntry kMessages[] = {
    {Message::FirmwareUpdateWarning, "", P::FirmwareWarning, kOkCancel, false, -1, 0},
    {Message::FirmwareNotValid, FirmwareMessage::NotValid, P::Warning, kOk, false, -1, 0},
    {Message::FirmwareDowngrade, FirmwareMessage::Outdated, P::Warning, kOk, false, -1, 0},
    {Message::InvalidFile, FileMessage::InvalidFile, P::Warning, kOk, false, -1, 0},
    {Message::UnsupportedFileVersion, FileMessage::UnsupportedVersion, P::Warning, kOk, false, -1, 0},
    {Message::InvalidFileVersion, FileMessage::InvalidFileVersion, P::Warning, kOk, false, -1, 0},
    {Message::InvalidExpansion, FileMessage::InvalidExpansion, P::Warning, kOk, false, -1, 0},
    {Message::PresetMismatch, FileMessage::PresetMismatch, P::Warning, kOk, false, -1, 0},
    {Message::ResetSettings, "This action resets all current settings.", P::Warning, kOkCancel, true, -1, 0},
    {Message::FactoryResetMaximumVolume,
     "This action resets all current settings and output volume will be set to MAXIMUM.\nAre you sure?", P::Warning,
     kYesNo, false, 55, 0},
    {Message::StandardModeChanges, "This action may modify your current DSP settings.", P::OperatingMode, kOkCancel,
     true, -1, 0},
    {Message::NoUpdateAvailable, "No Update Available.", P::Online, kOk, false, -1, 0},
    {Message::UpdatesAvailable,
     "Software or firmware updates are available for your device. Do you want do download them?", P::Online, kYesNo,
     false, -1, 0},
    {Message::ServerNotReady, "Server not ready. Please try again later.", P::Online, kOk, false, -1, 0},
    {Message::ServerAccessError,
     "Server access error.\nPlease verify internet connection and/or firewall settings and retry.", P::Online, kOk,
     false, -1, 0},
    {Message::FactoryResetDone, "Reset to factory default successful.\nT5 DSP application will now close.",
     P::Warning, kOk, false, -1, 0},
    {Message::FactoryResetFailed,
     "Reset to factory default unsuccessful.\nT5 DSP application will now run in offline mode.", P::Warning, kOk,
     false, -1, 0},
    {Message::SoftwareOutdated,
     "Please update this PC software, because it is outdated compared to device firmware.", P::Warning, kOk, false,
     -1, 0},
    {Message::FirmwareOutdated,
     "T5 DSP firmware is outdated compared to pc software. Please set upgrade mode switch to ON, cycle power supply, "
     "restart this application in rescue mode and upgrade firmware.",
     P::Warning, kOk, false, -1, 10},
    // A point smaller, so that the first line stays whole in the box.
    {Message::RestartInRescueMode, "Please restart the application in\nRescue mode.", P::Warning, kOk, false, -1, 11},
    {Message::RestartInTargetMode, "Please restart the application in\nTarget mode.", P::Warning, kOk, false, -1, 11},
    {Message::DeviceDisconnected, "T5 DSP device disconnected.", P::Warning, kOk, false, -1, 0},
    {Message::DeviceDisconnectedRetry, "T5 DSP device disconnected. Try to reconnect.", P::Warning, kOkCancel, false,
     -1, 0},
    {Message::ListeningPointChanged,
     "You have changed current listening point, and you have to set new distances for current memory. Reset "
     "previous values?",
     P::Warning, kYesNo, true, 55, 0},
    {Message::EraseCrossover, "This action will erase previous '%s' Crossover Settings. Press 'Ok' to Continue.",
     P::Warning, kOkCancel, true, -1, 0},
    {Message::EraseEqualization,
     "This action will erase previous '%s' Equalization Settings. Press 'Ok' to Continue.", P::Warning, kOkCancel,
     true, -1, 0},
    {Message::FarthestSpeaker, "This is the farthest speaker. Set the new distance to reduce delay.", P::Warning, kOk,
     true, -1, 0},
    {Message::MaximumAdvance, "This is the maximum allowable advance from default set.", P::Warning, kOk, true, -1,
     0},
    {Message::RunOffline, "This application will run offline.", P::Warning, kOk, false, -1, 0},
    // The file dialogs: replacing a file is confirmed; a file that cannot be
    // read or written, or a dialog that cannot be shown, is said as it is.
    {Message::FileExists, "'%s' already exists.\nDo you want to replace it?", P::Warning, kYesNo, false, -1, 0},
    {Message::FileProblem, "%s", P::Warning, kOk, false, -1, 0},
    // Said rather than doing nothing when a menu asks for a part the program lacks.
    {Message::NotAvailable, "%s is not available in this version of the program.", P::Warning, kOk, false, -1, 0},
    // The unit's setup could not be read, so what the user changed meanwhile
    // stayed in the program: said once the read has been given up.
    {Message::EditsHeld,
     "The settings could not be read from the T5 DSP device, so your changes were not sent to it. They are kept in "
     "this program.",
     P::Warning, kOk, false, -1, 0},
    // A web page that cannot be opened, or an online address in the
    // preferences that cannot be used, said as it is.
    {Message::OnlineProblem, "%s", P::Online, kOk, false, -1, 0},
    // At start, when the last session ended with changes unsaved; %s: when
    // they were kept. A language file may carry its own text.
    {Message::RestoreUnsaved,
     "Changes that were not saved were kept from the last session (%s). Do you want to restore them?", P::Warning,
     kYesNo, false, -1, 0},
};

std::string format(std::string_view text, std::string_view arg) {
  std::string out(text);
  if (const std::size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, arg);
  return out;
}

}  // namespace

std::span<const MessageEntry> messageTable() { return kMessages; }

const MessageEntry& messageEntry(Message id) {
  for (const MessageEntry& e : kMessages)
    if (e.id == id) return e;
  return kMessages[0];  // unreachable: every enumerator is in the table, which a test checks
}

MsgBoxSpec presetSpec(MsgPreset preset) {
  struct Box {
    int background;
    Rect text, heading;
    int headingPicture;
    int band;
  };
  // In the order of MsgPreset.
  static constexpr Box kBoxes[] = {
      {152, {83, 62, 290, 160}, {77, 0, 288, 32}, 281, -1},  // warning
      {152, {83, 62, 290, 160}, {77, 0, 288, 26}, 279, -1},  // operating mode
      {152, {83, 62, 290, 160}, {77, 0, 288, 26}, 348, -1},  // online
      {297, {20, 48, 280, 152}, {77, 0, 288, 32}, 0, 60},    // firmware warning: a whole page
  };
  const Box& b = kBoxes[static_cast<int>(preset)];
  MsgBoxSpec s;
  s.bgBitmap = b.background;
  s.textRect = b.text;
  s.headingRect = b.heading;
  s.headingBitmap = b.headingPicture;
  s.bandHeight = b.band;
  s.textSize = 12;
  return s;
}

MsgBoxSpec messageSpec(Message id, std::string_view arg) {
  const MessageEntry& e = messageEntry(id);
  MsgBoxSpec s = presetSpec(e.preset);
  s.text = format(e.text, arg);
  s.buttons = e.buttons;
  s.checkState = e.checkBox ? 0 : -1;
  if (e.textTop >= 0) s.textRect.t = e.textTop;
  if (e.textSize > 0) s.textSize = e.textSize;
  return s;
}

MessageAnswer showMessage(Win owner, OpenBoxCounter* app, Message id, std::string_view arg,
                          const std::string* translated) {
  MsgBoxSpec spec = messageSpec(id, arg);
  if (translated && !translated->empty()) spec.text = format(*translated, arg);
  Owned<MsgBox> box = makeOwned<MsgBox>(owner, app, std::move(spec));
  if (!box) return {};
  box->Run();
  if (!box) return {};  // destroyed while it ran: nothing was answered
  return {box->Result(), box->IsChecked() == 1};
}

bool askWithPreference(platform::Preferences& prefs, platform::AskValue v, Win owner, OpenBoxCounter* app, Message id,
                       std::string_view arg) {
  return platform::askFirst(prefs, v, [&] {
    const MessageAnswer a = showMessage(owner, app, id, arg);
    return platform::BoxAnswer{a.confirmed(), a.checked};
  });
}

}  // namespace t5::ui
