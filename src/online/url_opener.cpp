#include "url_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace t5::online {
namespace {

std::string exitMessage(const std::string& program, int status) {
  if (WIFSIGNALED(status)) return program + " was ended by signal " + std::to_string(WTERMSIG(status));
  switch (WEXITSTATUS(status)) {
    case 3: return program + " found no program to show web pages with";
    case 4: return program + " could not open the page";
    default: return program + " failed with exit code " + std::to_string(WEXITSTATUS(status));
  }
}

}  // namespace

OpenResult spawnUrlOpener(const std::string& program, const std::string& url, std::chrono::milliseconds grace) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return {false, "cannot start " + program + ": out of memory"};
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The opener may outlive the program (and the browser it starts, longer
  // still): it must not hold a connection, a lock or libcurl's descriptors,
  // which are not close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  std::vector<char> prog(program.begin(), program.end()), arg(url.begin(), url.end());
  prog.push_back('\0');
  arg.push_back('\0');
  char* argv[] = {prog.data(), arg.data(), nullptr};
  // Nor inherit the caller's blocked or ignored signals: an opener that
  // cannot be interrupted, or a browser deaf to a broken pipe, would be ours.
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return {false, "cannot start " + program + ": out of memory"};
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, prog.data(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return {false, "cannot start " + program + ": " + std::strerror(rc)};

  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (;;) {
    int status = 0;
    const pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, {}};
      return {false, exitMessage(program, status)};
    }
    if (w < 0 && errno != EINTR) return {true, {}};  // reaped elsewhere: nothing more to learn
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Some openers stay for as long as the browser they started; reap it when it goes.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {true, {}};
}

UrlOpener desktopOpener() {
  return [](const std::string& url) { return spawnUrlOpener("xdg-open", url); };
}

}  // namespace t5::online
