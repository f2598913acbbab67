#include "file_dialog.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "message_table.h"

namespace t5::ui {

using namespace t5::plat;
using platform::FileChoice;

platform::FileChoice runFileChooser(platform::FileChooser& chooser, const platform::FileRequest& request, Win owner) {
  if (!chooser.showsDialog()) return chooser.choose(request, {});
  WindowSystem& sys = ws();
  const bool ownerWasEnabled = owner && sys.isEnabled(owner);
  if (ownerWasEnabled) sys.enable(owner, false);
  sys.releaseCapture();
  // Counted as a modal loop of the owner: a close posted meanwhile waits, and
  // jobs that must not start under a file dialog are held back.
  sys.enterModal(owner);
  std::atomic<bool> done{false};
  FileChoice result;
  {
    Backend& backend = sys.backend();
    std::jthread dialog([&](std::stop_token stop) {
      FileChoice c = chooser.choose(request, stop);
      result = std::move(c);
      done.store(true);
      backend.wake();
    });
    while (!done.load()) {
      if (sys.quitting() || (owner && !sys.isWindow(owner))) break;
      // A headless loop does not wait by itself.
      if (!sys.processOnce(50) && backend.headless()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Leaving early stops the dialog; either way the thread is joined here.
  }
  if (!done.load()) result = FileChoice{};
  sys.leaveModal(owner);
  // Another loop of the owner still running (this dialog came from a box)
  // keeps it disabled: that loop enables it when it ends.
  if (ownerWasEnabled && sys.isWindow(owner) && !sys.inModalLoop(owner)) {
    sys.enable(owner, true);
    sys.activate(sys.topLevelOf(owner));
  }
  return result;
}

std::string withExtension(const std::string& path, std::string_view extension) {
  const std::string suffix = "." + std::string(extension);
  const std::size_t slash = path.rfind('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.size() > suffix.size()) {
    const std::string_view end = name.substr(name.size() - suffix.size());
    bool same = true;
    for (std::size_t i = 0; i < suffix.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(end[i])) == std::tolower(static_cast<unsigned char>(suffix[i]));
    if (same) return path;
  }
  if (!path.empty() && path.back() == '.') return path + std::string(extension);
  return path + suffix;
}

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// Anything but a choice or a cancel is a failure the user is told about.
FileChoice told(FileChoice c, Win owner, OpenBoxCounter* app) {
  if (c.status == FileChoice::Status::Failed || c.status == FileChoice::Status::Unavailable) {
    if (c.error.empty()) c.error = "The file dialog failed.";
    showMessage(owner, app, Message::FileProblem, c.error);
    c.status = FileChoice::Status::Failed;
  }
  return c;
}

}  // namespace

FileChoice chooseFileToOpen(platform::FileChooser& chooser, const platform::FileRequest& request, Win owner,
                            OpenBoxCounter* app) {
  FileChoice c = runFileChooser(chooser, request, owner);
  if (c.status == FileChoice::Status::Chosen && c.path.empty()) c = FileChoice{};
  return told(std::move(c), owner, app);
}

FileChoice chooseFileToSave(platform::FileChooser& chooser, platform::FileRequest request, std::string_view extension,
                            Win owner, OpenBoxCounter* app) {
  request.mode = platform::FileRequest::Mode::Save;
  for (;;) {
    FileChoice c = runFileChooser(chooser, request, owner);
    if (c.status != FileChoice::Status::Chosen || c.path.empty()) {
      if (c.status == FileChoice::Status::Chosen) c = FileChoice{};
      return told(std::move(c), owner, app);
    }
    const std::string path = withExtension(c.path, extension);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)) ||
        showMessage(owner, app, Message::FileExists, fileNameOf(path)).confirmed())
      return FileChoice{FileChoice::Status::Chosen, path, {}};
    // Not that one: choose again, starting where the refused name was.
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) request.folder = slash == 0 ? "/" : path.substr(0, slash);
    request.name = fileNameOf(path);
    if (ws().quitting() || (owner && !ws().isWindow(owner))) return FileChoice{};
  }
}

}  // namespace t5::ui
