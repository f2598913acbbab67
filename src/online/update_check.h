#pragma once

// The update check: the program sends its own version and the connected
// unit's firmware version to the service, which answers with one character,
// '1' when newer software or firmware exists and '0' when not. The program
// never downloads anything itself; when updates exist the user is sent to
// the service's login page.
//
// A check first probes whether the service can be reached at all, then asks.
// What the user is shown depends on who started it: the silent check after
// start-up and after each successful read from the unit speaks only when it
// has something to offer (or the service misbehaves), the check the user
// asked for always answers.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "http_client.h"
#include "model/firmware_image.h"
#include "model/unit_settings.h"
#include "service.h"

namespace t5::online {

struct CheckInputs {
  SoftwareVersion program;
  std::optional<FirmwareVersion> unit;  // none: no unit connected, sent as zeros
};

// "index.php?r=extern/check_update&model=...&verSW=01.01.00.000023&verFW=..."
std::string checkRequestPath(const CheckInputs& inputs);
// The service base joined with that path; empty when serviceUrl is not a
// usable service address (see serviceBase).
std::string checkRequestUrl(std::string_view serviceUrl, const CheckInputs& inputs);

enum class Verdict {
  Update,    // the service answered '1'
  None,      // the service answered '0'
  NotReady,  // the service answered anything else, or not at all
  NoAccess,  // the service could not be reached
};
const char* verdictName(Verdict v);  // "update", "none", "not-ready", "no-access"

// The last byte of a successful (2xx) reply's body that is not white space
// decides; every other reply is NotReady.
Verdict verdictFromReply(const HttpReply& reply);

struct CheckReport {
  Verdict verdict = Verdict::NotReady;
  bool stopped = false;     // ended by stop(); the verdict means nothing then
  // "ServiceUrl" or "ProbeUrl" when that setting is not a usable address:
  // nothing was sent, the verdict is NoAccess and detail says why.
  std::string unusableSetting;
  std::string requestUrl;   // what was (or would have been) requested; empty with an unusable ServiceUrl
  std::string detail;       // why, when the verdict is NotReady or NoAccess
};

// The whole exchange, blocking: probe, then ask, both within the settings'
// one time-out. Stopping the request ends it early with report.stopped set.
CheckReport runUpdateCheck(OnlineRequest& request, const OnlineSettings& settings, const CheckInputs& inputs);

enum class CheckForm { Startup, Interactive };

// What the user sees after a check. The four messages are the program's
// "Online Update" boxes; OpenLogin opens the login page without asking.
enum class CheckOutcome {
  Nothing,
  ServerAccessError,  // "Server access error. ..." (Ok)
  NoUpdateAvailable,  // "No Update Available." (Ok)
  ServerNotReady,     // "Server not ready. Please try again later." (Ok)
  AskToDownload,      // "Software or firmware updates are available ..." (Yes, No): Yes opens the login page
  OpenLogin,
  // The stored address named by report.unusableSetting cannot be used
  // (report.detail says why). Shown in both forms, unlike a network fault,
  // as nothing but the user can mend it and no check happens until then.
  UnusableAddress,
};
CheckOutcome outcomeFor(CheckForm form, const CheckReport& report);

// A check on its own thread, so that the window keeps painting while the
// service is slow: the user-interface thread starts it, shows the wait
// cursor and runs a modal loop until finished(), or stops it (at shut-down)
// and lets it go. onDone runs on the check's thread once the report is
// ready; it may only post (never touch windows, never destroy the task).
// The destructor stops the check and waits for its thread, which ends at
// once because the stop wakes every wait.
class UpdateCheckTask {
 public:
  UpdateCheckTask(OnlineSettings settings, CheckInputs inputs);
  ~UpdateCheckTask();
  UpdateCheckTask(const UpdateCheckTask&) = delete;
  UpdateCheckTask& operator=(const UpdateCheckTask&) = delete;

  // Starts the thread; a second call does nothing.
  void start(std::function<void()> onDone = {});
  void stop() { request_.stop(); }
  bool finished() const { return finished_.load(std::memory_order_acquire); }
  // Blocks until the check ends (for callers without a window to keep alive).
  void wait();
  // Valid once finished() is true.
  const CheckReport& report() const { return report_; }

 private:
  OnlineSettings settings_;
  CheckInputs inputs_;
  OnlineRequest request_;
  CheckReport report_;
  std::function<void()> onDone_;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace t5::online
