/*
 * Builds the check's request path from the program and unit versions, joins it to a checked
 * service base, and runs a probe and then the request under one deadline. It turns the reply into
 * a Verdict, and the verdict plus who asked into a CheckOutcome. UpdateCheckTask runs the same
 * check on its own thread. It publishes the report through finished_ with release/acquire
 * ordering, and stopping its OnlineRequest ends either network wait early.
 */
#include "update_check.h"

#include <algorithm>
#include <cstdio>

namespace t5::online {

std::string checkRequestPath(const CheckInputs& inputs) {
  // With no unit connected, a default-constructed FirmwareVersion supplies the firmware fields.
  const FirmwareVersion unit = inputs.unit.value_or(FirmwareVersion{});
  const auto& sw = inputs.program.parts;
  const auto& fw = unit.parts;
  char path[256];
  // The padding gives fixed-width fields: 1 becomes "01" under %02u, and 23 becomes "000023" under
  // %06u. snprintf cuts the result at 255 characters.
  std::snprintf(path, sizeof path,
                "index.php?r=extern/check_update&model=%d&verSW=%02u.%02u.%02u.%06u&verFW=%02u.%02u.%02u.%06u",
                kModelId, sw[0], sw[1], sw[2], sw[3], unsigned{fw[0]}, unsigned{fw[1]}, unsigned{fw[2]},
                unsigned{fw[3]});
  return path;
}

std::string checkRequestUrl(std::string_view serviceUrl, const CheckInputs& inputs) {
  const ServiceBase b = serviceBase(serviceUrl);
  // Empty when serviceBase refuses; runUpdateCheck stores this before it judges the address
  // itself.
  return b.ok ? b.base + checkRequestPath(inputs) : std::string();
}

const char* verdictName(Verdict v) {
  switch (v) {
    case Verdict::Update: return "update";
    case Verdict::None: return "none";
    case Verdict::NotReady: return "not-ready";
    case Verdict::NoAccess: return "no-access";
  }
  // Reached only for a value outside the listed enumerators.
  return "not-ready";
}

Verdict verdictFromReply(const HttpReply& reply) {
  if (reply.error != HttpError::None || reply.status < 200 || reply.status > 299) return Verdict::NotReady;
  // Trailing white space is skipped and only the last other byte decides. "ok 1\n" gives Update
  // and "10" gives None. An empty or all-blank body gives NotReady.
  const std::size_t last = reply.body.find_last_not_of(" \t\r\n\f\v");
  if (last == std::string::npos) return Verdict::NotReady;
  if (reply.body[last] == '1') return Verdict::Update;
  if (reply.body[last] == '0') return Verdict::None;
  return Verdict::NotReady;
}

CheckReport runUpdateCheck(OnlineRequest& request, const OnlineSettings& settings, const CheckInputs& inputs) {
  CheckReport r;
  r.requestUrl = checkRequestUrl(settings.serviceUrl, inputs);
  // probeTarget falls back to the service address when ProbeUrl is empty. A bad ServiceUrl then
  // fails both checks and is reported as ServiceUrl.
  const ServiceBase service = serviceBase(settings.serviceUrl);
  const ServiceBase probe = serviceBase(settings.probeTarget());
  if (!service.ok || !probe.ok) {
    r.verdict = Verdict::NoAccess;
    r.unusableSetting = service.ok ? "ProbeUrl" : "ServiceUrl";
    r.detail = service.ok ? probe.error : service.error;
    return r;
  }
  // One time-out for the whole check: what the probe uses, the request no
  // longer has.
  const auto deadline = std::chrono::steady_clock::now() + settings.timeout;
  const auto timeLeft = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  // The probe gets the smaller of probeTimeout and the time left. With a 10 s time-out the probe
  // may take up to 5 s and the request gets whatever remains.
  const HttpReply reached = request.probe(probe.base, std::min(settings.probeTimeout(), timeLeft()));
  if (reached.error == HttpError::Stopped) {
    r.stopped = true;
    return r;
  }
  if (reached.error != HttpError::None) {
    r.verdict = Verdict::NoAccess;
    r.detail = reached.detail;
    return r;
  }
  const std::chrono::milliseconds left = timeLeft();
  // Zero or less means the probe used up the whole deadline.
  if (left.count() <= 0) {
    r.verdict = Verdict::NotReady;
    r.detail = "the time-out ran out before the service was asked";
    return r;
  }
  const HttpReply reply = request.get(r.requestUrl, left);
  if (reply.error == HttpError::Stopped) {
    r.stopped = true;
    return r;
  }
  r.verdict = verdictFromReply(reply);
  // The detail is chosen in order: a transport error's own text, then a non-2xx status, then a
  // body without a final 0 or 1.
  if (r.verdict == Verdict::NotReady)
    r.detail = reply.error != HttpError::None ? reply.detail
               : reply.status < 200 || reply.status > 299
                   ? "HTTP status " + std::to_string(reply.status)
                   : "the reply does not end in 0 or 1";
  return r;
}

CheckOutcome outcomeFor(CheckForm form, const CheckReport& report) {
  // A stop outranks everything, and an unusable address comes next, so that message shows even in
  // the start-up form.
  if (report.stopped) return CheckOutcome::Nothing;
  if (!report.unusableSetting.empty()) return CheckOutcome::UnusableAddress;
  const bool startup = form == CheckForm::Startup;
  switch (report.verdict) {
    case Verdict::NoAccess: return startup ? CheckOutcome::Nothing : CheckOutcome::ServerAccessError;
    case Verdict::None: return startup ? CheckOutcome::Nothing : CheckOutcome::NoUpdateAvailable;
    // NotReady is shown in both forms.
    case Verdict::NotReady: return CheckOutcome::ServerNotReady;
    case Verdict::Update: return startup ? CheckOutcome::AskToDownload : CheckOutcome::OpenLogin;
  }
  return CheckOutcome::Nothing;
}

UpdateCheckTask::UpdateCheckTask(OnlineSettings settings, CheckInputs inputs)
    : settings_(std::move(settings)), inputs_(std::move(inputs)) {}

// Stopping first makes the thread's blocking request return, so the join that follows does not
// wait for a slow service.
UpdateCheckTask::~UpdateCheckTask() {
  request_.stop();
  wait();
}

void UpdateCheckTask::start(std::function<void()> onDone) {
  // Runs at most once: a live thread or an already finished report makes the call a no-op.
  if (thread_.joinable() || finished()) return;
  onDone_ = std::move(onDone);
  thread_ = std::thread([this] {
    report_ = runUpdateCheck(request_, settings_, inputs_);
    // The release store comes before onDone_. A thread that sees finished() true through the
    // acquire load also sees the complete report_.
    finished_.store(true, std::memory_order_release);
    if (onDone_) onDone_();
  });
}

void UpdateCheckTask::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace t5::online
