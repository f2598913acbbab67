// A stand-in for the desktop's file-chooser portal on a test's private
// session bus: it takes the portal's name, answers OpenFile and SaveFile
// with a request path, writes down what it was asked, and then answers the
// request as told on its command line:
//
//   fake_portal RECORD READY [--answer URI | --cancel | --never | --vanish] [--forge]
//
// RECORD receives one "key=value" line per thing it saw; READY is created
// once the name is taken. --forge sends two false answers first: one from
// another connection on the same request path, one from the portal for
// another request path. --never leaves the request open (a Close is
// recorded); --vanish leaves the bus without answering.

#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Path of the record file; every record call appends one line to it.
std::string recordPath;
std::string answerUri;
enum class Mode { Answer, Cancel, Never, Vanish } mode = Mode::Answer;
bool forge = false;
bool vanishNow = false;
// Request path of the latest OpenFile or SaveFile call. onChoose sets it only after its reply is
// flushed, and the main loop hands it to answer, so the caller gets the path before any Response
// signal for it.
std::string pendingHandle;
sd_bus* bus = nullptr;

// The stream is opened in append mode for each line and closed when the call returns, so every
// line is in the file as soon as record returns.
void record(const std::string& line) {
  std::ofstream out(recordPath, std::ios::app);
  out << line << "\n";
}

// Reads one filter struct, its name and then its (kind, pattern) pairs, into text such as "Presets
// 0:*.t5p". It returns "?" when the struct cannot be entered.
std::string filterText(sd_bus_message* m) {
  // (sa(us))
  std::string out;
  const char* name = nullptr;
  if (sd_bus_message_enter_container(m, 'r', "sa(us)") <= 0) return "?";
  sd_bus_message_read_basic(m, 's', &name);
  out = name ? name : "";
  sd_bus_message_enter_container(m, 'a', "(us)");
  std::uint32_t kind = 0;
  const char* pattern = nullptr;
  while (sd_bus_message_read(m, "(us)", &kind, &pattern) > 0) out += " " + std::to_string(kind) + ":" + pattern;
  sd_bus_message_exit_container(m);
  sd_bus_message_exit_container(m);
  return out;
}

// Walks the a{sv} options. Known keys are recorded with their values, and any other key is
// recorded by name and its variant skipped. token receives handle_token and stays empty without
// it. The result is -1 if the array cannot be entered, and otherwise the result of leaving it.
int readOptions(sd_bus_message* m, std::string& token) {
  if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return -1;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    sd_bus_message_read_basic(m, 's', &key);
    const std::string k = key ? key : "";
    if (k == "handle_token" || k == "current_name") {
      const char* v = nullptr;
      sd_bus_message_read(m, "v", "s", &v);
      record(k + "=" + (v ? v : ""));
      if (k == "handle_token") token = v ? v : "";
    } else if (k == "modal") {
      int v = 0;
      sd_bus_message_read(m, "v", "b", &v);
      record("modal=" + std::to_string(v));
    } else if (k == "current_folder") {
      sd_bus_message_enter_container(m, 'v', "ay");
      const void* bytes = nullptr;
      size_t size = 0;
      sd_bus_message_read_array(m, 'y', &bytes, &size);
      // The folder arrives as a byte array. For the five bytes "/tmp" plus a zero, size is 5 and
      // "/tmp" is recorded. Without the final zero all bytes are kept and " (unterminated)" is
      // added.
      const char* text = static_cast<const char*>(bytes);
      // Sent with its terminating zero.
      const bool terminated = size > 0 && text[size - 1] == '\0';
      record("current_folder=" + std::string(text, terminated ? size - 1 : size) + (terminated ? "" : " (unterminated)"));
      sd_bus_message_exit_container(m);
    } else if (k == "filters") {
      sd_bus_message_enter_container(m, 'v', "a(sa(us))");
      sd_bus_message_enter_container(m, 'a', "(sa(us))");
      while (!sd_bus_message_at_end(m, false)) record("filter=" + filterText(m));
      sd_bus_message_exit_container(m);
      sd_bus_message_exit_container(m);
    } else if (k == "current_filter") {
      sd_bus_message_enter_container(m, 'v', "(sa(us))");
      record("current_filter=" + filterText(m));
      sd_bus_message_exit_container(m);
    } else {
      record("option=" + k);
      sd_bus_message_skip(m, "v");
    }
    // Leaves the dict entry, whichever branch read its value.
    sd_bus_message_exit_container(m);
  }
  return sd_bus_message_exit_container(m);
}

// Emits a Response signal on path from connection on, so the signal carries that connection's
// unique name as sender. A response of 0 carries a "uris" entry with the one URI. Every response
// carries a current_filter string. The flush puts the signal on the bus before the caller goes on.
void emitResponse(sd_bus* on, const std::string& path, std::uint32_t response, const std::string& uri) {
  sd_bus_message* sig = nullptr;
  sd_bus_message_new_signal(on, &sig, path.c_str(), "org.freedesktop.portal.Request", "Response");
  sd_bus_message_append(sig, "u", response);
  sd_bus_message_open_container(sig, 'a', "{sv}");
  if (response == 0) {
    sd_bus_message_open_container(sig, 'e', "sv");
    sd_bus_message_append_basic(sig, 's', "uris");
    sd_bus_message_open_container(sig, 'v', "as");
    sd_bus_message_append(sig, "as", 1, uri.c_str());
    sd_bus_message_close_container(sig);
    sd_bus_message_close_container(sig);
  }
  sd_bus_message_append(sig, "{sv}", "current_filter", "s", "ignored");
  sd_bus_message_close_container(sig);
  sd_bus_send(on, sig, nullptr);
  sd_bus_message_unref(sig);
  sd_bus_flush(on);
}

// Records which request was closed and replies with no values. This matters when --never leaves a
// request open.
int onClose(sd_bus_message* m, void*, sd_bus_error*) {
  record("close=" + std::string(sd_bus_message_get_path(m)));
  return sd_bus_reply_method_return(m, "");
}

const sd_bus_vtable kRequestVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Close", "", "", onClose, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// Builds the request path from the caller's unique name without its leading colon and with dots
// turned into underscores, plus the handle token. For example, ":1.42" with token "t5a" gives
// ".../request/1_42/t5a". That path gets a Request object with Close, and the reply returns it.
int onChoose(sd_bus_message* m, void*, sd_bus_error*) {
  const char* member = sd_bus_message_get_member(m);
  const char *parent = nullptr, *title = nullptr;
  sd_bus_message_read(m, "ss", &parent, &title);
  record(std::string("method=") + member);
  record(std::string("parent=") + parent);
  record(std::string("title=") + title);
  std::string token;
  readOptions(m, token);
  std::string sender = sd_bus_message_get_sender(m);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
  sd_bus_add_object_vtable(bus, nullptr, handle.c_str(), "org.freedesktop.portal.Request", kRequestVtable, nullptr);
  const int r = sd_bus_reply_method_return(m, "o", handle.c_str());
  sd_bus_flush(bus);
  pendingHandle = handle;
  return r;
}

void answer() {
  // The handle is copied and pendingHandle cleared, so each request is answered once.
  const std::string handle = pendingHandle;
  pendingHandle.clear();
  // Both false answers report success with other URIs and precede the real answer. The first comes
  // from a second connection on the right path, and the second from this connection on the path
  // with "x" appended.
  if (forge) {
    sd_bus* other = nullptr;
    if (sd_bus_open_user(&other) >= 0) {
      emitResponse(other, handle, 0, "file:///forged/by/another/connection.t5p");
      sd_bus_flush_close_unref(other);
    }
    emitResponse(bus, handle + "x", 0, "file:///forged/for/another/request.t5p");
  }
  switch (mode) {
    case Mode::Answer: emitResponse(bus, handle, 0, answerUri); break;
    case Mode::Cancel: emitResponse(bus, handle, 1, ""); break;
    case Mode::Never: break;
    // Vanish only sets the flag. The main loop then closes the connection without sending any
    // answer.
    case Mode::Vanish: vanishNow = true; break;
  }
}

const sd_bus_vtable kChooserVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", onChoose, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SaveFile", "ssa{sv}", "o", onChoose, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

// Unknown arguments are ignored, and so is an --answer with no value after it. With no mode flag
// the request is answered with success and answerUri, which stays empty if --answer was not given.
// The exit code is 2 for a usage error and 1 for any bus failure.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: fake_portal RECORD READY [--answer URI|--cancel|--never|--vanish] [--forge]\n");
    return 2;
  }
  recordPath = argv[1];
  const std::string ready = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--answer" && i + 1 < argc) answerUri = argv[++i];
    else if (a == "--cancel") mode = Mode::Cancel;
    else if (a == "--never") mode = Mode::Never;
    else if (a == "--vanish") mode = Mode::Vanish;
    else if (a == "--forge") forge = true;
  }
  if (sd_bus_open_user(&bus) < 0) return 1;
  if (sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.FileChooser",
                               kChooserVtable, nullptr) < 0)
    return 1;
  // A stand-in of an earlier test may still be leaving the bus.
  int tries = 0;
  // Tries up to 100 times, waiting up to 50 ms between tries and processing messages meanwhile,
  // which is about five seconds in all.
  while (sd_bus_request_name(bus, "org.freedesktop.portal.Desktop", 0) < 0) {
    if (++tries > 100) return 1;
    sd_bus_wait(bus, 50'000);
    sd_bus_process(bus, nullptr);
  }
  // The ready file is written only once the name is held, so a test waiting for it knows calls
  // will reach this process.
  std::ofstream(ready) << "ready\n";
  // After each processed message any pending request is answered at once. The loop repeats without
  // waiting while messages were handled, and otherwise waits up to one second for the bus.
  for (;;) {
    const int r = sd_bus_process(bus, nullptr);
    if (r < 0) return 1;
    if (!pendingHandle.empty()) answer();
    if (vanishNow) {
      sd_bus_flush_close_unref(bus);
      return 0;
    }
    if (r > 0) continue;
    if (sd_bus_wait(bus, 1'000'000) < 0) return 1;
  }
}
