#include "core/files/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "core/text/utf8_validate.h"

namespace paperlark {

namespace {

[[noreturn]] void fail_errno(int error) { throw ReplaceError(std::strerror(error)); }

std::filesystem::path folder_of(const std::filesystem::path& target) {
  std::filesystem::path parent = target.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

std::string beside(const std::string& target, const char* marker) {
  std::filesystem::path path(target);
  std::string name = "." + path.filename().string() + marker + std::to_string(::getpid());
  return (folder_of(path) / name).string();
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting the result (a late write error shows up here).
  int close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// 0 on success, else the errno of the failed write.
int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Opens a helper file for writing, truncating a leftover regular file;
// a symbolic link planted under the name is refused.
int open_helper(const std::string& path, mode_t mode) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
}

void copy_to_backup(const std::string& target, const std::string& backup, mode_t mode) {
  Fd in(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) fail_errno(errno);
  Fd out(open_helper(backup, mode & 07777));
  if (out.get() < 0) fail_errno(errno);
  char buffer[1 << 16];
  while (true) {
    ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      fail_errno(errno);
    }
    if (got == 0) break;
    if (int error = write_all(out.get(), buffer, static_cast<std::size_t>(got))) fail_errno(error);
  }
  if (::fchmod(out.get(), mode & 07777) != 0) fail_errno(errno);
  if (out.close() != 0) fail_errno(errno);
}

void write_temporary(const std::string& temporary, std::string_view bytes, std::optional<mode_t> mode) {
  Fd out(open_helper(temporary, 0666));
  if (out.get() < 0) fail_errno(errno);
  if (int error = write_all(out.get(), bytes.data(), bytes.size())) fail_errno(error);
  if (mode && ::fchmod(out.get(), *mode & 07777) != 0) fail_errno(errno);
  if (::fsync(out.get()) != 0) fail_errno(errno);
  if (out.close() != 0) fail_errno(errno);
}

void flush_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The rename has happened; a folder that cannot be flushed leaves it to
  // the system's own write-back.
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string backup_path_for(const std::string& target) { return beside(target, ".pk-bak-"); }
std::string temporary_path_for(const std::string& target) { return beside(target, ".pk-tmp-"); }

void replace_file(const std::string& target, std::string_view bytes) {
  std::string name = std::filesystem::path(target).filename().string();
  if (name.empty() || !utf8_valid(name)) throw ReplaceError("path has no file name");
  const std::string backup = backup_path_for(target);
  const std::string temporary = temporary_path_for(target);

  struct stat info {};
  std::optional<mode_t> mode;
  if (::stat(target.c_str(), &info) == 0) mode = info.st_mode;

  try {
    if (mode) copy_to_backup(target, backup, *mode);
  } catch (...) {
    ::unlink(backup.c_str());
    throw;
  }
  try {
    write_temporary(temporary, bytes, mode);
    if (::rename(temporary.c_str(), target.c_str()) != 0) fail_errno(errno);
  } catch (...) {
    ::unlink(temporary.c_str());
    if (mode) ::unlink(backup.c_str());
    throw;
  }
  flush_folder(folder_of(target));
  if (mode) ::unlink(backup.c_str());
}

}  // namespace paperlark
