// Reading a whole file into memory without trusting its size: a file that
// grows past the limit while it is read is refused, not read without bound.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace paperlark {

// A failed bounded read: the system's text, or the caller's text for a
// file over the limit (too_large() tells which).
class ReadError : public std::runtime_error {
 public:
  ReadError(const std::string& message, bool too_large) : std::runtime_error(message), too_large_(too_large) {}
  bool too_large() const { return too_large_; }

 private:
  bool too_large_;
};

// Called after each read with the bytes so far (the buffer may have moved
// since the last call), so that they can be looked at while they are still
// in the processor's cache.
using OnRead = std::function<void(std::string_view filled)>;

// Reads the whole file at `path` (`size_hint` bytes expected, usually its
// size just checked) straight into the string that is returned. More than
// `limit` bytes fail with `too_large_message`; any system failure with the
// system's text.
// The file is opened without following a link anywhere in `path`, and must
// be a regular file ("path is not a file" otherwise).
std::string read_bounded(const std::string& path, std::uint64_t size_hint, std::uint64_t limit,
                         const std::string& too_large_message, const OnRead& on_read = {});

// The same for a file already open at `fd` (read from its current offset;
// `fd` stays open).
std::string read_bounded(int fd, std::uint64_t size_hint, std::uint64_t limit, const std::string& too_large_message,
                         const OnRead& on_read = {});

}  // namespace paperlark
