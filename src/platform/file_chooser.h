#pragma once

// Choosing a file to open or a name to save under, in the desktop's own
// file dialog. Three choosers share one small interface: the desktop's
// file-chooser portal over the session bus, the zenity program when no
// portal answers, and one that tests fill in.
//
// choose() blocks until the user has answered, so the user interface runs
// it on a thread of its own and keeps serving its windows meanwhile. Any
// thread may call it, one call at a time per chooser; a stop request ends
// the call early (the dialog it showed is closed) with Cancelled.
//
// What a chooser trusts: the portal's answer only from the bus name that
// took the request and only for the request's own handle; zenity's only as
// one absolute path on its standard output. Nothing reaches a shell: zenity
// gets its arguments as a vector.

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

namespace t5::platform {

struct FileFilter {
  std::string name;                   // "Setup Files (*.t5p)"
  std::vector<std::string> patterns;  // "*.t5p"
};

struct FileRequest {
  enum class Mode { Open, Save } mode = Mode::Open;
  std::string title;
  std::vector<FileFilter> filters;  // the first is the one shown
  std::string folder;               // where the dialog starts; empty: the chooser's choice
  std::string name;                 // Save: the name proposed
  std::string parentWindow;         // the window it belongs to ("x11:1a00003"), or empty
};

struct FileChoice {
  enum class Status {
    Chosen,
    Cancelled,
    Failed,       // the dialog was shown but ended in an error
    Unavailable,  // no dialog could be shown at all
  } status = Status::Cancelled;
  std::string path;   // Chosen: an absolute path
  std::string error;  // Failed, Unavailable: one line saying why
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  virtual FileChoice choose(const FileRequest& request, std::stop_token stop) = 0;
  // False for a chooser that answers at once without showing anything (the
  // test chooser): it is then simply called on the user-interface thread.
  virtual bool showsDialog() const { return true; }
};

// The org.freedesktop.portal.FileChooser interface on the session bus
// (OpenFile, SaveFile and the Response of the request they return).
// Unavailable when there is no session bus or no portal answers the call.
std::unique_ptr<FileChooser> makePortalChooser();

// `program --file-selection …`, looked up on PATH when it has no slash.
// Unavailable when it cannot be started or there is no display to show it on.
std::unique_ptr<FileChooser> makeZenityChooser(std::string program = "zenity");

// The portal, and zenity when no portal answers (remembered for the rest of
// the run); Unavailable only when neither can show a dialog. zenityProgram
// as for makeZenityChooser.
std::unique_ptr<FileChooser> makeDesktopChooser(std::string zenityProgram = "zenity");

// Answers with a function, on the caller's thread; for tests.
class InjectedChooser : public FileChooser {
 public:
  explicit InjectedChooser(std::function<FileChoice(const FileRequest&)> answer) : answer_(std::move(answer)) {}
  FileChoice choose(const FileRequest& request, std::stop_token) override { return answer_(request); }
  bool showsDialog() const override { return false; }

 private:
  std::function<FileChoice(const FileRequest&)> answer_;
};

// A local file URI ("file:///path" or "file://localhost/path", percent
// escapes decoded) as a path; empty for anything else or a path that holds
// a zero byte.
std::string pathFromFileUri(const std::string& uri);

}  // namespace t5::platform
