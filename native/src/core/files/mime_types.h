// Content types by file extension for the bytes the host hands to the web
// view besides documents: files a granted HTML page links to (inline
// assets) and the interface's own files. Images take their types from the
// document format table (image_mime_type), so an image has one type
// wherever it is served.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace paperlark {

// The type of an inline asset (style sheet, image, font, audio, video) by
// its extension after ASCII lower-casing; nullopt when such a file may not
// be read inline.
std::optional<std::string> asset_mime_type(std::string_view path);

// The type of one of the interface's own files by the exact extension of
// `path` (an address path); "application/octet-stream" for anything else.
// Text types carry "charset=utf-8".
std::string ui_mime_type(const std::string& path);

}  // namespace paperlark
