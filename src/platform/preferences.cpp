#include "preferences.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "file_io.h"

namespace t5::platform {
namespace {

constexpr std::size_t kMaxFileBytes = 64 * 1024;

// The order "Reset Default Answer" writes them in.
constexpr AskValue kResetOrder[] = {AskValue::EqLink, AskValue::XoLink,    AskValue::StdSwtLink, AskValue::Reset,
                                    AskValue::FineDelay, AskValue::MinFDS, AskValue::DelayRif};

bool validName(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// Cuts after n code points of UTF-8, and drops line breaks and other
// control characters, which the file format cannot hold.
std::string cleanText(const std::string& s, int maxChars) {
  std::string out;
  int chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) continue;
    if ((c & 0xC0) != 0x80) {
      if (chars == maxChars) break;
      ++chars;
    }
    out.push_back(s[i]);
  }
  return out;
}

bool parseInt(const std::string& s, int& out) {
  int v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  out = v;
  return true;
}

// Held across each read-modify-write of the file, so that two programs
// answering at once keep both answers. It is a file of its own: a save
// replaces the preferences file, and a lock on the replaced one would guard
// nothing. A lock file that may not be written is still locked (flock needs
// no write access); where there is none and none can be made (a folder the
// user may not write), the folder itself is locked, which every program in
// the same situation does too. With no lock at all, the change is dropped
// rather than made unguarded.
class UpdateLock {
 public:
  explicit UpdateLock(const std::string& path) {
    const std::string lockPath = path + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) fd_ = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) fd_ = ::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    int r = 0;
    while ((r = ::flock(fd_, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;
  ~UpdateLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace

const char* askValueName(AskValue v) {
  switch (v) {
    case AskValue::EqLink: return "AskEqLink";
    case AskValue::XoLink: return "AskXoLink";
    case AskValue::MinFDS: return "AskMinFDS";
    case AskValue::DelayRif: return "AskDelayRif";
    case AskValue::StdSwtLink: return "AskStdSwtLink";
    case AskValue::Reset: return "AskReset";
    case AskValue::FineDelay: return "AskFineDelay";
  }
  return "";
}

std::string defaultPreferencesPath() {
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') base = xdg;
  else if (const char* home = std::getenv("HOME"); home && *home) base = std::filesystem::path(home) / ".config";
  else return {};
  return (base / "t5dsp" / "preferences").string();
}

namespace {

// The file as read: its values, and the lines that are not values, kept so
// that a rewrite can put them back for the user to mend.
struct Contents {
  std::map<std::string, std::string> values;
  std::vector<std::string> damaged;
};

enum class FileState { Missing, Read, Unreadable };

FileState readContents(const std::string& path, Contents& c) {
  c = {};
  if (path.empty()) return FileState::Missing;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return FileState::Missing;
  std::vector<std::uint8_t> bytes;
  if (!readWholeFile(path, kMaxFileBytes, bytes).ok) return FileState::Unreadable;
  const std::string text(bytes.begin(), bytes.end());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view raw(text.data() + pos, end - pos);
    pos = end + 1;
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || !validName(line.substr(0, eq)) ||
        line.find('\0') != std::string_view::npos) {
      c.damaged.emplace_back(raw);
      continue;
    }
    c.values[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
  return FileState::Read;
}

}  // namespace

bool Preferences::load(std::map<std::string, std::string>& values) const {
  Contents c;
  const FileState state = readContents(path_, c);
  values = std::move(c.values);
  return state == FileState::Read && c.damaged.empty();
}

void Preferences::update(const std::function<bool(std::map<std::string, std::string>&)>& change) {
  if (path_.empty() || readOnly_) return;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  UpdateLock lock(path_);
  if (!lock.held()) return;
  Contents now;
  // What cannot be read cannot be written back: the change is lost rather
  // than every other value.
  if (readContents(path_, now) == FileState::Unreadable) return;
  if (!change(now.values)) return;
  std::string text = "# T5 DSP preferences, written by the program.\n";
  for (const auto& [k, v] : now.values) text += k + "=" + v + "\n";
  for (const std::string& line : now.damaged) text += line + "\n";
  writeFileAtomic(path_, text);
}

void Preferences::store(const char* name, const std::string& value) {
  update([&](std::map<std::string, std::string>& values) {
    values[name] = value;
    return true;
  });
}

int Preferences::readInt(const char* name, int fallback) {
  std::map<std::string, std::string> values;
  load(values);
  int v = fallback;
  if (const auto it = values.find(name); it != values.end() && parseInt(it->second, v)) return v;
  // Missing or unreadable: store the default, unless another program has
  // stored a value since the file was read.
  update([&](std::map<std::string, std::string>& now) {
    if (const auto it = now.find(name); it != now.end() && parseInt(it->second, v)) return false;
    v = fallback;
    now[name] = std::to_string(fallback);
    return true;
  });
  return v;
}

void Preferences::writeInt(const char* name, int value) { store(name, std::to_string(value)); }

int Preferences::ReadAsk(AskValue v) { return readInt(askValueName(v), kAskEachTime); }
void Preferences::WriteAsk(AskValue v, int value) { writeInt(askValueName(v), value); }
int Preferences::ReadHelpActive() { return readInt("HelpActive", 1); }
void Preferences::WriteHelpActive(int value) { writeInt("HelpActive", value); }
int Preferences::ReadCheckOnStartup() { return readInt("CheckOnStartup", 1); }
void Preferences::WriteCheckOnStartup(int value) { writeInt("CheckOnStartup", value); }

std::string Preferences::ReadHelpLanguage() {
  std::map<std::string, std::string> values;
  load(values);
  if (const auto it = values.find("HelpLanguage"); it != values.end())
    return cleanText(it->second, kHelpLanguageMaxChars);
  std::string name;
  update([&](std::map<std::string, std::string>& now) {
    if (const auto it = now.find("HelpLanguage"); it != now.end()) {
      name = cleanText(it->second, kHelpLanguageMaxChars);
      return false;
    }
    now["HelpLanguage"] = "";
    return true;
  });
  return name;
}

void Preferences::WriteHelpLanguage(const std::string& name) {
  store("HelpLanguage", cleanText(name, kHelpLanguageMaxChars));
}

std::string Preferences::readText(const char* name, const char* fallback) {
  std::map<std::string, std::string> values;
  load(values);
  if (const auto it = values.find(name); it != values.end()) return it->second;
  std::string text = fallback;
  update([&](std::map<std::string, std::string>& now) {
    if (const auto it = now.find(name); it != now.end()) {
      text = it->second;
      return false;
    }
    now[name] = fallback;
    return true;
  });
  return text;
}

bool Preferences::writeText(const char* name, const std::string& text) {
  if (text.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos) return false;
  store(name, text);
  return true;
}

std::string Preferences::ReadServiceUrl() { return readText("ServiceUrl", kDefaultServiceUrl); }
bool Preferences::WriteServiceUrl(const std::string& url) { return writeText("ServiceUrl", url); }
std::string Preferences::ReadProbeUrl() { return readText("ProbeUrl", kDefaultProbeUrl); }
bool Preferences::WriteProbeUrl(const std::string& url) { return writeText("ProbeUrl", url); }
int Preferences::ReadOnlineTimeout() { return readInt("OnlineTimeout", kDefaultOnlineTimeoutSeconds); }
void Preferences::WriteOnlineTimeout(int seconds) { writeInt("OnlineTimeout", seconds); }

void Preferences::ResetDefaultAnswers() {
  for (AskValue v : kResetOrder) WriteAsk(v, kAskEachTime);
}

bool askFirst(Preferences& prefs, AskValue v, const std::function<BoxAnswer()>& showBox) {
  const int answer = prefs.ReadAsk(v);
  if (answer == kProceed) return true;
  if (answer == kRefuse) return false;
  const BoxAnswer a = showBox();
  if (a.confirmed && a.checked) prefs.WriteAsk(v, kProceed);
  return a.confirmed;
}

}  // namespace t5::platform
