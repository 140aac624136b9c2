// Decoding single-byte encodings (windows-1252, KOI8-R, ...) to UTF-8 in one
// pass over the input: runs of ASCII are copied a vector at a time and only
// the bytes with the high bit set are looked up in the encoding's table.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/text/utf8_validate.h"

namespace paperlark {

// The UTF-8 form of each of the 256 byte values of an encoding.
struct SingleByteUtf8 {
  std::array<std::array<char, 4>, 256> utf8{};  // padded with zeros
  // The length of utf8[b] (1 to 3), plus kUnmapped when the byte has no
  // character and decodes to U+FFFD.
  std::array<unsigned char, 256> info{};
  static constexpr unsigned char kUnmapped = 0x80;
  static constexpr unsigned char kLengthMask = 0x07;
  // For vector lookups, the values 80..FF by row: high[j][b - 0x80] is
  // byte j of utf8[b] (zero past its length) for j = 0..2, and high[3][...]
  // is nonzero for an unmapped byte.
  std::array<std::array<unsigned char, 128>, 4> high{};
};

// The table for an encoding given by the code point of each byte value
// (U+FFFD for a byte without a character). Bytes 0..7F must be ASCII.
SingleByteUtf8 make_single_byte_utf8(const std::array<char32_t, 256>& to_unicode);

// The number of bytes with the high bit set.
std::size_t count_high_bytes(std::string_view bytes, SimdLevel level = best_simd_level());

// Appends the decoded text to `out`; true when some byte had no character
// and became U+FFFD. `high_bytes`, when known, is count_high_bytes(bytes):
// it bounds the output, which is reserved in one piece. The level must be
// one the processor supports.
bool decode_single_byte_append(std::string_view bytes, const SingleByteUtf8& table, std::string& out,
                               std::size_t high_bytes, SimdLevel level = best_simd_level());
bool decode_single_byte_append(std::string_view bytes, const SingleByteUtf8& table, std::string& out,
                               SimdLevel level = best_simd_level());

}  // namespace paperlark
