/*
 * Maps encoding labels to canonical names, guesses a document's encoding, decodes bytes to UTF-8
 * and encodes UTF-8 for saving. Decoding passes a UTF-8 check first: well-formed text is only
 * tested for ISO-2022-JP, other text gets its encoding from a byte-order mark or the detector.
 * decode_with then keeps UTF-8 as it is, uses a cached 256-entry table for single-byte encodings
 * and an ICU converter for the rest. Maps and tables are built on first use and shared, the table
 * cache under a mutex. encode_for_save falls back to UTF-8 when a character has no byte in the
 * chosen encoding.
 */
#include "core/text/text_encoding.h"

#include <uchardet/uchardet.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/text/ascii.h"
#include "core/text/single_byte_decode.h"
#include "core/text/utf8_validate.h"

namespace paperlark {

namespace {

// The label table of the WHATWG Encoding Standard: every label, already
// lower-case, with the canonical name of the encoding it selects.
struct LabelGroup {
  // Canonical name, as encoding_for_label returns it.
  const char* name;
  // Its labels, already lower-case, so a looked-up label only needs the same treatment.
  std::vector<const char*> labels;
};

const std::vector<LabelGroup>& label_groups() {
  // A function-local static, built once on the first call; every later call returns the same
  // vector.
  static const std::vector<LabelGroup> groups = {
      {"UTF-8", {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
      {"IBM866", {"866", "cp866", "csibm866", "ibm866"}},
      {"ISO-8859-2",
       {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2",
        "latin2"}},
      {"ISO-8859-3",
       {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3",
        "latin3"}},
      {"ISO-8859-4",
       {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4",
        "latin4"}},
      {"ISO-8859-5",
       {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5",
        "iso_8859-5:1988"}},
      {"ISO-8859-6",
       {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6",
        "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987"}},
      {"ISO-8859-7",
       {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7",
        "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
      {"ISO-8859-8",
       {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8",
        "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual"}},
      {"ISO-8859-8-I", {"csiso88598i", "iso-8859-8-i", "logical"}},
      {"ISO-8859-10",
       {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
      {"ISO-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
      {"ISO-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
      {"ISO-8859-15", {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
      {"ISO-8859-16", {"iso-8859-16"}},
      {"KOI8-R", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
      {"KOI8-U", {"koi8-ru", "koi8-u"}},
      {"macintosh", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
      {"windows-874", {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
      {"windows-1250", {"cp1250", "windows-1250", "x-cp1250"}},
      {"windows-1251", {"cp1251", "windows-1251", "x-cp1251"}},
      {"windows-1252",
       {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
        "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
        "x-cp1252"}},
      {"windows-1253", {"cp1253", "windows-1253", "x-cp1253"}},
      {"windows-1254",
       {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
        "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
      {"windows-1255", {"cp1255", "windows-1255", "x-cp1255"}},
      {"windows-1256", {"cp1256", "windows-1256", "x-cp1256"}},
      {"windows-1257", {"cp1257", "windows-1257", "x-cp1257"}},
      {"windows-1258", {"cp1258", "windows-1258", "x-cp1258"}},
      {"x-mac-cyrillic", {"x-mac-cyrillic", "x-mac-ukrainian"}},
      {"GBK",
       {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk"}},
      {"gb18030", {"gb18030"}},
      {"Big5", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
      {"EUC-JP", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
      {"ISO-2022-JP", {"csiso2022jp", "iso-2022-jp"}},
      {"Shift_JIS",
       {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
      {"EUC-KR",
       {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989",
        "ksc5601", "ksc_5601", "windows-949"}},
      {"replacement", {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement"}},
      {"UTF-16BE", {"unicodefffe", "utf-16be"}},
      {"UTF-16LE",
       {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
      {"x-user-defined", {"x-user-defined"}},
  };
  return groups;
}

const std::unordered_map<std::string, std::string>& label_map() {
  // Flattened once into label to canonical name; emplace keeps the first group's name should a
  // label appear twice.
  static const std::unordered_map<std::string, std::string> map = [] {
    std::unordered_map<std::string, std::string> m;
    for (const auto& group : label_groups())
      for (const char* label : group.labels) m.emplace(label, group.name);
    return m;
  }();
  return map;
}

// Eight bytes at a time: true when none has its high bit set.
inline bool ascii_word(const unsigned char* p) {
  std::uint64_t word;
  // memcpy reads the eight bytes at any alignment.
  std::memcpy(&word, p, 8);
  return (word & 0x8080808080808080ULL) == 0;
}

// ---------------------------------------------------------------------------
// Single-byte encodings: a table of 256 code points, decoded and encoded
// without ICU's per-call overhead. Built once per encoding.

constexpr char32_t kReplacement = 0xFFFD;

// build_table fills to_unicode and then calls finish, which derives the other two members;
// single_byte_table hands a table out only after both.
struct SingleByteTable {
  std::array<char32_t, 256> to_unicode{};
  SingleByteUtf8 utf8;
  std::unordered_map<char32_t, unsigned char> from_unicode;

  void finish() {
    // from_unicode leaves out bytes that decode to U+FFFD, so encoding never writes an unmapped
    // byte; when two bytes share a code point, emplace keeps the lower byte.
    utf8 = make_single_byte_utf8(to_unicode);
    for (int b = 0; b < 256; ++b)
      if (to_unicode[b] != kReplacement) from_unicode.emplace(to_unicode[b], static_cast<unsigned char>(b));
  }
};

// The upper halves of the single-byte encodings this program defines itself:
// windows-1252 (whose five unassigned bytes decode to the C1 controls of
// the same value, as browsers do) and ISO-8859-16 (absent from ICU's data).
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Indexed by byte - 0xA0, for bytes A0 to FF; bytes 80 to 9F map to the same code points.
constexpr char32_t kIso885916High[96] = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
    0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF};

// ICU converter names of the single-byte encodings ICU provides.
const char* icu_single_byte_name(const std::string& encoding) {
  // Canonical name to ICU converter name; ISO-8859-8-I shares the ISO-8859-8 converter, and the
  // three encodings build_table defines itself are absent.
  static const std::unordered_map<std::string, const char*> names = {
      {"IBM866", "ibm-866"},          {"ISO-8859-2", "ISO-8859-2"},   {"ISO-8859-3", "ISO-8859-3"},
      {"ISO-8859-4", "ISO-8859-4"},   {"ISO-8859-5", "ISO-8859-5"},   {"ISO-8859-6", "ISO-8859-6"},
      {"ISO-8859-7", "ISO-8859-7"},   {"ISO-8859-8", "ISO-8859-8"},   {"ISO-8859-8-I", "ISO-8859-8"},
      {"ISO-8859-10", "ISO-8859-10"}, {"ISO-8859-13", "ISO-8859-13"}, {"ISO-8859-14", "ISO-8859-14"},
      {"ISO-8859-15", "ISO-8859-15"}, {"KOI8-R", "KOI8-R"},           {"KOI8-U", "KOI8-U"},
      {"macintosh", "macintosh"},     {"windows-874", "windows-874"}, {"windows-1250", "windows-1250"},
      {"windows-1251", "windows-1251"}, {"windows-1253", "windows-1253"}, {"windows-1254", "windows-1254"},
      {"windows-1255", "windows-1255"}, {"windows-1256", "windows-1256"}, {"windows-1257", "windows-1257"},
      {"windows-1258", "windows-1258"}, {"x-mac-cyrillic", "x-mac-cyrillic"},
  };
  auto it = names.find(encoding);
  // nullptr for any other name, which is how is_single_byte tells ICU's single-byte encodings from
  // the rest.
  return it == names.end() ? nullptr : it->second;
}

bool is_single_byte(const std::string& encoding) {
  return encoding == "windows-1252" || encoding == "ISO-8859-16" || encoding == "x-user-defined" ||
         icu_single_byte_name(encoding) != nullptr;
}

std::unique_ptr<SingleByteTable> build_table(const std::string& encoding) {
  auto table = std::make_unique<SingleByteTable>();
  // Bytes 0 to 7F map to themselves in every table, as make_single_byte_utf8 requires and
  // encode_single_byte relies on.
  for (int b = 0; b < 0x80; ++b) table->to_unicode[b] = static_cast<char32_t>(b);
  if (encoding == "windows-1252") {
    for (int b = 0x80; b < 0xA0; ++b) table->to_unicode[b] = kWindows1252High[b - 0x80];
    for (int b = 0xA0; b < 0x100; ++b) table->to_unicode[b] = static_cast<char32_t>(b);
  } else if (encoding == "ISO-8859-16") {
    for (int b = 0x80; b < 0xA0; ++b) table->to_unicode[b] = static_cast<char32_t>(b);
    for (int b = 0xA0; b < 0x100; ++b) table->to_unicode[b] = kIso885916High[b - 0xA0];
  } else if (encoding == "x-user-defined") {
    // Each high byte becomes a private-use code point: 0x80 gives U+F780, 0xFF gives U+F7FF.
    for (int b = 0x80; b < 0x100; ++b) table->to_unicode[b] = static_cast<char32_t>(0xF780 + b - 0x80);
  } else {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(icu_single_byte_name(encoding), &status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string("cannot load the encoding ") + encoding);
    // With the stop callback, a byte without a character sets a failure status instead of being
    // substituted, and the check below sees it.
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    for (int b = 0x80; b < 0x100; ++b) {
      char byte = static_cast<char>(b);
      UChar out[4];
      status = U_ZERO_ERROR;
      // Reset so that a failed byte leaves no converter state behind for the next one.
      ucnv_resetToUnicode(cnv);
      int32_t n = ucnv_toUChars(cnv, out, 4, &byte, 1, &status);
      // A byte that fails, or yields other than exactly one UTF-16 unit, becomes U+FFFD and so is
      // marked unmapped.
      table->to_unicode[b] = (U_SUCCESS(status) && n == 1) ? static_cast<char32_t>(out[0]) : kReplacement;
    }
    ucnv_close(cnv);
  }
  table->finish();
  return table;
}

const SingleByteTable& single_byte_table(const std::string& encoding) {
  static std::mutex mu;
  // Tables live on the heap, so the references handed out stay valid when the map rehashes; none
  // is ever removed.
  static std::unordered_map<std::string, std::unique_ptr<SingleByteTable>> tables;
  // The lock is held while a table is built, so concurrent first callers for one encoding build it
  // only once.
  std::lock_guard lock(mu);
  // operator[] inserts an empty slot the first time an encoding is asked for; if build_table
  // throws, the slot stays empty and the next call tries again.
  auto& slot = tables[encoding];
  if (!slot) slot = build_table(encoding);
  return *slot;
}

// `high_bytes`, when known, is the number of bytes with the high bit set
// or more.
DecodedText decode_single_byte(std::string_view bytes, const std::string& encoding,
                               std::optional<std::size_t> high_bytes) {
  const SingleByteTable& table = single_byte_table(encoding);
  DecodedText result;
  result.encoding = encoding;
  result.lossy = decode_single_byte_append(bytes, table.utf8, result.text,
                                           high_bytes ? *high_bytes : count_high_bytes(bytes));
  return result;
}

// ---------------------------------------------------------------------------
// Multi-byte encodings through ICU.

const char* icu_multi_byte_name(const std::string& encoding, bool for_encoding) {
  // GBK is decoded with the GB18030 converter but encoded with GBK's own, so text saved as GBK
  // uses only GBK's bytes.
  if (encoding == "GBK") return for_encoding ? "GBK" : "GB18030";
  if (encoding == "gb18030") return "GB18030";
  if (encoding == "Big5") return "Big5-HKSCS";
  if (encoding == "EUC-JP") return "EUC-JP";
  if (encoding == "ISO-2022-JP") return "ISO-2022-JP";
  if (encoding == "Shift_JIS") return "windows-31j";
  if (encoding == "EUC-KR") return "windows-949";
  if (encoding == "UTF-16LE") return "UTF-16LE";
  if (encoding == "UTF-16BE") return "UTF-16BE";
  // nullptr for any other encoding; decode_with then throws for it.
  return nullptr;
}

struct ConverterCloser {
  // Closes the converter when the Converter goes out of scope, on returns and throws alike.
  void operator()(UConverter* cnv) const { ucnv_close(cnv); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open_converter(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter cnv(ucnv_open(name, &status));
  // The error names the ICU converter, not the label the caller gave.
  if (U_FAILURE(status)) throw std::runtime_error(std::string("cannot load the encoding ") + name);
  return cnv;
}

// Replaces malformed input with U+FFFD and remembers that it did.
void U_CALLCONV replace_and_note(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                                 UConverterCallbackReason reason, UErrorCode* status) {
  // Reasons past UCNV_IRREGULAR are the converter's reset, close and clone calls, which carry no
  // bad input and are passed by.
  if (reason > UCNV_IRREGULAR) return;
  *static_cast<bool*>(const_cast<void*>(context)) = true;
  *status = U_ZERO_ERROR;
  static const UChar kFffd = 0xFFFD;
  // One U+FFFD replaces the whole malformed or unassigned sequence; lossy is set through context,
  // which points at the caller's local flag.
  ucnv_cbToUWriteUChars(args, &kFffd, 1, 0, status);
}

DecodedText decode_with_icu(std::string_view bytes, const std::string& encoding) {
  Converter cnv = open_converter(icu_multi_byte_name(encoding, false));
  bool lossy = false;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(cnv.get(), replace_and_note, &lossy, nullptr, nullptr, &status);
  icu::UnicodeString text;
  const char* source = bytes.data();
  const char* source_end = bytes.data() + bytes.size();
  // The input is converted in passes of 64 Ki UTF-16 units, appended to text after each pass.
  std::vector<UChar> buffer(64 * 1024);
  bool done = false;
  while (!done) {
    UChar* target = buffer.data();
    status = U_ZERO_ERROR;
    // flush is true on every call because the whole input is given at once; source advances past
    // what was converted, so the next pass resumes there.
    ucnv_toUnicode(cnv.get(), &target, buffer.data() + buffer.size(), &source, source_end, nullptr, true, &status);
    text.append(buffer.data(), static_cast<int32_t>(target - buffer.data()));
    // A buffer overflow only means the buffer filled up: the loop goes round again from where
    // source stopped.
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) throw std::runtime_error(std::string("decoding failed: ") + u_errorName(status));
    done = true;
  }
  DecodedText result;
  result.encoding = encoding;
  result.lossy = lossy;
  text.toUTF8String(result.text);
  return result;
}

// ---------------------------------------------------------------------------

void append_utf16(std::string& out, const icu::UnicodeString& text, bool big_endian) {
  const UChar* units = text.getBuffer();
  const auto n = static_cast<std::size_t>(text.length());
  const std::size_t start = out.size();
  // Two bytes per UTF-16 unit, surrogates included: U+00E9 becomes E9 00 little-endian and 00 E9
  // big-endian.
  out.resize(start + n * 2);
  char* p = out.data() + start;
  for (std::size_t i = 0; i < n; ++i) {
    auto hi = static_cast<char>(units[i] >> 8);
    auto lo = static_cast<char>(units[i] & 0xFF);
    p[2 * i] = big_endian ? hi : lo;
    p[2 * i + 1] = big_endian ? lo : hi;
  }
}

// Encodes with a table; false when a character has no byte.
bool encode_single_byte(const std::string& content, const std::string& encoding, std::string& out) {
  const SingleByteTable& table = single_byte_table(encoding);
  // Converted to UTF-16 first; char32At and U16_LENGTH below step over a surrogate pair as one
  // character.
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(content);
  out.clear();
  out.reserve(content.size());
  for (int32_t i = 0; i < text.length();) {
    UChar32 cp = text.char32At(i);
    i += U16_LENGTH(cp);
    // ASCII needs no lookup, since bytes 0 to 7F are the identity in every table.
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
      continue;
    }
    auto it = table.from_unicode.find(static_cast<char32_t>(cp));
    // The first character without a byte, such as any character above U+FFFF, stops the encoding;
    // out then holds a partial result, which encode_for_save discards.
    if (it == table.from_unicode.end()) return false;
    out.push_back(static_cast<char>(it->second));
  }
  return true;
}

bool encode_with_icu(const std::string& content, const std::string& encoding, std::string& out) {
  Converter cnv = open_converter(icu_multi_byte_name(encoding, true));
  UErrorCode status = U_ZERO_ERROR;
  // The stop callback and disabled fallbacks make any character without an exact mapping fail the
  // conversion instead of being substituted or approximated.
  ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFallback(cnv.get(), false);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(content);
  const UChar* source = text.getBuffer();
  const UChar* source_end = source + text.length();
  std::vector<char> buffer(64 * 1024);
  out.clear();
  // Same pass loop as decode_with_icu: an overflow means the buffer filled, any other status ends
  // the encoding, and the result is true only on success.
  while (true) {
    char* target = buffer.data();
    status = U_ZERO_ERROR;
    ucnv_fromUnicode(cnv.get(), &target, buffer.data() + buffer.size(), &source, source_end, nullptr, true,
                     &status);
    out.append(buffer.data(), static_cast<std::size_t>(target - buffer.data()));
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    return U_SUCCESS(status);
  }
}

// What the detector reads of a large file. It costs about 40 ms per MiB,
// so a file larger than 32 KiB is represented by four slices of whole lines
// spread between its first non-ASCII byte and its end: 4 KiB each, which
// is plenty where non-ASCII text is common (every letter of Cyrillic,
// Greek or CJK text, every few words of French or German), or 8 KiB each
// when the small slices hold few non-ASCII bytes to judge by.
constexpr std::size_t kSampleSlices = 4;
constexpr std::size_t kWholeFileSample = 32 * 1024;
constexpr std::size_t kSmallSlice = 4 * 1024;
constexpr std::size_t kLargeSlice = 8 * 1024;
// A small-slice sample with fewer high bytes than this is taken again with the large slices.
constexpr std::size_t kEnoughHighBytes = 256;

// Skips the leading ASCII, a word at a time and then byte by byte, to reach the first high byte,
// since ASCII alone gives the detector nothing to judge by.
std::string detector_sample(std::string_view bytes, std::size_t slice_bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t first = 0;
  while (first + 8 <= bytes.size() && ascii_word(p + first)) first += 8;
  while (first < bytes.size() && p[first] < 0x80) ++first;
  // Back to the start of that line.
  std::size_t line = bytes.rfind('\n', first);
  // The sample starts at the line start only when that is at most half a slice back; otherwise, or
  // with no newline before it, at the high byte itself.
  std::size_t begin = (line == std::string_view::npos || first - line > slice_bytes / 2) ? first : line + 1;
  std::string_view rest = bytes.substr(begin);
  // Up to four slices' worth (16 KiB with 4 KiB slices) is returned whole.
  if (rest.size() <= kSampleSlices * slice_bytes) return std::string(rest);
  std::string sample;
  // Slices start at even strides: with 948 576 bytes left from the first high byte, stride is 237
  // 144 and slices start near 0, 237 144, 474 288 and 711 432.
  const std::size_t stride = rest.size() / kSampleSlices;
  for (std::size_t k = 0; k < kSampleSlices; ++k) {
    std::size_t start = k * stride;
    if (k > 0) {
      std::size_t newline = rest.find('\n', start);
      // Slices after the first move to the next line start when it lies within half a slice.
      if (newline != std::string_view::npos && newline - start < slice_bytes / 2) start = newline + 1;
    }
    std::string_view slice = rest.substr(start, slice_bytes);
    std::size_t end = slice.rfind('\n');
    // A slice is cut back to its last newline only when that keeps more than half of it.
    if (end != std::string_view::npos && end > slice_bytes / 2) slice = slice.substr(0, end + 1);
    sample.append(slice);
  }
  return sample;
}

}  // namespace

std::optional<std::string> encoding_for_label(std::string_view label) {
  const auto& map = label_map();
  // Labels match after trim_ascii and ascii_lower, so "Latin1" yields "windows-1252"; an unknown
  // label yields nullopt.
  auto it = map.find(ascii_lower(trim_ascii(label)));
  if (it == map.end()) return std::nullopt;
  return it->second;
}

std::string detect_encoding(std::string_view bytes) {
  std::string name;
  // If the detector cannot be created, or fails on the data, name stays empty and the result is
  // windows-1252.
  uchardet_t detector = uchardet_new();
  if (detector != nullptr) {
    std::string sample;
    if (bytes.size() <= kWholeFileSample) {
      // Files of 32 KiB or less are read whole.
      sample = bytes;
    } else {
      sample = detector_sample(bytes, kSmallSlice);
      if (count_high_bytes(sample) < kEnoughHighBytes) sample = detector_sample(bytes, kLargeSlice);
    }
    // A return of 0 counts as success here; only then is the guess read.
    if (uchardet_handle_data(detector, sample.data(), sample.size()) == 0) {
      uchardet_data_end(detector);
      const char* answer = uchardet_get_charset(detector);
      // Lower-cased so that it can be looked up as a label.
      if (answer != nullptr) name = ascii_lower(answer);
    }
    uchardet_delete(detector);
  }
  // The detector's names that are not labels of the Encoding Standard.
  static const std::unordered_map<std::string, std::string> extra = {
      {"mac-cyrillic", "x-mac-cyrillic"}, {"uhc", "EUC-KR"}, {"cp949", "EUC-KR"},
      {"windows-31j", "Shift_JIS"},       {"cp932", "Shift_JIS"},
  };
  std::optional<std::string> encoding;
  // The detector's own names are tried before the label table.
  if (auto it = extra.find(name); it != extra.end()) {
    encoding = it->second;
  } else if (!name.empty()) {
    encoding = encoding_for_label(name);
  }
  // "replacement" stands for encodings that cannot be decoded at all.
  if (!encoding || *encoding == "replacement") return "windows-1252";
  return *encoding;
}

namespace {

DecodedText decode_with(std::string_view bytes, const std::string& encoding, std::optional<std::size_t> high_bytes) {
  if (encoding == "UTF-8") {
    // Well-formed UTF-8 is copied as it is and is never lossy.
    if (utf8_valid(bytes)) return DecodedText{std::string(bytes), "UTF-8", false};
    icu::UnicodeString text;
    // ICU's UTF-8 converter with the noting callback replaces each
    // malformed sequence.
    Converter cnv = open_converter("UTF-8");
    bool lossy = false;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(cnv.get(), replace_and_note, &lossy, nullptr, nullptr, &status);
    // Each input byte yields at most one UTF-16 unit (a four-byte sequence gives two), so
    // bytes.size() + 1 units hold the whole result and one call converts it.
    std::vector<UChar> buffer(bytes.size() + 1);
    const char* source = bytes.data();
    UChar* target = buffer.data();
    status = U_ZERO_ERROR;
    ucnv_toUnicode(cnv.get(), &target, buffer.data() + buffer.size(), &source, bytes.data() + bytes.size(),
                   nullptr, true, &status);
    DecodedText result{"", "UTF-8", lossy};
    icu::UnicodeString(buffer.data(), static_cast<int32_t>(target - buffer.data())).toUTF8String(result.text);
    return result;
  }
  if (encoding == "replacement") {
    // Any non-empty input decodes to one fixed three-byte sequence and counts as lossy; empty
    // input gives empty text.
    return DecodedText{bytes.empty() ? "" : "\xEF\xBF\xBD", encoding, !bytes.empty()};
  }
  // Single-byte names are tried first; UTF-16 and the CJK encodings go to ICU.
  if (is_single_byte(encoding)) return decode_single_byte(bytes, encoding, high_bytes);
  if (icu_multi_byte_name(encoding, false) != nullptr) return decode_with_icu(bytes, encoding);
  throw std::runtime_error("unknown text encoding: " + encoding);
}

// Decoding a document whose bytes are not UTF-8: a byte-order mark
// selects the encoding (the detector's guess would be overridden, so it is
// not asked), otherwise the detector's guess does.
DecodedText decode_legacy_document(std::string_view bytes, std::optional<std::size_t> high_bytes) {
  std::string_view rest(bytes);
  std::string encoding;
  // A UTF-8 mark here means the bytes after it were not well-formed UTF-8, so decode_with takes
  // its ICU path that replaces bad sequences.
  if (rest.size() >= 3 && rest.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding = "UTF-8";
    rest.remove_prefix(3);
  } else if (rest.size() >= 2 && rest.substr(0, 2) == "\xFF\xFE") {
    encoding = "UTF-16LE";
    rest.remove_prefix(2);
  } else if (rest.size() >= 2 && rest.substr(0, 2) == "\xFE\xFF") {
    encoding = "UTF-16BE";
    rest.remove_prefix(2);
  } else {
    // The detector is given all the bytes and samples them itself when they are long.
    encoding = detect_encoding(bytes);
  }
  // (A count for all the bytes still bounds the rest.)
  return decode_with(rest, encoding, high_bytes);
}

// ISO-2022-JP is a 7-bit encoding, so its bytes are also well-formed UTF-8
// and hold no byte for the detector to judge: Japanese text in it (common
// in mail archives) is told by its escape sequences instead. The text must
// switch to JIS X 0208 at least once, every ESC must begin one of the
// encoding's own sequences, and no byte may have its high bit set.
bool looks_like_iso_2022_jp(std::string_view bytes) {
  const char* data = bytes.data();
  const std::size_t size = bytes.size();
  // Text without any ESC byte is not ISO-2022-JP; the high-byte count runs only once one is found.
  const void* first = std::memchr(data, 0x1B, size);
  if (first == nullptr) return false;
  if (count_high_bytes(bytes) != 0) return false;
  bool double_byte = false;
  for (std::size_t i = static_cast<std::size_t>(static_cast<const char*>(first) - data); i < size; ++i) {
    if (data[i] != 0x1B) continue;
    // An ESC in the last two bytes cannot start a whole sequence, so the text is rejected.
    if (i + 2 >= size) return false;
    const char a = data[i + 1];
    const char b = data[i + 2];
    if (a == '(' && (b == 'B' || b == 'J' || b == 'I')) {
      // ASCII, JIS X 0201 Roman or half-width katakana.
    } else if (a == '$' && (b == '@' || b == 'B')) {
      double_byte = true;
    } else {
      return false;
    }
    // Skips the two bytes of the sequence just checked.
    i += 2;
  }
  return double_byte;
}

// Text that is well-formed UTF-8: ISO-2022-JP when its escape sequences say
// so, else UTF-8 as it is.
DecodedText decode_well_formed(std::string bytes) {
  // Takes bytes by value so plain UTF-8 is moved into the result without a copy.
  if (looks_like_iso_2022_jp(bytes)) return decode_with_icu(bytes, "ISO-2022-JP");
  return DecodedText{std::move(bytes), "UTF-8", false};
}

}  // namespace

DecodedText decode_as(std::string_view bytes, const std::string& encoding) {
  // No high-byte count is known here, so a single-byte decode counts them itself.
  return decode_with(bytes, encoding, std::nullopt);
}

DecodedText decode_document(std::string bytes) {
  // The UTF-8 check decides first; the detector is asked only about text that fails it.
  if (utf8_valid(bytes)) return decode_well_formed(std::move(bytes));
  return decode_legacy_document(bytes, std::nullopt);
}

void DocumentScan::advance(std::string_view filled) {
  // filled is taken as all the input received so far, from its start; counted_ is how much of it
  // has been counted.
  utf8_.advance(filled);
  // High bytes are counted only while the UTF-8 check reports invalid, from counted_ to the end of
  // filled; while the input stays valid UTF-8, nothing is counted.
  if (!utf8_.valid()) {
    high_bytes_ += count_high_bytes(filled.substr(counted_));
    counted_ = filled.size();
  }
}

DecodedText DocumentScan::decode(std::string bytes) {
  if (utf8_.finish(bytes)) return decode_well_formed(std::move(bytes));
  // Counts what advance has not, so the count reaches the end of bytes before it bounds the
  // output.
  if (counted_ < bytes.size()) high_bytes_ += count_high_bytes(std::string_view(bytes).substr(counted_));
  counted_ = bytes.size();
  return decode_legacy_document(bytes, high_bytes_);
}

EncodedText encode_for_save(const std::string& content, const std::optional<std::string>& label) {
  // A missing label means UTF-8; empty and utf-8 labels, after trimming, return the content
  // unchanged.
  std::string trimmed(trim_ascii(label.value_or("UTF-8")));
  if (trimmed.empty() || ascii_lower(trimmed) == "utf-8") return EncodedText{content, "UTF-8"};
  std::optional<std::string> encoding = encoding_for_label(trimmed);
  // An unknown label throws instead of falling back.
  if (!encoding) throw UnknownEncodingError(trimmed);
  // Other UTF-8 labels and the replacement encoding also save as UTF-8.
  if (*encoding == "UTF-8" || *encoding == "replacement") return EncodedText{content, "UTF-8"};
  EncodedText result;
  result.encoding = *encoding;
  if (*encoding == "UTF-16LE" || *encoding == "UTF-16BE") {
    bool big_endian = *encoding == "UTF-16BE";
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(content);
    // A byte-order mark is put in front unless the text starts with one: "hi" as UTF-16LE becomes
    // FF FE 68 00 69 00.
    if (text.isEmpty() || text.charAt(0) != 0xFEFF) text.insert(0, static_cast<UChar>(0xFEFF));
    append_utf16(result.bytes, text, big_endian);
    return result;
  }
  bool fits = is_single_byte(*encoding) ? encode_single_byte(content, *encoding, result.bytes)
                                        : encode_with_icu(content, *encoding, result.bytes);
  // When some character has no byte, the content is returned as UTF-8 with encoding "UTF-8", so
  // the caller must read the returned encoding rather than assume the one asked for.
  if (!fits) return EncodedText{content, "UTF-8"};
  return result;
}

}  // namespace paperlark
