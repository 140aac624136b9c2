#include "core/files/bounded_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/files/granted_file.h"
#include "core/files/unique_fd.h"

namespace paperlark {

namespace {

// The size of each read. Each piece is zero-filled just before the read
// fills it (a string cannot grow without initialising its bytes), which
// costs little while the piece is in the processor's cache, and handed to
// `on_read` right after, while it still is.
constexpr std::size_t kReadPiece = 256 * 1024;

[[noreturn]] void fail_errno(int error) { throw ReadError(std::strerror(error), false); }

}  // namespace

std::string read_bounded(const std::string& path, std::uint64_t size_hint, std::uint64_t limit,
                         const std::string& too_large_message, const OnRead& on_read) {
  // Opened once without links: a link swapped in since the path was checked
  // is refused rather than followed; a FIFO or device is never read.
  UniqueFd file(open_without_links(path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!file) fail_errno(errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) fail_errno(errno);
  if (!S_ISREG(info.st_mode)) throw ReadError("path is not a file", false);
  return read_bounded(file.get(), size_hint, limit, too_large_message, on_read);
}

std::string read_bounded(int fd, std::uint64_t size_hint, std::uint64_t limit, const std::string& too_large_message,
                         const OnRead& on_read) {
  std::string bytes;
  // One byte more than expected: the read that finds the end of the file
  // needs room, and a file that grew shows up as filling it.
  bytes.reserve(static_cast<std::size_t>(std::min(size_hint, limit) + 1));
  while (true) {
    const std::size_t filled = bytes.size();
    if (filled == bytes.capacity()) {
      if (filled > limit) break;
      bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(filled * 2, limit + 1)));
    }
    const std::size_t piece = std::min(kReadPiece, bytes.capacity() - filled);
    bytes.resize(filled + piece);
    ssize_t got = ::read(fd, bytes.data() + filled, piece);
    bytes.resize(filled + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0) {
      if (errno == EINTR) continue;
      fail_errno(errno);
    }
    if (got == 0) break;
    if (on_read) on_read(std::string_view(bytes));
  }
  if (bytes.size() > limit) throw ReadError(too_large_message, true);
  return bytes;
}

}  // namespace paperlark
