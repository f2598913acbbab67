/*
 * Parses one subcommand's arguments against a table of OptionSpec in a single left-to-right pass,
 * filling three stores: flags_ for options given without a value, values_ for options with one,
 * and positional_ for the rest. has, get and the typed reads number and integer only query those
 * stores, so parse must run first. parse stops at the first problem with error_ set, keeping
 * whatever it stored before that point. Values and positionals are string_views into the argv
 * strings, so those strings must outlive the Args.
 */
#include "args.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace t5::cli {

bool parseNumber(std::string_view text, double& out) {
  if (text.empty()) return false;
  const char* begin = text.data();
  // std::from_chars does not accept a leading '+', so it is skipped here: "+5" parses as 5, while
  // "+" alone leaves nothing to parse and fails.
  if (*begin == '+') ++begin;
  double v = 0;
  const auto r = std::from_chars(begin, text.data() + text.size(), v);
  // The whole text must be consumed, so "5x" fails where from_chars stops at 'x'; "inf" and "nan"
  // parse but are refused by isfinite.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

namespace {

// "--name" or "-x": what a command line option looks like. A lone "-" and
// negative numbers ("-3", "-0.5") are values.
bool looksLikeOption(std::string_view a) {
  if (a.size() >= 3 && a.substr(0, 2) == "--") return true;
  // "-3" has a digit after the dash, so it is not an option and can be taken as the value of the
  // option before it.
  return a.size() == 2 && a[0] == '-' && std::isalpha(static_cast<unsigned char>(a[1]));
}

}  // namespace

bool Args::parse(std::span<const std::string_view> argv, std::span<const OptionSpec> specs) {
  for (std::size_t i = 0; i < argv.size(); ++i) {
    const std::string_view a = argv[i];
    // The usual end of options: what follows is positional, dashes or not.
    if (a == "--") {
      positional_.insert(positional_.end(), argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
      break;
    }
    std::string_view name;
    // Any two-character "-x" is looked up among the short names; "-" alone is too short and falls
    // through to positional.
    if (a.size() == 2 && a[0] == '-' && a[1] != '-') {
      for (const OptionSpec& s : specs)
        if (s.shortName == a[1]) name = s.name;
      if (name.empty()) {
        error_ = "unknown option " + std::string(a);
        return false;
      }
    } else if (a.size() >= 3 && a.substr(0, 2) == "--") {
      name = a.substr(2);
    } else {
      positional_.push_back(a);
      continue;
    }
    std::optional<std::string_view> inlineValue;
    // "--lo-freq=80" splits into name "lo-freq" and value "80"; "--name=" gives an empty value.
    if (const auto eq = name.find('='); eq != std::string_view::npos) {
      inlineValue = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    const OptionSpec* option = nullptr;
    for (const OptionSpec& s : specs)
      if (s.name == name) option = &s;
    if (!option) {
      error_ = "unknown option --" + std::string(name);
      return false;
    }
    // Which of two values was meant cannot be told, so neither is taken.
    if (has(name)) {
      error_ = "option --" + std::string(name) + " given twice";
      return false;
    }
    // Without "=" such an option is stored as a flag and the next argument is not consumed.
    if (option->optionalValue) {
      if (inlineValue) values_.emplace(std::string(name), *inlineValue);
      else flags_.insert(std::string(name));
      continue;
    }
    if (!option->takesValue) {
      if (inlineValue) {
        error_ = "option --" + std::string(name) + " takes no value";
        return false;
      }
      flags_.insert(std::string(name));
      continue;
    }
    if (!inlineValue) {
      // "--gain -3" takes "-3" as the value, but "--gain --band" is refused instead of swallowing
      // "--band".
      if (i + 1 >= argv.size() || looksLikeOption(argv[i + 1])) {
        error_ = "option --" + std::string(name) + " needs a value";
        return false;
      }
      inlineValue = argv[++i];
    }
    values_.emplace(std::string(name), *inlineValue);
  }
  return true;
}

// True both for flags and for options that carry a value.
bool Args::has(std::string_view name) const { return flags_.count(name) > 0 || values_.count(name) > 0; }

std::optional<std::string_view> Args::get(std::string_view name) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool Args::number(std::string_view name, double min, double max, double& out) {
  const auto v = get(name);
  // An absent option is not an error: out keeps its caller's default and the result is true.
  if (!v) return true;
  double x = 0;
  if (!parseNumber(*v, x) || x < min || x > max) {
    char range[96];
    // %g prints the bounds briefly, e.g. "1 to 23999" for the frequency range.
    std::snprintf(range, sizeof range, "%g to %g", min, max);
    error_ = "--" + std::string(name) + " must be a number from " + range + ", not '" + std::string(*v) + "'";
    return false;
  }
  out = x;
  return true;
}

bool Args::integer(std::string_view name, long min, long max, long& out) {
  const auto v = get(name);
  if (!v) return true;
  double x = 0;
  // The value is checked as a double before the cast: "3" and "3.0" pass, "3.5" fails, and the
  // range check keeps the cast to long within bounds.
  if (!parseNumber(*v, x) || x != std::floor(x) || x < static_cast<double>(min) || x > static_cast<double>(max)) {
    error_ = "--" + std::string(name) + " must be a whole number from " + std::to_string(min) + " to " +
             std::to_string(max) + ", not '" + std::string(*v) + "'";
    return false;
  }
  out = static_cast<long>(x);
  return true;
}

}  // namespace t5::cli
