/*
 * Entry point that passes the arguments after the program name, with standard output and error, to
 * run and returns its exit code.
 */
#include <iostream>
#include <string_view>
#include <vector>

#include "cli.h"
#include "platform/file_io.h"

int main(int argc, char** argv) {
  t5::platform::ignoreFileSizeLimitSignal();
  std::vector<std::string_view> args(argv + 1, argv + argc);
  return t5::cli::run(args, std::cout, std::cerr);
}
