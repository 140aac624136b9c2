// Files that a granted HTML document links to: style sheets, images, fonts
// and media returned inline, scripts returned as text, and linked pages
// granted so that they open as documents of their own.
//
// A reference may reach only the document's own folder and what lies below
// it, or, when the page was entered through a site root (the entry file of
// a set of linked pages), anything below the site root's folder. Both the
// target and the bounding folder are canonicalised before the containment
// test, so ".." segments and symbolic links that lead out are caught.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "commands/dispatcher.h"

namespace paperlark {

class PathBroker;

// Inline limits, inclusive.
inline constexpr std::uint64_t kInlineAssetLimit = 8ull * 1024 * 1024;
inline constexpr std::uint64_t kInlineScriptLimit = 2ull * 1024 * 1024;

// True when `inner` equals `outer` or lies below it, compared component by
// component (so /site/docs-old is not inside /site/docs). Both sides should
// be canonical.
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer);

struct InlineAsset {
  std::string mime;
  std::string base64;
};

// `doc` and `root` are display paths of granted files; `rel` is relative to
// the document's folder (an absolute path replaces the folder). Each fails
// through fail() with the message the page shows.
InlineAsset read_relative_asset(PathBroker& broker, const std::string& doc, const std::string& rel,
                                const std::optional<std::string>& root);
std::string read_relative_script(PathBroker& broker, const std::string& doc, const std::string& rel,
                                 const std::optional<std::string>& root);
// Grants the linked file (a folder stands for its index page) and returns
// its display path.
std::string grant_relative_file(PathBroker& broker, const std::string& doc, const std::string& rel,
                                const std::optional<std::string>& root);

void register_asset_commands(Dispatcher& dispatcher);

}  // namespace paperlark
