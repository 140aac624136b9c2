/*
 * Classifies files by their lower-cased extension against the contract's format table. It supplies
 * the extension itself, the format name, the media type, the image-only media type and a size and
 * modification-time fingerprint taken from stat.
 */
#include "core/files/document_format.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/text/ascii.h"
#include "core/text/utf8_validate.h"

namespace paperlark {

namespace formats = contract::formats;

const std::vector<std::string>& text_extensions() {
  // Built once, on the first call, from the table entries whose format is plain text. C++ makes
  // this static initialisation thread-safe.
  static const std::vector<std::string> extensions = [] {
    std::vector<std::string> list;
    for (const auto& entry : formats::kExtensions)
      if (entry.format == formats::kTxt) list.emplace_back(entry.extension);
    return list;
  }();
  return extensions;
}

// Only the last dot counts: "a/Notes.TAR.GZ" gives "gz", and ".bashrc" gives nothing because its
// only dot is at position 0. "file." gives an empty extension, not nothing.
std::optional<std::string> file_extension(std::string_view path) {
  std::string name = std::filesystem::path(path).filename().string();
  // Otherwise ".." would yield an empty extension from its second dot.
  if (name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string extension = name.substr(dot + 1);
  // An extension that is not valid UTF-8 counts as no extension.
  if (!utf8_valid(extension)) return std::nullopt;
  return ascii_lower(extension);
}

namespace {

const formats::Extension* table_entry(std::string_view path) {
  std::optional<std::string> extension = file_extension(path);
  return extension ? formats::find_extension(*extension) : nullptr;
}

}  // namespace

std::string document_format(std::string_view path) {
  std::optional<std::string> extension = file_extension(path);
  // A name with no extension gets its own format, distinct from the one for an extension that is
  // missing from the table.
  if (!extension) return std::string(formats::kNoExtension);
  const formats::Extension* entry = formats::find_extension(*extension);
  return std::string(entry != nullptr ? entry->format : formats::kUnknown);
}

std::optional<std::string> media_type(std::string_view path) {
  const formats::Extension* entry = table_entry(path);
  if (entry == nullptr) return std::nullopt;
  return std::string(entry->mime);
}

std::optional<std::string> image_mime_type(std::string_view path) {
  const formats::Extension* entry = table_entry(path);
  if (entry == nullptr || entry->format != formats::kImage) return std::nullopt;
  return std::string(entry->mime);
}

FileFingerprint file_fingerprint_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw std::system_error(errno, std::generic_category());
  return file_fingerprint_of(info);
}

FileFingerprint file_fingerprint_of(const struct stat& info) {
  FileFingerprint fingerprint;
  fingerprint.size = static_cast<std::uint64_t>(info.st_size);
  // Seconds before the epoch leave mtime_ms at its default. Otherwise, for example, 5 s plus
  // 250000000 ns gives 5250 ms.
  if (info.st_mtim.tv_sec >= 0) {
    fingerprint.mtime_ms = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
  }
  return fingerprint;
}

}  // namespace paperlark
