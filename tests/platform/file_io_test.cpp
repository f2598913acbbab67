#include "platform/file_io.h"
#include "support/folder_watch.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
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
#include <vector>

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

// A FIFO or a device is never even opened: opening one may wait or make a
// device act.
TEST(FileIo, ReadingAFifoFailsAtOnceAndSavingOntoOneIsRefused) {
  TempDir d;
  const std::string fifo = (d.path / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::atomic<int> opened{0};
  test::FolderWatch opens(d.path, IN_OPEN, [&](std::uint32_t, const std::string& name) {
    if (name == "pipe") ++opened;
    return name == "last";
  });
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
  d.put("last", "");  // every event before it has been seen once it is
  for (int i = 0; i < 1000 && !opens.done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(opens.done());
  EXPECT_EQ(opened, 0);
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

// Who saves what, and what a plain write would keep: the owner, the group,
// the mode, and the inode where a replacement could not keep the rest.
// Giving files to other users needs root; the saves run as those users.
TEST(FileIo, SavesKeepTheOwnerGroupAndModeAPlainWriteWould) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    mode_t folderMode;
    uid_t saver;  // 0: root; anyone else has group 65534 and the extra groups
    std::vector<gid_t> groups;
    bool sameInode;
  };
  const Case cases[] = {
      {"root saves a user's file", 65534, 65534, 0640, 0777, 0, {}, false},
      {"a member of the file's group saves it", 65534, 65533, 0664, 0777, 65534, {65533}, false},
      {"a user saves another user's group-writable file", 65533, 65534, 0664, 0777, 65534, {}, true},
      {"a writable file in a folder the user may not write", 65534, 65534, 0644, 0755, 65534, {}, true},
  };
  for (const Case& c : cases) {
    TempDir d;
    fs::permissions(d.path, static_cast<fs::perms>(0755));
    const fs::path folder = d.path / "folder";
    fs::create_directory(folder);
    const std::string target = (folder / "shared.t5p").string();
    std::ofstream(target) << "old bytes";
    ASSERT_EQ(::chown(target.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    const int code = inChild([&] {
      if (c.saver != 0 && (::setgroups(c.groups.size(), c.groups.data()) != 0 || ::setgid(65534) != 0 ||
                           ::setuid(c.saver) != 0))
        return 2;
      return writeFileAtomic(target, std::string("new bytes, more of them")).ok ? 0 : 1;
    });
    EXPECT_EQ(code, 0) << c.what;
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_EQ(slurp(target), "new bytes, more of them") << c.what;
    EXPECT_EQ(after.st_uid, c.owner) << c.what;
    EXPECT_EQ(after.st_gid, c.group) << c.what;
    EXPECT_EQ(after.st_mode & 07777, c.mode) << c.what;
    if (c.sameInode) EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    EXPECT_EQ(entries(folder), 1) << c.what;
  }
}

// Another program puts something else under the name while a save is under
// way: the save never writes through the new name and never waits on it.
TEST(FileIo, ANameSwappedDuringASaveIsNeverFollowed) {
  struct Case {
    const char* what;
    bool hardLinked;  // rewritten in place, else replaced by a rename
    bool fifo;        // the name becomes a FIFO, else a link to another file
  };
  const Case cases[] = {{"in place, link", true, false},
                        {"in place, FIFO", true, true},
                        {"rename, link", false, false},
                        {"rename, FIFO", false, true}};
  const std::string bytes(4 << 20, 'n');
  for (const Case& c : cases) {
    TempDir d;
    fs::create_directory(d.path / "elsewhere");
    const std::string victim = (d.path / "elsewhere" / "victim").string();
    std::ofstream(victim) << "the other file";
    const std::string target = d.put("setup.t5p", "old bytes");
    if (c.hardLinked) fs::create_hard_link(target, d.path / "backup.t5p");
    // At the save's first step in the folder, the name is swapped.
    test::FolderWatch swap(d.path, IN_OPEN | IN_CREATE, [&](std::uint32_t, const std::string& name) {
      if (name == "elsewhere") return false;
      fs::remove(target);
      if (c.fifo) ::mkfifo(target.c_str(), 0600);
      else fs::create_symlink(victim, target);
      return true;
    });
    const int code = inChild([&] {
      writeFileAtomic(target, bytes);
      return 0;
    });
    EXPECT_EQ(code, 0) << c.what << (code == -2 ? ": the save hangs" : "");
    EXPECT_TRUE(swap.done()) << c.what;
    EXPECT_EQ(slurp(victim), "the other file") << c.what;
    EXPECT_EQ(entries(d.path), c.hardLinked ? 3 : 2) << c.what;  // no temporary file left
  }
}

// A rewrite in place that fails part way (here at a file-size limit) puts
// the old bytes back, in every name of the file.
TEST(FileIo, AnInPlaceSaveThatFailsPartWayPutsTheOldBytesBack) {
  TempDir d;
  const std::string old(3000, 'o');
  const std::string target = d.put("setup.t5p", old);
  fs::create_hard_link(target, d.path / "backup.t5p");
  const int code = inChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{10000, 10000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const FileResult r = writeFileAtomic(target, std::string(100000, 'n'));
    return !r.ok && r.error.find("incomplete") == std::string::npos ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(slurp(target), old);
  EXPECT_EQ(slurp(d.path / "backup.t5p"), old);
  EXPECT_EQ(entries(d.path), 2);
}

// Makes path a small file system of its own in a private mount namespace:
// false where this process may not.
bool smallFileSystemAt(const fs::path& path) {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("t5test", path.c_str(), "tmpfs", 0, "size=1m") == 0;
}

// Another program takes the room a save freed on a nearly full disk (here it
// keeps the save's temporary file open, if the save makes one): a file
// rewritten in place holds its old bytes or its new ones, never a mix.
TEST(FileIo, AnInPlaceSaveOnAFillingDiskLeavesOldOrNewBytes) {
  TempDir d;
  const std::string old(100 * 1024, 'o');
  const std::string fresh(500 * 1024, 'n');
  const int code = inChild([&] {
    if (!smallFileSystemAt(d.path)) return 77;
    const std::string target = (d.path / "setup.t5p").string();
    std::ofstream(target) << old;
    fs::create_hard_link(target, d.path / "backup.t5p");
    struct statvfs v {};
    ::statvfs(d.path.c_str(), &v);
    const long long room = static_cast<long long>(v.f_bavail) * static_cast<long long>(v.f_bsize);
    std::ofstream(d.path / "filler") << std::string(static_cast<std::size_t>(room - 600 * 1024), 'f');
    int held = -1;
    {
      test::FolderWatch other(d.path, IN_CREATE, [&](std::uint32_t, const std::string& name) {
        if (name.rfind(".t5-", 0) != 0) return false;
        held = ::open((d.path / name).c_str(), O_RDONLY);
        return true;
      });
      writeFileAtomic(target, fresh);
    }
    if (held >= 0) ::close(held);
    const std::string now = slurp(target);
    return (now == old || now == fresh) && slurp(d.path / "backup.t5p") == now ? 0 : 1;
  });
  if (code == 77) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace t5::platform
