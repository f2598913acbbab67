#pragma once

// Runs the command line in-process and keeps what it printed.

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"

namespace t5::cli {

struct Result {
  int code;
  std::string out;
  std::string err;
};

inline Result runCli(const std::vector<std::string>& args) {
  const std::vector<std::string_view> views(args.begin(), args.end());
  std::ostringstream out, err;
  const int code = run(views, out, err);
  return {code, out.str(), err.str()};
}

}  // namespace t5::cli
