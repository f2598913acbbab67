/*
 * Reads the help text of the command-line tool. Each command's synopsis is split by indentation
 * into syntax lines and a description, and any other layout makes the code throw LayoutError.
 * split walks the lines once, with a flag that is set when the description begins, so any syntax
 * line after that point is refused. checkLayout runs split on every command, collects the option
 * names that optionIn finds in the syntax, and then requires every option named in the notes to be
 * among them.
 */
#include "help_layout.h"

#include <set>
#include <sstream>

namespace t5::cli_docs {
namespace {

// After its dashes an option must start with a lowercase letter, and it continues only over kWord
// characters, so "=" or "[" ends it.
constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kWord = "abcdefghijklmnopqrstuvwxyz0123456789-";

// Only leading spaces are removed, and a line made only of spaces becomes "".
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// A line made only of spaces reports its full length as the indent.
std::size_t indent(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? s.size() : b;
}

// The word must be followed by a space or by the end of the text, so "setupx" does not count as
// starting with "setup".
bool startsWithWord(const std::string& s, std::string_view word) {
  return s.starts_with(word) && (s.size() == word.size() || s[word.size()] == ' ');
}

[[noreturn]] void refuse(std::string_view command, const std::string& line, const std::string& why) {
  throw LayoutError("the help of '" + std::string(command) + "' " + why + ": \"" + line + "\"");
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

}  // namespace

// A trailing newline adds no empty last line, and empty text gives no lines, which split refuses.
std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in{std::string(text)};
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Strips repeatedly from both ends, so "[(--x])," becomes "--x".
std::string bare(std::string t) {
  while (!t.empty() && (t.front() == '[' || t.front() == '(')) t.erase(0, 1);
  while (!t.empty() && (t.back() == ']' || t.back() == ',' || t.back() == ')' || t.back() == '.' || t.back() == ';'))
    t.pop_back();
  return t;
}

std::string optionIn(const std::string& token) {
  const std::string t = bare(token);
  const std::size_t dashes = t.starts_with("--") ? 2 : t.starts_with("-") ? 1 : 0;
  // "--", "-5" and "--Foo" all give "" because nothing follows the dashes, or what follows is not
  // a lowercase letter.
  if (dashes == 0 || t.size() <= dashes || kLower.find(t[dashes]) == std::string_view::npos) return {};
  // If every character is a word character, end is npos and substr keeps the whole token.
  const std::size_t end = t.find_first_not_of(kWord, dashes);
  return t.substr(0, end);
}

Synopsis split(const t5::cli::CommandInfo& c) {
  Synopsis s;
  bool described = false;
  const std::vector<std::string> all = lines(c.synopsis);
  if (all.empty()) refuse(c.name, "", "is empty");
  for (std::size_t i = 0; i < all.size(); ++i) {
    const std::string& l = all[i];
    const std::size_t n = indent(l);
    const std::string text = trim(l);
    if (text.empty()) refuse(c.name, l, "has a blank line");
    if (text.find('\t') != std::string::npos) refuse(c.name, l, "has a tab");
    if (i == 0) {
      if (n != 0 || !startsWithWord(text, c.name)) refuse(c.name, l, "does not start with the command's name");
      s.syntax.push_back(text);
    } else if (n == 6 && !described && startsWithWord(text, "each with")) {
      s.syntax.push_back(text);
    } else if (n == 6) {
      described = true;
      if (!s.description.empty()) s.description += ' ';
      s.description += text;
    } else if (described) {
      refuse(c.name, l, "has syntax after its description");
    } else if (n == 2) {
      if (!startsWithWord(text, c.name)) refuse(c.name, l, "has an alternative form not starting with the command's name");
      s.syntax.push_back(text);
    } else if (n == 8) {
      s.syntax.push_back(text);
    } else {
      refuse(c.name, l, "has a line indented by " + std::to_string(n) +
                            " (syntax: 2 or 8, \"each with\" and the description: 6)");
    }
  }
  // The last line is quoted because no single line is at fault.
  if (!described) refuse(c.name, all.back(), "has no description indented by six");
  return s;
}

void checkLayout(const t5::cli::HelpText& help) {
  std::set<std::string> taken;
  for (const t5::cli::CommandInfo& c : help.commands)
    for (const std::string& l : split(c).syntax)
      for (const std::string& w : words(l))
        if (std::string o = optionIn(w); !o.empty()) taken.insert(o);
  // In the notes, only words that optionIn reads as options are checked, and the rest of the prose
  // is ignored.
  for (const std::string& l : lines(help.notes))
    for (const std::string& w : words(l))
      if (std::string o = optionIn(w); !o.empty() && !taken.contains(o))
        throw LayoutError("the help's notes name " + o + ", which no command's syntax takes: \"" + l + "\"");
}

}  // namespace t5::cli_docs
