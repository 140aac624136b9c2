/*
 * Checks the two MIME lookups. asset_mime_type matches extensions without regard to case and
 * yields no type for scripts, pages, bare names and dot-files. ui_mime_type matches exact
 * lower-case extensions and falls back to application/octet-stream.
 */
#include "core/files/mime_types.h"

#include <gtest/gtest.h>

#include "core/files/document_format.h"

namespace paperlark {
namespace {

TEST(MimeTypes, InlineAssetsByLowerCasedExtension) {
  // std::nullopt marks a path for which no inline type is expected; ".css" counts as a name with
  // no extension.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"site/style.CSS", "text/css"},   {"a.woff2", "font/woff2"}, {"clip.m4a", "audio/mp4"},
      {"film.webm", "video/webm"},      {"script.js", std::nullopt}, {"page.html", std::nullopt},
      {"noextension", std::nullopt},    {".css", std::nullopt},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(asset_mime_type(path), mime) << path;
  // An image has the same type inline as when it is opened as a document.
  for (const char* image : {"a.png", "a.JPG", "a.jpeg", "a.gif", "a.webp", "a.avif", "a.bmp", "a.svg", "a.ico"})
    EXPECT_EQ(asset_mime_type(image), image_mime_type(image)) << image;
}

// Upper-case "JS" gets the fallback, so this match is case-sensitive; "/v1.2/LICENSE" shows a dot
// in a folder name is not taken as an extension.
TEST(MimeTypes, InterfaceFilesByExactExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/main-1a2b.js", "text/javascript; charset=utf-8"},
      {"/fonts/inter.woff2", "font/woff2"},
      {"/assets/app.JS", "application/octet-stream"},
      {"/v1.2/LICENSE", "application/octet-stream"},
      {"/", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(ui_mime_type(path), mime) << path;
}

}  // namespace
}  // namespace paperlark
