#include "core/watcher/watcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "core/events.h"
#include "test_support.h"

namespace paperlark {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_file;

// Records emitted events; waits are generous because the machine is shared.
class RecordingSink : public EventSink {
 public:
  void emit(const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard lock(mu_);
    events_.emplace_back(event, payload.get<std::string>());
    cv_.notify_all();
  }

  // Waits until at least `count` events arrived (or a long timeout), then
  // lets a quiet period pass so that any extra event shows up too.
  std::vector<std::string> settle(std::size_t count) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, 5s, [&] { return events_.size() >= count; });
    lock.unlock();
    std::this_thread::sleep_for(600ms);
    return take();
  }

  std::vector<std::string> take() {
    std::lock_guard lock(mu_);
    std::vector<std::string> payloads;
    for (auto& [event, payload] : events_) {
      EXPECT_EQ(event, "file-changed");
      payloads.push_back(payload);
    }
    events_.clear();
    return payloads;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<std::string, std::string>> events_;
};

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(Watcher, BurstOfWritesIsOneEventPerFile) {
  TempDir dir;
  std::string a = (dir / "a.md").string();
  std::string b = (dir / "b.md").string();
  write_file(a, "1");
  write_file(b, "1");
  RecordingSink sink;
  WatcherState watcher;
  watcher.replace({a, b}, sink);
  EXPECT_EQ(watcher.watched_count(), 2u);

  // Three saves within 50 ms.
  for (int i = 0; i < 3; ++i) {
    write_file(a, "save " + std::to_string(i));
    std::this_thread::sleep_for(15ms);
  }
  EXPECT_EQ(sink.settle(1), std::vector<std::string>{a});

  // Two files changed together: one event each.
  write_file(a, "x");
  write_file(b, "y");
  EXPECT_EQ(sorted(sink.settle(2)), sorted({a, b}));

  // Other files in the folder are not reported.
  write_file(dir / "other.md", "z");
  EXPECT_TRUE(sink.settle(0).empty());
}

TEST(Watcher, RenameOverSaveDeleteAndRecreate) {
  TempDir dir;
  std::string path = (dir / "notes.md").string();
  write_file(path, "v1");
  RecordingSink sink;
  WatcherState watcher;
  watcher.replace({path}, sink);

  // An editor's save: write a temporary file, rename it over the original.
  for (int save = 0; save < 2; ++save) {
    SCOPED_TRACE(save);
    std::string tmp = (dir / ".notes.md.tmp").string();
    write_file(tmp, "v" + std::to_string(save + 2));
    ASSERT_EQ(std::rename(tmp.c_str(), path.c_str()), 0);
    EXPECT_EQ(sink.settle(1), std::vector<std::string>{path});
  }

  // A plain write after the renames is still seen.
  write_file(path, "v4");
  EXPECT_EQ(sink.settle(1), std::vector<std::string>{path});

  std::filesystem::remove(path);
  EXPECT_TRUE(sink.settle(0).empty());

  write_file(path, "back");
  EXPECT_EQ(sink.settle(1), std::vector<std::string>{path});

  // Renamed away: reported under the old name, which no longer exists.
  std::filesystem::rename(path, dir / "moved.md");
  EXPECT_EQ(sink.settle(1), std::vector<std::string>{path});
}

TEST(Watcher, PayloadIsThePathAsGivenAndReplacementDropsOldFiles) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  write_file(dir / "sub" / "a.md", "1");
  write_file(dir / "b.md", "1");
  // The page's spelling of the path, not the canonical one.
  std::string given = (dir / "sub" / ".." / "sub" / "a.md").string();
  std::string missing = (dir / "missing.md").string();
  RecordingSink sink;
  WatcherState watcher;
  watcher.replace({given, missing}, sink);
  EXPECT_EQ(watcher.watched_count(), 1u);

  write_file(dir / "sub" / "a.md", "2");
  EXPECT_EQ(sink.settle(1), std::vector<std::string>{given});

  // A new set replaces the old one entirely.
  std::string b = (dir / "b.md").string();
  watcher.replace({b}, sink);
  write_file(dir / "sub" / "a.md", "3");
  write_file(b, "2");
  EXPECT_EQ(sink.settle(1), std::vector<std::string>{b});
}

}  // namespace
}  // namespace paperlark
