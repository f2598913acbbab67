// The real t5dsp on a virtual X server, clicked with xdotool: started on a
// simulated unit that another process serves, CONNECT pressed, the unit's
// setup read, the program closed with its caption bar's close button. It
// proves that the desktop backend, the fonts and the pictures load, and the
// packet log shows that nothing was written to the unit before its setup had
// been read. Screenshots of what was on the screen stay beside the test.

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A child process started without a shell; killed and reaped if the test leaves early.
struct Child {
  pid_t pid = -1;
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool start(std::vector<std::string> args, const std::vector<std::string>& env, int stdoutFd = -1) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The test's own values replace the machine's (the first of two same
    // names would win, and the machine's would reach the program).
    const auto nameOf = [](const std::string& e) { return e.substr(0, e.find('=')); };
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
      const std::string entry(*e);
      if (std::none_of(env.begin(), env.end(), [&](const std::string& mine) { return nameOf(mine) == nameOf(entry); }))
        envText.push_back(entry);
    }
    for (const std::string& e : env) envText.push_back(e);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    const bool ok = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok;
  }
  // The exit code, or nothing when it did not end within ms.
  std::optional<int> wait(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
  ~Child() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
};

bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  Child c;
  return c.start(args, {}) && c.wait(10000) == 0;
}

bool click(int x, int y) {
  return xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}) && xdotool({"click", "1"});
}

bool waitFor(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The screen position of a shown top-level window of exactly this size.
std::optional<std::pair<int, int>> findWindow(Display* x, int width, int height) {
  ::Window root = DefaultRootWindow(x), parent = 0, *kids = nullptr;
  unsigned count = 0;
  std::optional<std::pair<int, int>> found;
  // Top-level windows may sit inside a frame; two levels cover both.
  std::function<void(::Window, int)> walk = [&](::Window w, int depth) {
    XWindowAttributes a;
    if (XGetWindowAttributes(x, w, &a) && a.map_state == IsViewable && a.width == width && a.height == height) {
      int sx = 0, sy = 0;
      ::Window child = 0;
      XTranslateCoordinates(x, w, root, 0, 0, &sx, &sy, &child);
      found = std::make_pair(sx, sy);
      return;
    }
    if (depth == 0) return;
    ::Window r = 0, p = 0, *ks = nullptr;
    unsigned n = 0;
    if (!XQueryTree(x, w, &r, &p, &ks, &n)) return;
    for (unsigned i = 0; i < n && !found; ++i) walk(ks[i], depth - 1);
    if (ks) XFree(ks);
  };
  if (XQueryTree(x, root, &root, &parent, &kids, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) walk(kids[i], 1);
    if (kids) XFree(kids);
  }
  return found;
}

// The whole screen as a PNG, for whoever reviews the run.
void screenshot(Display* x, const std::string& file) {
  const ::Window root = DefaultRootWindow(x);
  XWindowAttributes a;
  XGetWindowAttributes(x, root, &a);
  XImage* image = XGetImage(x, root, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                            ZPixmap);
  if (!image) return;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < a.height; ++y)
    for (int col = 0; col < a.width; ++col)
      reinterpret_cast<std::uint32_t*>(data + y * stride)[col] =
          static_cast<std::uint32_t>(XGetPixel(image, col, y) & 0xFFFFFF);
  cairo_surface_mark_dirty(s);
  cairo_surface_write_to_png(s, file.c_str());
  cairo_surface_destroy(s);
  XDestroyImage(image);
}

struct LogLine {
  bool toUnit;
  int command;
  bool write;  // byte 1 of a report to the unit: 0x00 a write, 0xff a request
};

std::vector<LogLine> readLog(const std::string& path) {
  std::vector<LogLine> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    double seconds = 0;
    std::string direction, hex;
    int command = 0;
    if (!(fields >> seconds >> direction >> command >> hex) || hex.size() != 128) continue;
    lines.push_back({direction == ">", command, hex.substr(2, 2) == "00"});
  }
  return lines;
}

constexpr int kOpenReadBack = 165, kIdentify = 204, kKeepAlive = 206;

TEST(Desktop, ConnectReadAndCloseOnAServedUnit) {
  t5::test::TempDir dir;
  const std::string folder = dir.path.string();
  const std::string socket = folder + "/unit.sock", log = folder + "/packets.log";

  int pipeFds[2];
  ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
  Child server;
  ASSERT_TRUE(server.start({T5DSP_CLI, "sim", "serve", "--socket", socket}, {}, pipeFds[1]));
  ::close(pipeFds[1]);
  // It prints one line once it serves.
  char buffer[256] = {};
  const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer - 1);
  ::close(pipeFds[0]);
  ASSERT_GT(got, 0);
  ASSERT_NE(std::string(buffer).find("\"serving\""), std::string::npos) << buffer;

  // The update check after the read asks a loopback port where nothing
  // listens: refused at once, and silent, as a start-up check without
  // access is. (The built-in service address would make the test depend on
  // the machine's name lookup, and the window waits while a check runs.)
  std::filesystem::create_directories(dir.path / "config" / "t5dsp");
  std::ofstream(dir.path / "config" / "t5dsp" / "preferences") << "ServiceUrl=http://127.0.0.1:9/\n";

  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr) << "no display: run under xvfb-run";
  Child app;
  ASSERT_TRUE(app.start({T5DSP_APP, "--unit-socket", socket, "--packet-log", log},
                        {"T5DSP_INSTANCE_LOCK=" + folder + "/instance.lock", "XDG_CONFIG_HOME=" + folder + "/config",
                         "XDG_STATE_HOME=" + folder + "/state", "XDG_CACHE_HOME=" + folder + "/cache"}));

  std::optional<std::pair<int, int>> startup;
  ASSERT_TRUE(waitFor([&] { return (startup = findWindow(x, 640, 400)).has_value(); }, 20000))
      << "the start-up dialog did not show";
  std::this_thread::sleep_for(300ms);  // drawn
  screenshot(x, "desktop-startup.png");
  // CONNECT: 125 x 78 at (486, 216) in the dialog.
  ASSERT_TRUE(click(startup->first + 486 + 60, startup->second + 216 + 40));

  std::optional<std::pair<int, int>> main;
  ASSERT_TRUE(waitFor([&] { return (main = findWindow(x, 1023, 600)).has_value(); }, 20000))
      << "the main window did not show";
  // The read back is over once the requests stop coming (only keep-alives follow).
  std::size_t requests = 0;
  int quietRounds = 0;
  ASSERT_TRUE(waitFor(
      [&] {
        std::size_t n = 0;
        for (const LogLine& l : readLog(log)) n += l.toUnit && !l.write ? 1 : 0;
        quietRounds = n == requests && n > 100 ? quietRounds + 1 : 0;
        requests = n;
        return quietRounds >= 15;
      },
      20000));
  screenshot(x, "desktop-connected.png");
  // The read's dialog says it succeeded; its Ok sits at (150, 182).
  std::optional<std::pair<int, int>> sync;
  ASSERT_TRUE(waitFor([&] { return (sync = findWindow(x, 300, 220)).has_value(); }, 5000)) << "no read dialog";
  ASSERT_TRUE(click(sync->first + 150, sync->second + 182));
  ASSERT_TRUE(waitFor([&] { return !findWindow(x, 300, 220).has_value(); }, 5000)) << "the read dialog stayed";

  // The caption bar's close button: at (995, 4) in the main window.
  const auto closedAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(click(main->first + 1004, main->second + 13));
  EXPECT_EQ(app.wait(10000), 0);
  const auto took = std::chrono::steady_clock::now() - closedAt;
  RecordProperty("close_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  XCloseDisplay(x);

  const std::vector<LogLine> lines = readLog(log);
  std::size_t firstRead = lines.size(), lastRequest = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].toUnit && lines[i].command == kOpenReadBack && firstRead == lines.size()) firstRead = i;
    if (lines[i].toUnit && !lines[i].write) lastRequest = i;
  }
  ASSERT_LT(firstRead, lines.size()) << "no read back in the packet log";
  EXPECT_GT(lastRequest - firstRead, 500u) << "the whole setup was read";
  bool identified = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].command == kIdentify && !lines[i].toUnit) identified = true;
    if (i <= lastRequest && lines[i].toUnit && lines[i].write)
      EXPECT_EQ(lines[i].command, kKeepAlive) << "write " << lines[i].command << " before the read back ended";
  }
  EXPECT_TRUE(identified);

  ::kill(server.pid, SIGTERM);
  EXPECT_EQ(server.wait(5000), 0);
}

// An edit, then the program killed outright (no signal it could answer):
// the next start offers the changes back before anything else.
TEST(Desktop, AnEditSurvivesAKillAndIsOfferedAtTheNextStart) {
  t5::test::TempDir dir;
  const std::string folder = dir.path.string();
  const std::vector<std::string> env{"T5DSP_INSTANCE_LOCK=" + folder + "/instance.lock",
                                     "XDG_CONFIG_HOME=" + folder + "/config", "XDG_STATE_HOME=" + folder + "/state",
                                     "XDG_CACHE_HOME=" + folder + "/cache"};
  std::filesystem::create_directories(dir.path / "config" / "t5dsp");
  std::ofstream(dir.path / "config" / "t5dsp" / "preferences") << "ServiceUrl=http://127.0.0.1:9/\nCheckOnStartup=0\n";
  const std::filesystem::path copy = dir.path / "state" / "t5dsp" / "unsaved-changes.t5p";
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr) << "no display: run under xvfb-run";
  const auto startOffline = [&](Child& app) {
    ASSERT_TRUE(app.start({T5DSP_APP}, env));
    std::optional<std::pair<int, int>> startup;
    ASSERT_TRUE(waitFor([&] { return (startup = findWindow(x, 640, 400)).has_value(); }, 20000));
    std::this_thread::sleep_for(300ms);
    // OFFLINE MODE: 125 x 30 at (486, 308) in the dialog.
    ASSERT_TRUE(click(startup->first + 486 + 60, startup->second + 308 + 15));
  };
  {
    Child app;
    startOffline(app);
    std::optional<std::pair<int, int>> main;
    ASSERT_TRUE(waitFor([&] { return (main = findWindow(x, 1023, 600)).has_value(); }, 20000));
    std::this_thread::sleep_for(300ms);
    // The front left woofer's row in the channel map, then its 1.25 kHz band
    // slider at +6 dB (the main panel at (0, 28), the map at (0, 379) in it,
    // the equaliser at (251, 379)).
    ASSERT_TRUE(click(main->first + 93, main->second + 28 + 379 + 66 + 8));
    std::this_thread::sleep_for(300ms);
    const int band = main->first + 251 + 52 + 22 * 18 + 11, zero = main->second + 28 + 379 + 109;
    ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(band), std::to_string(zero), "mousedown", "1"}));
    ASSERT_TRUE(xdotool({"mousemove", "--sync", std::to_string(band), std::to_string(zero - 24), "mouseup", "1"}));
    std::this_thread::sleep_for(300ms);
    screenshot(x, "desktop-edited.png");
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(copy); }, 5000)) << "no copy of the edit was kept";
    ::kill(app.pid, SIGKILL);
    EXPECT_EQ(app.wait(5000), 128 + SIGKILL);
  }
  Child again;
  startOffline(again);
  std::optional<std::pair<int, int>> question;
  EXPECT_TRUE(waitFor([&] { return (question = findWindow(x, 300, 220)).has_value(); }, 20000))
      << "the recovery question did not show";
  std::this_thread::sleep_for(300ms);
  screenshot(x, "desktop-recovery-question.png");
  XCloseDisplay(x);
}

}  // namespace
