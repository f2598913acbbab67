#include "platform/preferences.h"
#include "platform/file_io.h"
#include "support/folder_watch.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>

namespace t5::platform {
namespace {

namespace fs = std::filesystem;

struct PrefsDir : test::TempDir {
  std::filesystem::path& dir = path;
  std::string file() const { return (path / "t5dsp" / "preferences").string(); }
};

TEST(Preferences, FirstReadWritesEachDefault) {
  PrefsDir d;
  Preferences p(d.file());
  EXPECT_EQ(p.ReadAsk(AskValue::EqLink), -1);
  EXPECT_EQ(p.ReadHelpActive(), 1);
  EXPECT_EQ(p.ReadCheckOnStartup(), 1);
  EXPECT_EQ(p.ReadHelpLanguage(), "");
  std::map<std::string, std::string> v;
  ASSERT_TRUE(p.load(v));
  EXPECT_EQ(v, (std::map<std::string, std::string>{
                   {"AskEqLink", "-1"}, {"HelpActive", "1"}, {"CheckOnStartup", "1"}, {"HelpLanguage", ""}}));
  // Values survive a new object: nothing is cached.
  p.WriteHelpActive(0);
  EXPECT_EQ(Preferences(d.file()).ReadHelpActive(), 0);
}

TEST(Preferences, HelpLanguageIsCutToFortyCharactersAndOneLine) {
  PrefsDir d;
  Preferences p(d.file());
  p.WriteHelpLanguage(std::string(45, 'x'));
  EXPECT_EQ(p.ReadHelpLanguage(), std::string(40, 'x'));
  p.WriteHelpLanguage("ital\niano\r");
  EXPECT_EQ(p.ReadHelpLanguage(), "italiano");
  // Characters, not bytes: a two-byte letter is never split.
  std::string wide, expected;
  for (int i = 0; i < 45; ++i) wide += "\xC3\xA9";
  for (int i = 0; i < 40; ++i) expected += "\xC3\xA9";
  p.WriteHelpLanguage(wide);
  EXPECT_EQ(p.ReadHelpLanguage(), expected);
}

TEST(Preferences, ResetDefaultAnswersAsksEveryQuestionAgain) {
  PrefsDir d;
  Preferences p(d.file());
  for (AskValue v : {AskValue::EqLink, AskValue::XoLink, AskValue::MinFDS, AskValue::DelayRif, AskValue::StdSwtLink,
                     AskValue::Reset, AskValue::FineDelay})
    p.WriteAsk(v, 1);
  p.WriteCheckOnStartup(0);
  p.ResetDefaultAnswers();
  int shown = 0;
  for (AskValue v : {AskValue::EqLink, AskValue::XoLink, AskValue::MinFDS, AskValue::DelayRif, AskValue::StdSwtLink,
                     AskValue::Reset, AskValue::FineDelay}) {
    EXPECT_EQ(p.ReadAsk(v), -1) << askValueName(v);
    askFirst(p, v, [&] {
      ++shown;
      return BoxAnswer{true, false};
    });
  }
  EXPECT_EQ(shown, 7);
  EXPECT_EQ(p.ReadCheckOnStartup(), 0);  // not an answer
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void putFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A damaged line is skipped when reading and kept as it was when the file is
// written again: neither a first read nor a write costs the user a value.
TEST(Preferences, DamagedLinesCostNoOtherValue) {
  PrefsDir d;
  const std::string damaged[] = {
      "\x01\x02 garbage without equals",
      "Help Active=1",
      std::string("AskEqLink=1\0tail", 16),
  };
  for (const std::string& bad : damaged) {
    SCOPED_TRACE(testing::PrintToString(bad));
    putFile(d.file(), "AskReset=1\n" + bad + "\r\nHelpActive=0\n");
    Preferences p(d.file());
    EXPECT_EQ(p.ReadAsk(AskValue::Reset), 1);
    EXPECT_EQ(p.ReadAsk(AskValue::EqLink), -1);  // missing: stores the default
    p.WriteCheckOnStartup(0);
    EXPECT_EQ(p.ReadAsk(AskValue::Reset), 1);
    EXPECT_EQ(p.ReadHelpActive(), 0);
    EXPECT_EQ(p.ReadCheckOnStartup(), 0);
    EXPECT_NE(fileText(d.file()).find(bad + "\r\n"), std::string::npos);  // for the user to mend
  }

  // One bad number only loses that value.
  putFile(d.file(), "AskReset=yes\nHelpActive=0\n");
  Preferences p(d.file());
  EXPECT_EQ(p.ReadAsk(AskValue::Reset), -1);
  EXPECT_EQ(p.ReadHelpActive(), 0);
}

// A file that is there but cannot be read (here: far larger than any
// preferences) gives the defaults and is never written over.
TEST(Preferences, UnreadableFileIsLeftAlone) {
  PrefsDir d;
  const std::string text = "HelpActive=0\n#" + std::string(70 * 1024, '-') + "\n";
  putFile(d.file(), text);
  Preferences p(d.file());
  EXPECT_EQ(p.ReadHelpActive(), 1);
  p.WriteAsk(AskValue::Reset, 1);
  EXPECT_EQ(p.ReadAsk(AskValue::Reset), -1);
  EXPECT_EQ(fileText(d.file()), text);

  // A path that cannot be a file: defaults, no crash, writes dropped.
  Preferences broken((d.dir / "t5dsp" / "preferences" / "nested").string());
  broken.WriteAsk(AskValue::Reset, 1);
  EXPECT_EQ(broken.ReadAsk(AskValue::Reset), -1);
  EXPECT_EQ(Preferences("").ReadHelpActive(), 1);
}

// What a tool that only looks uses: stored values or defaults, and the file,
// its folder and its lock are never created or changed.
TEST(Preferences, ReadOnlyViewNeverWrites) {
  PrefsDir d;
  Preferences look(d.file(), Preferences::Access::ReadOnly);
  EXPECT_EQ(look.ReadHelpActive(), 1);
  EXPECT_EQ(look.ReadHelpLanguage(), "");
  look.WriteAsk(AskValue::Reset, 1);
  EXPECT_FALSE(fs::exists(fs::path(d.file()).parent_path()));

  Preferences(d.file()).WriteAsk(AskValue::Reset, 0);
  const std::string text = fileText(d.file());
  EXPECT_EQ(look.ReadAsk(AskValue::Reset), 0);
  EXPECT_EQ(look.ReadCheckOnStartup(), 1);
  look.WriteHelpActive(0);
  EXPECT_EQ(look.ReadHelpActive(), 1);
  EXPECT_EQ(fileText(d.file()), text);
}

// Seven programs at once, each answering one question and reading another's
// (a first read writes the default): every answer is kept.
TEST(Preferences, ConcurrentProgramsLoseNoAnswer) {
  PrefsDir d;
  constexpr AskValue kAll[] = {AskValue::EqLink, AskValue::XoLink, AskValue::MinFDS,  AskValue::DelayRif,
                               AskValue::StdSwtLink, AskValue::Reset, AskValue::FineDelay};
  for (int round = 0; round < 10; ++round) {
    fs::remove(d.file());
    std::vector<pid_t> children;
    for (std::size_t i = 0; i < 7; ++i) {
      const pid_t child = ::fork();
      if (child == 0) {
        Preferences p(d.file());
        p.ReadAsk(kAll[(i + 1) % 7]);
        p.WriteAsk(kAll[i], 1);
        ::_exit(0);
      }
      ASSERT_GT(child, 0);
      children.push_back(child);
    }
    for (pid_t c : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(c, &status, 0), c);
    }
    std::map<std::string, std::string> v;
    ASSERT_TRUE(Preferences(d.file()).load(v));
    for (AskValue a : kAll) EXPECT_EQ(v[askValueName(a)], "1") << askValueName(a) << " in round " << round;
  }
}

// Seven writers as one user, run by fork; returns false when a child failed.
bool sevenWriters(const std::string& file, uid_t user) {
  constexpr AskValue kAll[] = {AskValue::EqLink, AskValue::XoLink, AskValue::MinFDS,  AskValue::DelayRif,
                               AskValue::StdSwtLink, AskValue::Reset, AskValue::FineDelay};
  std::vector<pid_t> children;
  for (std::size_t i = 0; i < 7; ++i) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (user != ::geteuid() && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
        ::_exit(2);
      Preferences p(file);
      p.ReadAsk(kAll[(i + 1) % 7]);
      p.WriteAsk(kAll[i], 1);
      ::_exit(0);
    }
    if (child < 0) return false;
    children.push_back(child);
  }
  bool ok = true;
  for (pid_t c : children) {
    int status = 0;
    ok = ::waitpid(c, &status, 0) == c && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
  }
  return ok;
}

// Where the lock file cannot be opened for writing, programs still take
// turns: every answer is kept. The writers are another user than the owner
// of the lock file or the folder, which needs root to arrange.
TEST(Preferences, WritersTakeTurnsWithoutAWritableLockFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
  constexpr uid_t kUser = 65534;
  struct Case {
    const char* what;
    // Arranges the folders and returns the path the writers use.
    std::function<std::string(const fs::path& base)> arrange;
  };
  const Case cases[] = {
      {"a lock file only its owner may write",
       [](const fs::path& base) {
         fs::create_directories(base / "t5dsp");
         ::chown((base / "t5dsp").c_str(), kUser, kUser);
         std::ofstream(base / "t5dsp" / "preferences.lock");
         ::chmod((base / "t5dsp" / "preferences.lock").c_str(), 0644);
         return (base / "t5dsp" / "preferences").string();
       }},
      {"a folder the writers may not write, its file linked from one they may",
       [](const fs::path& base) {
         fs::create_directories(base / "t5dsp");
         fs::create_directories(base / "dotfiles");
         ::chown((base / "dotfiles").c_str(), kUser, kUser);
         fs::create_symlink(base / "dotfiles" / "preferences", base / "t5dsp" / "preferences");
         return (base / "t5dsp" / "preferences").string();
       }},
  };
  for (const Case& c : cases) {
    for (int round = 0; round < 5; ++round) {
      PrefsDir d;
      fs::permissions(d.dir, static_cast<fs::perms>(0755));
      const std::string file = c.arrange(d.dir);
      ASSERT_TRUE(sevenWriters(file, kUser)) << c.what;
      std::map<std::string, std::string> v;
      ASSERT_TRUE(Preferences(file).load(v)) << c.what;
      for (AskValue a : {AskValue::EqLink, AskValue::XoLink, AskValue::MinFDS, AskValue::DelayRif,
                         AskValue::StdSwtLink, AskValue::Reset, AskValue::FineDelay})
        EXPECT_EQ(v[askValueName(a)], "1") << c.what << ": " << askValueName(a) << " in round " << round;
    }
  }
}

// A first read finds a value missing and stores its default, but another
// program, holding the lock, stores a value after that read: the other
// program's value stays and is what the read returns.
TEST(Preferences, AFirstReadNeverOverwritesAValueStoredMeanwhile) {
  struct Case {
    const char* name;
    std::string stored;
    std::function<std::string(Preferences&)> read;
  };
  const Case cases[] = {
      {"ServiceUrl", "http://other.example/", [](Preferences& p) { return p.ReadServiceUrl(); }},
      {"ProbeUrl", "http://probe.example/", [](Preferences& p) { return p.ReadProbeUrl(); }},
      {"HelpLanguage", "deutsch", [](Preferences& p) { return p.ReadHelpLanguage(); }},
      {"AskReset", "1", [](Preferences& p) { return std::to_string(p.ReadAsk(AskValue::Reset)); }},
  };
  for (const Case& c : cases) {
    PrefsDir d;
    fs::create_directories(d.dir / "t5dsp");
    const std::string file = d.file();
    ASSERT_TRUE(writeFileAtomic(file, std::string("HelpActive=1\n")).ok);
    const int lock = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    std::promise<void> read;
    test::FolderWatch watch(d.dir / "t5dsp", IN_CLOSE_NOWRITE, [&](std::uint32_t, const std::string& name) {
      if (name != "preferences") return false;
      read.set_value();
      return true;
    });
    auto reader = std::async(std::launch::async, [&] {
      Preferences p(file);
      return c.read(p);
    });
    // Released on every way out, so that the reader always finishes.
    const std::unique_ptr<const int, void (*)(const int*)> unlock(&lock, [](const int* fd) { ::close(*fd); });
    ASSERT_EQ(read.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.name;
    ASSERT_TRUE(writeFileAtomic(file, "HelpActive=1\n" + std::string(c.name) + "=" + c.stored + "\n").ok);
    ::flock(lock, LOCK_UN);
    EXPECT_EQ(reader.get(), c.stored) << c.name;
    std::map<std::string, std::string> v;
    ASSERT_TRUE(Preferences(file).load(v));
    EXPECT_EQ(v[c.name], c.stored) << c.name;
  }
}

TEST(Preferences, AskProtocol) {
  PrefsDir d;
  Preferences p(d.file());
  int shown = 0;
  auto box = [&](bool confirmed, bool checked) {
    return [&shown, confirmed, checked] {
      ++shown;
      return BoxAnswer{confirmed, checked};
    };
  };
  // Declined, or confirmed without the tick: asked again next time.
  EXPECT_FALSE(askFirst(p, AskValue::XoLink, box(false, true)));
  EXPECT_TRUE(askFirst(p, AskValue::XoLink, box(true, false)));
  EXPECT_EQ(p.ReadAsk(AskValue::XoLink), -1);
  // Confirmed with the tick: remembered, and the box is not shown again.
  EXPECT_TRUE(askFirst(p, AskValue::XoLink, box(true, true)));
  EXPECT_EQ(shown, 3);
  EXPECT_TRUE(askFirst(p, AskValue::XoLink, box(false, false)));
  EXPECT_EQ(shown, 3);
  // 0 refuses without asking.
  p.WriteAsk(AskValue::Reset, 0);
  EXPECT_FALSE(askFirst(p, AskValue::Reset, box(true, true)));
  EXPECT_EQ(shown, 3);
}

TEST(Preferences, PathFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(defaultPreferencesPath(), "/tmp/cfg/t5dsp/preferences");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  ::setenv("HOME", "/home/u", 1);
  EXPECT_EQ(defaultPreferencesPath(), "/home/u/.config/t5dsp/preferences");
  ::setenv("HOME", savedHome.c_str(), 1);
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace t5::platform
