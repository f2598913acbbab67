#include "platform/preferences.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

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
