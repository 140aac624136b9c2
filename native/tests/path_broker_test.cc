/*
 * Exercises PathBroker, which turns user-given paths into canonical file paths and keeps a set of
 * granted paths that later reads, saves and token redemptions are checked against. Grants come
 * from opening existing files, from choosing save targets, or from redeeming single-use known-file
 * tokens. Stream tokens map back to a granted file until that file is revoked. Each test builds
 * files and links in a TempDir so results can be compared with fs::canonical, and failures are
 * exceptions whose messages are compared verbatim.
 */
#include "core/files/path_broker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace paperlark {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// Resolves links and dots with the standard library to give the expected form; it throws if the
// path does not exist.
std::string real_path(const fs::path& path) { return fs::canonical(path).string(); }

// The message a broker call fails with; "" when it succeeds.
template <typename F>
std::string failure_of(F&& call) {
  // Catches any std::exception, not only BrokerError, so system errors such as "Invalid argument"
  // are compared the same way as broker messages.
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(PathBroker, DisplayPathIsTheCanonicalPathAsText) {
  // Bytes that are not UTF-8 are shown as U+FFFD.
  EXPECT_EQ(PathBroker::display_path("/tmp/a.md"), "/tmp/a.md");
  // The lone 0xE9 byte is not valid UTF-8, so it becomes the three-byte encoding of the
  // replacement character.
  EXPECT_EQ(PathBroker::display_path("/tmp/caf\xE9.md"), "/tmp/caf\xEF\xBF\xBD.md");
}

TEST(PathBroker, CanonicalPathsResolveLinksAndDots) {
  TempDir dir;
  fs::create_directories(dir / "docs" / "sub");
  write_file(dir / "docs" / "a.md", "# a");
  // A link to a file and a link to a folder, so both kinds of resolution are covered.
  fs::create_symlink(dir / "docs" / "a.md", dir / "link.md");
  fs::create_directory_symlink(dir / "docs", dir / "docs-link");
  const std::string real = real_path(dir / "docs" / "a.md");

  // Each path either canonicalises to the real file or fails. Folders fail even when reached
  // through a link, and the empty path fails like a missing one.
  struct Case {
    fs::path path;
    std::string expected;  // canonical path, or the failure message
  } cases[] = {
      {dir / "docs" / "a.md", real},
      {dir / "docs" / "sub" / ".." / "." / "a.md", real},
      {dir / "link.md", real},
      {dir / "docs-link" / "a.md", real},
      {dir / "docs", "path is not a file"},
      {dir / "docs-link", "path is not a file"},
      {dir / "missing.md", "No such file or directory"},
      {"", "No such file or directory"},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      got = PathBroker::canonical_existing_file(c.path.string());
    } catch (const BrokerError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.expected) << c.path;
  }

  // A relative path is completed against the current directory.
  fs::path previous = fs::current_path();
  // Changes the process-wide current directory; it is set back afterwards so later tests see the
  // original one.
  fs::current_path(dir / "docs" / "sub");
  EXPECT_EQ(PathBroker::canonical_existing_file("../a.md"), real);
  fs::current_path(previous);
}

TEST(PathBroker, GrantedFilesAuthorizeUnderAnySpellingOthersDoNot) {
  TempDir dir;
  fs::create_directory(dir / "docs");
  write_file(dir / "docs" / "a.md", "a");
  write_file(dir / "docs" / "b.md", "b");
  fs::create_symlink(dir / "docs" / "a.md", dir / "alias.md");
  PathBroker broker;

  const std::string a = real_path(dir / "docs" / "a.md");
  // Granting through the link returns and records the canonical target, so the grant then holds
  // for any spelling that resolves to it, such as the "." form below.
  EXPECT_EQ(broker.grant_existing((dir / "alias.md").string()), a);
  EXPECT_TRUE(broker.is_granted(a));
  EXPECT_EQ(broker.authorize_existing((dir / "docs" / "." / "a.md").string()), a);
  // b.md exists but was never granted.
  EXPECT_EQ(failure_of([&] { broker.authorize_existing((dir / "docs" / "b.md").string()); }),
            "path is not authorized; open it through Paperlark first");
  EXPECT_EQ(failure_of([&] { broker.grant_existing((dir / "docs").string()); }), "path is not a file");
  // A failed grant changes nothing.
  EXPECT_FALSE(broker.is_granted(real_path(dir / "docs")));
  // A NUL byte would cut the path short at a.md: refused, for reading and saving.
  const std::string with_nul = a + std::string("\0.txt", 5);
  EXPECT_EQ(failure_of([&] { broker.grant_existing(with_nul); }), "Invalid argument");
  EXPECT_EQ(failure_of([&] { broker.authorize_existing(with_nul); }), "Invalid argument");
  EXPECT_EQ(failure_of([&] { broker.grant_for_write(with_nul); }), "Invalid argument");
}

TEST(PathBroker, SaveTargetsMayNotExistYet) {
  TempDir dir;
  fs::create_directory(dir / "docs");
  fs::create_directory_symlink(dir / "docs", dir / "docs-link");
  write_file(dir / "docs" / "old.md", "old");
  PathBroker broker;

  // new.md does not exist yet, so the expected target is the canonical parent folder joined with
  // the file name as given.
  const std::string chosen = real_path(dir / "docs") + "/new.md";
  // Granted through a link to its folder: the canonical folder plus the name.
  EXPECT_EQ(broker.grant_for_write((dir / "docs-link" / "new.md").string()), chosen);
  EXPECT_EQ(broker.authorize_for_write((dir / "docs" / "new.md").string()), chosen);
  EXPECT_EQ(failure_of([&] { broker.authorize_for_write((dir / "docs" / "other.md").string()); }),
            "path is not authorized; choose it through Paperlark first");
  // The target is granted, but it cannot be opened until it exists.
  EXPECT_EQ(failure_of([&] { broker.authorize_existing(chosen); }), "No such file or directory");

  // Directories, even through a link, fail, as do a missing parent folder and a trailing slash.
  // The "/missing/.." case fails too, so ".." is not collapsed as text before the folder is
  // checked on disk.
  struct Case {
    std::string path;
    std::string message;
  } cases[] = {
      {"", "empty path"},
      {(dir / "docs").string(), "path is a directory"},
      {(dir / "docs-link").string(), "path is a directory"},
      {(dir / "docs").string() + "/new-folder/", "No such file or directory"},
      {(dir / "missing" / "a.md").string(), "No such file or directory"},
      {(dir / "docs" / "..").string() + "/missing/..", "No such file or directory"},
      {(dir / "docs" / "old.md").string() + "/", "path has no file name"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(failure_of([&] { broker.grant_for_write(c.path); }), c.message) << c.path;
  }
  // An existing file is granted for writing as itself.
  EXPECT_EQ(broker.grant_for_write((dir / "docs-link" / "old.md").string()), real_path(dir / "docs" / "old.md"));
}

TEST(PathBroker, KnownFileTokensAreSingleUseAndOnlyTheNewest256Redeem) {
  TempDir dir;
  write_file(dir / "a.md", "a");
  const std::string path = (dir / "a.md").string();
  PathBroker broker;

  std::vector<std::string> tokens;
  // 257 tokens, one more than the broker keeps, so the first one minted is evicted.
  for (int i = 0; i < 257; ++i) tokens.push_back(broker.mint_known_token(path));
  std::set<std::string> distinct(tokens.begin(), tokens.end());
  EXPECT_EQ(distinct.size(), 257u);
  for (const auto& token : {tokens.front(), tokens.back()}) {
    // 38 characters: the six-character "known:" prefix plus 32 lower-case hex digits.
    ASSERT_EQ(token.size(), 38u);
    EXPECT_EQ(token.rfind("known:", 0), 0u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef", 6), std::string::npos);
  }

  const std::string unknown = "unknown or already-used recent-file token";
  EXPECT_EQ(failure_of([&] { broker.redeem_known_token(tokens[0]); }), unknown);  // evicted
  EXPECT_FALSE(broker.is_granted(real_path(dir / "a.md")));
  // Redemption also grants the file's canonical path.
  EXPECT_EQ(broker.redeem_known_token(tokens[1]), real_path(dir / "a.md"));
  EXPECT_TRUE(broker.is_granted(real_path(dir / "a.md")));
  EXPECT_EQ(failure_of([&] { broker.redeem_known_token(tokens[1]); }), unknown);  // used
  // The newest token still redeems, and it redeems for the same file.
  EXPECT_EQ(broker.redeem_known_token(tokens[256]), real_path(dir / "a.md"));
  EXPECT_EQ(failure_of([&] { broker.redeem_known_token("known:0"); }), unknown);

  // A file that is gone produces no token; one that vanished after minting
  // is still granted on redemption and fails later, when it is read.
  std::string before_delete = broker.mint_known_token(path);
  fs::remove(dir / "a.md");
  EXPECT_EQ(failure_of([&] { broker.mint_known_token(path); }), "No such file or directory");
  // a.md is gone, so the expected path is the canonical folder plus the name rather than a
  // canonicalised file.
  EXPECT_EQ(broker.redeem_known_token(before_delete), real_path(dir.path()) + "/a.md");
}

TEST(PathBroker, StreamTokensOnePerFileAndRevokeRemovesThem) {
  TempDir dir;
  write_file(dir / "Report.pdf", "%PDF");
  write_file(dir / "other.pdf", "%PDF");
  const std::string report = real_path(dir / "Report.pdf");
  PathBroker broker;

  EXPECT_EQ(failure_of([&] { broker.mint_stream_token(report); }),
            "path is not authorized; open it through Paperlark first");
  broker.grant_existing(report);
  broker.grant_existing((dir / "other.pdf").string());
  std::string first = broker.mint_stream_token(report);
  std::string second = broker.mint_stream_token(report);
  std::string other = broker.mint_stream_token((dir / "other.pdf").string());
  // 39 characters: "stream-" is seven, leaving 32.
  EXPECT_EQ(second.size(), 39u);
  EXPECT_EQ(second.rfind("stream-", 0), 0u);
  EXPECT_NE(first, second);
  // Minting again for the same file replaces the earlier token, which then resolves to nothing.
  EXPECT_EQ(broker.resolve_stream_token(first), std::nullopt);
  EXPECT_EQ(broker.resolve_stream_token(second), report);

  // Revocation compares display paths without regard to case; the text is
  // not canonicalised, so another spelling of the path matches nothing.
  broker.revoke(real_path(dir.path()) + "/./Report.pdf");
  EXPECT_TRUE(broker.is_granted(report));
  std::string shouted = real_path(dir.path()) + "/REPORT.PDF";
  // Upper-cases the whole path, folders included, to show that case is ignored throughout.
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  broker.revoke(shouted);
  EXPECT_FALSE(broker.is_granted(report));
  EXPECT_EQ(broker.resolve_stream_token(second), std::nullopt);
  EXPECT_EQ(failure_of([&] { broker.authorize_existing(report); }),
            "path is not authorized; open it through Paperlark first");
  // Revoking one file leaves other files' stream tokens in place.
  EXPECT_EQ(broker.resolve_stream_token(other), real_path(dir / "other.pdf"));
}

TEST(PathBroker, RevokeLowerCasesBeyondAscii) {
  TempDir dir;
  write_file(dir / "ÉTÉ.md", "x");
  PathBroker broker;
  std::string display = broker.grant_existing((dir / "ÉTÉ.md").string());
  // The lower-case spelling of the non-ASCII letters still matches the granted "ÉTÉ.md".
  broker.revoke(real_path(dir.path()) + "/été.md");
  EXPECT_FALSE(broker.is_granted(display));
}

}  // namespace
}  // namespace paperlark
