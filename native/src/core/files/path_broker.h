// The registry of the files the web view may touch. A file is granted only
// by an act of the user or of the host (a dialog, a drop, the command line,
// a second launch, a link from a granted document, a token the host issued);
// every command that touches a file asks the broker first. Nothing here is
// persisted: grants and tokens end with the process.
//
// Paths come in two forms. A canonical path is what the operating system's
// canonicalisation gives for an existing file (links and "."/".." resolved,
// relative paths completed against the current directory); the broker
// stores only these. A display path is the canonical path as text (bytes
// that are not UTF-8 shown as U+FFFD); it is the only form handed to the
// web view and the key under which documents are remembered.
//
// Thread safety: the granted set, the known-file tokens and the stream
// tokens each have their own lock. A lock is held only for a lookup or an
// update, never across file-system work; the only nesting is granted set,
// then stream tokens (in mint_stream_token).
//
// Every operation that can fail throws BrokerError (or std::runtime_error
// with the random source's text while drawing a token) and leaves the
// broker unchanged.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace paperlark {

class BrokerError : public std::runtime_error {
 public:
  explicit BrokerError(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr const char* kNotAuthorizedToOpen = "path is not authorized; open it through Paperlark first";
inline constexpr const char* kNotAuthorizedToSave = "path is not authorized; choose it through Paperlark first";
inline constexpr const char* kUnknownKnownToken = "unknown or already-used recent-file token";
// A path whose bytes are not UTF-8 has a display text that names another
// file, so the page could never name it back; it is refused instead.
inline constexpr const char* kPathNotText =
    "path is not valid UTF-8 text, so Paperlark cannot name it safely; rename the file or its folder to open it";

// Fails with "Invalid argument" when `path` holds a NUL byte: the system
// cuts a path at its first NUL, so such a path would name a different file
// than the one asked for. Every path from the page is checked before it
// reaches the file system.
void refuse_nul(std::string_view path);

class PathBroker {
 public:
  // Known-file tokens: only this many of the most recently issued redeem.
  static constexpr std::size_t kKnownTokenLimit = 256;

  // The canonical path of an existing regular file (links followed).
  // Fails with the system's error text, or "path is not a file" for a
  // directory or anything else that is not a regular file.
  static std::string canonical_existing_file(const std::string& path);

  // The display path of a canonical path; bytes that are not UTF-8 become
  // U+FFFD. Never fails.
  static std::string display_path(const std::string& canonical);

  bool is_granted(const std::string& canonical);

  // The display path of a granted existing file, else "path is not
  // authorized; open it through Paperlark first".
  std::string authorize_existing(const std::string& path);

  // The display path of a granted save target, which need not exist yet:
  // a missing file is resolved as its canonical folder joined with its
  // name. Fails with "empty path", "path has no file name", "path is a
  // directory", the system's text, or "path is not authorized; choose it
  // through Paperlark first".
  std::string authorize_for_write(const std::string& path);

  // Grants a canonical path (again granting one changes nothing); returns
  // its display path.
  std::string grant_canonical(const std::string& canonical);
  // canonical_existing_file, then grant_canonical.
  std::string grant_existing(const std::string& path);
  // Grants a save target before it exists (the same resolution as
  // authorize_for_write); the first write creates it.
  std::string grant_for_write(const std::string& path);

  // A single-use token ("known:" and 32 hex digits) standing for an
  // existing file, for the remembered-documents lists. Only the 256 most
  // recently minted tokens can be redeemed. Fails when the file is gone or
  // not a regular file.
  std::string mint_known_token(const std::string& path);
  // Grants the file a token stands for and returns its display path; the
  // token is used up. Fails with "unknown or already-used recent-file
  // token". The file is not examined again here.
  std::string redeem_known_token(const std::string& token);

  // A token ("stream-" and 32 hex digits) naming a granted file on the
  // streaming scheme; it replaces the file's previous stream token.
  std::string mint_stream_token(const std::string& path);
  // The canonical path a stream token names, if it is live. Safe from any
  // thread; does not consult the granted set (revoke removes the token).
  std::optional<std::string> resolve_stream_token(const std::string& token);

  // Withdraws every grant whose display path equals `display` ignoring
  // letter case (full Unicode lower-casing), with those files' stream
  // tokens. The text is not canonicalised. Known-file tokens stay.
  void revoke(const std::string& display);

  // The save target `path` stands for, canonical, not yet checked against
  // the granted set (steps of authorize_for_write before the lookup).
  static std::string resolve_save_target(const std::string& path);

 private:

  std::mutex granted_mu_;
  std::unordered_set<std::string> granted_;

  std::mutex known_mu_;
  std::unordered_map<std::string, std::string> known_;
  std::deque<std::string> known_order_;

  std::mutex stream_mu_;
  std::unordered_map<std::string, std::string> stream_;
};

}  // namespace paperlark
