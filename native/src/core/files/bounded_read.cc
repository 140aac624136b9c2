#include "core/files/bounded_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail_errno(errno);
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
      int error = errno;
      ::close(fd);
      fail_errno(error);
    }
    if (got == 0) break;
    if (on_read) on_read(std::string_view(bytes));
  }
  ::close(fd);
  if (bytes.size() > limit) throw ReadError(too_large_message, true);
  return bytes;
}

}  // namespace paperlark
