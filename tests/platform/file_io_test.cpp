#include "platform/file_io.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace t5::platform {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FileIo, AtomicWriteReplacesAndLeavesNoTemporaries) {
  TempDir d;
  const std::string target = (d.path / "setup.t5p").string();
  ASSERT_TRUE(writeFileAtomic(target, std::string("first")).ok);
  ASSERT_TRUE(writeFileAtomic(target, std::string("second version")).ok);
  EXPECT_EQ(slurp(target), "second version");
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator{}), 1);

  std::vector<std::uint8_t> back;
  ASSERT_TRUE(readWholeFile(target, 100, back).ok);
  EXPECT_EQ(std::string(back.begin(), back.end()), "second version");
  const FileResult tooBig = readWholeFile(target, 4, back);
  EXPECT_FALSE(tooBig.ok);
  EXPECT_NE(tooBig.error.find("larger than 4 bytes"), std::string::npos);
}

TEST(FileIo, AFailedSaveKeepsThePreviousFile) {
  TempDir d;
  const std::string target = (d.path / "setup.t5p").string();
  ASSERT_TRUE(writeFileAtomic(target, std::string("keep me")).ok);
  // A child with a file-size limit fails mid-write, even as root.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const FileResult r = writeFileAtomic(target, std::string(100000, 'x'));
    ::_exit(!r.ok && !r.error.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not report its failure";
  EXPECT_EQ(slurp(target), "keep me");
  EXPECT_EQ(std::distance(fs::directory_iterator(d.path), fs::directory_iterator{}), 1);
}

TEST(FileIo, ErrorsNameThePath) {
  TempDir d;
  std::vector<std::uint8_t> bytes;
  const FileResult missing = readWholeFile((d.path / "none.t5p").string(), 100, bytes);
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("none.t5p"), std::string::npos);
  EXPECT_FALSE(readWholeFile(d.path.string(), 100, bytes).ok);  // a folder
  EXPECT_FALSE(writeFileAtomic((d.path / "no" / "such" / "x").string(), std::string("x")).ok);
}

}  // namespace
}  // namespace t5::platform
