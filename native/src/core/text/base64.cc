/*
 * Converts bytes to standard padded Base64 text and back: encoding looks characters up in the
 * alphabet, decoding in a 256-entry reverse table derived from it at compile time. Encoding cannot
 * fail; decoding throws std::invalid_argument on a bad length, character or padding.
 */
#include "core/text/base64.h"

#include <array>
#include <stdexcept>

namespace paperlark {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> make_values() {
  std::array<signed char, 256> values{};
  // Bytes outside the alphabet, '=' included, stay -1, which the decoder rejects.
  for (auto& v : values) v = -1;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return values;
}
constexpr std::array<signed char, 256> kValues = make_values();

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Four characters per started group of three bytes: 5 bytes give (5 + 2) / 3 * 4 = 8.
  out.resize((bytes.size() + 2) / 3 * 4);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0, o = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  // One or two leftover bytes make a last group ended by '=': "Ma" gives v = 0x4D6100 and the text
  // "TWE=".
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = in[i] << 16;
    if (rest == 2) v |= in[i + 1] << 8;
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out[o++] = '=';
  }
  return out;
}

std::string base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) throw std::invalid_argument("invalid Base64 length " + std::to_string(text.size()));
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int padding = 0;
    unsigned v = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      unsigned char c = static_cast<unsigned char>(text[i + k]);
      // '=' is padding only in the final group, at its fourth place, or at its third when the
      // fourth is also '='; shifting in zeros keeps the decoded bytes in place.
      if (c == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
        ++padding;
        v <<= 6;
        continue;
      }
      if (kValues[c] < 0 || padding > 0) {
        throw std::invalid_argument("invalid Base64 character at offset " + std::to_string(i + k));
      }
      v = (v << 6) | static_cast<unsigned>(kValues[c]);
    }
    out.push_back(static_cast<char>((v >> 16) & 0xFF));
    if (padding < 2) out.push_back(static_cast<char>((v >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(v & 0xFF));
    // Bits beyond the last byte must be zero in canonical text.
    if ((padding == 1 && (v & 0xFF) != 0) || (padding == 2 && (v & 0xFFFF) != 0)) {
      throw std::invalid_argument("invalid Base64 padding at offset " + std::to_string(i));
    }
  }
  return out;
}

}  // namespace paperlark
