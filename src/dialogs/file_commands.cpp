/*
 * Drives loading and saving of setups and presets and the choice of a firmware image through the
 * platform's file dialogs. Each command builds a FileRequest from the kind's fixed entry and the
 * folder and name it remembers, reads or writes the whole file, and hands the bytes to the model's
 * loaders, writers or firmware check. Every failure is shown to the user before the command
 * returns, so callers see only Done, Cancelled or Failed.
 */
#include "file_commands.h"

#include <cstdlib>
#include <filesystem>

#include "model/setup_file.h"
#include "platform/file_io.h"
#include "ui/file_dialog.h"
#include "ui/message_table.h"

namespace t5::dialogs {

using platform::FileChoice;
using ui::Message;

namespace {

// The dialogs also list the names written in capitals, as files copied from
// other systems often are.
const FileKindSpec kSpecs[] = {
    {"Load Setup", "Save Setup", "Setup Files (*.t5p)", "t5p"},
    {"Load All Presets", "Save All Presets", "Setup Files (*.prs)", "prs"},
    {"Load Current Preset", "Save Current Preset", "Setup Files (*.pro)", "pro"},
    {"Update Firmware", "", "Setup Files (*.bin)", "bin"},
};

// Gives the capital form of an extension, so "t5p" becomes "T5P". The cast to unsigned char keeps
// toupper defined for bytes above 127.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Turns a loader's message text into the box to show; any text not matched here shows as the plain
// invalid-file box.
Message messageFor(std::string_view text) {
  if (text == FileMessage::UnsupportedVersion) return Message::UnsupportedFileVersion;
  if (text == FileMessage::InvalidExpansion) return Message::InvalidExpansion;
  if (text == FileMessage::InvalidFileVersion) return Message::InvalidFileVersion;
  if (text == FileMessage::PresetMismatch) return Message::PresetMismatch;
  return Message::InvalidFile;
}

// A file error names the file, not the whole path: the box is small.
std::string forTheBox(std::string error, const std::string& path) {
  const std::string name = ui::fileNameOf(path);
  // An empty path would be found at every position, so the error is left as it is.
  if (path.empty()) return error;
  // The search goes on after the inserted name: a path without a folder is
  // its own name, and would be found again at the same place.
  for (std::size_t at = 0; (at = error.find(path, at)) != std::string::npos; at += name.size())
    error.replace(at, path.size(), name);
  return error;
}

}  // namespace

const FileKindSpec& fileKindSpec(FileKind kind) { return kSpecs[static_cast<std::size_t>(kind)]; }

FileCommands::FileCommands(Setup& s, SoftwareVersion version, platform::FileChooser& c, ui::OpenBoxCounter* counter)
    : setup(s), program(version), chooser(&c), app(counter) {
  // Every kind starts in HOME, but only when HOME is set and absolute; otherwise the folder is
  // empty.
  const char* home = std::getenv("HOME");
  for (std::string& f : folders) f = home && *home == '/' ? home : "";
}

platform::FileRequest FileCommands::Request(FileKind kind, bool save, Win) const {
  const FileKindSpec& entry = fileKindSpec(kind);
  platform::FileRequest r;
  r.mode = save ? platform::FileRequest::Mode::Save : platform::FileRequest::Mode::Open;
  r.title = save ? entry.saveTitle : entry.loadTitle;
  const std::string ext = entry.extension;
  r.filters = {{entry.filter, {"*." + ext, "*." + upper(ext)}}};
  r.folder = Folder(kind);
  // Only a save proposes a name; an open starts with the folder alone.
  if (save) r.name = Name(kind);
  return r;
}

void FileCommands::Remember(FileKind kind, const std::string& path) {
  // For "/a/b.t5p" the folder becomes "/a" and the name "b.t5p". For "/b.t5p" the folder is "/". A
  // path with no slash changes nothing.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  folders[static_cast<std::size_t>(kind)] = slash == 0 ? "/" : path.substr(0, slash);
  names[static_cast<std::size_t>(kind)] = path.substr(slash + 1);
}

void FileCommands::Say(Win owner, const std::vector<std::string_view>& messages) {
  for (std::string_view m : messages) ui::showMessage(owner, app, messageFor(m));
}

bool FileCommands::Read(Win owner, const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes,
                        bool& tooLarge) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // Only a size that could be read rules a file too large; when the size cannot be read, the read
  // below reports the problem.
  tooLarge = !ec && size > limit;
  if (tooLarge) return false;
  const platform::FileResult r = platform::readWholeFile(path, limit, bytes);
  if (r.ok) return true;
  // Grown past the limit while being read: no file of ours is that large either.
  tooLarge = r.error.find("is larger than") != std::string::npos;
  if (!tooLarge) ui::showMessage(owner, app, Message::FileProblem, forTheBox(r.error, path));
  return false;
}

FileCommands::Result FileCommands::LoadSetup(Win owner) {
  const FileChoice c = ui::chooseFileToOpen(*chooser, Request(FileKind::Setup, false, owner), owner, app);
  // A dialog that could not be shown counts as Failed; the user simply choosing nothing counts as
  // Cancelled.
  if (c.status != FileChoice::Status::Chosen) return c.status == FileChoice::Status::Failed ? Result::Failed : Result::Cancelled;
  Remember(FileKind::Setup, c.path);
  std::vector<std::uint8_t> bytes;
  bool tooLarge = false;
  if (!Read(owner, c.path, kMaxSetupFileBytes, bytes, tooLarge)) {
    // An oversized file gets the same message as one whose content is no setup file.
    if (tooLarge) Say(owner, {FileMessage::InvalidFile});
    return Result::Failed;
  }
  const FileOutcome outcome = loadSetupFile(setup, bytes, program);
  Say(owner, outcome.messages);
  return outcome.applied ? Result::Done : Result::Failed;
}

FileCommands::Result FileCommands::LoadPresets(Win owner, int which) {
  const FileKind kind = which < 0 ? FileKind::AllPresets : FileKind::CurrentPreset;
  const FileChoice c = ui::chooseFileToOpen(*chooser, Request(kind, false, owner), owner, app);
  if (c.status != FileChoice::Status::Chosen) return c.status == FileChoice::Status::Failed ? Result::Failed : Result::Cancelled;
  Remember(kind, c.path);
  std::vector<std::uint8_t> bytes;
  bool tooLarge = false;
  if (!Read(owner, c.path, kMaxSetupFileBytes, bytes, tooLarge)) {
    // What the compatibility check says of a file that is no preset file.
    if (tooLarge) Say(owner, {FileMessage::InvalidFileVersion, FileMessage::PresetMismatch});
    return Result::Failed;
  }
  const FileOutcome outcome = loadPresetFile(setup, bytes, which, program);
  Say(owner, outcome.messages);
  return outcome.applied ? Result::Done : Result::Failed;
}

FileCommands::Result FileCommands::Save(Win owner, FileKind kind, const std::vector<std::uint8_t>& bytes) {
  const FileChoice c =
      ui::chooseFileToSave(*chooser, Request(kind, true, owner), fileKindSpec(kind).extension, owner, app);
  if (c.status != FileChoice::Status::Chosen) return c.status == FileChoice::Status::Failed ? Result::Failed : Result::Cancelled;
  // The folder and name are remembered only after the write succeeds, whereas loads remember them
  // as soon as a file is chosen.
  const platform::FileResult r = platform::writeFileAtomic(c.path, bytes);
  if (!r.ok) {
    ui::showMessage(owner, app, Message::FileProblem, forTheBox(r.error, c.path));
    return Result::Failed;
  }
  Remember(kind, c.path);
  return Result::Done;
}

FileCommands::Result FileCommands::SaveSetup(Win owner) {
  return Save(owner, FileKind::Setup, writeSetupFile(setup, program));
}

FileCommands::Result FileCommands::SavePresets(Win owner, int which) {
  // A negative which saves both presets; 0 or 1 saves the current preset.
  return Save(owner, which < 0 ? FileKind::AllPresets : FileKind::CurrentPreset, writePresetFile(setup, which, program));
}

std::optional<FileCommands::Firmware> FileCommands::ChooseFirmware(Win owner, std::optional<FirmwareVersion> unitVersion,
                                                                 bool rescue) {
  const FileChoice c = ui::chooseFileToOpen(*chooser, Request(FileKind::Firmware, false, owner), owner, app);
  // Cancelling and every failure below both give nullopt; the failures have already shown their
  // message.
  if (c.status != FileChoice::Status::Chosen) return std::nullopt;
  Remember(FileKind::Firmware, c.path);
  Firmware f;
  f.path = c.path;
  bool tooLarge = false;
  if (!Read(owner, c.path, kMaxFirmwareFileBytes, f.image, tooLarge)) {
    if (tooLarge) ui::showMessage(owner, app, Message::FirmwareNotValid);
    return std::nullopt;
  }
  // Only Valid goes on. Outdated shows the downgrade text, and every other result is treated as an
  // invalid image.
  switch (checkFirmwareImage(f.image, unitVersion, rescue)) {
    case FirmwareCheck::Valid: break;
    case FirmwareCheck::Outdated: ui::showMessage(owner, app, Message::FirmwareDowngrade); return std::nullopt;
    default: ui::showMessage(owner, app, Message::FirmwareNotValid); return std::nullopt;
  }
  // The image is returned only when the user confirms the warning page.
  if (!ui::showMessage(owner, app, Message::FirmwareUpdateWarning).confirmed()) return std::nullopt;
  return f;
}

}  // namespace t5::dialogs
