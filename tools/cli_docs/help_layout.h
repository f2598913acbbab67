#pragma once

// How t5dsp-cli-docs reads the --help text. Each command's synopsis is syntax
// (the first line starts with the command's name, alternative forms are
// indented by two and start with it too, continuations are indented by eight,
// and a line indented by six starting with "each with" names options every
// form takes), then a description indented by six. Text in any other layout
// is refused with a message, so that a change to the help cannot quietly turn
// prose into syntax in the manual page or options into prose for the completion.

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace t5::cli_docs {

struct LayoutError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Synopsis {
  std::vector<std::string> syntax;  // trimmed
  std::string description;          // the lines joined by blanks
};

// Throws LayoutError naming the command and the line.
Synopsis split(const t5::cli::CommandInfo& command);

// Every command's synopsis, and that each option the notes name is one some
// command's syntax takes. Throws LayoutError.
void checkLayout(const t5::cli::HelpText& help);

std::vector<std::string> lines(std::string_view text);
// The option a word starts with ("[--simulated-unit[=STATEFILE]" -> "--simulated-unit"), or "".
std::string optionIn(const std::string& word);
// The word without the brackets, parentheses and punctuation around it.
std::string bare(std::string word);

}  // namespace t5::cli_docs
