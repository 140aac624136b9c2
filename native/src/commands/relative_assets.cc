#include "commands/relative_assets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "core/app_state.h"
#include "core/text/base64.h"
#include "core/files/document_format.h"
#include "core/files/granted_file.h"
#include "core/files/path_broker.h"

namespace fs = std::filesystem;

namespace paperlark {

namespace {

[[noreturn]] void fail_with(const std::error_code& ec) { fail(ec.message()); }
[[noreturn]] void fail_errno(int err) { fail_with(std::error_code(err, std::generic_category())); }

// The kernel takes paths as C strings: a NUL byte would silently cut the
// path short and name another file than the one asked for.
void refuse_nul(const std::string& path) {
  if (path.find('\0') != std::string::npos) fail_with(std::make_error_code(std::errc::invalid_argument));
}

fs::path canonical_or_fail(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec) fail_with(ec);
  return canonical;
}

struct Resolved {
  fs::path target;    // canonical
  fs::path boundary;  // canonical
};

// Checks the document (and the site root), then joins and canonicalises the
// reference and keeps it inside the bounding folder.
Resolved resolve(PathBroker& broker, const std::string& doc, const std::string& rel,
                 const std::optional<std::string>& root) {
  refuse_nul(doc);
  refuse_nul(rel);
  if (root) refuse_nul(*root);

  fs::path doc_canonical = PathBroker::canonical_existing_file(doc);
  if (!broker.is_granted(doc_canonical.string()))
    fail("document is not authorized; open it through Paperlark first");
  if (!doc_canonical.has_parent_path() || doc_canonical.parent_path() == doc_canonical)
    fail("document has no parent directory");
  fs::path doc_folder = doc_canonical.parent_path();

  fs::path boundary = doc_folder;
  if (root) {
    fs::path root_canonical = PathBroker::canonical_existing_file(*root);
    if (!broker.is_granted(root_canonical.string()))
      fail("site root is not authorized; open it through Paperlark first");
    if (!root_canonical.has_parent_path() || root_canonical.parent_path() == root_canonical)
      fail("site root has no parent directory");
    boundary = canonical_or_fail(root_canonical.parent_path());
    if (!lies_within(doc_canonical, boundary)) fail("document is outside the granted site root");
  }

  // operator/ lets an absolute reference replace the folder.
  fs::path target = canonical_or_fail(doc_folder / fs::path(rel));
  boundary = canonical_or_fail(boundary);
  if (!lies_within(target, boundary)) fail("asset path escapes the granted site root");
  return {std::move(target), std::move(boundary)};
}

// The size of a regular file, after the checks common to assets and scripts.
std::uint64_t checked_size(const fs::path& target, std::uint64_t limit, const char* not_file,
                           const char* too_large) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(target, ec);
  if (ec) fail_with(ec);
  if (!fs::is_regular_file(status)) fail(not_file);
  std::uintmax_t size = fs::file_size(target, ec);
  if (ec) fail_with(ec);
  if (size > limit) fail(too_large);
  return size;
}

// Reads the whole file; a file that has grown past `limit` since its size
// was checked is refused rather than read without bound.
std::string read_bounded(const fs::path& path, std::uint64_t expected, std::uint64_t limit, const char* too_large) {
  // The checked canonical path, opened without following links: a link
  // swapped in since the check is refused rather than followed.
  int fd = open_without_links(path.string(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) fail_errno(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    fail("path is not a file");
  }
  std::string bytes;
  bytes.reserve(expected);
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      fail_errno(err);
    }
    if (n == 0) break;
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
    if (bytes.size() > limit) {
      ::close(fd);
      fail(too_large);
    }
  }
  ::close(fd);
  return bytes;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    std::uint32_t min;
    if ((c & 0xE0) == 0xC0) {
      len = 2, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4, cp = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Files the page may open as documents: anything the program classifies,
// except configuration files that are plain text only by accident of their
// names.
bool openable_linked_file(const fs::path& target) {
  if (document_format(target.string()) == "unknown") return false;
  std::string name = ascii_lower(target.filename().string());
  for (const char* refused : {".env", ".npmrc", ".gitignore", ".editorconfig", ".gitattributes"})
    if (name == refused) return false;
  return file_extension(target.string()) != std::optional<std::string>("env");
}

PathBroker& broker_of(CommandContext& context) {
  if (context.state == nullptr) fail("state not managed: PathBroker");
  return context.state->broker;
}

}  // namespace

bool lies_within(const fs::path& inner, const fs::path& outer) {
  auto it = inner.begin();
  for (const fs::path& part : outer) {
    // A trailing separator yields an empty last component: it adds nothing.
    if (part.empty()) continue;
    while (it != inner.end() && it->empty()) ++it;
    if (it == inner.end() || *it != part) return false;
    ++it;
  }
  return true;
}

std::optional<std::string> asset_mime_type(std::string_view path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"css", "text/css"},   {"png", "image/png"},       {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"}, {"gif", "image/gif"},      {"webp", "image/webp"},
      {"avif", "image/avif"}, {"svg", "image/svg+xml"},  {"ico", "image/x-icon"},
      {"bmp", "image/bmp"},   {"woff", "font/woff"},     {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},    {"otf", "font/otf"},       {"eot", "application/vnd.ms-fontobject"},
      {"wav", "audio/wav"},   {"mp3", "audio/mpeg"},     {"m4a", "audio/mp4"},
      {"ogg", "audio/ogg"},   {"oga", "audio/ogg"},      {"webm", "video/webm"},
      {"mp4", "video/mp4"},   {"m4v", "video/mp4"},
  };
  std::optional<std::string> ext = file_extension(path);
  if (!ext) return std::nullopt;
  for (const auto& [e, mime] : kTypes)
    if (*ext == e) return std::string(mime);
  return std::nullopt;
}

InlineAsset read_relative_asset(PathBroker& broker, const std::string& doc, const std::string& rel,
                                const std::optional<std::string>& root) {
  Resolved r = resolve(broker, doc, rel, root);
  std::optional<std::string> mime = asset_mime_type(r.target.string());
  if (!mime) fail("asset type is not allowed");
  constexpr const char* kTooLarge = "asset exceeds the inline size limit";
  std::uint64_t size = checked_size(r.target, kInlineAssetLimit, "asset is not a file", kTooLarge);
  std::string bytes = read_bounded(r.target, size, kInlineAssetLimit, kTooLarge);
  return {*mime, base64_encode(bytes)};
}

std::string read_relative_script(PathBroker& broker, const std::string& doc, const std::string& rel,
                                 const std::optional<std::string>& root) {
  Resolved r = resolve(broker, doc, rel, root);
  std::optional<std::string> ext = file_extension(r.target.string());
  if (!ext || (*ext != "js" && *ext != "cjs")) fail("script type is not allowed");
  constexpr const char* kTooLarge = "script exceeds the inline size limit";
  std::uint64_t size = checked_size(r.target, kInlineScriptLimit, "script is not a file", kTooLarge);
  std::string text = read_bounded(r.target, size, kInlineScriptLimit, kTooLarge);
  if (!valid_utf8(text)) fail("script is not valid UTF-8 text");
  return text;
}

std::string grant_relative_file(PathBroker& broker, const std::string& doc, const std::string& rel,
                                const std::optional<std::string>& root) {
  Resolved r = resolve(broker, doc, rel, root);
  fs::path target = r.target;
  std::error_code ec;
  if (fs::is_directory(target, ec)) {
    std::optional<fs::path> index;
    for (const char* name : {"index.html", "index.htm"}) {
      if (fs::is_regular_file(target / name, ec)) {
        index = target / name;
        break;
      }
    }
    if (!index) fail("linked folder has no index.html");
    // The index itself may be a link: what gets granted is the file it
    // resolves to, and that must stay inside the bounds as well.
    target = canonical_or_fail(*index);
    if (!lies_within(target, r.boundary)) fail("asset path escapes the granted site root");
  }
  if (!openable_linked_file(target)) fail("linked file type is not openable in Paperlark");
  return broker.grant_canonical(target.string());
}

void register_asset_commands(Dispatcher& dispatcher) {
  const std::vector<ArgSpec> args = {
      {"docPath", ArgType::String}, {"rel", ArgType::String}, {"rootPath", ArgType::OptionalString}};
  dispatcher.add({"read_relative_asset", args, [](const Args& a, CommandContext& context) -> Json {
                    InlineAsset asset = read_relative_asset(broker_of(context), a.str("docPath"), a.str("rel"),
                                                            a.optional_str("rootPath"));
                    return {{"mime", asset.mime}, {"base64", asset.base64}};
                  }});
  dispatcher.add({"read_relative_script", args, [](const Args& a, CommandContext& context) -> Json {
                    return read_relative_script(broker_of(context), a.str("docPath"), a.str("rel"),
                                                a.optional_str("rootPath"));
                  }});
  dispatcher.add({"grant_relative_file", args, [](const Args& a, CommandContext& context) -> Json {
                    return grant_relative_file(broker_of(context), a.str("docPath"), a.str("rel"),
                                               a.optional_str("rootPath"));
                  }});
}

}  // namespace paperlark
