/*
 * Implements the desktop-free rules: link checking, natural ordering, font family extraction,
 * bitmap conversion and the program search. The helpers in the anonymous namespace decode UTF-8,
 * trim Unicode white space and read or write little-endian fields for these functions, and none of
 * them throws. Every function works only on its arguments, except find_program, which checks files
 * on disk.
 */
#include "commands/external/external_rules.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "core/text/ascii.h"
#include "core/text/unicode_text.h"

namespace paperlark {

namespace {

// The code points of the Unicode White_Space property.
bool is_unicode_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Decodes the code point at `i` (well-formed UTF-8 only); its length in
// `len`, or 0 when the bytes there are not well-formed.
std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t& len) {
  // len stays 0 on every path that fails, and callers test it rather than the returned value.
  len = 0;
  auto c = static_cast<unsigned char>(s[i]);
  std::size_t n;
  std::uint32_t cp;
  if (c < 0x80) {
    len = 1;
    return c;
  } else if ((c & 0xE0) == 0xC0) {
    // The lead byte keeps only its payload bits: 0xC3 gives 0x03, the continuation 0xA9 adds 0x29,
    // so C3 A9 decodes to (0x03 << 6) | 0x29 = 0xE9 with length 2.
    n = 2, cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the string counts as ill-formed.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    auto cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  len = n;
  return cp;
}

std::string_view trim_start(std::string_view s) {
  std::size_t i = 0;
  // Stops at the first non-space or ill-formed byte, so trimming never steps over bytes it cannot
  // decode.
  while (i < s.size()) {
    std::size_t len;
    std::uint32_t cp = decode_at(s, i, len);
    if (len == 0 || !is_unicode_space(cp)) break;
    i += len;
  }
  return s.substr(i);
}

std::string_view trim_end(std::string_view s) {
  for (;;) {
    // Step back to the start of the last code point.
    std::size_t start = s.size();
    while (start > 0 && (static_cast<unsigned char>(s[start - 1]) & 0xC0) == 0x80) --start;
    // Only continuation bytes are left, or nothing: the text is returned as it is.
    if (start == 0) return s;
    --start;
    std::size_t len;
    std::uint32_t cp = decode_at(s, start, len);
    // The decoded sequence must end exactly at the string's end; otherwise the trailing bytes are
    // stray continuation bytes and trimming stops.
    if (len == 0 || start + len != s.size() || !is_unicode_space(cp)) return s;
    s = s.substr(0, start);
  }
}

std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Little-endian writers and readers for bitmap fields; le16 and le32 expect `at` plus the field
// width to lie within the string.
void put_le16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put_le32(std::string& out, std::uint32_t v) {
  put_le16(out, v & 0xFFFF);
  put_le16(out, v >> 16);
}
std::uint32_t le16(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}
std::uint32_t le32(std::string_view s, std::size_t at) { return le16(s, at) | (le16(s, at + 2) << 16); }

}  // namespace

std::optional<std::string> external_link_target(std::string_view url) {
  std::string_view address = trim_start(url);
  // A NUL would end the address early on its way to the desktop.
  if (address.find('\0') != std::string_view::npos) return std::nullopt;
  std::string lower = ascii_lower(address);
  for (std::string_view scheme : {"http://", "https://", "mailto:"})
    if (lower.starts_with(scheme)) return std::string(address);
  return std::nullopt;
}

int natural_compare(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    // Digit runs on both sides compare by value: leading zeros are skipped and a longer
    // significant run is larger, so "a010" against "a9" compares "10" with "9", lengths 2 and 1,
    // and comes after.
    if (is_digit(a[i]) && is_digit(b[j])) {
      std::size_t a_end = i;
      while (a_end < a.size() && is_digit(a[a_end])) ++a_end;
      std::size_t b_end = j;
      while (b_end < b.size() && is_digit(b[b_end])) ++b_end;
      std::size_t a_sig = i;
      while (a_sig < a_end && a[a_sig] == '0') ++a_sig;
      std::size_t b_sig = j;
      while (b_sig < b_end && b[b_sig] == '0') ++b_sig;
      std::size_t a_len = a_end - a_sig;
      std::size_t b_len = b_end - b_sig;
      if (a_len != b_len) return a_len < b_len ? -1 : 1;
      int digits = a.substr(a_sig, a_len).compare(b.substr(b_sig, b_len));
      if (digits != 0) return digits < 0 ? -1 : 1;
      // Equal values then compare by their leading zeros, so "7" comes before "07".
      std::size_t a_zeros = a_sig - i;
      std::size_t b_zeros = b_sig - j;
      if (a_zeros != b_zeros) return a_zeros < b_zeros ? -1 : 1;
      i = a_end;
      j = b_end;
      continue;
    }
    // Other bytes compare one by one after ASCII lower-casing, as unsigned values, so bytes above
    // 0x7F sort after all ASCII.
    auto ca = static_cast<unsigned char>(ascii_lower(a[i]));
    auto cb = static_cast<unsigned char>(ascii_lower(b[j]));
    if (ca != cb) return ca < cb ? -1 : 1;
    ++i;
    ++j;
  }
  // When one side runs out first, the longer text comes after.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

void sort_natural_unique(std::vector<std::string>& texts) {
  // Ties in natural order fall back to byte order, making the order total; exact duplicates then
  // sit side by side, which std::unique needs to remove them.
  std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
    int order = natural_compare(a, b);
    return order != 0 ? order < 0 : a < b;
  });
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

std::string font_family_name(std::string_view font_name) {
  // Longer suffixes stand before their shorter tails (" Bold Italic" before " Italic"), since the
  // first match in list order wins each round.
  static constexpr std::string_view kSuffixes[] = {
      " Bold Italic", " Bold Oblique", " Semibold Italic", " SemiBold Italic", " Semilight Italic",
      " SemiLight Italic", " Light Italic", " Medium Italic", " Regular Italic", " Bold", " Oblique",
      " Italic", " Semibold", " SemiBold", " Semilight", " SemiLight", " Regular", " Medium", " Light"};
  // Everything from the first " (" on is dropped; when there is none, find gives npos and the name
  // is kept whole.
  std::string_view name = font_name.substr(0, font_name.find(" ("));
  name = trim(name);
  while (!name.empty() && name.front() == '@') name.remove_prefix(1);
  name = trim(name);
  bool stripped = true;
  while (stripped) {
    stripped = false;
    for (std::string_view suffix : kSuffixes) {
      // A suffix goes only when at least two bytes would remain, so "A Bold" stays whole; after a
      // strip the scan restarts, so "Foo Bold Regular" loses " Regular" and then " Bold".
      if (name.ends_with(suffix) && name.size() - suffix.size() >= 2) {
        name = trim(name.substr(0, name.size() - suffix.size()));
        stripped = true;
        break;
      }
    }
  }
  return std::string(name);
}

std::vector<std::string> font_families(const std::vector<std::string>& font_names) {
  // Keys are the Unicode lower-cased families, and try_emplace keeps the first spelling seen, so
  // "DejaVu Sans" followed by "Dejavu sans" leaves "DejaVu Sans".
  std::map<std::string, std::string> by_key;  // byte order of the keys
  for (const std::string& font : font_names) {
    std::string family = font_family_name(font);
    if (family.empty()) continue;
    by_key.try_emplace(unicode_lower(family), std::move(family));
  }
  std::vector<std::string> out;
  out.reserve(by_key.size());
  for (auto& [key, family] : by_key) out.push_back(std::move(family));
  return out;
}

std::optional<std::string> bmp_from_dib(std::string_view dib) {
  constexpr std::uint64_t kFileHeader = 14;
  constexpr std::uint32_t kInfoHeader = 40;
  // Headers from 52 bytes on (version 2 to 5) carry the colour masks
  // themselves; only the plain 40-byte header is followed by them.
  constexpr std::uint32_t kHeaderWithMasks = 52;
  // The plain 40-byte header is the smallest accepted, and the size the header gives itself must
  // fit within the data.
  if (dib.size() < kInfoHeader) return std::nullopt;
  std::uint32_t header = le32(dib, 0);
  if (header < kInfoHeader || header > dib.size()) return std::nullopt;
  // Bit count, compression and colours used sit at fixed offsets of the info header.
  std::uint32_t bit_count = le16(dib, 14);
  std::uint32_t compression = le32(dib, 16);
  std::uint32_t colours_used = le32(dib, 32);

  std::uint64_t masks = 0;
  if (header < kHeaderWithMasks) {
    if (compression == 3) masks = 12;       // red, green, blue bit fields
    else if (compression == 6) masks = 16;  // and alpha
  }
  // Up to 8 bits per pixel a zero count means a full palette of 2^bits entries; above that only
  // the stated count is used. An 8-bit image with count 0 gets 256 entries of 4 bytes.
  std::uint64_t palette = bit_count <= 8 ? (colours_used != 0 ? colours_used : (1ull << bit_count)) : colours_used;
  // The pixel offset includes the file header: a 40-byte header, no masks and 256 colours give 14
  // + 40 + 1024 = 1078.
  std::uint64_t offset = kFileHeader + header + masks + 4 * palette;
  std::uint64_t total = kFileHeader + dib.size();
  // Refused when the pixels would start past the end of the file, or when the file size does not
  // fit its 32-bit field.
  if (offset > total || total > 0xFFFFFFFFull) return std::nullopt;

  std::string bmp;
  bmp.reserve(total);
  // File header: the signature, the total size, two reserved 16-bit fields written as one zero
  // word, then the pixel offset.
  bmp += "BM";
  put_le32(bmp, static_cast<std::uint32_t>(total));
  put_le32(bmp, 0);
  put_le32(bmp, static_cast<std::uint32_t>(offset));
  bmp.append(dib);
  return bmp;
}

std::string dib_from_pixels(int width, int height, int channels, int stride, const unsigned char* pixels) {
  // Negative sizes count as zero, giving a header with no pixels.
  std::uint32_t w = static_cast<std::uint32_t>(std::max(width, 0));
  std::uint32_t h = static_cast<std::uint32_t>(std::max(height, 0));
  std::string dib;
  dib.reserve(40 + std::size_t{w} * h * 4);
  put_le32(dib, 40);         // header size
  put_le32(dib, w);          // width
  put_le32(dib, h);          // height: positive, rows bottom-up
  put_le16(dib, 1);          // planes
  put_le16(dib, 32);         // bits per pixel
  put_le32(dib, 0);          // uncompressed
  put_le32(dib, w * h * 4);  // image size
  put_le32(dib, 2835);       // 72 dpi, horizontally
  put_le32(dib, 2835);       // and vertically
  put_le32(dib, 0);          // colours used
  put_le32(dib, 0);          // important colours
  // Rows are written last to first, turning the top-down input into the bottom-up order that a
  // positive height declares.
  for (std::uint32_t row = h; row-- > 0;) {
    const unsigned char* p = pixels + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
    for (std::uint32_t x = 0; x < w; ++x, p += channels) {
      // Each pixel is stored as blue, green, red, alpha; three-channel input gets full alpha 0xFF.
      dib += static_cast<char>(p[2]);
      dib += static_cast<char>(p[1]);
      dib += static_cast<char>(p[0]);
      dib += static_cast<char>(channels == 4 ? p[3] : 0xFF);
    }
  }
  return dib;
}

std::optional<std::string> find_program(const std::vector<std::string>& programs, std::string_view search_path) {
  // Each program is sought through the whole path before the next is tried, so the order of
  // `programs` outranks the order of the folders.
  for (const std::string& program : programs) {
    std::size_t start = 0;
    // `<=` lets an empty entry after a final colon be visited too; end + 1 past the size ends the
    // loop.
    while (start <= search_path.size()) {
      std::size_t end = search_path.find(':', start);
      if (end == std::string_view::npos) end = search_path.size();
      std::string_view folder = search_path.substr(start, end - start);
      // An empty entry would mean the current folder: never searched.
      if (!folder.empty() && folder.front() == '/') {
        std::filesystem::path candidate = std::filesystem::path(folder) / program;
        std::error_code ec;
        // The candidate must be a regular file the process may execute; a folder with the
        // program's name does not count.
        if (std::filesystem::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
          return candidate.string();
      }
      start = end + 1;
    }
  }
  return std::nullopt;
}

}  // namespace paperlark
