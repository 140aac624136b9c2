#include "core/text/single_byte_decode.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>
#include <vector>

namespace paperlark {
namespace {

std::string utf8_of(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// The code point of each byte in the C library's version of an encoding;
// U+FFFD for bytes it does not map.
std::array<char32_t, 256> iconv_table(const char* name) {
  std::array<char32_t, 256> table{};
  iconv_t cd = iconv_open("UTF-32LE", name);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    char32_t out = 0;
    char* in_ptr = &in;
    char* out_ptr = reinterpret_cast<char*>(&out);
    std::size_t in_left = 1, out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    bool ok = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<std::size_t>(-1) && in_left == 0;
    table[b] = ok ? out : 0xFFFD;
  }
  iconv_close(cd);
  return table;
}

struct Encoding {
  const char* name;
  std::array<char32_t, 256> to_unicode;
};

// Encodings whose high bytes become two-byte characters only (Latin-1,
// KOI8-R's letters), mix in three-byte ones (windows-1252's punctuation),
// are mostly three-byte (Thai), or leave bytes unmapped.
std::vector<Encoding> encodings() {
  std::vector<Encoding> list;
  std::array<char32_t, 256> latin1{};
  for (int b = 0; b < 256; ++b) latin1[b] = static_cast<char32_t>(b);
  list.push_back({"ISO-8859-1", latin1});
  for (const char* name : {"WINDOWS-1252", "KOI8-R", "WINDOWS-1251", "CP874"}) list.push_back({name, iconv_table(name)});
  return list;
}

// Bytes with the given share of high bytes (percent); the others ASCII,
// NUL included.
std::string random_bytes(std::mt19937& rng, std::size_t length, unsigned percent_high) {
  std::string bytes(length, '\0');
  for (char& c : bytes)
    c = static_cast<char>(rng() % 100 < percent_high ? 0x80 + rng() % 128 : rng() % 128);
  return bytes;
}

TEST(SingleByteDecode, EveryLevelMatchesByteByByteDecoding) {
  std::mt19937 rng(1252);
  const unsigned shares[] = {0, 1, 5, 20, 60, 100};
  // Short inputs, lengths around the 64-byte blocks and the two blocks
  // the vector loops stop short of the end, and inputs of several pieces.
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n < 300; n += 1 + n / 16) lengths.push_back(n);
  for (std::size_t n : {127u, 128u, 129u, 191u, 192u, 193u, 65535u, 65536u, 65537u, 200000u}) lengths.push_back(n);
  for (const Encoding& encoding : encodings()) {
    SingleByteUtf8 table = make_single_byte_utf8(encoding.to_unicode);
    for (std::size_t length : lengths) {
      for (unsigned share : shares) {
        std::string bytes = random_bytes(rng, length, share);
        std::string expected = "kept ";
        bool expected_lossy = false;
        std::size_t high = 0;
        for (unsigned char b : bytes) {
          expected += utf8_of(encoding.to_unicode[b]);
          expected_lossy |= encoding.to_unicode[b] == 0xFFFD;
          high += b >> 7;
        }
        for (SimdLevel level : supported_simd_levels()) {
          std::string out = "kept ";
          bool lossy = decode_single_byte_append(bytes, table, out, level);
          ASSERT_EQ(out, expected) << encoding.name << " " << simd_level_name(level) << " length " << length
                                   << " share " << share;
          ASSERT_EQ(lossy, expected_lossy) << encoding.name << " " << simd_level_name(level) << " length " << length;
          ASSERT_EQ(count_high_bytes(bytes, level), high) << simd_level_name(level) << " length " << length;
        }
      }
    }
  }
}

// Text of the kind the vector paths see most: words with an accented
// letter every few dozen bytes, and three-byte punctuation in some blocks
// only, so that block after block switches between the ways of decoding.
TEST(SingleByteDecode, LatinProseWithPunctuation) {
  std::array<char32_t, 256> to_unicode = iconv_table("WINDOWS-1252");
  SingleByteUtf8 table = make_single_byte_utf8(to_unicode);
  std::mt19937 rng(3);
  const std::string words[] = {"caf\xE9", "cr\xE8me", "na\xEFve", "\x80", "\x96", "\x93quoted\x94", "plain",
                               "text", "and", "more", "\xDF", "\xFF", "\xA0"};
  std::string bytes;
  while (bytes.size() < 150000) {
    bytes += words[rng() % std::size(words)];
    bytes += rng() % 9 == 0 ? "\r\n" : " ";
  }
  std::string expected;
  for (unsigned char b : bytes) expected += utf8_of(to_unicode[b]);
  for (SimdLevel level : supported_simd_levels()) {
    std::string out;
    EXPECT_FALSE(decode_single_byte_append(bytes, table, out, level));
    EXPECT_EQ(out, expected) << simd_level_name(level);
  }
}

}  // namespace
}  // namespace paperlark
