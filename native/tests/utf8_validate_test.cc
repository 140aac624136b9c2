#include "core/text/utf8_validate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace paperlark {
namespace {

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

// Where a sequence is put in its buffer: at the start, across the edge of
// a 32-byte and of a 64-byte vector, at the very end, and deep inside.
const std::size_t kOffsets[] = {0, 1, 30, 31, 61, 62, 63, 64, 127, 200};

TEST(Utf8Validate, EdgeCasesAtEveryLevelAndPosition) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"\xC2\x80", true},
      {"\xDF\xBF", true},
      {"\xE0\xA0\x80", true},
      {"\xED\x9F\xBF", true},  // U+D7FF, just below the surrogates
      {"\xEE\x80\x80", true},  // U+E000, just above them
      {"\xEF\xBF\xBF", true},
      {"\xEF\xBB\xBF", true},  // byte-order mark
      {"\xF0\x90\x80\x80", true},
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
      {"\xC0\x80", false},  // overlong two-byte forms
      {"\xC1\xBF", false},
      {"\xE0\x9F\xBF", false},      // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", false},  // overlong four-byte form
      {"\xED\xA0\x80", false},      // surrogates
      {"\xED\xBF\xBF", false},
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xF7\xBF\xBF\xBF", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"\xFE", false},
      {"\xFF", false},
      {"\x80", false},  // stray continuation bytes
      {"\xBF", false},
      {"\xC3\xA9\xA9", false},
      {"\xE2\x82\xAC\x80", false},
      {"\xF0\x9F\x98\x80\x80", false},
      {"\xC3", false},  // cut short
      {"\xE2\x82", false},
      {"\xF0\x9F\x98", false},
      {"\xE2\x41\x82", false},  // a lead byte followed by ASCII
      {"\xF0\x9F\x41\x80", false},
  };
  for (SimdLevel level : supported_simd_levels()) {
    for (const auto& c : cases) {
      for (std::size_t offset : kOffsets) {
        std::string before(offset, 'a');
        // At the end of the buffer, then followed by more text: a cut-off
        // sequence must fail either way.
        EXPECT_EQ(utf8_valid(before + c.bytes, level), c.valid)
            << simd_level_name(level) << " at " << offset << ": " << hex(c.bytes);
        EXPECT_EQ(utf8_valid(before + c.bytes + std::string(100, 'z'), level), c.valid)
            << simd_level_name(level) << " at " << offset << " followed: " << hex(c.bytes);
      }
    }
  }
}

// Every pair of bytes, where a vector ends and at the end of the buffer,
// judged the same by every level.
TEST(Utf8Validate, AllBytePairsAgreeWithTheScalarCheck) {
  for (std::size_t offset : {std::size_t{31}, std::size_t{63}, std::size_t{126}}) {
    for (int pair = 0; pair < 0x10000; ++pair) {
      std::string bytes(offset, 'a');
      bytes += static_cast<char>(pair >> 8);
      bytes += static_cast<char>(pair & 0xFF);
      bool expected = utf8_valid(bytes, SimdLevel::scalar);
      std::string followed = bytes + "\xC3\xA9 and more";
      bool expected_followed = utf8_valid(followed, SimdLevel::scalar);
      for (SimdLevel level : supported_simd_levels()) {
        ASSERT_EQ(utf8_valid(bytes, level), expected) << simd_level_name(level) << ": " << hex(bytes.substr(offset));
        ASSERT_EQ(utf8_valid(followed, level), expected_followed)
            << simd_level_name(level) << " followed: " << hex(bytes.substr(offset));
      }
    }
  }
}

// Text of the usual kind, a few hundred bytes long, with one byte changed,
// dropped or added here and there.
std::string random_text(std::mt19937& rng) {
  static const std::vector<std::string> pieces = {
      "a", "plain ascii text ", "\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF",
      "\xF4\x8F\xBF\xBF", "\xE0\xA0\x80", "\xF0\x90\x80\x80", "\xD0\x96", "\xEF\xBB\xBF"};
  std::string text;
  std::size_t length = rng() % 400;
  while (text.size() < length) text += pieces[rng() % pieces.size()];
  switch (rng() % 4) {
    case 0:
      break;  // left valid
    case 1:
      if (!text.empty()) text[rng() % text.size()] = static_cast<char>(0x80 + rng() % 128);
      break;
    case 2:
      if (!text.empty()) text.erase(rng() % text.size(), 1);
      break;
    default:
      text.insert(rng() % (text.size() + 1), 1, static_cast<char>(0x80 + rng() % 128));
  }
  return text;
}

TEST(Utf8Validate, RandomTextAgreesWithTheScalarCheck) {
  std::mt19937 rng(20240611);
  int valid = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = random_text(rng);
    bool expected = utf8_valid(text, SimdLevel::scalar);
    valid += expected;
    for (SimdLevel level : supported_simd_levels())
      ASSERT_EQ(utf8_valid(text, level), expected) << simd_level_name(level) << ": " << hex(text);
  }
  // Both verdicts were well represented.
  EXPECT_GT(valid, 3000);
  EXPECT_LT(valid, 17000);
}

// Checking piece by piece, with cuts anywhere (within sequences too) and
// the buffer moving between calls, gives the verdict on the whole.
TEST(Utf8Validate, PieceByPieceMatchesTheWhole) {
  std::mt19937 rng(7);
  for (int round = 0; round < 5000; ++round) {
    std::string text = random_text(rng);
    for (SimdLevel level : supported_simd_levels()) {
      Utf8Validator validator(level);
      std::string buffer;
      while (buffer.size() < text.size()) {
        std::size_t piece = 1 + rng() % (round % 2 == 0 ? 4 : 150);
        std::string moved = buffer + text.substr(buffer.size(), piece);
        buffer.swap(moved);
        validator.advance(buffer);
      }
      ASSERT_EQ(validator.finish(buffer), utf8_valid(text, SimdLevel::scalar))
          << simd_level_name(level) << ": " << hex(text);
    }
  }
}

}  // namespace
}  // namespace paperlark
