// t5dsp: the graphical program on the desktop (SDL2 backend).

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>

#include <thread>

#include <iostream>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "korval.h"
#include "platform/file_io.h"
#include "platform/win/sdl_backend.h"
#include "single_instance.h"

using namespace t5;

namespace {

// SIGINT, SIGTERM and SIGHUP (Ctrl+C, the session ending) close the program
// as the window manager's close does: held back while a device job runs,
// through the exit dialog when something is unsaved. They are blocked in
// every thread from the start and taken by one thread that waits for them.
class CloseOnSignals {
 public:
  CloseOnSignals() {
    sigemptyset(&set_);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set_, s);
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  }
  void start(app::KorVal& korVal) {
    thread_ = std::jthread([this, &korVal](std::stop_token stop) {
      const timespec slice{0, 200 * 1000 * 1000};
      while (!stop.stop_requested())
        if (sigtimedwait(&set_, nullptr, &slice) > 0) korVal.closeFromAnyThread();
    });
  }
  void stop() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  sigset_t set_;
  std::jthread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  platform::ignoreFileSizeLimitSignal();
  CloseOnSignals signals;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const app::CommandLine line = app::parseCommandLine(args);
  switch (line.action) {
    case app::CommandLine::Action::Help:
      app::printHelp(std::cout);
      return 0;
    case app::CommandLine::Action::Version:
      app::printVersion(std::cout);
      return 0;
    case app::CommandLine::Action::Usage:
      std::cerr << "t5dsp: " << line.error << " (see t5dsp --help)\n";
      return app::kExitUsage;
    case app::CommandLine::Action::Run:
      break;
  }

  // A second program shows nothing and leaves the first one alone.
  const app::SingleInstance instance;
  if (instance.anotherIsRunning()) return 0;

  std::string error;
  const std::unique_ptr<sim::UnitPort> unit = sim::makeUnitPort(line.unit, error);
  if (!unit) {
    std::cerr << "t5dsp: " << error << "\n";
    return 1;
  }
  // The desktop backend works with an X server (XWayland included). Left to
  // itself SDL would fall back to drawing off screen where there is none,
  // and the program would run unseen.
  ::setenv("SDL_VIDEODRIVER", "x11", 0);
  ::setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
  std::unique_ptr<plat::SdlBackend> backend = plat::SdlBackend::open(error);
  if (!backend) {
    std::cerr << "t5dsp: cannot open a display (" << error << ")\n";
    return 1;
  }
  plat::WindowSystem windows(std::move(backend));

  app::AppConfig config;
  config.port = &unit->port();
  config.simulatedUnit = unit->isSimulation();
  if (unit->isSimulation()) {
    // A simulated unit answers at once: the waits that only real hardware
    // needs are shortened; the program's own pace stays.
    config.timing.replyTimeoutMs = 2000;
    config.timing.identifyRemotePauseMs = 0;
    config.timing.readBackPauseMs = 0;
    config.timing.loaderSwitchWaitMs = 0;
  }
  // The windows of later work plug in here, each through its factory in
  // config.owners (see app/owners.h). Without one the main window shows the
  // backgrounds where it will sit, and a plain progress box stands in for
  // the synchronisation dialog.
  int code = 0;
  {
    app::KorVal korVal(std::move(config));
    signals.start(korVal);
    code = korVal.run();
    signals.stop();
  }
  return code;
}
