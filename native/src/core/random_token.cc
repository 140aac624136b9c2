/*
 * Fills a buffer from getrandom, resuming at the filled offset after short reads and retrying on
 * EINTR, then writes each byte as two lower-case hex digits, high nibble first: byte 0xa7 becomes
 * "a7", so n bytes give 2n characters.
 */
#include "core/random_token.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace paperlark {

std::string random_hex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  std::size_t filled = 0;
  while (filled < bytes) {
    ssize_t got = getrandom(buffer.data() + filled, bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("the system random source failed");
    }
    filled += static_cast<std::size_t>(got);
  }
  static const char* const kHex = "0123456789abcdef";
  std::string text;
  text.reserve(bytes * 2);
  for (unsigned char b : buffer) {
    text.push_back(kHex[b >> 4]);
    text.push_back(kHex[b & 15]);
  }
  return text;
}

}  // namespace paperlark
