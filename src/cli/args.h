#pragma once

// Command-line options of one subcommand: "--name value", "--name=value" and
// "--flag", plus positional arguments. Anything unknown or malformed is a
// usage error with a one-line message: an option given twice, and a value
// that looks like an option ("-o --simulated-unit"). An option whose value is
// optional takes it only with "=": "--name value" leaves "value" positional.
// "--" ends the options: every argument after it is positional.

#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace t5::cli {

struct OptionSpec {
  std::string_view name;  // without the leading dashes
  bool takesValue;
  char shortName = 0;     // "-x" for the same option, or 0
  bool optionalValue = false;  // "--name" alone or "--name=value"
};

class Args {
 public:
  // Returns false and sets error() when the arguments do not fit the specs.
  bool parse(std::span<const std::string_view> argv, std::span<const OptionSpec> specs);
  const std::string& error() const { return error_; }

  bool has(std::string_view name) const;
  std::optional<std::string_view> get(std::string_view name) const;
  const std::vector<std::string_view>& positional() const { return positional_; }

  // Typed reads. Each returns false with error() set when the option is
  // present but not a number in [min, max]; an absent option leaves out alone.
  bool number(std::string_view name, double min, double max, double& out);
  bool integer(std::string_view name, long min, long max, long& out);

 private:
  std::map<std::string, std::string_view, std::less<>> values_;
  std::set<std::string, std::less<>> flags_;
  std::vector<std::string_view> positional_;
  std::string error_;
};

// Parses a whole string as a finite number.
bool parseNumber(std::string_view text, double& out);

}  // namespace t5::cli
