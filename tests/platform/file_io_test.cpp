#include "platform/file_io.h"
#include "support/temp_dir.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

// The umask is one value for the whole process: a save that changed it, even
// briefly, would give files created meanwhile by other threads the wrong
// permissions. This definition stands in for the C library's to count calls.
namespace {
std::atomic<int> umaskCalls{0};
}
extern "C" mode_t umask(mode_t mask) noexcept {
  ++umaskCalls;
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace t5::platform {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

long entries(const fs::path& folder) {
  return std::distance(fs::directory_iterator(folder), fs::directory_iterator{});
}

// Runs body in a child process and returns its exit code: -1 when it was
// killed by a signal, -2 when it was still running after the time-out.
int inChild(const std::function<int()>& body, std::chrono::seconds timeout = std::chrono::seconds(10)) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  if (child < 0) return -3;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

TEST(FileIo, ReadingAFifoFailsAtOnceAndSavingOntoOneIsRefused) {
  TempDir d;
  const std::string fifo = (d.path / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int code = inChild([&] {
    std::vector<std::uint8_t> bytes;
    const FileResult r = readWholeFile(fifo, 100, bytes);
    return !r.ok && r.error.find("not a regular file") != std::string::npos ? 0 : 1;
  });
  EXPECT_EQ(code, 0) << (code == -2 ? "the read hangs" : "the read did not refuse the FIFO");
  const FileResult save = writeFileAtomic(fifo, std::string("x"));
  EXPECT_FALSE(save.ok);
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(entries(d.path), 1);
}

TEST(FileIo, SavesThroughSymbolicLinksWriteTheFileTheyName) {
  TempDir d;
  fs::create_directory(d.path / "dotfiles");
  d.put("dotfiles/preferences", "old");
  fs::create_symlink("dotfiles/preferences", d.path / "relative");
  fs::create_symlink(d.path / "relative", d.path / "chain");
  fs::create_symlink("dotfiles/new", d.path / "dangling");
  const std::pair<const char*, const char*> cases[] = {
      {"relative", "dotfiles/preferences"}, {"chain", "dotfiles/preferences"}, {"dangling", "dotfiles/new"}};
  for (const auto& [link, target] : cases) {
    const FileResult r = writeFileAtomic((d.path / link).string(), std::string(link));
    ASSERT_TRUE(r.ok) << link << ": " << r.error;
    EXPECT_TRUE(fs::is_symlink(d.path / link)) << link;
    EXPECT_EQ(slurp(d.path / target), link);
  }
  fs::create_symlink("loop", d.path / "loop");
  EXPECT_FALSE(writeFileAtomic((d.path / "loop").string(), std::string("x")).ok);
  EXPECT_EQ(entries(d.path), 5);
  EXPECT_EQ(entries(d.path / "dotfiles"), 2);
}

TEST(FileIo, HardLinkedFilesKeepTheirIdentity) {
  TempDir d;
  const std::string a = d.put("setup.t5p", "the old bytes, longer than the new ones");
  const std::string b = (d.path / "backup.t5p").string();
  fs::create_hard_link(a, b);
  struct stat before {};
  ASSERT_EQ(::stat(a.c_str(), &before), 0);
  ASSERT_TRUE(writeFileAtomic(a, std::string("new")).ok);
  struct stat after {};
  ASSERT_EQ(::stat(a.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
  EXPECT_EQ(slurp(b), "new");
  EXPECT_EQ(entries(d.path), 2);
}

// As a user who may write the folder but not the file; root may write any
// file, so the save runs as an unprivileged user then.
TEST(FileIo, AReadOnlyFileIsNotReplaced) {
  TempDir d;
  fs::permissions(d.path, fs::perms::all);
  const std::string target = d.put("locked.t5p", "keep me");
  fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const int code = inChild([&] {
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) return 2;
    const FileResult r = writeFileAtomic(target, std::string("replaced"));
    return !r.ok && r.error.find(std::strerror(EACCES)) != std::string::npos ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(slurp(target), "keep me");
  EXPECT_EQ(entries(d.path), 1);
}

TEST(FileIo, NamesAsLongAsTheFolderAllowsCanBeSaved) {
  TempDir d;
  const std::string target = (d.path / (std::string(250, 'n') + ".t5p")).string();
  for (const char* text : {"first", "second"}) {
    const FileResult r = writeFileAtomic(target, std::string(text));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(slurp(target), text);
  }
  EXPECT_EQ(entries(d.path), 1);
}

TEST(FileIo, PermissionsComeFromTheUmaskOrTheFileWithoutChangingTheUmask) {
  TempDir d;
  const mode_t saved = ::umask(027);
  const int callsBefore = umaskCalls;
  const std::string fresh = (d.path / "new.t5p").string();
  ASSERT_TRUE(writeFileAtomic(fresh, std::string("x")).ok);
  const std::string kept = d.put("kept.t5p", "x");
  ::chmod(kept.c_str(), 0604);
  ASSERT_TRUE(writeFileAtomic(kept, std::string("y")).ok);
  EXPECT_EQ(umaskCalls, callsBefore);
  ::umask(saved);
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
}

}  // namespace
}  // namespace t5::platform
