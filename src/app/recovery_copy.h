#pragma once

// The recovery copy: while the setup holds changes that were neither saved
// to a setup file, finalized in the unit nor given up by the user, a copy of
// it is kept as a setup file in the user's state folder, so that a session
// that ends without asking (a signal, a crash, a power cut) loses nothing.
// The next start offers it back.
//
// The copy is written whole through a temporary file and a rename (never
// half a file), at most every kMinIntervalMs while the setup keeps changing,
// and at once when the program ends with changes unsaved. It goes when the
// setup settles: the setup as it now is counts as kept (saved, finalized,
// given up, read from the unit), and also when the changes are undone.
//
// User-interface thread only. One program runs at a time (the single-
// instance lock), so nothing else writes the file.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "model/setup.h"

namespace t5::app {

class RecoveryCopy {
 public:
  static constexpr std::uint64_t kMinIntervalMs = 10000;
  static constexpr const char* kFileName = "unsaved-changes.t5p";

  // folder: where the copy lives, made when first needed; empty: defaultFolder().
  RecoveryCopy(std::string folder, SoftwareVersion program);

  // $XDG_STATE_HOME/t5dsp (an absolute XDG_STATE_HOME only), else
  // ~/.local/state/t5dsp; empty when neither can be told.
  static std::string defaultFolder();
  std::string path() const;

  struct Found {
    std::vector<std::uint8_t> bytes;  // a whole setup file of this program's kind
    std::time_t keptAt = 0;           // when it was written
  };
  // The copy a previous run left, when it is a whole setup file this program
  // can read; nothing otherwise (a copy of another kind stays on disk until
  // this run settles or writes its own).
  std::optional<Found> find() const;

  // The setup as it is now is kept elsewhere or was given up: the copy goes
  // (unless removeCopy is false: a restored copy stays until its changes
  // settle) and none is written until the setup differs from this.
  void settle(const Setup& setup, bool removeCopy = true);
  // Looks at the setup. unsaved: the program holds changes it would ask
  // about on leaving; without any, the setup as it is counts as settled.
  // With unsaved changes that differ from the settled setup, the copy is
  // written when it is out of date and the last write is kMinIntervalMs old
  // (at once with force); without, it goes. False only when a write failed
  // (error() says why).
  bool update(const Setup& setup, bool unsaved, std::uint64_t nowMs, bool force = false);
  void remove();
  bool onDisk() const { return onDisk_; }
  const std::string& error() const { return error_; }

 private:
  std::string folder_;
  SoftwareVersion program_;
  std::vector<std::uint8_t> settled_;  // the setup file of the settled setup
  std::vector<std::uint8_t> written_;  // what the copy on disk holds
  bool onDisk_ = false;                // a copy (ours or the last run's) may be there
  std::uint64_t lastWrite_ = 0;
  bool wroteOnce_ = false;
  std::string error_;
};

// "2025-03-14 10:42", local time: how a question names when a copy was kept.
std::string keptAtText(std::time_t t);

}  // namespace t5::app
