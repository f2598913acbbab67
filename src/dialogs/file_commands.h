#pragma once

// Setups, presets and firmware images through the file dialogs, with every
// message the user must see: loading applies a file to the setup only when
// it is whole and fits ("Invalid file.", "Unsupported file version.",
// "Invalid file version.", "Invalid expansion property.", "Unable to load
// preset in your current DSP setup."); saving writes a whole file or
// nothing, and says why when it cannot; a firmware image is checked against
// the unit ("T5 DSP firmware not valid.", the downgrade text) and confirmed
// on the warning page. A file that cannot be read, and a dialog that cannot
// be shown, are said too.
//
// Each kind remembers the folder and name last used, so the next dialog
// starts there. User-interface thread only; the setup is changed only
// through the model's own loaders, which keep the worker's locks.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/firmware_image.h"
#include "model/setup.h"
#include "platform/file_chooser.h"
#include "ui/msg_box.h"

namespace t5::dialogs {

using plat::Win;

enum class FileKind { Setup, AllPresets, CurrentPreset, Firmware };

struct FileKindSpec {
  const char* loadTitle;
  const char* saveTitle;
  const char* filter;
  const char* extension;
};
const FileKindSpec& fileKindSpec(FileKind kind);

inline constexpr std::size_t kMaxSetupFileBytes = 1 << 20;
inline constexpr std::size_t kMaxFirmwareFileBytes = 64 << 20;

class FileCommands {
 public:
  FileCommands(Setup& setup, SoftwareVersion program, platform::FileChooser& chooser, ui::OpenBoxCounter* app);

  enum class Result {
    Done,       // loaded into the setup, or saved
    Cancelled,  // the user chose nothing
    Failed,     // the user has been told why
  };
  Result LoadSetup(Win owner);
  Result SaveSetup(Win owner);
  // which: -1 both presets, 0 or 1 the current preset.
  Result LoadPresets(Win owner, int which);
  Result SavePresets(Win owner, int which);

  struct Firmware {
    std::vector<std::uint8_t> image;
    std::string path;
  };
  // Chosen, valid for the unit (its version, when known and not in rescue
  // mode) and confirmed on the warning page; nothing otherwise.
  std::optional<Firmware> ChooseFirmware(Win owner, std::optional<FirmwareVersion> unitVersion, bool rescue);

  void SetChooser(platform::FileChooser& c) { chooser = &c; }
  // Where the next dialog of a kind starts (folder, proposed name).
  const std::string& Folder(FileKind kind) const { return folders[static_cast<std::size_t>(kind)]; }
  const std::string& Name(FileKind kind) const { return names[static_cast<std::size_t>(kind)]; }

 private:
  platform::FileRequest Request(FileKind kind, bool save, Win owner) const;
  void Remember(FileKind kind, const std::string& path);
  // Reads the chosen file; a file that cannot be read is said.
  bool Read(Win owner, const std::string& path, std::size_t limit, std::vector<std::uint8_t>& bytes, bool& tooLarge);
  Result Save(Win owner, FileKind kind, const std::vector<std::uint8_t>& bytes);
  void Say(Win owner, const std::vector<std::string_view>& messages);

  Setup& setup;
  SoftwareVersion program;
  platform::FileChooser* chooser;
  ui::OpenBoxCounter* app;
  std::array<std::string, 4> folders, names;
};

}  // namespace t5::dialogs
