#pragma once

// The desktop's file dialog as the program's windows use it. While the
// dialog is open its owner is disabled and the user-interface thread keeps
// serving every window (posts from the worker, timers, repaints); the
// chooser runs on a thread of its own, which is asked to stop and joined
// before the call returns, also when the owner dies or the program quits
// meanwhile (the dialog is then closed and nothing is chosen). A chooser
// that shows nothing (the tests') is called directly.
//
// Saving adds the file kind's extension to a name without it and asks
// before an existing file is replaced; "No" brings the dialog back. A
// dialog that cannot be shown, or fails, is reported in a message box.

#include <string>
#include <string_view>

#include "msg_box.h"
#include "platform/file_chooser.h"

namespace t5::ui {

platform::FileChoice runFileChooser(platform::FileChooser& chooser, const platform::FileRequest& request, Win owner);

// The name with ".extension" added unless it ends so already (in any case).
std::string withExtension(const std::string& path, std::string_view extension);

// The file's name without its folder, for messages.
std::string fileNameOf(const std::string& path);

// Open: the chosen file. Save: where to write, the extension added and a
// replacement agreed. Chosen with the path, Cancelled, or Failed when no
// dialog could be shown or it failed (the user has been told, and error
// says what); never Unavailable.
platform::FileChoice chooseFileToOpen(platform::FileChooser& chooser, const platform::FileRequest& request, Win owner,
                                      OpenBoxCounter* app);
platform::FileChoice chooseFileToSave(platform::FileChooser& chooser, platform::FileRequest request,
                                      std::string_view extension, Win owner, OpenBoxCounter* app);

}  // namespace t5::ui
