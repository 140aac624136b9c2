// Granted files stay the only files reached: links and folders swapped in
// after the grant (once, or in a loop while commands run), and names the
// page cannot spell, never lead a read, a write or a stream elsewhere.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "command_host.h"
#include "core/text/base64.h"
#include "core/files/granted_file.h"
#include "core/files/path_broker.h"
#include "core/stream/binary_stream.h"
#include "test_support.h"

namespace paperlark {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::CommandHost;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr const char* kSecret = "SECRET CONTENT THAT WAS NEVER GRANTED";

StreamResponse fetch(PathBroker& broker, const std::string& token) {
  StreamSource source = broker_stream_source(&broker);
  return handle_stream_request(StreamRequest{"GET", "/" + token, {}}, source);
}

// Swaps two names (a real entry and a link) back and forth on its own
// thread until stopped, for at most a few seconds.
class Swapper {
 public:
  Swapper(fs::path a, fs::path b) : a_(std::move(a)), b_(std::move(b)) {
    thread_ = std::thread([this] {
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!stop_ && std::chrono::steady_clock::now() < deadline) {
        ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
        ++swaps_;
      }
    });
  }
  // Stops and leaves the real entry under its first name.
  ~Swapper() { stop(); }
  void stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    if (fs::is_symlink(a_)) ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
  }
  long swaps() const { return swaps_; }

 private:
  fs::path a_, b_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

bool holds_helper(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find(".pk-") != std::string::npos) return true;
  return false;
}

struct GrantedAccess : ::testing::Test {
  TempDir dir;
  CommandHost host;
  PathBroker& broker() { return host.state.broker; }
};

TEST_F(GrantedAccess, StreamTokenServesOnlyTheGrantedFile) {
  write_file(dir / "secret.pdf", kSecret);
  fs::create_directory(dir / "docs");
  fs::create_directory(dir / "elsewhere");
  write_file(dir / "docs" / "doc.pdf", "%PDF granted");
  write_file(dir / "elsewhere" / "doc.pdf", kSecret);
  broker().grant_existing((dir / "docs" / "doc.pdf").string());
  std::string token = broker().mint_stream_token((dir / "docs" / "doc.pdf").string());
  ASSERT_EQ(fetch(broker(), token).body.str(), "%PDF granted");

  // The file itself becomes a link to another file.
  fs::rename(dir / "docs" / "doc.pdf", dir / "docs" / "kept.pdf");
  fs::create_symlink(dir / "secret.pdf", dir / "docs" / "doc.pdf");
  StreamResponse file_link = fetch(broker(), token);
  EXPECT_NE(file_link.status, 200);
  EXPECT_EQ(file_link.body.size(), 0u);
  fs::remove(dir / "docs" / "doc.pdf");
  fs::rename(dir / "docs" / "kept.pdf", dir / "docs" / "doc.pdf");

  // Its folder becomes a link to another folder.
  fs::rename(dir / "docs", dir / "docs.away");
  fs::create_directory_symlink(dir / "elsewhere", dir / "docs");
  StreamResponse folder_link = fetch(broker(), token);
  EXPECT_NE(folder_link.status, 200);
  EXPECT_EQ(folder_link.body.size(), 0u);
  fs::remove(dir / "docs");
  fs::rename(dir / "docs.away", dir / "docs");

  // Replaced by another regular file under the granted name: that is what
  // the grant names, so it is served.
  write_file(dir / "docs" / "doc.pdf", "%PDF saved again");
  EXPECT_EQ(fetch(broker(), token).body.str(), "%PDF saved again");
}

// The granted file's folder is swapped with a link to another folder while
// the page saves, reads and streams in a loop.
TEST_F(GrantedAccess, SwappedFolderNeverLeadsElsewhere) {
  fs::create_directory(dir / "docs");
  fs::create_directory(dir / "elsewhere");
  write_file(dir / "docs" / "doc.md", "granted text");
  write_file(dir / "docs" / "doc.pdf", "%PDF granted");
  write_file(dir / "elsewhere" / "doc.md", kSecret);
  write_file(dir / "elsewhere" / "doc.pdf", kSecret);
  const std::string doc = broker().grant_existing((dir / "docs" / "doc.md").string());
  const std::string pdf = broker().grant_existing((dir / "docs" / "doc.pdf").string());
  const std::string token = broker().mint_stream_token(pdf);
  fs::create_directory_symlink(dir / "elsewhere", dir / "swap");

  int wrote = 0, leaked = 0;
  {
    Swapper swapper(dir / "docs", dir / "swap");
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
      Answer written = host.call("write_document", {{"path", doc}, {"content", "WRITTEN BY PAPERLARK"}});
      wrote += written.ok;
      Answer read = host.call("read_document", {{"path", doc}});
      if (read.ok && read.value["content"] == kSecret) ++leaked;
      if (fetch(broker(), token).body.str() == kSecret) ++leaked;
      if (read_file(dir / "elsewhere" / "doc.md") != kSecret) break;
    }
    swapper.stop();
    EXPECT_GT(swapper.swaps(), 0);
  }
  EXPECT_EQ(read_file(dir / "elsewhere" / "doc.md"), kSecret);
  EXPECT_EQ(leaked, 0);
  EXPECT_FALSE(holds_helper(dir / "elsewhere"));
  EXPECT_FALSE(holds_helper(dir / "docs"));
  // Without the swapping the save goes through.
  ASSERT_TRUE(host.call("write_document", {{"path", doc}, {"content", "final"}}).ok);
  EXPECT_EQ(read_file(dir / "docs" / "doc.md"), "final");
  (void)wrote;
}

// The granted file itself is swapped with a link to a file never granted.
TEST_F(GrantedAccess, SwappedFileNeverLeadsElsewhere) {
  write_file(dir / "secret.md", kSecret);
  write_file(dir / "secret.pdf", kSecret);
  write_file(dir / "doc.md", "granted text");
  write_file(dir / "doc.pdf", "%PDF granted");
  const std::string doc = broker().grant_existing((dir / "doc.md").string());
  const std::string pdf = broker().grant_existing((dir / "doc.pdf").string());
  const std::string token = broker().mint_stream_token(pdf);
  fs::create_symlink(dir / "secret.md", dir / "swap.md");
  fs::create_symlink(dir / "secret.pdf", dir / "swap.pdf");

  int leaked = 0;
  {
    Swapper text(dir / "doc.md", dir / "swap.md");
    Swapper binary(dir / "doc.pdf", dir / "swap.pdf");
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
      Answer read = host.call("read_document", {{"path", doc}});
      if (read.ok && read.value["content"] == kSecret) ++leaked;
      Answer fingerprint = host.call("file_fingerprint", {{"path", doc}});
      if (fingerprint.ok && fingerprint.value["size"] == std::string(kSecret).size()) ++leaked;
      if (fetch(broker(), token).body.str() == kSecret) ++leaked;
    }
  }
  EXPECT_EQ(leaked, 0);
  EXPECT_EQ(read_file(dir / "secret.md"), kSecret);
}

// An asset of a granted page is swapped with a link to a file outside the
// page's folder while the page loads it in a loop.
TEST_F(GrantedAccess, SwappedAssetNeverLeadsElsewhere) {
  fs::create_directory(dir / "site");
  write_file(dir / "site" / "page.html", "<img src=pic.png>");
  write_file(dir / "site" / "pic.png", "PNG");
  write_file(dir / "secret.png", kSecret);
  const std::string page = broker().grant_existing((dir / "site" / "page.html").string());
  fs::create_symlink(dir / "secret.png", dir / "site" / "swap.png");
  const std::string secret_base64 = base64_encode(kSecret);

  int leaked = 0, served = 0;
  {
    Swapper swapper(dir / "site" / "pic.png", dir / "site" / "swap.png");
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    while (std::chrono::steady_clock::now() < until) {
      Answer asset = host.call("read_relative_asset", {{"docPath", page}, {"rel", "pic.png"}});
      if (asset.ok && asset.value["base64"] == secret_base64) ++leaked;
      served += asset.ok;
    }
  }
  EXPECT_EQ(leaked, 0);
  EXPECT_TRUE(host.call("read_relative_asset", {{"docPath", page}, {"rel", "pic.png"}}).ok);
  (void)served;
}

// A file whose name is not UTF-8 has a display path that names another
// file: the page can never name it, so it is refused outright.
TEST_F(GrantedAccess, NamesThatAreNotUtf8AreRefused) {
  const std::string raw = (dir / "bad\xff.txt").string();
  const std::string lookalike = (dir / "bad\xEF\xBF\xBD.txt").string();
  write_file(raw, "raw bytes name");
  write_file(lookalike, "another file");
  fs::create_symlink(raw, dir / "link.txt");
  fs::create_directory(dir / "folder\xfe");

  const std::string via_link = (dir / "link.txt").string();
  const std::string refused = testing::failure_of([&] { broker().grant_existing(via_link); });
  EXPECT_NE(refused.find("not valid UTF-8"), std::string::npos) << refused;
  EXPECT_FALSE(testing::failure_of([&] { broker().grant_existing(raw); }).empty());
  EXPECT_FALSE(testing::failure_of([&] { broker().grant_for_write((dir / "folder\xfe" / "new.md").string()); }).empty());

  // A grant by other means (a stored path, say) is refused the same way.
  const std::string stored = testing::failure_of([&] { broker().grant_canonical(fs::canonical(raw).string()); });
  EXPECT_NE(stored.find("not valid UTF-8"), std::string::npos) << stored;
  // Whatever the broker holds, the commands never reach the look-alike file.
  Answer read = host.call("read_document", {{"path", via_link}});
  EXPECT_FALSE(read.ok) << read.value.dump();
  Answer written = host.call("write_document", {{"path", via_link}, {"content", "new"}});
  EXPECT_FALSE(written.ok);
  EXPECT_FALSE(host.call("file_fingerprint", {{"path", via_link}}).ok);
  EXPECT_EQ(read_file(raw), "raw bytes name");
  EXPECT_EQ(read_file(lookalike), "another file");

  // A real file named with U+FFFD is valid UTF-8 and works as any other.
  const std::string granted = broker().grant_existing(lookalike);
  EXPECT_EQ(granted, lookalike);
  ASSERT_TRUE(host.call("write_document", {{"path", granted}, {"content", "saved"}}).ok);
  EXPECT_EQ(read_file(lookalike), "saved");
  EXPECT_EQ(read_file(raw), "raw bytes name");
}

// Both ways of opening without links (the kernel's and the walk used
// where the kernel lacks it) refuse a link wherever it sits.
TEST_F(GrantedAccess, OpeningWithoutLinksRefusesEveryLink) {
  fs::create_directories(dir / "a" / "b");
  write_file(dir / "a" / "b" / "f.txt", "content");
  fs::create_directory_symlink(dir / "a", dir / "link-dir");
  fs::create_symlink(dir / "a" / "b" / "f.txt", dir / "a" / "b" / "link.txt");
  struct Case {
    fs::path path;
    int flags;
    int error;  // 0: opens
  };
  const Case cases[] = {
      {dir / "a" / "b" / "f.txt", O_RDONLY, 0},
      {dir / "a" / "." / "b" / "f.txt", O_RDONLY, 0},
      {dir / "a" / "b", O_RDONLY | O_DIRECTORY, 0},
      {dir / "a" / "b" / "link.txt", O_RDONLY, ELOOP},
      {dir / "a" / "b" / "link.txt", O_PATH, ELOOP},
      {dir / "link-dir" / "b" / "f.txt", O_RDONLY, ELOOP},
      {dir / "link-dir", O_RDONLY | O_DIRECTORY, ELOOP},
      {dir / "a" / "b" / "f.txt" / "x", O_RDONLY, ENOTDIR},
      {dir / "a" / "missing.txt", O_RDONLY, ENOENT},
  };
  for (auto* open : {&open_without_links, &open_without_links_by_walk}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path.string() + (open == &open_without_links ? " (kernel)" : " (walk)"));
      errno = 0;
      UniqueFd fd(open(c.path.string(), c.flags, 0));
      EXPECT_EQ(fd ? 0 : errno, c.error);
    }
  }
  // A relative path is walked from the current folder.
  fs::path previous = fs::current_path();
  fs::current_path(dir / "a");
  EXPECT_TRUE(UniqueFd(open_without_links_by_walk("b/f.txt", O_RDONLY)));
  EXPECT_FALSE(UniqueFd(open_without_links_by_walk("b/link.txt", O_RDONLY)));
  fs::current_path(previous);
}

}  // namespace
}  // namespace paperlark
