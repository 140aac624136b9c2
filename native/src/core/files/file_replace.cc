#include "core/files/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "core/files/granted_file.h"
#include "core/files/path_broker.h"
#include "core/files/unique_fd.h"
#include "core/text/text_encoding.h"

namespace paperlark {

namespace {

constexpr std::string_view kTemporaryMarker = ".pk-tmp-";
constexpr std::string_view kBackupMarker = ".pk-bak-";
constexpr std::size_t kNameMax = 255;
// Room kept for the process id in a shortened helper name.
constexpr std::size_t kPidDigits = 10;
constexpr std::size_t kHashDigits = 8;
// "." + kept part + "~" + hash + marker + pid fits kNameMax.
constexpr std::size_t kKeptNameBytes = kNameMax - 1 - 1 - kHashDigits - 8 - kPidDigits;

[[noreturn]] void fail_errno(int error) { throw ReplaceError(std::strerror(error)); }

// A failure to give the new file what the target has (owner, group,
// attributes): the content is then written in place instead.
struct CannotKeep {};

std::uint32_t name_hash(const std::string& name) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : name) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

std::string long_stem(const std::string& name) { return "." + name; }

std::string short_stem(const std::string& name) {
  std::size_t cut = std::min(name.size(), kKeptNameBytes);
  while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  char hash[kHashDigits + 1];
  std::snprintf(hash, sizeof hash, "%08x", name_hash(name));
  return "." + name.substr(0, cut) + "~" + hash;
}

// 0 on success, else the errno of the failed write.
int write_all_at(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    ssize_t written = ::pwrite(fd, data, size, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    offset += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Copies all of `from` (from its start) to the start of `to`, then cuts
// `to` to that length. 0 on success, else the errno of the failed step.
int copy_content(int from, int to) {
  std::vector<char> buffer(1 << 16);
  off_t offset = 0;
  while (true) {
    ssize_t got = ::pread(from, buffer.data(), buffer.size(), offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    if (int error = write_all_at(to, buffer.data(), static_cast<std::size_t>(got), offset)) return error;
    offset += got;
  }
  if (::ftruncate(to, offset) != 0) return errno;
  return 0;
}

// Saves of one file by this process wait for each other: they share the
// helper names.
class TargetLock {
 public:
  explicit TargetLock(std::string key) : key_(std::move(key)) {
    std::unique_lock lock(mu());
    cv().wait(lock, [&] { return busy().count(key_) == 0; });
    busy().insert(key_);
  }
  ~TargetLock() {
    {
      std::lock_guard lock(mu());
      busy().erase(key_);
    }
    cv().notify_all();
  }
  TargetLock(const TargetLock&) = delete;
  TargetLock& operator=(const TargetLock&) = delete;

 private:
  static std::mutex& mu() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& cv() {
    static std::condition_variable c;
    return c;
  }
  static std::set<std::string>& busy() {
    static std::set<std::string> s;
    return s;
  }
  std::string key_;
};

// The process id a helper name of `name` carries, if `entry` is one.
std::optional<pid_t> helper_pid(const std::string& entry, const std::string& name) {
  for (const std::string& stem : {long_stem(name), short_stem(name)}) {
    for (std::string_view marker : {kTemporaryMarker, kBackupMarker}) {
      const std::size_t prefix = stem.size() + marker.size();
      if (entry.size() <= prefix || entry.size() > prefix + kPidDigits) continue;
      if (entry.compare(0, stem.size(), stem) != 0 || entry.compare(stem.size(), marker.size(), marker) != 0) continue;
      long long pid = 0;
      bool digits = true;
      for (std::size_t i = prefix; i < entry.size(); ++i) {
        if (entry[i] < '0' || entry[i] > '9') {
          digits = false;
          break;
        }
        pid = pid * 10 + (entry[i] - '0');
      }
      if (digits && pid > 0 && pid <= 0x7fffffff) return static_cast<pid_t>(pid);
    }
  }
  return std::nullopt;
}

// Removes the helper files of `name` that a process which has ended left
// behind (a crash, a power cut). Helpers of running processes, and of this
// one (handled by the caller under its lock), stay.
void remove_stale_helpers(int folder, const std::string& name) {
  int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(dir)) {
    std::string entry_name = entry->d_name;
    std::optional<pid_t> pid = helper_pid(entry_name, name);
    if (!pid || *pid == ::getpid()) continue;
    if (::kill(*pid, 0) == 0 || errno != ESRCH) continue;
    stale.push_back(std::move(entry_name));
  }
  ::closedir(dir);
  for (const std::string& entry : stale) {
    struct stat info {};
    if (::fstatat(folder, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
      ::unlinkat(folder, entry.c_str(), 0);
  }
}

// Clears one of this process's own helper names before it is created
// afresh: whatever is there (a leftover, a planted link) is not ours to
// keep. A folder under the name fails the save.
void clear_own_helper(int folder, const std::string& helper) {
  if (::unlinkat(folder, helper.c_str(), 0) != 0 && errno != ENOENT) fail_errno(errno);
}

// Removes a helper file when the save does not get to the point of using it.
class HelperGuard {
 public:
  HelperGuard(int folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  ~HelperGuard() {
    if (!kept_) ::unlinkat(folder_, name_.c_str(), 0);
  }
  void keep() { kept_ = true; }

 private:
  int folder_;
  std::string name_;
  bool kept_ = false;
};

std::vector<std::string> xattr_names(int fd) {
  ssize_t size = ::flistxattr(fd, nullptr, 0);
  if (size < 0) {
    if (errno == ENOTSUP) return {};
    throw CannotKeep{};
  }
  std::vector<char> list(static_cast<std::size_t>(size));
  size = size > 0 ? ::flistxattr(fd, list.data(), list.size()) : 0;
  if (size < 0) throw CannotKeep{};
  std::vector<std::string> names;
  for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
    std::string name(list.data() + at);
    at += name.size() + 1;
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// Gives `to` exactly the extended attributes of `from` (POSIX access lists
// are stored as attributes, so they come along).
void copy_xattrs(int from, int to) {
  std::vector<std::string> wanted = xattr_names(from);
  for (const std::string& name : wanted) {
    ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (size < 0) throw CannotKeep{};
    std::vector<char> value(static_cast<std::size_t>(size));
    if (size > 0 && (size = ::fgetxattr(from, name.c_str(), value.data(), value.size())) < 0) throw CannotKeep{};
    if (::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0) throw CannotKeep{};
  }
  // Anything the new file was given on creation (a folder's default access
  // list) that the target did not have goes.
  for (const std::string& name : xattr_names(to)) {
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) continue;
    if (::fremovexattr(to, name.c_str()) != 0) throw CannotKeep{};
  }
}

void flush_folder(int folder) {
  // The rename has happened; a folder that cannot be flushed leaves it to
  // the system's own write-back.
  (void)::fsync(folder);
}

// The new content in a fresh file renamed over the target. `old` is the
// target when it exists. Throws CannotKeep (nothing changed, no helper
// left) when the new file cannot be given the target's owner, group or
// attributes.
void replace_by_rename(int folder, const std::string& name, const std::string& temporary, const UniqueFd& old,
                       const std::optional<struct stat>& info, std::string_view bytes) {
  clear_own_helper(folder, temporary);
  // Private from the start when it will take an existing file's place; a
  // new file is created with the usual permissions of a new file.
  UniqueFd out(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        info ? 0600 : 0666));
  if (!out) fail_errno(errno);
  HelperGuard guard(folder, temporary);
  if (info) {
    if (::fchown(out.get(), info->st_uid, info->st_gid) != 0) throw CannotKeep{};
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(out.get(), info->st_mode & 07777) != 0) fail_errno(errno);
    copy_xattrs(old.get(), out.get());
  }
  if (int error = write_all_at(out.get(), bytes.data(), bytes.size(), 0)) fail_errno(error);
  if (::fsync(out.get()) != 0) fail_errno(errno);
  if (out.close() != 0) fail_errno(errno);
  if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) fail_errno(errno);
  guard.keep();
  flush_folder(folder);
}

// The new content written into the target itself, after its old content
// was copied to a private backup; the backup is put back when the writing
// fails.
void write_in_place(int folder, const std::string& name, const std::string& backup, const UniqueFd& old,
                    const struct stat& info, std::string_view bytes) {
  UniqueFd target(::openat(folder, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!target) fail_errno(errno);
  struct stat now {};
  if (::fstat(target.get(), &now) != 0) fail_errno(errno);
  if (now.st_dev != info.st_dev || now.st_ino != info.st_ino)
    throw ReplaceError("the file was replaced while it was being saved; save it again");

  clear_own_helper(folder, backup);
  UniqueFd copy(::openat(folder, backup.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!copy) fail_errno(errno);
  HelperGuard guard(folder, backup);
  if (int error = copy_content(old.get(), copy.get())) fail_errno(error);
  if (::fsync(copy.get()) != 0) fail_errno(errno);

  int error = write_all_at(target.get(), bytes.data(), bytes.size(), 0);
  if (error == 0 && ::ftruncate(target.get(), static_cast<off_t>(bytes.size())) != 0) error = errno;
  if (error == 0 && ::fsync(target.get()) != 0) error = errno;
  if (error != 0) {
    if (copy_content(copy.get(), target.get()) == 0 && ::fsync(target.get()) == 0) fail_errno(error);
    // The backup is now the only whole copy of the old content: it stays.
    guard.keep();
    throw ReplaceError(std::string(std::strerror(error)) + "; the file could not be restored, its previous content is in " +
                       backup);
  }
}

void replace_in_folder(int folder, const std::string& name, std::string_view bytes) {
  struct stat folder_info {};
  if (::fstat(folder, &folder_info) != 0) fail_errno(errno);
  TargetLock lock(std::to_string(folder_info.st_dev) + ":" + std::to_string(folder_info.st_ino) + "/" + name);

  remove_stale_helpers(folder, name);

  // The target as it is now, never through a link.
  UniqueFd old(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  std::optional<struct stat> info;
  if (old) {
    struct stat target_info {};
    if (::fstat(old.get(), &target_info) != 0) fail_errno(errno);
    if (S_ISDIR(target_info.st_mode)) throw ReplaceError("path is a directory");
    if (!S_ISREG(target_info.st_mode)) throw ReplaceError("path is not a file");
    info = target_info;
  } else if (errno == ELOOP) {
    throw ReplaceError(kNotAuthorizedToSave);
  } else if (errno != ENOENT) {
    fail_errno(errno);
  }
  if (info && (info->st_mode & S_IWUSR) == 0) throw ReplaceError(kFileIsReadOnly);

  const pid_t pid = ::getpid();
  if (!info || info->st_nlink <= 1) {
    try {
      replace_by_rename(folder, name, helper_name_for(name, kTemporaryMarker, pid), old, info, bytes);
      return;
    } catch (const CannotKeep&) {
      // Written in place below, which keeps everything.
    }
  }
  write_in_place(folder, name, helper_name_for(name, kBackupMarker, pid), old, *info, bytes);
}

std::string beside(const std::string& target, std::string_view marker) {
  std::filesystem::path path(target);
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  return (folder / helper_name_for(path.filename().string(), marker, ::getpid())).string();
}

}  // namespace

std::string helper_name_for(const std::string& name, std::string_view marker, pid_t pid) {
  std::string helper = long_stem(name) + std::string(marker) + std::to_string(pid);
  if (helper.size() <= kNameMax) return helper;
  return short_stem(name) + std::string(marker) + std::to_string(pid);
}

std::string backup_path_for(const std::string& target) { return beside(target, kBackupMarker); }
std::string temporary_path_for(const std::string& target) { return beside(target, kTemporaryMarker); }

void replace_file(const std::string& target, std::string_view bytes) {
  std::filesystem::path path(target);
  std::string name = path.filename().string();
  if (name.empty() || name == "." || name == ".." || !utf8_valid(name)) throw ReplaceError("path has no file name");
  std::filesystem::path folder_path = path.parent_path();
  if (folder_path.empty()) folder_path = ".";
  UniqueFd folder(open_without_links(folder_path.string(), O_RDONLY | O_DIRECTORY));
  if (!folder) {
    if (errno == ELOOP) throw ReplaceError(kNotAuthorizedToSave);
    fail_errno(errno);
  }
  replace_in_folder(folder.get(), name, bytes);
}

}  // namespace paperlark
