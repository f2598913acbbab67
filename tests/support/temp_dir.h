#pragma once

// A fresh folder under the system's temporary folder, removed with
// everything in it when the test ends (permissions restored first, so that
// tests which take them away still clean up).

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace t5::test {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "t5test.XXXXXX").string();
    path = ::mkdtemp(templ.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Writes a file into the folder and returns its path.
  std::string put(const std::string& name, const std::string& text) const {
    std::ofstream(path / name, std::ios::binary) << text;
    return (path / name).string();
  }
};

}  // namespace t5::test
