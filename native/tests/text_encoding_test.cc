#include "core/text/text_encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <random>
#include <stdexcept>
#include <string>

namespace paperlark {
namespace {

// `utf8` in the encoding ICU calls `converter`: the bytes a legacy editor
// would have written.
std::string legacy_bytes(const std::string& utf8, const char* converter) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(converter, &status);
  std::string out(static_cast<std::size_t>(text.length()) * 4 + 8, '\0');
  int32_t n = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()), text.getBuffer(), text.length(),
                              &status);
  ucnv_close(cnv);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("cannot encode test text: ") + u_errorName(status));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

const std::string kJapanese =
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
    "ニャーニャー泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。しかもあとで"
    "聞くとそれは書生という人間中で一番獰悪な種族であったそうだ。";
const std::string kSimplifiedChinese =
    "北京是中华人民共和国的首都，也是全国的政治中心和文化中心。这座城市有三千多年的建城史，留下了许多"
    "名胜古迹，例如故宫、天坛和长城。每年都有大量的游客来到这里参观，了解中国悠久的历史和丰富的文化。";
const std::string kTraditionalChinese =
    "台北是臺灣最大的城市之一，擁有豐富的歷史與文化。這座城市的夜市非常有名，每天晚上都有許多遊客前來"
    "品嚐各種美食。除此之外，故宮博物院收藏了大量珍貴的文物，是了解中華文化的重要地方。";
const std::string kKorean =
    "서울은 대한민국의 수도이며 가장 큰 도시입니다. 이 도시에는 오래된 궁궐과 현대적인 건물이 함께 "
    "있어서 많은 관광객들이 찾아옵니다. 한강을 따라 산책하거나 자전거를 타는 사람들을 쉽게 볼 수 있습니다.";
const std::string kRussian =
    "Москва является столицей России и одним из крупнейших городов мира. В городе много музеев, театров и "
    "парков, которые каждый год посещают миллионы туристов. Красная площадь и Кремль известны далеко за "
    "пределами страны.";
const std::string kFrench =
    "Le café de la gare ouvre à sept heures. Les habitués y prennent un croissant, lisent le journal et "
    "discutent de la météo; en été, la terrasse déborde jusqu'à la fontaine où jouent les enfants.";

TEST(TextEncoding, LegacyParagraphsAreDetectedAndDecoded) {
  struct Case {
    const std::string& text;
    const char* converter;
    const char* expected;
  } cases[] = {
      {kJapanese, "windows-31j", "Shift_JIS"},
      {kJapanese, "EUC-JP", "EUC-JP"},
      // The detector names the superset of GBK; both decode the same way.
      {kSimplifiedChinese, "GBK", "gb18030"},
      {kTraditionalChinese, "Big5", "Big5"},
      {kKorean, "windows-949", "EUC-KR"},
      {kRussian, "windows-1251", "windows-1251"},
      {kRussian, "KOI8-R", "KOI8-R"},
      {kFrench, "windows-1252", "windows-1252"},
  };
  for (const auto& c : cases) {
    DecodedText decoded = decode_document(legacy_bytes(c.text, c.converter));
    EXPECT_EQ(decoded.encoding, c.expected) << c.converter;
    EXPECT_EQ(decoded.text, c.text) << c.converter;
    EXPECT_FALSE(decoded.lossy) << c.converter;
  }
}

// Large files are judged by samples of their lines: text dense with
// non-ASCII letters by a small one, text where they are rare (a paragraph
// every few KiB of plain ASCII) by a larger one. Either way the guess is
// the one the detector gives for the paragraphs themselves.
TEST(TextEncoding, LargeLegacyFilesAreJudgedBySamples) {
  struct Case {
    const std::string& text;
    const char* converter;
    const char* expected;
  } cases[] = {
      {kFrench, "windows-1252", "windows-1252"},
      {kRussian, "KOI8-R", "KOI8-R"},
      {kJapanese, "windows-31j", "Shift_JIS"},
      {kSimplifiedChinese, "GBK", "gb18030"},
  };
  const std::string ascii_lines = "INFO request served in 12 ms, status ok, nothing else to report here\n";
  for (const auto& c : cases) {
    const std::string paragraph = legacy_bytes(c.text, c.converter) + "\n";
    for (int ascii_per_paragraph : {0, 100}) {
      std::string bytes = "plain ASCII header line\n";
      while (bytes.size() < 300 * 1024) {
        bytes += paragraph;
        for (int k = 0; k < ascii_per_paragraph; ++k) bytes += ascii_lines;
      }
      EXPECT_EQ(detect_encoding(bytes), c.expected) << c.converter << " with " << ascii_per_paragraph;
    }
  }
}

// What the detector makes of very short legacy text. It may name another
// encoding of the same script, which here still decodes to the same text;
// the program takes its guess as it is.
TEST(TextEncoding, ShortLegacyTextKeepsItsLetters) {
  struct Case {
    std::string text;
    const char* converter;
    const char* guess;
  } cases[] = {
      {"café", "windows-1252", "ISO-8859-2"},
      {"Grüße aus Köln", "windows-1252", "windows-1252"},
      {"Привет, мир", "windows-1251", "windows-1251"},
      {"こんにちは", "windows-31j", "Shift_JIS"},
  };
  for (const auto& c : cases) {
    DecodedText decoded = decode_document(legacy_bytes(c.text, c.converter));
    EXPECT_EQ(decoded.encoding, c.guess) << c.text;
    EXPECT_EQ(decoded.text, c.text) << c.text;
  }
}

TEST(TextEncoding, Utf8AndByteOrderMarks) {
  // Valid UTF-8 is taken as it is, a byte-order mark included.
  DecodedText with_bom = decode_document("\xEF\xBB\xBFnaïve");
  EXPECT_EQ(with_bom.text, "\xEF\xBB\xBFnaïve");
  EXPECT_EQ(with_bom.encoding, "UTF-8");
  DecodedText empty = decode_document("");
  EXPECT_EQ(empty.text, "");
  EXPECT_EQ(empty.encoding, "UTF-8");
  EXPECT_FALSE(empty.lossy);

  // A UTF-16 mark overrides the detector and is not part of the text.
  const std::string text = "Zoë ♥ 😀";
  DecodedText le = decode_document("\xFF\xFE" + legacy_bytes(text, "UTF-16LE"));
  EXPECT_EQ(le.encoding, "UTF-16LE");
  EXPECT_EQ(le.text, text);
  DecodedText be = decode_document("\xFE\xFF" + legacy_bytes(text, "UTF-16BE"));
  EXPECT_EQ(be.encoding, "UTF-16BE");
  EXPECT_EQ(be.text, text);
}

TEST(TextEncoding, MalformedBytesBecomeReplacementCharacters) {
  // A stray byte in a UTF-8 file with a mark: the mark selects UTF-8.
  DecodedText stray = decode_document("\xEF\xBB\xBF" "caf\xC3\xA9 \xFF ok");
  EXPECT_EQ(stray.encoding, "UTF-8");
  EXPECT_EQ(stray.text, "café \xEF\xBF\xBD ok");
  EXPECT_TRUE(stray.lossy);

  // An odd byte at the end of UTF-16 and an unpaired surrogate.
  DecodedText odd = decode_document(std::string("\xFF\xFE" "a\0\x00\xD8" "b\0c", 9));
  EXPECT_EQ(odd.encoding, "UTF-16LE");
  EXPECT_TRUE(odd.lossy);
  EXPECT_EQ(odd.text.rfind("a", 0), 0u);
  EXPECT_NE(odd.text.find("\xEF\xBF\xBD"), std::string::npos);

  // Shift_JIS with a lead byte cut off at the end.
  std::string cut = legacy_bytes(kJapanese, "windows-31j") + "\x82";
  DecodedText truncated = decode_as(cut, "Shift_JIS");
  EXPECT_TRUE(truncated.lossy);
  EXPECT_EQ(truncated.text, kJapanese + "\xEF\xBF\xBD");
}

TEST(TextEncoding, LabelsFollowTheEncodingStandard) {
  struct Case {
    const char* label;
    const char* name;  // nullptr: no encoding
  } cases[] = {
      {"latin1", "windows-1252"}, {"  UTF8\t", "UTF-8"},    {"ascii", "windows-1252"},
      {"iso-8859-1", "windows-1252"}, {"sjis", "Shift_JIS"}, {"x-sjis", "Shift_JIS"},
      {"gb2312", "GBK"},          {"GB18030", "gb18030"},   {"big5-hkscs", "Big5"},
      {"ks_c_5601-1987", "EUC-KR"}, {"koi", "KOI8-R"},     {"utf-16", "UTF-16LE"},
      {"unicodefffe", "UTF-16BE"}, {"iso-2022-kr", "replacement"}, {"tis-620", "windows-874"},
      {"x-mac-ukrainian", "x-mac-cyrillic"}, {"iso-8859-16", "ISO-8859-16"}, {"logical", "ISO-8859-8-I"},
      {"utf-7", nullptr},         {"latin-1", nullptr},     {"windows-1252x", nullptr}, {"", nullptr},
  };
  for (const auto& c : cases) {
    auto got = encoding_for_label(c.label);
    if (c.name == nullptr) {
      EXPECT_EQ(got, std::nullopt) << c.label;
    } else {
      EXPECT_EQ(got, std::optional<std::string>(c.name)) << c.label;
    }
  }
}

TEST(TextEncoding, EncodingForSave) {
  struct Case {
    std::string content;
    std::optional<std::string> label;
    std::string bytes;
    const char* encoding;
  } cases[] = {
      {"café", "windows-1252", "caf\xE9", "windows-1252"},
      {"café", " latin1 ", "caf\xE9", "windows-1252"},
      {"日本語", "windows-1252", "日本語", "UTF-8"},  // does not fit: UTF-8
      {"café", std::nullopt, "café", "UTF-8"},
      {"café", "  utf-8 ", "café", "UTF-8"},
      {"café", "", "café", "UTF-8"},
      {"\xEF\xBB\xBFkeep", "UTF-8", "\xEF\xBB\xBFkeep", "UTF-8"},
      {"a\r\nb", "utf-16le", std::string("\xFF\xFE" "a\0\r\0\n\0b\0", 10), "UTF-16LE"},
      {"a", "UTF-16BE", std::string("\xFE\xFF\0a", 4), "UTF-16BE"},
      {"\xEF\xBB\xBF" "a", "UTF-16BE", std::string("\xFE\xFF\0a", 4), "UTF-16BE"},
      {"snow", "iso-2022-kr", "snow", "UTF-8"},
      {"€", "ISO-8859-15", "\xA4", "ISO-8859-15"},
      {"€", "ISO-8859-2", "€", "UTF-8"},
      {"Ș", "iso-8859-16", "\xAA", "ISO-8859-16"},
  };
  for (const auto& c : cases) {
    EncodedText encoded = encode_for_save(c.content, c.label);
    EXPECT_EQ(encoded.bytes, c.bytes) << c.content << " / " << c.label.value_or("(none)");
    EXPECT_EQ(encoded.encoding, c.encoding) << c.content << " / " << c.label.value_or("(none)");
  }

  // Multi-byte encodings round-trip through decoding.
  for (const char* label : {"Shift_JIS", "EUC-JP", "GBK", "gb18030", "Big5", "EUC-KR", "ISO-2022-JP"}) {
    const std::string& text = std::string(label).find('J') != std::string::npos ? kJapanese
                              : std::string(label) == "Big5"                   ? kTraditionalChinese
                              : std::string(label) == "EUC-KR"                 ? kKorean
                                                                               : kSimplifiedChinese;
    EncodedText encoded = encode_for_save(text, label);
    EXPECT_EQ(encoded.encoding, *encoding_for_label(label));
    EXPECT_EQ(decode_as(encoded.bytes, encoded.encoding).text, text) << label;
  }

  try {
    encode_for_save("x", "  klingon-8 ");
    ADD_FAILURE() << "an unknown label was accepted";
  } catch (const UnknownEncodingError& e) {
    EXPECT_STREQ(e.what(), "unknown text encoding: klingon-8");
  }
}

// Saving what was opened reproduces the file byte for byte.
TEST(TextEncoding, OpenThenSaveRoundTrips) {
  const std::string files[] = {
      "plain ascii\n",
      "\xEF\xBB\xBF# Title\r\ncafé\r\n",
      "# Title\ncafé\n",
      "\xFF\xFE" + legacy_bytes("Zoë ♥ 😀\r\n", "UTF-16LE"),
      "\xFE\xFF" + legacy_bytes("Zoë ♥ 😀\r\n", "UTF-16BE"),
      legacy_bytes(kFrench, "windows-1252"),
      legacy_bytes(kRussian, "KOI8-R"),
      legacy_bytes(kJapanese, "windows-31j"),
  };
  for (const auto& bytes : files) {
    DecodedText decoded = decode_document(bytes);
    EncodedText encoded = encode_for_save(decoded.text, decoded.encoding);
    EXPECT_EQ(encoded.encoding, decoded.encoding);
    EXPECT_EQ(encoded.bytes, bytes) << decoded.encoding;
  }
}

// A paragraph of a Japanese mail as a mail program writes it: 7-bit, each
// line switching to JIS X 0208 and back to ASCII before its line break.
const std::string kIso2022JpText =
    "吾輩は猫である。名前はまだ無い。\n"
    "どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。\n";
const std::string kIso2022JpBytes =
    "\x1B$B8cGZ$OG-$G$\"$k!#L>A0$O$^$@L5$$!#\x1B(B\n"
    "\x1B$B$I$3$G@8$l$?$+$H$s$H8+Ev$,$D$+$L!#2?$G$bGv0E$$$8$a$8$a$7$?=j$G%K%c!<%K%c!<5c$$$F$$$?;v$@$1$O5-21$7$F$$$k!#\x1B(B\n";

TEST(TextEncoding, Iso2022JpIsToldByItsEscapeSequences) {
  // The bytes are well-formed UTF-8 too; read that way they would show their escape codes.
  DecodedText decoded = decode_document(kIso2022JpBytes);
  EXPECT_EQ(decoded.encoding, "ISO-2022-JP");
  EXPECT_FALSE(decoded.lossy);
  EXPECT_EQ(decoded.text, kIso2022JpText);

  // Saved back in it, byte for byte; an edit in Japanese stays in it too.
  EncodedText saved = encode_for_save(decoded.text, decoded.encoding);
  EXPECT_EQ(saved.encoding, "ISO-2022-JP");
  EXPECT_EQ(saved.bytes, kIso2022JpBytes);
  EncodedText edited = encode_for_save("猫です。\n" + decoded.text, decoded.encoding);
  EXPECT_EQ(edited.encoding, "ISO-2022-JP");
  EXPECT_EQ(decode_document(edited.bytes).text, "猫です。\n" + kIso2022JpText);

  // Read in pieces while the file is read, the same.
  DocumentScan scan;
  for (std::size_t end = 5; end < kIso2022JpBytes.size(); end += 5) scan.advance(std::string_view(kIso2022JpBytes).substr(0, end));
  EXPECT_EQ(scan.decode(kIso2022JpBytes).encoding, "ISO-2022-JP");
}

TEST(TextEncoding, OtherEscapesStayUtf8) {
  const std::string files[] = {
      // A log with terminal colours.
      "\x1B[31merror\x1B[0m: disk full\n",
      // Only the switch to ASCII: nothing Japanese to decode.
      "plain \x1B(B text\n",
      // An ISO-2022-JP switch next to UTF-8 letters is not ISO-2022-JP.
      "caf\xC3\xA9 \x1B$B$\"\x1B(B\n",
      // A sequence cut off at the end.
      "text \x1B$",
  };
  for (const auto& bytes : files) {
    DecodedText decoded = decode_document(bytes);
    EXPECT_EQ(decoded.encoding, "UTF-8") << bytes;
    EXPECT_EQ(decoded.text, bytes);
  }
}

// The tables this program carries itself agree with the C library's.
TEST(TextEncoding, OwnSingleByteTablesMatchIconv) {
  for (const char* name : {"ISO-8859-16", "WINDOWS-1252"}) {
    iconv_t cd = iconv_open("UTF-8", name);
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
    for (int b = 0xA0; b < 0x100; ++b) {
      char in = static_cast<char>(b);
      char out[8] = {};
      char* in_ptr = &in;
      char* out_ptr = out;
      std::size_t in_left = 1, out_left = sizeof out;
      iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
      std::string label = std::string(name) == "WINDOWS-1252" ? "windows-1252" : "ISO-8859-16";
      EXPECT_EQ(decode_as(std::string(1, in), label).text, std::string(out)) << name << " byte " << b;
    }
    iconv_close(cd);
  }
}

TEST(TextEncoding, Utf8Validation) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain text that is longer than sixteen bytes", true},
      {"\xF0\x9F\x98\x80 and \xE2\x82\xAC", true},
      {"\xC0\xAF", false},              // overlong
      {"\xED\xA0\x80", false},          // surrogate
      {"\xF4\x90\x80\x80", false},      // above U+10FFFF
      {"0123456789abcdef\xE2\x82", false},  // cut short
      {"\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_valid(c.bytes), c.valid) << c.bytes;
}

// Reading scans the bytes piece by piece as they arrive (cut anywhere,
// the buffer moving as it grows); decoding after the scan gives what
// decoding the whole does.
TEST(TextEncoding, ScanningWhileReadingDecodesLikeTheWhole) {
  std::string french = legacy_bytes(kFrench, "windows-1252");
  std::string notes;
  while (notes.size() < 100000) notes += "Zo\xC3\xAB \xE2\x80\x94 \xF0\x9F\x98\x80 " + kRussian + "\n";
  std::string ascii(70000, 'a');
  const std::string files[] = {
      "",
      notes,
      notes + "\xE2\x82",                                     // UTF-8 cut short at the very end
      ascii + french + ascii + french,                          // legacy bytes only after the first pieces
      "\xFF\xFE" + legacy_bytes("Zo\xC3\xAB \xE2\x99\xA5\n", "UTF-16LE"),  // a mark
      legacy_bytes(kRussian + kRussian, "KOI8-R"),
  };
  std::mt19937 rng(5);
  for (const auto& bytes : files) {
    DecodedText whole = decode_document(bytes);
    for (std::size_t largest_piece : {std::size_t{7}, std::size_t{4096}, std::size_t{300000}}) {
      DocumentScan scan;
      std::string buffer;
      while (buffer.size() < bytes.size()) {
        std::string grown = buffer + bytes.substr(buffer.size(), 1 + rng() % largest_piece);
        buffer.swap(grown);
        scan.advance(buffer);
      }
      DecodedText scanned = scan.decode(std::move(buffer));
      EXPECT_EQ(scanned.encoding, whole.encoding) << largest_piece;
      EXPECT_EQ(scanned.lossy, whole.lossy) << whole.encoding;
      EXPECT_TRUE(scanned.text == whole.text) << whole.encoding << " " << largest_piece;
    }
  }
}

}  // namespace
}  // namespace paperlark
