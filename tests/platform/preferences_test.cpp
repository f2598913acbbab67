#include "platform/preferences.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

TEST(Preferences, DamagedOrUnreadableFileGivesDefaultsAndIsReplaced) {
  PrefsDir d;
  fs::create_directories(fs::path(d.file()).parent_path());
  {
    std::ofstream out(d.file(), std::ios::binary);
    out << "AskReset=1\n\x01\x02 garbage without equals\nHelpActive=0\n";
  }
  Preferences p(d.file());
  EXPECT_EQ(p.ReadAsk(AskValue::Reset), -1);
  EXPECT_EQ(p.ReadHelpActive(), 1);
  std::map<std::string, std::string> v;
  ASSERT_TRUE(p.load(v));  // rewritten whole by the first read
  EXPECT_EQ(v.count("AskReset"), 1u);

  // One bad number only loses that value.
  {
    std::ofstream out(d.file(), std::ios::binary);
    out << "AskReset=yes\nHelpActive=0\n";
  }
  EXPECT_EQ(p.ReadAsk(AskValue::Reset), -1);
  EXPECT_EQ(p.ReadHelpActive(), 0);

  // A path that cannot be a file: defaults, no crash, writes dropped.
  Preferences broken((d.dir / "t5dsp" / "preferences" / "nested").string());
  broken.WriteAsk(AskValue::Reset, 1);
  EXPECT_EQ(broken.ReadAsk(AskValue::Reset), -1);
  EXPECT_EQ(Preferences("").ReadHelpActive(), 1);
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
