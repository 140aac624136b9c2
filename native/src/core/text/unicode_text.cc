/*
 * Both functions parse the bytes into an ICU UTF-16 string and write it back as UTF-8, with
 * unicode_lower lower-casing it in between.
 */
#include "core/text/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace paperlark {

namespace {

icu::UnicodeString from_utf8(std::string_view bytes) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // ICU's UTF-8 conversion puts U+FFFD for ill-formed input, which makes this round trip lossy.
  from_utf8(bytes).toUTF8String(out);
  return out;
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  from_utf8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

}  // namespace paperlark
