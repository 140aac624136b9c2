/*
 * Runs the library and watch commands through a real dispatcher, backed by a real SQLite file,
 * broker and files in a temporary folder. Each test grants files, calls commands by name as the
 * page would, and then reads the tables back with SQL to see exactly what was stored. Listings
 * return tokens instead of paths, and redeemed turns them back so they can be compared.
 */
#include "commands/library_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "core/app_state.h"
#include "commands/watch_commands.h"
#include "core/events.h"
#include "test_support.h"

namespace paperlark {
namespace {

using testing::TempDir;
using testing::write_file;

// This exact text is expected from every command given a path the broker has not granted.
constexpr const char* kNotAuthorized = "path is not authorized; open it through Paperlark first";

// A real database file, a real broker and real files in a temporary folder.
struct Library {
  // dir is declared before state, so it is built first and destroyed last: the database closes
  // before the temporary folder is removed.
  TempDir dir;
  std::unique_ptr<AppState> state;
  Dispatcher dispatcher;

  Library() {
    // The schema is created on the fresh file before AppState takes ownership of the connection.
    auto conn = Connection::open((dir / "paperlark.db").string());
    initialise(*conn);
    state = std::make_unique<AppState>(std::make_unique<Db>(std::move(conn), false), std::vector<std::string>{});
    // Both command sets share one dispatcher, so the pin, recent, session and watch commands all
    // act on the same state.
    register_library_commands(dispatcher);
    register_watch_commands(dispatcher);
  }

  // Creates a file and grants it; returns its display path.
  std::string granted(const std::string& name, const std::string& bytes = "x") {
    write_file(dir / name, bytes);
    return state->broker.grant_existing((dir / name).string());
  }

  Json call(const std::string& name, const Json& args = Json::object(), EventSink* events = nullptr) {
    // A fresh context is built for each call, carrying the shared state and the optional event
    // sink.
    CommandContext context;
    context.state = state.get();
    context.events = events;
    bool ok = false;
    Json value;
    // The reply callback stores the outcome. ok starts false, so a command that never replies is
    // treated as a failure and throws "null".
    dispatcher.dispatch(name, args, context, Reply(name, [&](bool success, const Json& v) {
                          ok = success;
                          value = v;
                        }));
    // A string error becomes the exception text as it is; any other error value is dumped as JSON.
    if (!ok) throw std::runtime_error(value.is_string() ? value.get<std::string>() : value.dump());
    return value;
  }

  std::string error_of(const std::string& name, const Json& args) {
    try {
      call(name, args);
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    // "(no error)" lets a test compare text even when the command succeeded.
    return "(no error)";
  }

  // Values of the first column of a query, with an optional ?1.
  std::vector<std::string> rows(const std::string& sql, const std::optional<std::string>& param = {}) {
    // The database lock is held while the statement steps, and only the first column is collected,
    // as text.
    auto conn = state->db->lock();
    Statement statement = conn->prepare(sql);
    if (param) statement.bind(1, *param);
    std::vector<std::string> out;
    while (statement.step()) out.push_back(statement.column_text(0));
    return out;
  }

  // The path each listed entry's token redeems to.
  std::vector<std::string> redeemed(const Json& entries) {
    std::vector<std::string> paths;
    for (const Json& entry : entries) {
      // Session tabs arrive as arrays whose first item is the token, while pins and recents arrive
      // as objects with a "path" field.
      const Json& token = entry.is_array() ? entry[0] : entry["path"];
      paths.push_back(state->broker.redeem_known_token(token.get<std::string>()));
    }
    return paths;
  }
};

// toggle_pin answers with the new pinned state. Sort order keeps counting up: a got 1 and b 2, a
// was removed, then c got 3, and the numbers are not closed up. The stored format comes from the
// file name rather than the page's "format" value.
TEST(LibraryCommands, PinsKeepOrderAndStoreTheHostsFormat) {
  Library lib;
  std::string a = lib.granted("a.md");
  std::string b = lib.granted("b.pdf");
  std::string c = lib.granted("notes.md");

  EXPECT_EQ(lib.call("toggle_pin", {{"path", a}, {"displayName", "A"}, {"format", "md"}}), true);
  EXPECT_EQ(lib.call("toggle_pin", {{"path", b}, {"displayName", "B"}, {"format", "pdf"}}), true);
  EXPECT_EQ(lib.call("is_pinned_path", {{"path", a}}), true);
  EXPECT_EQ(lib.call("toggle_pin", {{"path", a}, {"displayName", "A"}, {"format", "md"}}), false);
  EXPECT_EQ(lib.call("is_pinned_path", {{"path", a}}), false);
  // The page says "pdf"; the file is Markdown by its name.
  EXPECT_EQ(lib.call("toggle_pin", {{"path", c}, {"displayName", "Notes"}, {"format", "pdf"}}), true);

  EXPECT_EQ(lib.rows("SELECT path || ' ' || sort_order || ' ' || format FROM pinned_files ORDER BY sort_order"),
            (std::vector<std::string>{b + " 2 pdf", c + " 3 md"}));
  Json listed = lib.call("list_pinned");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["display_name"], "B");
  EXPECT_EQ(listed[1]["format"], "md");
  // Listed paths are "known:" tokens, never the raw path.
  EXPECT_EQ(listed[0]["path"].get<std::string>().rfind("known:", 0), 0u);
  EXPECT_EQ(lib.redeemed(listed), (std::vector<std::string>{b, c}));

  // Deleted from disk: left out of the list but kept; back when restored.
  std::filesystem::remove(b);
  // A missing file is left out of the listing, but its row stays, so it returns once the file
  // exists again.
  EXPECT_EQ(lib.call("list_pinned").size(), 1u);
  EXPECT_EQ(lib.rows("SELECT path FROM pinned_files").size(), 2u);
  write_file(b, "again");
  EXPECT_EQ(lib.redeemed(lib.call("list_pinned")), (std::vector<std::string>{b, c}));
}

TEST(LibraryCommands, UngrantedPathsAreRefusedAndNothingIsStored) {
  Library lib;
  write_file(lib.dir / "secret.md", "x");
  std::string secret = (lib.dir / "secret.md").string();
  // Each command gets all the fields any of them needs, so a refusal can only come from the
  // ungranted path.
  const char* commands[] = {"is_pinned_path", "toggle_pin", "record_recent", "save_view_state", "watch_file"};
  for (const char* name : commands) {
    SCOPED_TRACE(name);
    Json args = {{"path", secret}, {"displayName", "S"}, {"format", "md"}, {"lastView", "preview"}};
    EXPECT_EQ(lib.error_of(name, args), kNotAuthorized);
  }
  EXPECT_TRUE(lib.rows("SELECT path FROM pinned_files UNION ALL SELECT path FROM recent_files").empty());
  EXPECT_EQ(lib.state->watcher.watched_count(), 0u);
}

TEST(LibraryCommands, RecentListLimitsAndTrim) {
  Library lib;
  // 60 recorded documents, older than now, at distinct seconds.
  {
    auto conn = lib.state->db->lock();
    for (int i = 0; i < 60; ++i) {
      std::string path = (lib.dir / ("doc" + std::to_string(i) + ".txt")).string();
      write_file(path, "x");
      conn->prepare("INSERT INTO recent_files (path, display_name, format, opened_at) VALUES (?1, ?2, 'txt', ?3)")
          .bind(1, path)
          .bind(2, "doc" + std::to_string(i))
          .bind(3, static_cast<std::int64_t>(1000 + i))
          .run();
    }
  }
  struct Case {
    Json args;
    std::size_t expected;
  };
  // No limit or a null limit gives 20. A limit of 0 is raised to 1, and 500 is capped at 50.
  const Case cases[] = {{Json::object(), 20}, {{{"limit", nullptr}}, 20}, {{{"limit", 0}}, 1},
                        {{{"limit", 1}}, 1},  {{{"limit", 50}}, 50},       {{{"limit", 500}}, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(lib.call("list_recent", c.args).size(), c.expected);
  }
  Json newest = lib.call("list_recent", {{"limit", 1}});
  EXPECT_EQ(newest[0]["display_name"], "doc59");

  // A vanished file is skipped, so the list can be shorter than the limit.
  std::filesystem::remove(lib.dir / "doc59.txt");
  Json after = lib.call("list_recent", {{"limit", 1}});
  // With doc59 gone, limit 1 returns nothing rather than doc58, so the limit is applied before
  // vanished files are skipped.
  EXPECT_TRUE(after.empty());

  // Fill to exactly 200 rows, then record one more: the oldest goes.
  {
    auto conn = lib.state->db->lock();
    // Rows 60 to 199 bring the table to exactly 200. Their paths do not exist, but they still
    // count toward the cap.
    for (int i = 60; i < 200; ++i) {
      conn->prepare("INSERT INTO recent_files (path, display_name, format, opened_at) VALUES (?1, 'x', 'txt', ?2)")
          .bind(1, "/gone/doc" + std::to_string(i) + ".txt")
          .bind(2, static_cast<std::int64_t>(2000 + i))
          .run();
    }
  }
  std::string fresh = lib.granted("fresh.md");
  // The 201st row pushes out the oldest (opened_at 1000), leaving 200. The format is stored as md
  // from the file name, though pdf was sent.
  lib.call("record_recent", {{"path", fresh}, {"displayName", "Fresh"}, {"format", "pdf"}});
  EXPECT_EQ(lib.rows("SELECT COUNT(*) FROM recent_files"), std::vector<std::string>{"200"});
  EXPECT_TRUE(lib.rows("SELECT path FROM recent_files WHERE opened_at = 1000").empty());
  EXPECT_EQ(lib.rows("SELECT format FROM recent_files WHERE path = ?1", fresh),
            std::vector<std::string>{"md"});
}

TEST(LibraryCommands, ViewStateAndRecordingKeepEachOthersColumns) {
  Library lib;
  std::string recorded = lib.granted("recorded.md");
  std::string fresh = lib.granted("never-recorded.docx");
  {
    auto conn = lib.state->db->lock();
    conn->prepare("INSERT INTO recent_files (path, display_name, format, opened_at) VALUES (?1, 'Mine', 'md', 5)")
        .bind(1, recorded)
        .run();
  }
  auto row = [&](const std::string& path) {
    return lib.rows(
        "SELECT display_name || '|' || format || '|' || opened_at || '|' || COALESCE(last_view, 'NULL') || '|' || "
        "COALESCE(view_meta, 'NULL') FROM recent_files WHERE path = ?1",
        path);
  };

  // Saving view state on a recorded row changes only last_view and view_meta. The name, format and
  // time stay "Mine|md|5".
  lib.call("save_view_state", {{"path", recorded}, {"lastView", "source"}, {"viewMeta", "{\"zoom\":2}"}});
  EXPECT_EQ(row(recorded), std::vector<std::string>{"Mine|md|5|source|{\"zoom\":2}"});
  // viewMeta absent and null both store NULL.
  lib.call("save_view_state", {{"path", recorded}, {"lastView", "split"}, {"viewMeta", nullptr}});
  EXPECT_EQ(row(recorded), std::vector<std::string>{"Mine|md|5|split|NULL"});

  // A document never recorded gets a row of its own, named after its file.
  std::int64_t before = unix_seconds_now();
  // For an unrecorded file a row is created from its file name and extension, with the current
  // time.
  lib.call("save_view_state", {{"path", fresh}, {"lastView", "preview"}});
  auto fresh_row = row(fresh);
  ASSERT_EQ(fresh_row.size(), 1u);
  EXPECT_EQ(fresh_row[0].rfind("never-recorded.docx|docx|", 0), 0u);
  // "never-recorded.docx|docx|" is 19 + 6 = 25 characters, so the text from offset 25 starts with
  // opened_at. stoll reads its digits and stops at the next '|'.
  EXPECT_GE(std::stoll(fresh_row[0].substr(25)), before);

  // Recording again moves the time and name but keeps format and view state.
  lib.call("record_recent", {{"path", recorded}, {"displayName", "Renamed"}, {"format", "txt"}});
  auto updated = row(recorded)[0];
  // "Renamed|md|" and "|split|NULL" are both 11 characters.
  EXPECT_EQ(updated.substr(0, 11), "Renamed|md|");
  EXPECT_EQ(updated.substr(updated.size() - 11), "|split|NULL");
}

TEST(LibraryCommands, SessionKeepsGrantedTabsAsGiven) {
  Library lib;
  std::string a = lib.granted("a.md");
  std::string b = lib.granted("b.pdf");
  write_file(lib.dir / "ungranted.md", "x");
  // The page's spelling of a granted path is stored unchanged.
  std::string a_spelled = (lib.dir / "." / "a.md").string();

  // The ungranted tab is dropped. The kept tabs are numbered again from 0, active is stored as 0
  // or 1, and a granted path keeps the page's spelling with "/./" in it.
  lib.call("save_session", {{"tabs", Json::array({Json::array({(lib.dir / "ungranted.md").string(), true}),
                                                  Json::array({a_spelled, false}), Json::array({b, true})})}});
  EXPECT_EQ(lib.rows("SELECT sort_order || ' ' || path || ' ' || active FROM session_tabs ORDER BY sort_order"),
            (std::vector<std::string>{"0 " + a_spelled + " 0", "1 " + b + " 1"}));

  Json tabs = lib.call("load_session");
  // load_session returns [token, active] pairs in sort order.
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0][1], false);
  EXPECT_EQ(tabs[1][1], true);
  EXPECT_EQ(lib.redeemed(tabs), (std::vector<std::string>{a, b}));

  // A vanished file's tab is skipped, not deleted.
  std::filesystem::remove(b);
  // A vanished file's tab is skipped on load, while its row stays.
  EXPECT_EQ(lib.call("load_session").size(), 1u);
  EXPECT_EQ(lib.rows("SELECT path FROM session_tabs").size(), 2u);

  // A malformed tab list changes nothing.
  EXPECT_NE(lib.error_of("save_session", {{"tabs", Json::array({Json::array({a})})}}), "(no error)");
  EXPECT_EQ(lib.rows("SELECT path FROM session_tabs").size(), 2u);

  // A failure part-way through saving keeps the previous session whole.
  {
    auto conn = lib.state->db->lock();
    // The trigger aborts the insert of the second tab, so the save fails part-way through.
    conn->exec(
        "CREATE TRIGGER refuse_second AFTER INSERT ON session_tabs WHEN NEW.sort_order = 1 "
        "BEGIN SELECT RAISE(ABORT, 'disk is full'); END;");
  }
  write_file(b, "back");
  // The database's error text reaches the caller unchanged.
  EXPECT_EQ(lib.error_of("save_session", {{"tabs", Json::array({Json::array({a, true}), Json::array({b, false})})}}), "disk is full");
  // The old two rows are still there, so a save is all or nothing.
  EXPECT_EQ(lib.rows("SELECT sort_order || ' ' || path || ' ' || active FROM session_tabs ORDER BY sort_order"),
            (std::vector<std::string>{"0 " + a_spelled + " 0", "1 " + b + " 1"}));

  lib.call("clear_session");
  EXPECT_TRUE(lib.call("load_session").empty());
}

// Collects "file-changed" payloads from the watcher's thread.
class CollectingSink : public EventSink {
 public:
  // emit is called from the watcher's thread, so the list is guarded by the mutex.
  void emit(const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard lock(mu_);
    // Only "file-changed" events are kept, each with a path string as payload.
    if (event == "file-changed") payloads_.push_back(payload.get<std::string>());
  }
  // Waits a fixed 800 ms, then takes and empties what has arrived, so a change must be reported
  // within that time to be seen.
  std::vector<std::string> after_quiet_period() {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    std::lock_guard lock(mu_);
    return std::exchange(payloads_, {});
  }

 private:
  std::mutex mu_;
  std::vector<std::string> payloads_;
};

TEST(LibraryCommands, ListingsOfADamagedLibraryFailInsteadOfAnsweringEmpty) {
  Library library;
  std::string doc = library.granted("a.md");
  library.call("toggle_pin", {{"path", doc}, {"displayName", "a.md"}, {"format", "md"}});
  library.call("record_recent", {{"path", doc}, {"displayName", "a.md"}, {"format", "md"}});
  library.call("save_session", {{"tabs", Json::array({Json::array({doc, true})})}});
  std::string path = (library.dir / "paperlark.db").string();
  {
    // The tables' first pages now lie beyond the end of the file.
    auto conn = library.state->db->lock();
    // Every table except _migrations is pointed at page 9999, beyond the end of the file.
    conn->exec("PRAGMA writable_schema = ON");
    conn->exec("UPDATE sqlite_master SET rootpage = 9999 WHERE type = 'table' AND name <> '_migrations'");
    conn->exec("PRAGMA writable_schema = OFF");
  }
  // The file is reopened so the new connection reads the edited schema.
  library.state->db = std::make_unique<Db>(Connection::open(path), false);
  for (const char* command : {"list_pinned", "list_recent", "load_session"}) {
    SCOPED_TRACE(command);
    // Each listing must fail with a "malformed" error instead of answering with an empty list.
    EXPECT_NE(library.error_of(command, Json::object()).find("malformed"), std::string::npos);
  }
}

TEST(WatchCommands, OnlyGrantedPathsReplaceTheSet) {
  Library lib;
  CollectingSink sink;
  std::string a = lib.granted("a.md");
  std::string b = lib.granted("b.md");
  std::string ungranted = (lib.dir / "ungranted.md").string();
  write_file(ungranted, "x");

  // Of a mixed list only the granted path is watched, so a change to the ungranted file brings no
  // event.
  lib.call("watch_files", {{"paths", {a, ungranted}}}, &sink);
  EXPECT_EQ(lib.state->watcher.watched_count(), 1u);
  write_file(ungranted, "changed");
  write_file(a, "changed");
  EXPECT_EQ(sink.after_quiet_period(), std::vector<std::string>{a});

  // Nothing usable: the current set stays.
  lib.call("watch_files", {{"paths", Json::array()}}, &sink);
  lib.call("watch_files", {{"paths", {ungranted}}}, &sink);
  EXPECT_EQ(lib.state->watcher.watched_count(), 1u);
  write_file(a, "again");
  EXPECT_EQ(sink.after_quiet_period(), std::vector<std::string>{a});

  lib.call("watch_files", {{"paths", {a, b}}}, &sink);
  EXPECT_EQ(lib.state->watcher.watched_count(), 2u);
  // watch_file replaces the whole set with its one path, taking the count from 2 to 1.
  lib.call("watch_file", {{"path", b}}, &sink);
  EXPECT_EQ(lib.state->watcher.watched_count(), 1u);
  // A refused watch_file leaves the current set untouched.
  EXPECT_EQ(lib.error_of("watch_file", {{"path", ungranted}}), kNotAuthorized);
  EXPECT_EQ(lib.state->watcher.watched_count(), 1u);
}

}  // namespace
}  // namespace paperlark
