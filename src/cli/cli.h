#pragma once

// The headless front end. run() takes the arguments after the program name,
// writes JSON to out and messages to err, and returns the exit code:
// 0 success, 1 failure, 2 bad usage.

#include <iosfwd>
#include <span>
#include <string_view>

namespace t5::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace t5::cli
