// What kind of document a file is, judged by its name alone, and the facts
// about a file that the document commands report (size, modification time).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contract/format_table.h"
struct stat;

namespace paperlark {

// The format table (contract/formats.json) decides every classification
// and limit below.

// Size limits, inclusive: a file of exactly this many bytes is accepted.
inline constexpr std::uint64_t kMiB = 1024 * 1024;
inline constexpr std::uint64_t kTextReadLimit =
    *contract::formats::find_format(contract::formats::kTxt)->read_limit;
inline constexpr std::uint64_t kImageReadLimit =
    *contract::formats::find_format(contract::formats::kImage)->read_limit;
inline constexpr std::uint64_t kWordReadLimit =
    *contract::formats::find_format(contract::formats::kDocx)->read_limit;
inline constexpr std::uint64_t kTextWriteLimit = contract::formats::kTextWriteLimit;
inline constexpr std::uint64_t kBase64TextLimit = contract::formats::kBase64TextLimit;
inline constexpr std::uint64_t kBinaryWriteLimit = contract::formats::kBinaryWriteLimit;

// The extensions of plain-text and source documents ("txt"), in table order.
const std::vector<std::string>& text_extensions();

// The extension of the final component of `path` after ASCII lower-casing,
// as the part after its last dot. A name without a dot, or whose only dot
// is its first character (".gitignore", "Dockerfile"), has none; neither
// has a name whose extension is not UTF-8.
std::optional<std::string> file_extension(std::string_view path);

// The document format of a path: "md", "mdx", "txt", "html", "pdf",
// "docx", "image" or "unknown". A file without an extension is "txt".
std::string document_format(std::string_view path);

// The media type the table gives a path's extension ("text/markdown",
// "application/pdf", "image/png", ...); nullopt for an unknown extension
// or none.
std::optional<std::string> media_type(std::string_view path);

// The MIME type of an image by its extension ("image/png", "image/svg+xml",
// ...); nullopt for anything that is not one of the image extensions.
std::optional<std::string> image_mime_type(std::string_view path);

// A file's modification time in whole milliseconds since 1970 (0 before
// that) and its size in bytes; links are followed.
struct FileFingerprint {
  std::int64_t mtime_ms = 0;
  std::uint64_t size = 0;
};
// Throws std::system_error carrying the system's text.
FileFingerprint file_fingerprint_of(const std::string& path);
// The same facts from metadata already read.
FileFingerprint file_fingerprint_of(const struct stat& info);

}  // namespace paperlark
