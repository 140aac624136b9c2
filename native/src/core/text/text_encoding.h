// Character encodings of text documents: recognising the encoding of a
// file's bytes, decoding them to UTF-8 text, and encoding text for saving.
// Encodings are named by the WHATWG Encoding Standard's canonical names
// ("UTF-8", "UTF-16LE", "windows-1252", "Shift_JIS", ...), and labels given
// by the page are resolved by that standard's label table.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/text/utf8_validate.h"

namespace paperlark {

// A label that names no encoding: "unknown text encoding: <label>".
class UnknownEncodingError : public std::runtime_error {
 public:
  explicit UnknownEncodingError(const std::string& label)
      : std::runtime_error("unknown text encoding: " + label) {}
};

struct DecodedText {
  std::string text;      // UTF-8
  std::string encoding;  // canonical name of the encoding decoded with
  bool lossy = false;    // malformed input was replaced with U+FFFD
};

struct EncodedText {
  std::string bytes;
  std::string encoding;  // canonical name of the encoding written
};

// The canonical encoding name for `label` (ASCII white space around it is
// ignored, letters compare without regard to ASCII case); nullopt when the
// label names no encoding.
std::optional<std::string> encoding_for_label(std::string_view label);

// The statistical detector's guess for `bytes`, as a canonical name. A file
// larger than 32 KiB is judged by 16 KiB of whole lines spread between its
// first non-ASCII byte and its end, or 32 KiB when those hold few non-ASCII
// bytes (the detector reads about 25 MiB per second, far slower than
// everything else in opening a file). When
// the detector has no answer, or names an encoding this program cannot
// decode, the guess is "windows-1252", the usual encoding of legacy text.
std::string detect_encoding(std::string_view bytes);

// Decodes with the encoding of canonical name `encoding`, replacing each
// malformed sequence with U+FFFD. No byte-order mark is removed here.
DecodedText decode_as(std::string_view bytes, const std::string& encoding);

// Decodes the bytes of a text document:
// 1. well-formed UTF-8 is taken as it is (a leading byte-order mark stays
//    in the text, so saving in UTF-8 writes it back), unless it is 7-bit
//    text whose escape sequences are those of ISO-2022-JP: then it is
//    decoded as ISO-2022-JP;
// 2. otherwise a byte-order mark (UTF-8, UTF-16LE, UTF-16BE) selects the
//    encoding and is dropped, and without one the detector's guess is used.
DecodedText decode_document(std::string bytes);

// Looks at a text document's bytes while they are read, each piece while
// it is still in the processor's cache, so that decoding need not go over
// them again first: checks them for UTF-8 and, once they are known not to
// be UTF-8, counts their bytes with the high bit set (which bounds the
// decoded size of a single-byte encoding).
class DocumentScan {
 public:
  // `filled` is the buffer so far (it may have moved since the last call).
  void advance(std::string_view filled);

  // decode_document for the whole buffer: what advance saw and any rest.
  DecodedText decode(std::string bytes);

 private:
  Utf8Validator utf8_;
  std::size_t counted_ = 0;  // how many bytes have been counted
  std::size_t high_bytes_ = 0;
};

// Encodes `content` (UTF-8) for saving with the label the page sent
// (absent: UTF-8). An empty label or "UTF-8" in any case writes UTF-8.
// Text that the named encoding cannot represent is written as UTF-8 and
// reported as "UTF-8" rather than saved lossily. UTF-16LE and UTF-16BE
// write UTF-16 in that byte order with a byte-order mark (one is added only
// when the text does not already begin with U+FEFF). The "replacement"
// encoding has no encoder: its labels write UTF-8 and report "UTF-8".
// Throws UnknownEncodingError for a label that names no encoding.
EncodedText encode_for_save(const std::string& content, const std::optional<std::string>& label);

}  // namespace paperlark
