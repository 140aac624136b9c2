/*
 * Tests the pure rules behind external actions: which link targets may leave the app, natural
 * ordering of file names, font family names taken from installed font names, wrapping bitmap data
 * into a BMP file, turning raw pixels into a bottom-up bitmap, and finding an image editor on a
 * search path. Each test feeds literal inputs to one function and compares the result exactly.
 * Only the image editor test touches the disk, in a temporary folder.
 */
#include "commands/external/external_rules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "test_support.h"

namespace paperlark {
namespace {

TEST(ExternalRules, OnlyWebAndMailLinksLeave) {
  // Only http, https and mailto targets come back, with the scheme matched in any case and the
  // rest kept as given. Leading ASCII and Unicode spaces are dropped, but text before the scheme
  // refuses the link. "http:/" and a bare "mailto" are refused. The NUL case is built with an
  // explicit length of 27 (19 for the URL, 1 NUL, 7 after it) so the bytes after the NUL stay in
  // the string, and the whole string is then refused.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"https://example.com/a?b", "https://example.com/a?b"},
      {"  \t\u00a0\u3000HTTPS://Example.com/Path", "HTTPS://Example.com/Path"},
      {"http://x", "http://x"},
      {"mailto:", "mailto:"},
      {"MailTo:someone@example.com", "MailTo:someone@example.com"},
      {"mailto", std::nullopt},
      {"http:/", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"data:text/html,<b>x</b>", std::nullopt},
      {"ftp://example.com", std::nullopt},
      {"/home/user/a.html", std::nullopt},
      {" x https://example.com", std::nullopt},
      {std::string("https://example.com\0 --evil", 27), std::nullopt},
      {"", std::nullopt},
  };
  // The input is printed on failure so the failing case can be told apart.
  for (const auto& [url, expected] : cases) EXPECT_EQ(external_link_target(url), expected) << url;
}

TEST(ExternalRules, NaturalOrder) {
  // Each pair must sort first before second. Digit runs compare by value ("img2" before "img10")
  // and letters ignore case. When two digit runs have equal value, the one with fewer zeros sorts
  // first, and this is decided at that run: "img2x.png" sorts before "img02.png" even though '.'
  // is below 'x'.
  const std::pair<std::string, std::string> before[] = {
      {"img2.png", "img10.png"},   {"a.png", "a2.jpg"},       {"a2.jpg", "A10.png"},
      {"img2x.png", "img02.png"},  {"img2.png", "img02.png"},  // equal value: fewer zeros first
      {"img007.png", "img8.png"},  {"abc", "abcd"},           {"Apple", "banana"},
      {"x9y2", "x9y10"},           {"file0", "file00"},       {"z1", "z01"},
  };
  for (const auto& [a, b] : before) {
    EXPECT_LT(natural_compare(a, b), 0) << a << " < " << b;
    // Reversing the arguments must flip the sign, so the order holds both ways.
    EXPECT_GT(natural_compare(b, a), 0) << b << " > " << a;
  }
  EXPECT_EQ(natural_compare("Photo.png", "photo.png"), 0);
  EXPECT_EQ(natural_compare("img10", "img10"), 0);

  // "a2.jpg" appears twice and comes out once. "Photo.png" and "photo.png" compare equal, yet both
  // stay, and "Photo.png" comes first although "photo.png" came first in the input.
  std::vector<std::string> names = {"A10.png", "photo.png", "a2.jpg", "Photo.png", "a.png", "a2.jpg"};
  sort_natural_unique(names);
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "a2.jpg", "A10.png", "Photo.png", "photo.png"}));
}

TEST(ExternalRules, FontFamilies) {
  // A trailing "(TrueType)" tag, leading '@' signs and surrounding spaces go, then style words are
  // cut from the end again and again. A cut is made only if at least two bytes remain, and the
  // words match only in their exact case.
  const std::pair<std::string, std::string> names[] = {
      {"Segoe UI Semibold Italic (TrueType)", "Segoe UI"},
      {"@MS Gothic (TrueType)", "MS Gothic"},
      {"DejaVu Sans Bold Oblique", "DejaVu Sans"},
      {"Noto Sans Light Italic", "Noto Sans"},
      {"Foo Medium Bold", "Foo"},        // stripped repeatedly
      {"Ab Bold", "Ab"},                 // two bytes may remain
      {"A Bold", "A Bold"},              // one may not
      {"Arial bold", "Arial bold"},      // case-sensitive
      {"  @@Cambria Math  (TrueType)", "Cambria Math"},
      {" Regular", "Regular"},           // trimmed first, so no suffix is left
  };
  for (const auto& [raw, family] : names) {
    EXPECT_EQ(font_family_name(raw), family) << raw;
  }
  // Names that reduce to the same family collapse into one, and the result is sorted by family.
  EXPECT_EQ(font_families({"Segoe UI Semibold Italic (TrueType)", "Segoe UI (TrueType)", "MS Gothic (TrueType)",
                           "@MS Gothic (TrueType)"}),
            (std::vector<std::string>{"MS Gothic", "Segoe UI"}));
  // The first spelling of a family stays; keys are lower-cased in full.
  EXPECT_EQ(font_families({"ÉCOLE Bold", "école", "zeta", "Alpha", " (TrueType)"}),
            (std::vector<std::string>{"Alpha", "zeta", "ÉCOLE"}));
}

// A bitmap header of `size` bytes followed by `extra` bytes of data.
std::string dib(std::uint32_t header, std::uint16_t bits, std::uint32_t compression, std::uint32_t colours,
                std::size_t extra) {
  // The buffer is zero-filled, so every header field not set below reads as zero.
  std::string d(header + extra, '\0');
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // Multi-byte fields are written little-endian: header size at offset 0, width and height of 1 at
  // 4 and 8, one plane at 12, bit count at 14, compression at 16, and colours used at 32.
  put32(0, header);
  put32(4, 1);
  put32(8, 1);
  d[12] = 1;
  d[14] = static_cast<char>(bits & 0xFF);
  d[15] = static_cast<char>(bits >> 8);
  put32(16, compression);
  put32(32, colours);
  return d;
}

// Reads the 4-byte little-endian pixel-data offset at bytes 10 to 13 of the 14-byte file header.
std::uint32_t offset_of(const std::string& bmp) {
  return static_cast<unsigned char>(bmp[10]) | (static_cast<unsigned char>(bmp[11]) << 8) |
         (static_cast<unsigned char>(bmp[12]) << 16) | (static_cast<unsigned char>(bmp[13]) << 24);
}

TEST(ExternalRules, BitmapValidationAndOffsets) {
  struct Case {
    const char* what;
    std::string data;
    std::optional<std::uint32_t> offset;
  };
  // The expected offset is 14 + header size + palette or masks. For example, 8-bit with colours
  // used 0 means 256 entries of 4 bytes, so 14 + 40 + 1024 = 1078. Three colours used give 12
  // bytes, and 1-bit gives 2 entries of 8 bytes. Compression 3 with a 40-byte header adds three
  // 4-byte masks and compression 6 adds four. A 124-byte header holds its own masks, so its offset
  // is 138. A palette or masks running past the data, or a header size over the data length, is
  // refused.
  const Case cases[] = {
      {"32-bit plain", dib(40, 32, 0, 0, 4), 54},
      {"header too small", dib(12, 24, 0, 0, 40), std::nullopt},
      {"header larger than the data", dib(40, 32, 0, 0, 0).substr(0, 39), std::nullopt},
      {"header size past the data", [] { auto d = dib(40, 32, 0, 0, 0); d[0] = 41; return d; }(), std::nullopt},
      {"8-bit, full palette", dib(40, 8, 0, 0, 1024 + 4), 54 + 1024},
      {"8-bit, palette past the data", dib(40, 8, 0, 0, 1023), std::nullopt},
      {"8-bit, palette exactly to the end", dib(40, 8, 0, 0, 1024), 54 + 1024},
      {"4-bit, colours used", dib(40, 4, 0, 3, 12 + 4), 54 + 12},
      {"1-bit", dib(40, 1, 0, 0, 8 + 4), 54 + 8},
      {"24-bit with colours used", dib(40, 24, 0, 2, 8 + 3), 54 + 8},
      {"bit fields", dib(40, 32, 3, 0, 12 + 4), 54 + 12},
      {"bit fields, masks missing", dib(40, 32, 3, 0, 11), std::nullopt},
      {"alpha bit fields", dib(40, 32, 6, 0, 16 + 4), 54 + 16},
      {"version 5 header carries its masks", dib(124, 32, 3, 0, 4), 14 + 124},
      {"huge colour count", dib(40, 32, 0, 0xFFFFFFFF, 16), std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::string> bmp = bmp_from_dib(c.data);
    // ASSERT stops the whole test on a mismatch, so the checks below never read an empty optional.
    ASSERT_EQ(bmp.has_value(), c.offset.has_value()) << c.what;
    if (!bmp) continue;
    EXPECT_EQ(bmp->substr(0, 2), "BM") << c.what;
    EXPECT_EQ(bmp->size(), c.data.size() + 14) << c.what;
    // The file size field is compared only through its low two bytes. Every case here stays under
    // 65536 bytes, so the upper two bytes must be zero.
    EXPECT_EQ(bmp->substr(2, 4), std::string({static_cast<char>(bmp->size() & 0xFF),
                                              static_cast<char>((bmp->size() >> 8) & 0xFF), 0, 0}))
        << c.what;
    EXPECT_EQ(bmp->substr(6, 4), std::string(4, '\0')) << c.what;
    EXPECT_EQ(offset_of(*bmp), *c.offset) << c.what;
    // After the 14-byte file header the DIB is copied byte for byte.
    EXPECT_EQ(bmp->substr(14), c.data) << c.what;
  }
}

TEST(ExternalRules, PixelsBecomeABottomUpBitmap) {
  // 2x2 RGB with a padded stride: red, green / blue, white.
  const unsigned char rgb[] = {255, 0, 0, 0, 255, 0, 9, 9, 0, 0, 255, 255, 255, 255, 9, 9};
  std::string d = dib_from_pixels(2, 2, 3, 8, rgb);
  // The output is a 40-byte header plus 2 × 2 pixels × 4 bytes = 56. Three-byte pixels gain an
  // alpha of 255.
  ASSERT_EQ(d.size(), 40u + 16u);
  std::optional<std::string> bmp = bmp_from_dib(d);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(offset_of(*bmp), 54u);
  // First stored row is the bottom one (blue, white), as BGRA.
  EXPECT_EQ(d.substr(40), std::string("\xff\x00\x00\xff\xff\xff\xff\xff"
                                      "\x00\x00\xff\xff\x00\xff\x00\xff",
                                      16));
  const unsigned char rgba[] = {1, 2, 3, 4};
  // One 4-byte pixel 1,2,3,4 is stored as 3,2,1,4: red and blue swap and alpha is kept.
  EXPECT_EQ(dib_from_pixels(1, 1, 4, 4, rgba).substr(40), std::string("\x03\x02\x01\x04"));
}

TEST(ExternalRules, ImageEditorSearch) {
  testing::TempDir tmp;
  namespace fs = std::filesystem;
  fs::create_directories(tmp / "a");
  fs::create_directories(tmp / "b");
  testing::write_file(tmp / "a" / "gimp", "");  // not executable
  testing::write_file(tmp / "b" / "gimp", "");
  testing::write_file(tmp / "b" / "kolourpaint", "");
  fs::create_directories(tmp / "a" / "pinta");  // a folder
  ::chmod((tmp / "b" / "gimp").c_str(), 0755);
  ::chmod((tmp / "b" / "kolourpaint").c_str(), 0755);
  // The search string also holds an empty entry and a relative entry. Neither yields a match here,
  // since every expected result comes from folder b.
  const std::string path = (tmp / "a").string() + "::relative:" + (tmp / "b").string();
  // Both kolourpaint and gimp are executable in b, and kolourpaint is returned because it is
  // listed first. The folder named pinta in a is passed over.
  EXPECT_EQ(find_program({"pinta", "kolourpaint", "gimp"}, path), (tmp / "b" / "kolourpaint").string());
  // The gimp in a is not executable, so the one in b is chosen.
  EXPECT_EQ(find_program({"pinta", "gimp"}, path), (tmp / "b" / "gimp").string());
  EXPECT_EQ(find_program({"pinta"}, path), std::nullopt);
  // An empty search string finds nothing.
  EXPECT_EQ(find_program({"gimp"}, ""), std::nullopt);
}

}  // namespace
}  // namespace paperlark
