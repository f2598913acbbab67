// zenity's file selection, for desktops without a file-chooser portal. The
// program gets its arguments as a vector (no shell sees a title or a path),
// nothing of ours but a pipe for its answer, and its signals at their
// defaults. It answers with the chosen path on its standard output and exit
// code 0, or exit code 1 when the user cancelled.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>

#include "file_chooser.h"

extern char** environ;

namespace t5::platform {
namespace {

constexpr std::size_t kMaxAnswer = 64 * 1024;
constexpr int kTermGraceMs = 2000;  // from SIGTERM to SIGKILL

std::vector<std::string> zenityArguments(const std::string& program, const FileRequest& req) {
  std::vector<std::string> args{program, "--file-selection"};
  if (!req.title.empty()) args.push_back("--title=" + req.title);
  if (req.mode == FileRequest::Mode::Save) args.emplace_back("--save");
  if (!req.folder.empty() || !req.name.empty()) {
    std::string start = req.folder;
    if (!start.empty() && start.back() != '/') start += '/';
    if (req.mode == FileRequest::Mode::Save) start += req.name;
    args.push_back("--filename=" + start);
  }
  for (const FileFilter& f : req.filters) {
    std::string filter = "--file-filter=" + f.name + " |";
    for (const std::string& p : f.patterns) filter += " " + p;
    args.push_back(std::move(filter));
  }
  return args;
}

class ZenityChooser : public FileChooser {
 public:
  explicit ZenityChooser(std::string program) : program_(std::move(program)) {}

  FileChoice choose(const FileRequest& req, std::stop_token stop) override {
    const auto unavailable = [this](std::string why) {
      return FileChoice{FileChoice::Status::Unavailable, {}, program_ + ": " + why};
    };
    const auto failed = [](std::string why) { return FileChoice{FileChoice::Status::Failed, {}, std::move(why)}; };
    // Without a display it could only fail, and would say so as if cancelled.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland)) return unavailable("no display to show a dialog on");

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return failed(std::string("Cannot start the file dialog: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> args = zenityArguments(program_, req);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, program_.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      return unavailable(std::string("cannot be started (") + std::strerror(rc) + ")");
    }

    std::string answer;
    bool stopped = false, tooLong = false;
    for (;;) {
      if (stop.stop_requested()) {
        stopped = true;
        kill(pid, SIGTERM);
        break;
      }
      pollfd p{out[0], POLLIN, 0};
      const int n = poll(&p, 1, 100);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) continue;
      char buf[4096];
      const ssize_t got = read(out[0], buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      if (answer.size() + static_cast<std::size_t>(got) > kMaxAnswer) {
        tooLong = true;
        kill(pid, SIGTERM);
        break;
      }
      answer.append(buf, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int status = 0;
    if (stopped || tooLong) {
      // Told to go: a dialog that ignores the request (stopped, hung, TERM
      // blocked) is killed after a short grace, so the caller's join ends.
      bool reaped = false;
      for (int waited = 0; waited < kTermGraceMs && !reaped; waited += 10) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) reaped = true;
        else std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!reaped) kill(pid, SIGKILL);
      else return stopped ? FileChoice{} : failed("The file dialog answered with something that is not a file name.");
    }
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (stopped) return FileChoice{};
    if (tooLong) return failed("The file dialog answered with something that is not a file name.");
    if (WIFEXITED(status) && WEXITSTATUS(status) == 1) return FileChoice{};  // cancelled
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return failed(WIFSIGNALED(status) ? "The file dialog was ended by signal " + std::to_string(WTERMSIG(status)) + "."
                                        : "The file dialog failed with exit code " +
                                              std::to_string(WEXITSTATUS(status)) + ".");
    // One line: the path, ended by a line break.
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    if (answer.empty() || answer.front() != '/' || answer.find('\n') != std::string::npos ||
        answer.find('\0') != std::string::npos)
      return failed("The file dialog answered with something that is not a file name.");
    return FileChoice{FileChoice::Status::Chosen, answer, {}};
  }

 private:
  std::string program_;
};

}  // namespace

std::unique_ptr<FileChooser> makeZenityChooser(std::string program) {
  return std::make_unique<ZenityChooser>(std::move(program));
}

}  // namespace t5::platform
