#include "cli/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace t5::cli {
namespace {

// Paths are bytes: whatever a string holds, the document is valid UTF-8.
TEST(JsonWriter, StringsComeOutAsValidUtf8) {
  struct Case {
    std::string in, json;
  };
  const Case cases[] = {
      {"plain \"quoted\" \\ tab\t", R"("plain \"quoted\" \\ tab\t")"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x8A", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\x8A\""},  // kept as they are
      {"caf\xE9.t5p", R"("caf\u00e9.t5p")"},               // a Latin-1 name
      {"\xFF\xFE", R"("\u00ff\u00fe")"},
      {"\xC0\xAF", R"("\u00c0\u00af")"},                   // overlong '/'
      {"\xED\xA0\x80", R"("\u00ed\u00a0\u0080")"},         // a surrogate
      {"\xF4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"},  // past U+10FFFF
      {"\xE2\x82", R"("\u00e2\u0082")"},                   // cut short
      {std::string("nul\0", 4), R"("nul\u0000")"},
  };
  for (const Case& c : cases) {
    JsonWriter j;
    j.value(c.in);
    EXPECT_EQ(j.str(), c.json + "\n") << c.in;
  }
}

TEST(OneLine, ControlCharactersBecomeOneSpace) {
  EXPECT_EQ(oneLine("line 7: '1\n210' is not valid.\n"), "line 7: '1 210' is not valid.");
  EXPECT_EQ(oneLine("a\r\n\tb"), "a b");
  EXPECT_EQ(oneLine("plain"), "plain");
}

}  // namespace
}  // namespace t5::cli
