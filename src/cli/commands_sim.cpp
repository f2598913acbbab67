// A simulated unit served to other processes, and its cable pulled and
// reinserted from outside: how a test, or a curious user, unplugs the unit
// under a running program.

#include <pthread.h>
#include <signal.h>

#include <ostream>
#include <string>
#include <thread>

#include "args.h"
#include "cli.h"
#include "commands.h"
#include "json_writer.h"
#include "sim/socket_unit.h"

namespace t5::cli {
namespace {

// "A.B.C.D", four numbers 0 to 255.
bool parseVersion(std::string_view text, std::array<std::uint8_t, 4>& out) {
  // part counts the dots seen. value is -1 while the current part has no digit yet, so an empty
  // part such as in "1..2" or ".1.2.3" fails. Any part that grows past 255 fails at once, and a
  // fourth dot fails because part is already 3.
  std::size_t part = 0;
  int value = -1;
  for (char ch : text) {
    if (ch >= '0' && ch <= '9') {
      value = (value < 0 ? 0 : value * 10) + (ch - '0');
      if (value > 255) return false;
    } else if (ch == '.' && value >= 0 && part < 3) {
      out[part++] = static_cast<std::uint8_t>(value);
      value = -1;
    } else {
      return false;
    }
  }
  // Exactly three dots and a digit after the last are required; "1.2.3." fails here.
  if (part != 3 || value < 0) return false;
  out[3] = static_cast<std::uint8_t>(value);
  return true;
}

std::string versionText(const std::array<std::uint8_t, 4>& v) {
  return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]);
}

// Runs a simulated unit on a Unix socket until SIGINT, SIGTERM or SIGHUP arrives. It prints one
// JSON line describing the unit first. Without --state the state file path is empty, and the
// expansion is present unless --no-expansion is given.
int simServe(std::span<const std::string_view> args, Io& io) {
  static constexpr OptionSpec kOptions[] = {{"socket", true},  {"state", true},        {"firmware-version", true},
                                            {"loader", false}, {"no-expansion", false}};
  Args a;
  if (!a.parse(args, kOptions)) return usageError(io, "sim serve", a.error());
  if (!a.positional().empty())
    return usageError(io, "sim serve", "unexpected argument '" + std::string(a.positional()[0]) + "'");
  const auto path = a.get("socket");
  if (!path || path->empty()) return usageError(io, "sim serve", "--socket PATH is required");
  sim::UnitConfig cfg;
  if (const auto v = a.get("firmware-version"); v && !parseVersion(*v, cfg.firmware))
    return usageError(io, "sim serve", "--firmware-version takes four numbers 0 to 255, as 1.1.0.23");
  cfg.stateFile = std::string(a.get("state").value_or(""));
  cfg.loaderMode = a.has("loader");
  cfg.expansion = !a.has("no-expansion");

  // The server's threads start with these signals blocked; the main thread
  // waits for one of them and then ends the server (a power cut).
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  // The caller's mask comes back on every way out (tests run commands in
  // their own process).
  struct MaskGuard {
    sigset_t before;
    ~MaskGuard() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
  } mask;
  // The mask is set before std::thread is created, since a new thread inherits the creating
  // thread's signal mask.
  pthread_sigmask(SIG_BLOCK, &stopSignals, &mask.before);

  sim::SimulatedUnit unit(cfg);
  // A failure reading the state file is reported only after the unit has been built.
  if (!unit.stateFileError().empty()) {
    io.err << "t5dsp-cli sim serve: " << oneLine(unit.stateFileError()) << "\n";
    return kExitFailure;
  }
  sim::UnitSocketServer server(unit);
  std::string error;
  if (!server.listen(std::string(*path), error)) {
    io.err << "t5dsp-cli sim serve: " << oneLine(error) << "\n";
    return kExitFailure;
  }
  std::thread serving([&server] { server.run(); });
  JsonWriter j;
  j.beginObject().key("serving").value(std::string(*path)).key("firmware").value(versionText(unit.firmwareVersion()));
  j.key("loader").value(unit.inLoader()).key("expansion").value(cfg.expansion).endObject();
  // The flush makes the JSON line visible to a reading process before the main thread blocks in
  // sigwait.
  io.out << j.str() << std::flush;
  io.err << "t5dsp-cli sim serve: serving a simulated T5 DSP; end it with Ctrl+C or SIGTERM (a power cut)\n";
  int signal = 0;
  sigwait(&stopSignals, &signal);
  // join waits for run() on the serving thread to return, so stop has to come first.
  server.stop();
  serving.join();
  return kExitOk;
}

// Sends a plug or unplug command to a serving unit's socket and prints a fixed one-field JSON
// object.
int simCable(std::span<const std::string_view> args, Io& io, bool plug) {
  const std::string command = plug ? "sim plug" : "sim unplug";
  static constexpr OptionSpec kOptions[] = {{"socket", true}};
  Args a;
  if (!a.parse(args, kOptions)) return usageError(io, command, a.error());
  if (!a.positional().empty())
    return usageError(io, command, "unexpected argument '" + std::string(a.positional()[0]) + "'");
  const auto path = a.get("socket");
  if (!path || path->empty()) return usageError(io, command, "--socket PATH is required");
  std::string error;
  if (!sim::sendCableCommand(std::string(*path), plug, error)) {
    io.err << "t5dsp-cli " << command << ": " << oneLine(error) << "\n";
    return kExitFailure;
  }
  io.out << (plug ? "{\"plugged\":true}\n" : "{\"plugged\":false}\n");
  return kExitOk;
}

}  // namespace

// Dispatches on the first word; the remaining arguments go to the subcommand.
int cmdSim(std::span<const std::string_view> args, Io& io) {
  if (args.empty()) return usageError(io, "sim", "give serve, unplug or plug");
  const std::string_view sub = args[0];
  const auto rest = args.subspan(1);
  if (sub == "serve") return simServe(rest, io);
  if (sub == "unplug") return simCable(rest, io, false);
  if (sub == "plug") return simCable(rest, io, true);
  return usageError(io, "sim", "unknown subcommand '" + std::string(sub) + "'");
}

}  // namespace t5::cli
