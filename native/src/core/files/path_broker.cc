/*
 * Keeps the set of canonical paths the user has granted, plus two token tables that stand for
 * paths. One-use "known:" tokens become a grant when redeemed, and "stream-" tokens name already
 * granted files. Paths are canonicalized with std::filesystem before any lookup, so different
 * spellings of one file meet in one entry. Three mutexes guard the three tables. mint_stream_token
 * takes granted_mu_ before stream_mu_, and revoke releases granted_mu_ before taking stream_mu_.
 */
#include "core/files/path_broker.h"

#include <cerrno>

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/random_token.h"
#include "core/text/unicode_text.h"
#include "core/text/text_encoding.h"

namespace fs = std::filesystem;

namespace paperlark {

namespace {

constexpr std::size_t kTokenBytes = 16;

[[noreturn]] void fail_with(const std::error_code& ec) { throw BrokerError(ec.message()); }

}  // namespace

// The system call would read a path with a NUL only up to that byte, so such a path is refused as
// EINVAL before any lookup.
void refuse_nul(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) throw BrokerError(std::generic_category().message(EINVAL));
}

std::string PathBroker::canonical_existing_file(const std::string& path) {
  refuse_nul(path);
  std::error_code ec;
  // fs::status follows links, so a link to a regular file passes, and canonical then resolves it
  // to the file's own path.
  fs::file_status status = fs::status(path, ec);
  if (ec) fail_with(ec);
  if (!fs::is_regular_file(status)) throw BrokerError("path is not a file");
  fs::path canonical = fs::canonical(path, ec);
  if (ec) fail_with(ec);
  return canonical.string();
}

std::string PathBroker::display_path(const std::string& canonical) { return utf8_lossy(canonical); }

bool PathBroker::is_granted(const std::string& canonical) {
  std::lock_guard lock(granted_mu_);
  return granted_.count(canonical) != 0;
}

std::string PathBroker::authorize_existing(const std::string& path) {
  std::string canonical = canonical_existing_file(path);
  if (!is_granted(canonical)) throw BrokerError(kNotAuthorizedToOpen);
  return display_path(canonical);
}

std::string PathBroker::resolve_save_target(const std::string& path) {
  if (path.empty()) throw BrokerError("empty path");
  refuse_nul(path);
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  // For a missing target only the parent folder is canonicalized and the name is appended as
  // given. For example, "notes/new.md", with notes resolving to /srv/notes, gives
  // /srv/notes/new.md.
  if (ec) {
    // Typically a file that does not exist yet: its folder must.
    fs::path target(path);
    fs::path parent = target.parent_path();
    if (parent.empty()) parent = ".";
    std::error_code parent_ec;
    fs::path folder = fs::canonical(parent, parent_ec);
    if (parent_ec) fail_with(parent_ec);
    fs::path name = target.filename();
    if (name.empty() || name == "." || name == "..") throw BrokerError("path has no file name");
    return (folder / name).string();
  }
  // A link to a folder counts as a folder: a document cannot be saved there.
  if (fs::is_directory(status)) throw BrokerError("path is a directory");
  fs::path canonical = fs::canonical(path, ec);
  if (ec) fail_with(ec);
  return canonical.string();
}

std::string PathBroker::authorize_for_write(const std::string& path) {
  std::string canonical = resolve_save_target(path);
  if (!is_granted(canonical)) throw BrokerError(kNotAuthorizedToSave);
  return display_path(canonical);
}

// Non-UTF-8 bytes are refused before the insert, so every granted path is valid UTF-8.
std::string PathBroker::grant_canonical(const std::string& canonical) {
  if (!utf8_valid(canonical)) throw BrokerError(kPathNotText);
  std::string display = display_path(canonical);
  std::lock_guard lock(granted_mu_);
  granted_.insert(canonical);
  return display;
}

std::string PathBroker::grant_existing(const std::string& path) {
  return grant_canonical(canonical_existing_file(path));
}

std::string PathBroker::grant_for_write(const std::string& path) {
  return grant_canonical(resolve_save_target(path));
}

// Binds a fresh token to the canonical path without granting it; the loop draws again if the token
// clashes with a live one.
std::string PathBroker::mint_known_token(const std::string& path) {
  std::string canonical = canonical_existing_file(path);
  std::lock_guard lock(known_mu_);
  std::string token;
  do {
    token = "known:" + random_hex(kTokenBytes);
  } while (known_.count(token) != 0);
  known_.emplace(token, canonical);
  known_order_.push_back(token);
  // Only the newest kKnownTokenLimit entries of known_order_ stay, dropped oldest first; with a
  // limit of 2, minting a third drops the first. Redeemed tokens still sit in known_order_ and
  // count toward the limit until they reach the front.
  while (known_order_.size() > kKnownTokenLimit) {
    known_.erase(known_order_.front());  // may already be gone (redeemed)
    known_order_.pop_front();
  }
  return token;
}

// The token is erased as it is found, so each one is redeemed once and a second attempt throws
// kUnknownKnownToken. The grant is made after known_mu_ is released.
std::string PathBroker::redeem_known_token(const std::string& token) {
  std::optional<std::string> canonical;
  {
    std::lock_guard lock(known_mu_);
    auto it = known_.find(token);
    if (it != known_.end()) {
      canonical = std::move(it->second);
      known_.erase(it);
    }
  }
  if (!canonical) throw BrokerError(kUnknownKnownToken);
  return grant_canonical(*canonical);
}

// granted_mu_ is held through minting, so a concurrent revoke cannot remove the grant between the
// check and the insert. Any earlier stream token for the same file is erased first, leaving at
// most one per file.
std::string PathBroker::mint_stream_token(const std::string& path) {
  std::string canonical = canonical_existing_file(path);
  std::lock_guard granted_lock(granted_mu_);
  if (granted_.count(canonical) == 0) throw BrokerError(kNotAuthorizedToOpen);
  std::lock_guard stream_lock(stream_mu_);
  std::erase_if(stream_, [&](const auto& entry) { return entry.second == canonical; });
  std::string token;
  do {
    token = "stream-" + random_hex(kTokenBytes);
  } while (stream_.count(token) != 0);
  stream_.emplace(token, canonical);
  return token;
}

// In this code a stream token is removed only when a newer one is minted for the same file or the
// file's grant is revoked.
std::optional<std::string> PathBroker::resolve_stream_token(const std::string& token) {
  std::lock_guard lock(stream_mu_);
  auto it = stream_.find(token);
  if (it == stream_.end()) return std::nullopt;
  return it->second;
}

// Compares display texts lower-cased on both sides, so "/Docs/A.md" revokes a grant shown as
// "/docs/a.md". Every grant whose lowered display matches is removed, then each stream token
// pointing at a removed path.
void PathBroker::revoke(const std::string& display) {
  const std::string wanted = unicode_lower(display);
  std::vector<std::string> removed;
  {
    std::lock_guard lock(granted_mu_);
    for (auto it = granted_.begin(); it != granted_.end();) {
      if (unicode_lower(display_path(*it)) == wanted) {
        removed.push_back(*it);
        it = granted_.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (removed.empty()) return;
  std::lock_guard lock(stream_mu_);
  std::erase_if(stream_, [&](const auto& entry) {
    for (const auto& path : removed)
      if (entry.second == path) return true;
    return false;
  });
}

}  // namespace paperlark
