/*
 * Resolves references from a granted HTML document to the files it links, then serves them in one
 * of three ways: assets are read and base64-encoded, scripts are read and checked as UTF-8 text,
 * and linked files are granted through the broker. Every path starts in resolve, which checks that
 * the document (and the optional site root) are granted, picks the bounding folder, canonicalises
 * the joined reference and refuses anything that lies_within rejects. The asset and script paths
 * then check the size with symlink_status and file_size before read_bounded, which enforces the
 * same limit again while it reads, so a file that grows in between is still refused.
 */
#include "commands/relative_assets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "commands/broker_commands.h"
#include "core/files/bounded_read.h"
#include "core/files/document_format.h"
#include "core/files/mime_types.h"
#include "core/files/granted_file.h"
#include "core/files/path_broker.h"
#include "core/text/ascii.h"
#include "core/text/base64.h"
#include "core/text/utf8_validate.h"
#include "contract/host_contract.h"

namespace fs = std::filesystem;

namespace paperlark {

namespace {

// Turns a filesystem error code into a page failure that carries the system's message.
[[noreturn]] void fail_with(const std::error_code& ec) { fail(ec.message()); }

fs::path canonical_or_fail(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec) fail_with(ec);
  return canonical;
}

// The boundary is kept beside the target so that grant_relative_file can test a folder's index
// page against the same bound.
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

  // The grant is checked against the canonical path, not the page's own spelling of it.
  fs::path doc_canonical = PathBroker::canonical_existing_file(doc);
  if (!broker.is_granted(doc_canonical.string()))
    fail("document is not authorized; open it through Paperlark first");
  // Refuses a path that has no parent or is its own parent, such as the root itself, because that
  // leaves no folder to bound references.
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
    // The site root's folder replaces the document's folder as the bound. The document must lie
    // inside it, so a granted root cannot widen the reach of a document that sits elsewhere.
    boundary = canonical_or_fail(root_canonical.parent_path());
    if (!lies_within(doc_canonical, boundary)) fail("document is outside the granted site root");
  }

  // operator/ lets an absolute reference replace the folder.
  fs::path target = canonical_or_fail(doc_folder / fs::path(rel));
  // lies_within compares components literally, so both of its sides have to be canonical.
  boundary = canonical_or_fail(boundary);
  // For example, the document /site/a/page.html with the reference ../../etc/x resolves to /etc/x,
  // which lies outside /site/a and is refused.
  if (!lies_within(target, boundary)) fail("asset path escapes the granted site root");
  return {std::move(target), std::move(boundary)};
}

// The size of a regular file, after the checks common to assets and scripts.
std::uint64_t checked_size(const fs::path& target, std::uint64_t limit, const char* not_file,
                           const char* too_large) {
  std::error_code ec;
  // The target is already canonical, so its own status decides: a directory, FIFO or device fails
  // with not_file.
  fs::file_status status = fs::symlink_status(target, ec);
  if (ec) fail_with(ec);
  if (!fs::is_regular_file(status)) fail(not_file);
  // This size is only the expected one; read_or_fail enforces the limit again on the bytes it
  // actually reads.
  std::uintmax_t size = fs::file_size(target, ec);
  if (ec) fail_with(ec);
  if (size > limit) fail(too_large);
  return size;
}

// Turns a ReadError into a page failure with the same text: either the system's text or the
// caller's too-large message.
std::string read_or_fail(const fs::path& path, std::uint64_t expected, std::uint64_t limit, const char* too_large) {
  try {
    return read_bounded(path.string(), expected, limit, too_large);
  } catch (const ReadError& e) {
    fail(e.what());
  }
}

// Files the page may open as documents: anything the program classifies,
// except configuration files that are plain text only by accident of their
// names.
bool openable_linked_file(const fs::path& target) {
  if (document_format(target.string()) == "unknown") return false;
  // Refused names are matched exactly after lower-casing, so ".ENV" is caught too.
  std::string name = ascii_lower(target.filename().string());
  for (const char* refused : {".env", ".npmrc", ".gitignore", ".editorconfig", ".gitattributes"})
    if (name == refused) return false;
  // Also catches names such as "prod.env", whose extension is env.
  return file_extension(target.string()) != std::optional<std::string>("env");
}

}  // namespace

// Walks the components of outer and steps through inner in parallel, skipping empty components on
// both sides. Any components of inner left over after that only mean it lies deeper. For example,
// inner /site/docs/a.css with outer /site/docs/ gives true, because the empty last component of
// outer is skipped.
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

InlineAsset read_relative_asset(PathBroker& broker, const std::string& doc, const std::string& rel,
                                const std::optional<std::string>& root) {
  Resolved r = resolve(broker, doc, rel, root);
  // The type is decided from the name before any I/O, so a disallowed type is refused without
  // being read.
  std::optional<std::string> mime = asset_mime_type(r.target.string());
  if (!mime) fail("asset type is not allowed");
  constexpr const char* kTooLarge = "asset exceeds the inline size limit";
  std::uint64_t size = checked_size(r.target, kInlineAssetLimit, "asset is not a file", kTooLarge);
  std::string bytes = read_or_fail(r.target, size, kInlineAssetLimit, kTooLarge);
  return {*mime, base64_encode(bytes)};
}

std::string read_relative_script(PathBroker& broker, const std::string& doc, const std::string& rel,
                                 const std::optional<std::string>& root) {
  Resolved r = resolve(broker, doc, rel, root);
  std::optional<std::string> ext = file_extension(r.target.string());
  // The extension comes back lower-cased, so "app.JS" passes as well.
  if (!ext || (*ext != "js" && *ext != "cjs")) fail("script type is not allowed");
  constexpr const char* kTooLarge = "script exceeds the inline size limit";
  std::uint64_t size = checked_size(r.target, kInlineScriptLimit, "script is not a file", kTooLarge);
  std::string text = read_or_fail(r.target, size, kInlineScriptLimit, kTooLarge);
  // The script goes back to the page as text, so bytes that are not valid UTF-8 are refused.
  if (!utf8_valid(text)) fail("script is not valid UTF-8 text");
  return text;
}

std::string grant_relative_file(PathBroker& broker, const std::string& doc, const std::string& rel,
                                const std::optional<std::string>& root) {
  Resolved r = resolve(broker, doc, rel, root);
  fs::path target = r.target;
  std::error_code ec;
  // If is_directory hits an error it returns false, so the target is then treated as a file and
  // checked below. index.html is tried before index.htm.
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
  // The return value is the display path of the granted file, which goes back to the page.
  return broker.grant_canonical(target.string());
}

// Each handler reads its arguments by the contract's keys and passes the broker from the context.
void register_asset_commands(Dispatcher& dispatcher) {
  namespace asset = contract::read_relative_asset;
  dispatcher.add(asset::command([](const Args& a, CommandContext& context) -> Json {
    InlineAsset found =
        read_relative_asset(broker_of(context), a[asset::kDocPath], a[asset::kRel], a[asset::kRootPath]);
    return {{"mime", found.mime}, {"base64", found.base64}};
  }));
  namespace script = contract::read_relative_script;
  dispatcher.add(script::command([](const Args& a, CommandContext& context) -> Json {
    return read_relative_script(broker_of(context), a[script::kDocPath], a[script::kRel], a[script::kRootPath]);
  }));
  namespace file = contract::grant_relative_file;
  dispatcher.add(file::command([](const Args& a, CommandContext& context) -> Json {
    return grant_relative_file(broker_of(context), a[file::kDocPath], a[file::kRel], a[file::kRootPath]);
  }));
}

}  // namespace paperlark
