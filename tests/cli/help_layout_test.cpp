// The reader of the --help layout behind the manual page and the completion:
// the real help passes, the shared-options line stays syntax, and layouts it
// does not understand are refused rather than turned into wrong documents.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "cli/cli.h"
#include "help_layout.h"

namespace {

using t5::cli::CommandInfo;
using t5::cli_docs::LayoutError;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// The real help text must pass the whole-layout check, and each command must split into a syntax
// whose first line begins with the command's name and a space, plus a description that is not
// empty.
TEST(HelpLayout, TheProgramsOwnHelpIsUnderstood) {
  EXPECT_NO_THROW(t5::cli_docs::checkLayout(t5::cli::helpText()));
  for (const CommandInfo& c : t5::cli::helpText().commands) {
    const auto s = t5::cli_docs::split(c);
    EXPECT_THAT(s.syntax.front(), StartsWith(std::string(c.name) + " ")) << c.name;
    EXPECT_FALSE(s.description.empty()) << c.name;
  }
}

// Form lines are indented by two spaces and description lines by six; the "each with" line is
// indented by six as well but still counts as syntax.
TEST(HelpLayout, OptionsEveryFormTakesStaySyntax) {
  const CommandInfo device{"device",
                           "device info | device reset\n"
                           "  device firmware IMAGE [--rescue]\n"
                           "      each with [--simulated-unit[=STATEFILE] | --unit-socket PATH] [--packet-log FILE]\n"
                           "      Talks to the unit. --packet-log writes every report\n"
                           "      each with a time.",
                           nullptr};
  const auto s = t5::cli_docs::split(device);
  EXPECT_THAT(s.syntax, ElementsAre("device info | device reset", "device firmware IMAGE [--rescue]",
                                    "each with [--simulated-unit[=STATEFILE] | --unit-socket PATH] [--packet-log FILE]"));
  // Description lines are joined with single spaces into one sentence.
  EXPECT_EQ(s.description, "Talks to the unit. --packet-log writes every report each with a time.");
}

TEST(HelpLayout, LayoutsItDoesNotUnderstandAreRefused) {
  struct Case {
    const char* synopsis;
    const char* why;
  };
  // Each bad synopsis is paired with text that the LayoutError message must contain; every message
  // must also quote the command's name.
  const Case cases[] = {
      {"eq --band K\n    Designs a band.", "indented by 4"},
      {"eq --band K\n        [--gain DB]\n      Designs a band.\n        [--invert]", "syntax after its description"},
      {"eq --band K --gain DB", "no description"},
      {"  eq --band K\n      Designs a band.", "does not start with the command's name"},
      {"equaliser --band K\n      Designs a band.", "does not start with the command's name"},
      {"eq --band K\n  xover --type full\n      Designs a band.", "alternative form"},
      {"eq --band K\n\n      Designs a band.", "blank line"},
      {"eq --band K\n\t[--gain DB]\n      Designs a band.", "tab"},
  };
  for (const Case& c : cases) {
    const CommandInfo eq{"eq", c.synopsis, nullptr};
    try {
      t5::cli_docs::split(eq);
      // Reached only when split accepted the layout, which no case here should allow.
      ADD_FAILURE() << "accepted: " << c.synopsis;
    } catch (const LayoutError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.why)) << c.synopsis;
      EXPECT_THAT(e.what(), HasSubstr("'eq'"));
    }
  }
}

TEST(HelpLayout, NotesMayNameOnlyOptionsSomeCommandTakes) {
  const std::array commands{CommandInfo{"setup", "setup check FILE [--expansion 0|1]\n      Checks a file.", nullptr}};
  // The notes in the third field may name only options that appear in some command's synopsis;
  // --expansion appears in setup check.
  EXPECT_NO_THROW(t5::cli_docs::checkLayout({"", commands, "Commands reading setup files take --expansion 0|1.\n"}));
  try {
    // --strict appears in no command's synopsis, so the notes are refused and the error names that
    // option.
    t5::cli_docs::checkLayout({"", commands, "Commands reading setup files take --expansion 0|1\nand --strict.\n"});
    ADD_FAILURE() << "a notes option no command takes was accepted";
  } catch (const LayoutError& e) {
    EXPECT_THAT(e.what(), HasSubstr("--strict"));
  }
}

}  // namespace
