#pragma once

// Opening a web page in the user's browser. The desktop's opener is started
// directly with the address as its one argument, never through a shell, so
// no character of an address can become a command. Tests put their own
// opener in its place and keep the address instead.

#include <chrono>
#include <functional>
#include <string>

namespace t5::online {

struct OpenResult {
  bool ok = false;
  std::string error;  // one line for the user when not ok
};

using UrlOpener = std::function<OpenResult(const std::string& url)>;

// Starts `program url` (looked up on PATH when program has no slash), its
// standard input from /dev/null, no other descriptor of ours beyond standard
// output and error, every signal unblocked and at its default, and waits up
// to `grace` for it: an opener that fails at once (no browser, no handler)
// is reported; one still running after that is left to finish on its own
// and reaped in the background, and a failure it meets later goes
// unreported (it may be the browser itself, running for hours). Call from
// one thread; the only thing that outlives the call is the reaper.
OpenResult spawnUrlOpener(const std::string& program, const std::string& url,
                          std::chrono::milliseconds grace = std::chrono::milliseconds(500));

// xdg-open.
UrlOpener desktopOpener();

}  // namespace t5::online
