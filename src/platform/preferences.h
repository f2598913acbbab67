#pragma once

// The user's preferences: which confirmation questions are no longer asked,
// whether context help is on and in which language, and whether the program
// looks for updates when it starts. They live in a small "name=value" text
// file under the XDG config folder. Every read and write goes to the file,
// nothing is cached, so two running programs see each other's answers.
//
// A value that is missing is written with its default when first read. A
// damaged line (no "=", a name that is not letters and digits, a zero byte)
// is skipped when reading and written back as it was, so that no rewrite
// costs the user another value. A file that is there but cannot be read (no
// permission, larger than any preferences) gives the defaults and is never
// written over. Failures are silent, as a lost preference only means a
// question is asked again. Every change reads and rewrites the file under a
// lock held by all programs using it (the file's name with ".lock" added,
// beside it, or the folder where that file cannot be), so that no program's
// change is lost; a change that cannot be locked is dropped.
//
// A read-only view (for a tool that only looks, like the command-line
// program) reads the same values and defaults but never creates, locks or
// changes anything: a missing value stays missing, and writes are dropped.

#include <functional>
#include <map>
#include <string>

namespace t5::platform {

// The stored answers to the program's questions.
enum class AskValue { EqLink, XoLink, MinFDS, DelayRif, StdSwtLink, Reset, FineDelay };

const char* askValueName(AskValue v);

// What an "Ask" value means: ask each time, proceed without asking, or
// refuse without asking.
inline constexpr int kAskEachTime = -1;
inline constexpr int kProceed = 1;
inline constexpr int kRefuse = 0;

inline constexpr int kHelpLanguageMaxChars = 40;

// Where the update check and the web pages go. The compiled service sits
// under the reserved ".example" domain, so an unconfigured program reaches
// nothing; an empty probe address means the service's own host.
inline constexpr const char* kDefaultServiceUrl = "http://t5dsp.example/";
inline constexpr const char* kDefaultProbeUrl = "";
inline constexpr int kDefaultOnlineTimeoutSeconds = 10;
inline constexpr int kUrlMaxChars = 500;

// $XDG_CONFIG_HOME/t5dsp/preferences, else ~/.config/t5dsp/preferences;
// empty when neither folder is known.
std::string defaultPreferencesPath();

class Preferences {
 public:
  enum class Access { ReadWrite, ReadOnly };

  explicit Preferences(std::string path, Access access = Access::ReadWrite)
      : path_(std::move(path)), readOnly_(access == Access::ReadOnly) {}
  const std::string& path() const { return path_; }

  int ReadAsk(AskValue v);
  void WriteAsk(AskValue v, int value);
  int ReadHelpActive();
  void WriteHelpActive(int value);
  int ReadCheckOnStartup();
  void WriteCheckOnStartup(int value);
  // At most 40 characters (code points), longer texts are cut.
  std::string ReadHelpLanguage();
  void WriteHelpLanguage(const std::string& name);
  // Stored and returned exactly as given, never cut or cleaned: the caller
  // checks that they are web addresses (of at most kUrlMaxChars) and refuses
  // them whole otherwise. A text the file cannot hold (a line break, a zero
  // byte) is not stored: false.
  std::string ReadServiceUrl();
  bool WriteServiceUrl(const std::string& url);
  std::string ReadProbeUrl();
  bool WriteProbeUrl(const std::string& url);
  // Seconds an online exchange may take; the caller bounds it.
  int ReadOnlineTimeout();
  void WriteOnlineTimeout(int seconds);
  // Every question is asked again.
  void ResetDefaultAnswers();

  // The raw file, for tests and diagnostics: every well-formed value; false
  // when the file is missing, cannot be read or holds a damaged line.
  bool load(std::map<std::string, std::string>& values) const;

 private:
  int readInt(const char* name, int fallback);
  void writeInt(const char* name, int value);
  std::string readText(const char* name, const char* fallback);
  bool writeText(const char* name, const std::string& text);
  void store(const char* name, const std::string& value);
  // Under the lock: loads the values, lets change edit them, and writes them
  // back when it returns true.
  void update(const std::function<bool(std::map<std::string, std::string>&)>& change);

  std::string path_;
  bool readOnly_ = false;
};

// What the user did with a question box.
struct BoxAnswer {
  bool confirmed = false;  // Ok or Yes
  bool checked = false;    // "do not ask again" ticked
};

// The one way every caller uses an "Ask" value: 1 proceeds and 0 refuses
// without showing anything; otherwise showBox asks, and a confirmation with
// the box ticked is remembered. Returns whether the action goes ahead. For
// a notice (Ok only) the result only says whether it was shown or skipped.
bool askFirst(Preferences& prefs, AskValue v, const std::function<BoxAnswer()>& showBox);

}  // namespace t5::platform
