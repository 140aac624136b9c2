// Saving keeps everything the file had: its privacy while the new content
// is written, its owner, attributes, access lists and other names; it needs
// room for the new content only, works for the longest names, and clears
// what an earlier crash left behind.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <grp.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "command_host.h"
#include "core/files/file_replace.h"
#include "test_support.h"

namespace paperlark {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::CommandHost;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> helpers_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name.find(".pk-") != std::string::npos) names.push_back(name);
  }
  return names;
}

struct stat stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

struct Saves : ::testing::Test {
  TempDir dir;
  CommandHost host;

  std::string granted(const fs::path& path, const std::string& bytes) {
    write_file(path, bytes);
    return host.state.broker.grant_existing(path.string());
  }
  Answer save(const std::string& path, const std::string& content) {
    return host.call("write_document", {{"path", path}, {"content", content}});
  }
};

// Every helper file seen while a private file is saved is as private as
// the file: watched from another thread the moment it appears or changes.
TEST_F(Saves, PrivateFileStaysPrivateWhileSaved) {
  std::string path = granted(dir / "private.md", "old secret");
  fs::permissions(path, fs::perms(0600));

  int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MODIFY | IN_ATTRIB), 0);
  std::atomic<bool> stop{false};
  std::mutex mu;
  std::set<mode_t> seen;
  std::thread watcher([&] {
    alignas(inotify_event) char buffer[8192];
    while (!stop) {
      pollfd p{watch, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t got = ::read(watch, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got;) {
        auto* event = reinterpret_cast<inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len == 0 || std::strstr(event->name, ".pk-") == nullptr) continue;
        struct stat info {};
        if (::lstat((dir / event->name).c_str(), &info) == 0) {
          std::lock_guard lock(mu);
          seen.insert(info.st_mode & 07777);
        }
      }
    }
  });
  for (int round = 0; round < 3; ++round)
    EXPECT_TRUE(save(path, std::string(20 * 1024 * 1024, static_cast<char>('a' + round))).ok);
  stop = true;
  watcher.join();
  ::close(watch);

  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));
  if (seen.empty()) GTEST_SKIP() << "no helper file was caught while the saves ran";
  for (mode_t mode : seen) EXPECT_EQ(mode & 077, 0u) << std::oct << mode;
}

// A POSIX access list as the kernel stores it in system.posix_acl_access:
// the file's owner rw, user 4321 r, group r, mask r, others nothing.
std::string access_list() {
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const Entry entries[] = {{0x01, 6, ~0u}, {0x02, 4, 4321}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
  std::uint32_t version = 2;
  std::string bytes(reinterpret_cast<const char*>(&version), 4);
  for (const Entry& e : entries) bytes.append(reinterpret_cast<const char*>(&e), sizeof e);
  return bytes;
}

std::optional<std::string> xattr_of(const fs::path& path, const char* name) {
  char value[512];
  ssize_t size = ::lgetxattr(path.c_str(), name, value, sizeof value);
  if (size < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(size));
}

TEST_F(Saves, SavingKeepsOwnerAttributesAccessListsAndLinks) {
  // Owner and group (only a privileged process may give a file away).
  if (::geteuid() == 0) {
    std::string path = granted(dir / "owned.md", "old");
    ASSERT_EQ(::chown(path.c_str(), 4321, 8765), 0);
    ASSERT_TRUE(save(path, "new").ok);
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(stat_of(path).st_uid, 4321u);
    EXPECT_EQ(stat_of(path).st_gid, 8765u);
  }

  // Extended attributes and the access list stored as one.
  {
    std::string path = granted(dir / "tagged.md", "old");
    if (::setxattr(path.c_str(), "user.paperlark.tag", "blue", 4, 0) != 0) {
      std::cout << "[ skipped ] extended attributes: the temporary folder refuses them (" << std::strerror(errno)
                << ")\n";
    } else {
      const std::string acl = access_list();
      bool has_acl = ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
      if (!has_acl) std::cout << "[ skipped ] access lists: " << std::strerror(errno) << "\n";
      ASSERT_TRUE(save(path, "new").ok);
      EXPECT_EQ(read_file(path), "new");
      EXPECT_EQ(xattr_of(path, "user.paperlark.tag"), "blue");
      if (has_acl) {
        EXPECT_EQ(xattr_of(path, "system.posix_acl_access"), acl);
      }
    }
  }

  // Every name of a hard-linked file sees the new text.
  {
    std::string path = granted(dir / "linked.md", "old text");
    fs::create_hard_link(path, dir / "other-name.md");
    ino_t inode = stat_of(path).st_ino;
    ASSERT_TRUE(save(path, "new text").ok);
    EXPECT_EQ(read_file(path), "new text");
    EXPECT_EQ(read_file(dir / "other-name.md"), "new text");
    EXPECT_EQ(stat_of(path).st_ino, inode);
    EXPECT_EQ(stat_of(path).st_nlink, 2u);
    // Shorter content leaves no tail of the old one.
    ASSERT_TRUE(save(path, "n").ok);
    EXPECT_EQ(read_file(dir / "other-name.md"), "n");
  }
  EXPECT_EQ(helpers_in(dir.path()), std::vector<std::string>{});
}

// A user saving a file whose group they are not in: a new file could not
// carry that group, so the file is written in place and keeps it.
TEST_F(Saves, GroupThatCannotBeKeptIsKeptByWritingInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs to act as another user to set up the file's group";
  const fs::path shared = dir / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms(0777));
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path file = shared / "notes.md";
  write_file(file, "old");
  ASSERT_EQ(::chown(file.c_str(), 4321, 8765), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
  const ino_t inode = stat_of(file).st_ino;

  pid_t child = ::fork();
  if (child == 0) {
    // As user 4321, member of group 4321 only.
    if (::setgroups(0, nullptr) != 0 || ::setgid(4321) != 0 || ::setuid(4321) != 0) ::_exit(2);
    try {
      replace_file(file.string(), "new");
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(file), "new");
  EXPECT_EQ(stat_of(file).st_ino, inode);
  EXPECT_EQ(stat_of(file).st_gid, 8765u);
  EXPECT_EQ(helpers_in(shared), std::vector<std::string>{});
}

TEST_F(Saves, ReadOnlyFilesAreNotReplaced) {
  std::string path = granted(dir / "frozen.md", "keep me");
  fs::permissions(path, fs::perms(0444));
  Answer answer = save(path, "overwritten");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "file is read-only; make it writable or save it under another name");
  EXPECT_EQ(read_file(path), "keep me");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0444));
  EXPECT_EQ(helpers_in(dir.path()), std::vector<std::string>{});
}

// A small file system of its own: a save needs room for the new content
// only, and a full one leaves the file as it was and nothing behind.
TEST_F(Saves, FullDiskKeepsTheFileAndLeavesNothing) {
  const fs::path small = dir / "small";
  fs::create_directory(small);
  if (::mount("paperlark-test", small.c_str(), "tmpfs", 0, "size=512k,mode=0700") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};

  const std::string old_content(200 * 1024, 'a');
  std::string path = granted(small / "notes.md", old_content);
  Answer same_size = save(path, std::string(200 * 1024, 'b'));
  EXPECT_TRUE(same_size.ok) << same_size.value.dump();
  const std::string kept = read_file(path);

  Answer too_big = save(path, std::string(400 * 1024, 'c'));
  EXPECT_FALSE(too_big.ok);
  EXPECT_EQ(too_big.value, "No space left on device");
  EXPECT_TRUE(read_file(path) == kept);
  EXPECT_EQ(helpers_in(small), std::vector<std::string>{});

  // Written in place (a second name): the same guarantees.
  fs::create_hard_link(path, small / "twin.md");
  Answer in_place = save(path, std::string(400 * 1024, 'd'));
  EXPECT_FALSE(in_place.ok);
  EXPECT_EQ(in_place.value, "No space left on device");
  EXPECT_TRUE(read_file(path) == kept);
  EXPECT_TRUE(read_file(small / "twin.md") == kept);
  EXPECT_EQ(helpers_in(small), std::vector<std::string>{});
  ASSERT_TRUE(save(path, "short").ok);
  EXPECT_EQ(read_file(small / "twin.md"), "short");
}

TEST_F(Saves, LongestNamesCanBeSaved) {
  std::string accented;
  for (int i = 0; i < 126; ++i) accented += "\xC3\xA9";
  for (const std::string& name : {std::string(252, 'n') + ".md", accented + ".md"}) {
    ASSERT_EQ(name.size(), 255u);
    std::string path = host.state.broker.grant_for_write((dir / name).string());
    Answer created = save(path, "first");
    EXPECT_TRUE(created.ok) << created.value.dump();
    Answer replaced = save(path, "second");
    EXPECT_TRUE(replaced.ok) << replaced.value.dump();
    EXPECT_EQ(read_file(dir / name), "second");
  }
  EXPECT_EQ(helpers_in(dir.path()), std::vector<std::string>{});
}

// The process id of a child that has already ended.
pid_t gone_process() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST_F(Saves, HelpersOfEndedProcessesAreRemoved) {
  const std::string gone = std::to_string(gone_process());
  const std::string alive = std::to_string(::getppid());
  std::string path = granted(dir / "notes.md", "old");
  for (const std::string& name : {".notes.md.pk-tmp-" + gone, ".notes.md.pk-bak-" + gone,
                                  ".notes.md.pk-tmp-" + alive, ".notes.md.pk-tmp-" + gone + "x",
                                  ".other.md.pk-tmp-" + gone})
    write_file(dir / name, "left behind");
  ASSERT_TRUE(save(path, "new").ok);
  std::vector<std::string> left = helpers_in(dir.path());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {".notes.md.pk-tmp-" + alive, ".notes.md.pk-tmp-" + gone + "x",
                                       ".other.md.pk-tmp-" + gone};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);

  // A name too long for the usual helper names has shortened ones of its own.
  const std::string long_name = std::string(250, 'l') + ".md";
  std::string long_path = granted(dir / long_name, "old");
  const std::string long_helper = helper_name_for(long_name, ".pk-bak-", std::stoi(gone));
  EXPECT_LE(long_helper.size(), 255u);
  EXPECT_NE(long_helper, helper_name_for(std::string(250, 'l') + ".mdx", ".pk-bak-", std::stoi(gone)));
  write_file(dir / long_helper, "left behind");
  ASSERT_TRUE(save(long_path, "new").ok);
  EXPECT_FALSE(fs::exists(dir / long_helper));
}

}  // namespace
}  // namespace paperlark
