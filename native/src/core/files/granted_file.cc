/*
 * Turns a path the page names into a granted canonical path, and opens granted files without
 * following symbolic links. The authorize functions resolve the path through PathBroker, refuse it
 * unless it is granted, and then refuse canonical bytes that are not UTF-8. open_without_links
 * asks the kernel's openat2 to refuse links in one call. Where that call is unavailable it falls
 * back to open_without_links_by_walk, which opens one component at a time with O_NOFOLLOW.
 * open_granted_file opens through it and checks that the descriptor names a regular file.
 */
#include "core/files/granted_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "core/files/path_broker.h"
#include "core/text/text_encoding.h"

namespace paperlark {

namespace {

// The display text is built only from valid UTF-8, so it names the same file as the canonical
// bytes.
GrantedPath checked(const std::string& canonical) {
  if (!utf8_valid(canonical)) throw BrokerError(kPathNotText);
  return GrantedPath{canonical, PathBroker::display_path(canonical)};
}

// Splits on '/', dropping empty and "." parts but keeping "..". For example, "/a//./b/" gives
// {"a", "b"}. The loop runs while at equals the size, so a final component with no slash after it
// is still taken.
std::vector<std::string> components_of(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    at = slash + 1;
  }
  return parts;
}

}  // namespace

GrantedPath authorize_existing_file(PathBroker& broker, const std::string& path) {
  std::string canonical = PathBroker::canonical_existing_file(path);
  if (!broker.is_granted(canonical)) throw BrokerError(kNotAuthorizedToOpen);
  return checked(canonical);
}

GrantedPath authorize_save_target(PathBroker& broker, const std::string& path) {
  std::string canonical = PathBroker::resolve_save_target(path);
  if (!broker.is_granted(canonical)) throw BrokerError(kNotAuthorizedToSave);
  return checked(canonical);
}

int open_without_links_by_walk(const std::string& path, int flags, mode_t mode) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  std::vector<std::string> parts = components_of(path);
  // The walk starts at the root for an absolute path and at the current folder otherwise. O_PATH
  // descriptors are enough to look up the next component.
  UniqueFd folder(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return -1;
  // A path of only slashes and dots, such as "/" or "./.", opens the starting folder itself.
  if (parts.empty()) return ::openat(folder.get(), ".", flags | O_CLOEXEC, mode);
  // Every component but the last must be a real directory. It is opened with O_PATH and
  // O_NOFOLLOW, so a link is opened as itself and then refused by its type with ELOOP.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    UniqueFd next(::openat(folder.get(), parts[i].c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return -1;
    struct stat info {};
    if (::fstat(next.get(), &info) != 0) return -1;
    if (!S_ISDIR(info.st_mode)) {
      errno = S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR;
      return -1;
    }
    folder = std::move(next);
  }
  // The last component gets the caller's flags plus O_NOFOLLOW. Without O_PATH, a link there makes
  // the open fail.
  UniqueFd last(::openat(folder.get(), parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!last) {
    // A link opened with O_DIRECTORY reports ENOTDIR; call it what it is.
    struct stat info {};
    if (errno == ENOTDIR && ::fstatat(folder.get(), parts.back().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode))
      errno = ELOOP;
    return -1;
  }
  if (flags & O_PATH) {
    // With O_PATH a link itself can be opened; it is refused all the same.
    struct stat info {};
    if (::fstat(last.get(), &info) != 0) return -1;
    if (S_ISLNK(info.st_mode)) {
      errno = ELOOP;
      return -1;
    }
  }
  return last.release();
}

int open_without_links(const std::string& path, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  // The mode is passed only when the flags can create a file, because openat2 rejects a nonzero
  // mode otherwise.
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  // Any link in any component fails with ELOOP, the same errno the walk reports.
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  // Kernels before 5.6, and sandboxes that filter the call, do not have it.
  if (errno == ENOSYS || errno == EPERM || errno == E2BIG) return open_without_links_by_walk(path, flags, mode);
  return -1;
}

OpenedFile open_granted_file(const GrantedPath& granted) {
  OpenedFile file;
  file.fd = UniqueFd(open_without_links(granted.canonical, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!file.fd) {
    // ELOOP means a link now stands where the grant had none, so it is reported as unauthorized
    // rather than as a system error.
    if (errno == ELOOP) throw BrokerError(kNotAuthorizedToOpen);
    throw std::system_error(errno, std::generic_category());
  }
  // Type and size are taken from the open descriptor, so they describe the same file that later
  // reads use.
  if (::fstat(file.fd.get(), &file.info) != 0) throw std::system_error(errno, std::generic_category());
  if (!S_ISREG(file.info.st_mode)) throw BrokerError("path is not a file");
  return file;
}

}  // namespace paperlark
