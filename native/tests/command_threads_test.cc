// Commands as the program runs them: file commands on worker threads,
// library commands on the database's own thread, answers arriving while
// other work waits. A FIFO put in a granted file's place is refused at
// once, never waited on; a database another program holds locked delays
// only the library's own commands.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "commands/dispatcher.h"
#include "core/app_state.h"
#include "core/files/granted_file.h"
#include "core/files/path_broker.h"
#include "core/store/persistence.h"
#include "core/stream/binary_stream.h"
#include "test_support.h"

namespace paperlark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_file;

// Far longer than any answer takes; only a command that waits for
// something that never comes reaches it.
constexpr auto kHangGuard = 20s;

struct Answer {
  bool ok = false;
  Json value;
};

// The program's command side on real threads, with its database on disk.
struct ThreadedHost {
  explicit ThreadedHost(const fs::path& db_path)
      : state(open_database_with_fallback(db_path.string(), stderr), {}) {
    register_all_commands(dispatcher);
    use_state_threads(dispatcher, state);
    context.state = &state;
  }

  // Sends a call as the event loop does and returns at once.
  std::future<Answer> send(const std::string& name, const Json& args) {
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> result = answer->get_future();
    dispatcher.dispatch(name, args, context,
                        Reply(name, [answer](bool ok, const Json& value) { answer->set_value({ok, value}); }));
    return result;
  }

  // The dispatcher outlives the state, whose threads finish their queued
  // calls when it goes.
  Dispatcher dispatcher;
  AppState state;
  CommandContext context;
};

TEST(CommandThreads, EachCommandGoesWhereTheContractSays) {
  Dispatcher dispatcher;
  register_all_commands(dispatcher);
  std::vector<std::pair<Execution, std::string>> started;
  dispatcher.set_executor([&](Execution execution, std::string key, Dispatcher::Task) {
    started.emplace_back(execution, std::move(key));
  });
  const struct {
    const char* name;
    Json args;
    Execution execution;
    const char* key;
  } cases[] = {
      // Calls naming the same file share its path as their key.
      {"read_document", {{"path", "/d/a.md"}}, Execution::Worker, "/d/a.md"},
      {"write_document", {{"path", "/d/a.md"}, {"content", "x"}}, Execution::Worker, "/d/a.md"},
      {"file_fingerprint", {{"path", "/d/b.md"}}, Execution::Worker, "/d/b.md"},
      {"read_relative_asset", {{"docPath", "/d/a.html"}, {"rel", "x.png"}}, Execution::Worker, ""},
      {"save_session", {{"tabs", Json::array()}}, Execution::Database, ""},
      {"list_recent", Json::object(), Execution::Database, ""},
      {"open_file_dialog", Json::object(), Execution::Dialog, ""},
  };
  for (const auto& c : cases) {
    started.clear();
    dispatcher.dispatch(c.name, c.args, {}, Reply(c.name, [](bool, const Json&) {}));
    ASSERT_EQ(started.size(), 1u) << c.name;
    EXPECT_EQ(started[0].first, c.execution) << c.name;
    EXPECT_EQ(started[0].second, c.key) << c.name;
  }
  // Quick commands that may touch the window stay on the event loop.
  started.clear();
  dispatcher.dispatch("window_is_visible", Json::object(), {}, Reply("window_is_visible", [](bool, const Json&) {}));
  EXPECT_TRUE(started.empty());
}

// Opens each path for reading and writing without blocking: a reader stuck
// opening a FIFO there gets its writer and goes on.
void unblock_fifo_readers(std::initializer_list<fs::path> paths) {
  for (const fs::path& path : paths) {
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
}

TEST(CommandThreads, AFifoInAGrantedFilesPlaceIsRefusedNotWaitedOn) {
  TempDir dir;
  const fs::path fifo = dir / "pipe.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  // Reached directly, past the broker's checks, as a FIFO swapped in right
  // after them would be: the open does not wait for a writer.
  auto direct = std::async(std::launch::async, [&] {
    try {
      open_granted_file(GrantedPath{fifo.string(), fifo.string()});
      return std::string("opened");
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  });
  auto stream = std::async(std::launch::async, [&] {
    StreamSource source = broker_stream_source(nullptr);
    source.resolve = [&](const std::string&) { return std::optional<fs::path>(fifo); };
    return handle_stream_request(StreamRequest{"GET", "/stream-x", {}}, source).status;
  });
  bool direct_done = direct.wait_for(kHangGuard) == std::future_status::ready;
  bool stream_done = stream.wait_for(kHangGuard) == std::future_status::ready;
  if (!direct_done || !stream_done) unblock_fifo_readers({fifo});
  ASSERT_TRUE(direct_done) << "opening a FIFO waited for a writer";
  ASSERT_TRUE(stream_done) << "the stream handler waited for a writer";
  EXPECT_EQ(direct.get(), "path is not a file");
  EXPECT_EQ(stream.get(), 413);

  // Through the commands, while a thread swaps the granted file and a FIFO
  // back and forth: every call answers, with the file's text or a refusal.
  const fs::path doc = dir / "notes.md";
  const fs::path other = dir / "other.md";
  write_file(doc, "# granted");
  ASSERT_EQ(::mkfifo(other.c_str(), 0600), 0);
  ThreadedHost host(dir / "library.db");
  host.state.broker.grant_existing(doc.string());
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!stop && std::chrono::steady_clock::now() < deadline)
      ::renameat2(AT_FDCWD, doc.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
  });
  int read_ok = 0, refused = 0;
  bool hung = false;
  for (int i = 0; i < 300 && !hung; ++i) {
    std::future<Answer> read = host.send("read_document", {{"path", doc.string()}});
    std::future<Answer> fingerprint = host.send("file_fingerprint", {{"path", doc.string()}});
    for (std::future<Answer>* f : {&read, &fingerprint}) {
      if (f->wait_for(kHangGuard) != std::future_status::ready) {
        hung = true;
        break;
      }
    }
    if (hung) break;
    Answer a = read.get();
    if (a.ok) {
      EXPECT_EQ(a.value["content"], "# granted");
      ++read_ok;
    } else {
      ++refused;
    }
    fingerprint.get();
  }
  stop = true;
  if (hung) unblock_fifo_readers({doc, other});
  swapper.join();
  if (fs::is_fifo(doc)) ::renameat2(AT_FDCWD, doc.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
  ASSERT_FALSE(hung) << "a command waited on the FIFO";
  EXPECT_EQ(read_ok + refused, 300);
}

// A second connection, as another program holding the library open.
class OtherConnection {
 public:
  explicit OtherConnection(const fs::path& path) { sqlite3_open(path.c_str(), &conn_); }
  ~OtherConnection() { sqlite3_close(conn_); }
  int exec(const char* sql) { return sqlite3_exec(conn_, sql, nullptr, nullptr, nullptr); }

 private:
  sqlite3* conn_ = nullptr;
};

TEST(CommandThreads, ALockedDatabaseHoldsBackOnlyTheLibrary) {
  TempDir dir;
  const fs::path doc = dir / "notes.md";
  write_file(doc, "# notes");
  ThreadedHost host(dir / "library.db");
  ASSERT_FALSE(host.state.db->in_memory());
  host.state.broker.grant_existing(doc.string());
  const Json path = {{"path", doc.string()}};
  Answer saved = host.send("save_view_state", {{"path", doc.string()}, {"lastView", "split"}}).get();
  ASSERT_TRUE(saved.ok) << saved.value;

  OtherConnection other(dir / "library.db");
  ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);

  // Two session writes wait for the lock; sending them returned at once.
  std::future<Answer> first = host.send("save_session", {{"tabs", Json::array({Json::array({doc.string(), true})})}});
  std::future<Answer> second = host.send("save_session", {{"tabs", Json::array({Json::array({doc.string(), false})})}});
  // Reading the document and its metadata is answered meanwhile; the saved
  // view, queued behind the waiting writes, is left out rather than waited
  // for.
  std::future<Answer> read = host.send("read_document", path);
  std::future<Answer> fingerprint = host.send("file_fingerprint", path);
  ASSERT_EQ(read.wait_for(kHangGuard), std::future_status::ready);
  ASSERT_EQ(fingerprint.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "the write did not wait for the lock";
  Answer document = read.get();
  ASSERT_TRUE(document.ok) << document.value;
  EXPECT_EQ(document.value["content"], "# notes");
  EXPECT_TRUE(fingerprint.get().ok);

  // Released within the writes' wait: both go through, in the order sent.
  ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
  Answer a = first.get(), b = second.get();
  EXPECT_TRUE(a.ok) << a.value;
  EXPECT_TRUE(b.ok) << b.value;
  Answer session = host.send("load_session", Json::object()).get();
  ASSERT_TRUE(session.ok);
  ASSERT_EQ(session.value.size(), 1u);
  EXPECT_EQ(session.value[0][1], false);
  // With the lock gone the saved view comes back with the document.
  EXPECT_EQ(host.send("read_document", path).get().value["last_view"], "split");

  // Held past the writes' wait, a write fails with SQLite's message; the
  // commands after it are still answered.
  ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
  std::future<Answer> refused = host.send("clear_session", Json::object());
  std::future<Answer> still = host.send("file_fingerprint", path);
  ASSERT_EQ(still.wait_for(kHangGuard), std::future_status::ready);
  ASSERT_EQ(refused.wait_for(kHangGuard), std::future_status::ready);
  Answer failure = refused.get();
  EXPECT_FALSE(failure.ok);
  EXPECT_EQ(failure.value, "database is locked");
  ASSERT_EQ(other.exec("COMMIT"), SQLITE_OK);
}

}  // namespace
}  // namespace paperlark
