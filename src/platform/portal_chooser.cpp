// The desktop's file-chooser portal: OpenFile or SaveFile returns the
// object path of a request, and the answer comes later as that request's
// Response signal. The answer is taken only from the bus name that took the
// call and only for the request's own path; a signal from anyone else, or
// for another request, is ignored. Everything runs on one private bus
// connection that lives for one call, in short waits that notice a stop.

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "file_chooser.h"

namespace t5::platform {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr std::uint64_t kCallTimeoutUs = 25'000'000;  // the portal may have to be started first
constexpr std::uint64_t kWaitSliceUs = 100'000;

struct BusCloser {
  void operator()(sd_bus* b) const { sd_bus_flush_close_unref(b); }
};
struct SlotCloser {
  void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};
struct MessageCloser {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
using Slot = std::unique_ptr<sd_bus_slot, SlotCloser>;
using Message = std::unique_ptr<sd_bus_message, MessageCloser>;

std::string errnoText(int r) { return std::strerror(r < 0 ? -r : r); }

std::string randomToken() {
  std::random_device rd;
  std::string t = "t5dsp";
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) t += kHex[rd() & 0xF];
  return t;
}

// The request path the portal builds from our unique name and the token.
std::string requestPath(const char* unique, const std::string& token) {
  std::string sender = unique[0] == ':' ? unique + 1 : unique;
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// (sa(us)): a filter's name and its glob patterns (kind 0).
int appendFilter(sd_bus_message* m, const FileFilter& f) {
  int r = sd_bus_message_open_container(m, 'r', "sa(us)");
  if (r >= 0) r = sd_bus_message_append_basic(m, 's', f.name.c_str());
  if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(us)");
  for (const std::string& p : f.patterns)
    if (r >= 0) r = sd_bus_message_append(m, "(us)", 0u, p.c_str());
  if (r >= 0) r = sd_bus_message_close_container(m);
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

int appendOptions(sd_bus_message* m, const FileRequest& req, const std::string& token) {
  int r = sd_bus_message_open_container(m, 'a', "{sv}");
  if (r >= 0) r = sd_bus_message_append(m, "{sv}", "handle_token", "s", token.c_str());
  if (r >= 0) r = sd_bus_message_append(m, "{sv}", "modal", "b", 1);
  if (r >= 0 && !req.filters.empty()) {
    r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append_basic(m, 's', "filters");
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "a(sa(us))");
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "(sa(us))");
    for (const FileFilter& f : req.filters)
      if (r >= 0) r = appendFilter(m, f);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append_basic(m, 's', "current_filter");
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "(sa(us))");
    if (r >= 0) r = appendFilter(m, req.filters.front());
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
  }
  if (r >= 0 && !req.folder.empty()) {
    // A byte string with its terminating zero, as the portal wants it.
    r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append_basic(m, 's', "current_folder");
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', "ay");
    if (r >= 0) r = sd_bus_message_append_array(m, 'y', req.folder.c_str(), req.folder.size() + 1);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
  }
  if (r >= 0 && req.mode == FileRequest::Mode::Save && !req.name.empty())
    r = sd_bus_message_append(m, "{sv}", "current_name", "s", req.name.c_str());
  if (r >= 0) r = sd_bus_message_close_container(m);
  return r;
}

struct Call {
  // Filled by the reply to OpenFile or SaveFile.
  bool replied = false;
  std::string callError;
  std::string portal;  // the unique name that answered
  std::string handle;  // the request path it returned
  // Filled by the request's Response.
  bool answered = false;
  std::uint32_t response = 2;
  std::vector<std::string> uris;
  bool portalGone = false;
  sd_bus* bus = nullptr;
  Slot handleMatch;
};

int readUris(sd_bus_message* m, std::vector<std::string>& uris) {
  int r = sd_bus_message_enter_container(m, 'a', "{sv}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    const char* key = nullptr;
    r = sd_bus_message_read_basic(m, 's', &key);
    if (r < 0) return r;
    if (key && std::strcmp(key, "uris") == 0) {
      r = sd_bus_message_enter_container(m, 'v', "as");
      if (r < 0) return r;
      char** list = nullptr;
      r = sd_bus_message_read_strv(m, &list);
      if (r < 0) return r;
      for (char** p = list; p && *p; ++p) {
        uris.emplace_back(*p);
        std::free(*p);
      }
      std::free(list);
      r = sd_bus_message_exit_container(m);
    } else {
      r = sd_bus_message_skip(m, "v");
    }
    if (r < 0) return r;
    r = sd_bus_message_exit_container(m);
    if (r < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

int onResponse(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* call = static_cast<Call*>(data);
  const char* sender = sd_bus_message_get_sender(m);
  const char* path = sd_bus_message_get_path(m);
  // Only the portal that took the call may answer it, and only for its own request.
  if (!call->replied || call->answered || !sender || call->portal != sender || !path || call->handle != path) return 0;
  std::uint32_t response = 2;
  std::vector<std::string> uris;
  if (sd_bus_message_read_basic(m, 'u', &response) < 0) return 0;
  if (response == 0 && readUris(m, uris) < 0) uris.clear();
  call->response = response;
  call->uris = std::move(uris);
  call->answered = true;
  return 0;
}

int watchRequest(Call& call, const std::string& path) {
  sd_bus_slot* slot = nullptr;
  const int r = sd_bus_match_signal(call.bus, &slot, nullptr, path.c_str(), kRequestInterface, "Response", onResponse, &call);
  if (r >= 0) call.handleMatch.reset(slot);
  return r;
}

int onReply(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* call = static_cast<Call*>(data);
  call->replied = true;
  if (const sd_bus_error* e = sd_bus_message_get_error(m)) {
    call->callError = std::string(e->name ? e->name : "error") + (e->message ? std::string(": ") + e->message : "");
    return 0;
  }
  const char* sender = sd_bus_message_get_sender(m);
  const char* handle = nullptr;
  if (!sender || sd_bus_message_read_basic(m, 'o', &handle) < 0 || !handle) {
    call->callError = "the portal's reply could not be read";
    return 0;
  }
  call->portal = sender;
  // An older portal names the request itself: then that path is the one to follow.
  if (call->handle != handle) {
    call->handle = handle;
    if (watchRequest(*call, call->handle) < 0) call->callError = "cannot follow the portal's request";
  }
  return 0;
}

int onOwnerChanged(sd_bus_message* m, void* data, sd_bus_error*) {
  auto* call = static_cast<Call*>(data);
  const char *name = nullptr, *from = nullptr, *to = nullptr;
  if (sd_bus_message_read(m, "sss", &name, &from, &to) < 0) return 0;
  if (name && !call->portal.empty() && call->portal == name && (!to || !*to)) call->portalGone = true;
  return 0;
}

class PortalChooser : public FileChooser {
 public:
  FileChoice choose(const FileRequest& req, std::stop_token stop) override {
    const auto unavailable = [](std::string why) {
      return FileChoice{FileChoice::Status::Unavailable, {}, "no file-chooser portal: " + why};
    };
    const auto failed = [](std::string why) { return FileChoice{FileChoice::Status::Failed, {}, std::move(why)}; };

    sd_bus* raw = nullptr;
    int r = sd_bus_open_user(&raw);
    if (r < 0) return unavailable("no session bus (" + errnoText(r) + ")");
    Bus bus(raw);
    const char* unique = nullptr;
    // The unique name comes with the connection's greeting.
    while ((r = sd_bus_get_unique_name(bus.get(), &unique)) == -ENODATA || r == -ENOTCONN) {
      if (stop.stop_requested()) return FileChoice{};
      if (sd_bus_process(bus.get(), nullptr) < 0) break;
      sd_bus_wait(bus.get(), kWaitSliceUs);
    }
    if (r < 0 || !unique) return unavailable("the session bus did not answer (" + errnoText(r) + ")");

    Call call;
    call.bus = bus.get();
    const std::string token = randomToken();
    call.handle = requestPath(unique, token);
    // Listen before asking, so that a quick answer is not missed.
    if ((r = watchRequest(call, call.handle)) < 0) return unavailable("cannot listen on the bus (" + errnoText(r) + ")");
    sd_bus_slot* ownerSlot = nullptr;
    if ((r = sd_bus_match_signal(bus.get(), &ownerSlot, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "NameOwnerChanged", onOwnerChanged, &call)) < 0)
      return unavailable("cannot listen on the bus (" + errnoText(r) + ")");
    Slot ownerMatch(ownerSlot);

    sd_bus_message* rawCall = nullptr;
    r = sd_bus_message_new_method_call(bus.get(), &rawCall, kPortalName, kPortalPath, kChooserInterface,
                                       req.mode == FileRequest::Mode::Save ? "SaveFile" : "OpenFile");
    Message message(rawCall);
    if (r >= 0) r = sd_bus_message_append(message.get(), "ss", req.parentWindow.c_str(), req.title.c_str());
    if (r >= 0) r = appendOptions(message.get(), req, token);
    if (r < 0) return failed("cannot build the request for the file dialog (" + errnoText(r) + ")");
    sd_bus_slot* replySlot = nullptr;
    r = sd_bus_call_async(bus.get(), &replySlot, message.get(), onReply, &call, kCallTimeoutUs);
    if (r < 0) return unavailable("the call could not be sent (" + errnoText(r) + ")");
    Slot replyWait(replySlot);

    while (!call.answered) {
      if (stop.stop_requested()) {
        // Before the portal's reply has been read, its dialog may already be
        // open: the request is closed at the path it will have, through the
        // portal's well-known name; the bus delivers that after the call.
        if (!call.replied || call.callError.empty())
          sd_bus_call_method_async(bus.get(), nullptr, call.replied ? call.portal.c_str() : kPortalName,
                                   call.handle.c_str(), kRequestInterface, "Close", nullptr, nullptr, "");
        return FileChoice{};
      }
      if (call.replied && !call.callError.empty()) return unavailable(call.callError);
      if (call.portalGone) return failed("The file dialog ended without an answer.");
      r = sd_bus_process(bus.get(), nullptr);
      if (r < 0) {
        if (!call.replied) return unavailable("the session bus went away (" + errnoText(r) + ")");
        return failed("The file dialog ended without an answer (" + errnoText(r) + ").");
      }
      if (r > 0) continue;
      r = sd_bus_wait(bus.get(), kWaitSliceUs);
      if (r < 0 && r != -EINTR) return failed("The file dialog ended without an answer (" + errnoText(r) + ").");
    }
    if (call.response != 0) return FileChoice{};  // 1 cancelled, 2 ended some other way
    if (call.uris.empty()) return failed("The file dialog answered without a file.");
    const std::string path = pathFromFileUri(call.uris.front());
    if (path.empty() || path.front() != '/') return failed("The file dialog chose something that is not a local file.");
    return FileChoice{FileChoice::Status::Chosen, path, {}};
  }
};

}  // namespace

std::unique_ptr<FileChooser> makePortalChooser() { return std::make_unique<PortalChooser>(); }

}  // namespace t5::platform
