#pragma once

// Every question and notice of the program, with the box it is shown in:
// one table, so that a text is written once and every caller shows it the
// same way. Texts with "%s" take one argument from the caller.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "msg_box.h"
#include "platform/preferences.h"

namespace t5::ui {

enum class MsgPreset { Warning, OperatingMode, Online, FirmwareWarning };

enum class Message {
  FirmwareUpdateWarning,
  FirmwareNotValid,
  FirmwareDowngrade,
  InvalidFile,
  UnsupportedFileVersion,
  InvalidFileVersion,
  InvalidExpansion,
  PresetMismatch,
  ResetSettings,
  FactoryResetMaximumVolume,
  StandardModeChanges,
  NoUpdateAvailable,
  UpdatesAvailable,
  ServerNotReady,
  ServerAccessError,
  FactoryResetDone,
  FactoryResetFailed,
  SoftwareOutdated,
  FirmwareOutdated,
  RestartInRescueMode,
  RestartInTargetMode,
  DeviceDisconnected,
  DeviceDisconnectedRetry,
  ListeningPointChanged,
  EraseCrossover,
  EraseEqualization,
  FarthestSpeaker,
  MaximumAdvance,
  RunOffline,
  FileExists,
  FileProblem,
  NotAvailable,
  EditsHeld,
  OnlineProblem,
  RestoreUnsaved,
};

struct MessageEntry {
  Message id;
  std::string_view text;
  MsgPreset preset;
  unsigned buttons;
  bool checkBox;      // shown unticked
  int textTop;        // -1: the preset's
  float textSize;     // 0: the preset's
};

std::span<const MessageEntry> messageTable();
const MessageEntry& messageEntry(Message id);

// The box of a preset; all presets have no heading text and no image.
MsgBoxSpec presetSpec(MsgPreset preset);
// The whole box of a message, its "%s" replaced by arg.
MsgBoxSpec messageSpec(Message id, std::string_view arg = {});

struct MessageAnswer {
  unsigned result = 0;
  bool checked = false;
  bool confirmed() const { return (result & (MB_OK | MB_YES)) != 0; }
};

// Shows a message modally and returns how it was closed. translated: the
// text in the user's language (from the language file), used in place of
// the table's when given; its "%s" takes arg as well.
MessageAnswer showMessage(Win owner, OpenBoxCounter* app, Message id, std::string_view arg = {},
                          const std::string* translated = nullptr);

// A question or notice guarded by a stored answer: asked only when the
// preference says so, and a confirmation with the box ticked is stored.
bool askWithPreference(platform::Preferences& prefs, platform::AskValue v, Win owner, OpenBoxCounter* app, Message id,
                       std::string_view arg = {});

}  // namespace t5::ui
