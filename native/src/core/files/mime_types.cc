/*
 * Maps file extensions to content types with two separate tables: one for assets that a granted
 * page links to, and one for the interface's own files.
 */
#include "core/files/mime_types.h"

#include <map>
#include <utility>

#include "core/files/document_format.h"

namespace paperlark {

std::optional<std::string> asset_mime_type(std::string_view path) {
  // Images are decided first by the format table, so an image served as an asset gets the same
  // type as an image document.
  if (std::optional<std::string> image = image_mime_type(path)) return image;
  static const std::pair<const char*, const char*> kTypes[] = {
      {"css", "text/css"},   {"woff", "font/woff"}, {"woff2", "font/woff2"}, {"ttf", "font/ttf"},
      {"otf", "font/otf"},   {"eot", "application/vnd.ms-fontobject"},       {"wav", "audio/wav"},
      {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"},  {"ogg", "audio/ogg"},    {"oga", "audio/ogg"},
      {"webm", "video/webm"}, {"mp4", "video/mp4"}, {"m4v", "video/mp4"},
  };
  // The extension is lower-cased, so "FONT.WOFF2" matches "woff2". A name with no extension, or an
  // unlisted one, gets nullopt.
  std::optional<std::string> extension = file_extension(path);
  if (!extension) return std::nullopt;
  for (const auto& [known, mime] : kTypes)
    if (*extension == known) return std::string(mime);
  return std::nullopt;
}

std::string ui_mime_type(const std::string& path) {
  static const std::map<std::string, std::string> kTypes = {
      {"html", "text/html; charset=utf-8"}, {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"}, {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},     {"json", "application/json"},
      {"svg", "image/svg+xml"},               {"png", "image/png"},
      {"ico", "image/x-icon"},                {"woff2", "font/woff2"},
      {"woff", "font/woff"},                  {"ttf", "font/ttf"},
      {"otf", "font/otf"},                    {"wasm", "application/wasm"},
      {"txt", "text/plain; charset=utf-8"},   {"map", "application/json"},
  };
  // Only a dot after the last slash counts, and the match is case-sensitive. For example,
  // "/app.v2/index" and "/a/logo.PNG" both fall through to application/octet-stream.
  auto dot = path.rfind('.');
  if (dot != std::string::npos && path.find('/', dot) == std::string::npos) {
    auto it = kTypes.find(path.substr(dot + 1));
    if (it != kTypes.end()) return it->second;
  }
  return "application/octet-stream";
}

}  // namespace paperlark
