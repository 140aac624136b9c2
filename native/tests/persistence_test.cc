#include "core/store/persistence.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "test_support.h"

namespace paperlark {
namespace {

using testing::TempDir;

std::vector<std::pair<std::int64_t, std::int64_t>> migration_rows(Connection& conn) {
  std::vector<std::pair<std::int64_t, std::int64_t>> rows;
  auto stmt = conn.prepare("SELECT version, applied_at FROM _migrations ORDER BY version");
  while (stmt.step()) rows.emplace_back(stmt.column_int(0), stmt.column_int(1));
  return rows;
}

bool has_column(Connection& conn, const std::string& table, const std::string& column) {
  auto stmt = conn.prepare("SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = ?2");
  stmt.bind(1, table).bind(2, column);
  return stmt.step() && stmt.column_int(0) == 1;
}

std::string pragma_text(Connection& conn, const std::string& pragma) {
  auto stmt = conn.prepare("PRAGMA " + pragma);
  return stmt.step() ? stmt.column_text(0) : "";
}

TEST(Persistence, FreshFileGetsSchemaSettingsAndThreeVersions) {
  TempDir dir;
  std::int64_t before = unix_seconds_now();
  auto conn = Connection::open((dir / "paperlark.db").string());
  initialise(*conn);
  std::int64_t after = unix_seconds_now();

  auto rows = migration_rows(*conn);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].first, static_cast<std::int64_t>(i + 1));
    EXPECT_GE(rows[i].second, before);
    EXPECT_LE(rows[i].second, after);
  }
  EXPECT_TRUE(has_column(*conn, "recent_files", "view_meta"));
  EXPECT_TRUE(has_column(*conn, "recent_files", "last_scroll_pos"));
  EXPECT_TRUE(has_column(*conn, "session_tabs", "active"));
  EXPECT_TRUE(has_column(*conn, "pinned_files", "sort_order"));
  EXPECT_EQ(pragma_text(*conn, "journal_mode"), "wal");
  EXPECT_EQ(pragma_text(*conn, "synchronous"), "1");  // NORMAL

  // A second initialisation changes nothing.
  initialise(*conn);
  EXPECT_EQ(migration_rows(*conn), rows);
}

TEST(Persistence, UpgradesOlderFiles) {
  struct Case {
    const char* name;
    std::vector<int> applied;
    bool view_meta_exists;
  };
  const Case cases[] = {
      {"version 1", {1}, false},
      {"version 2", {1, 2}, true},
      // A column added by an interrupted earlier start, without its record.
      {"view_meta without record", {1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string path = (dir / "old.db").string();
    {
      auto conn = Connection::open(path);
      conn->exec("CREATE TABLE _migrations (version INTEGER PRIMARY KEY, applied_at INTEGER NOT NULL);");
      conn->exec(
          "CREATE TABLE pinned_files (path TEXT PRIMARY KEY, display_name TEXT NOT NULL, format TEXT NOT NULL, "
          "sort_order INTEGER NOT NULL, pinned_at INTEGER NOT NULL);"
          "CREATE TABLE recent_files (path TEXT PRIMARY KEY, display_name TEXT NOT NULL, format TEXT NOT NULL, "
          "opened_at INTEGER NOT NULL, last_view TEXT, last_scroll_pos INTEGER DEFAULT 0);"
          "INSERT INTO recent_files (path, display_name, format, opened_at) VALUES ('/a.md', 'a.md', 'md', 7);");
      if (c.view_meta_exists) conn->exec("ALTER TABLE recent_files ADD COLUMN view_meta TEXT");
      for (int v : c.applied)
        conn->exec("INSERT INTO _migrations VALUES (" + std::to_string(v) + ", 100)");
    }
    auto conn = Connection::open(path);
    initialise(*conn);
    auto rows = migration_rows(*conn);
    ASSERT_EQ(rows.size(), 3u);
    // Versions recorded earlier keep their time.
    for (int v : c.applied) EXPECT_EQ(rows[static_cast<std::size_t>(v - 1)].second, 100);
    EXPECT_TRUE(has_column(*conn, "recent_files", "view_meta"));
    auto stmt = conn->prepare("SELECT display_name FROM recent_files");
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.column_text(0), "a.md");
  }
}

TEST(Persistence, FailingMigrationStopsLaterOnes) {
  auto conn = Connection::open(":memory:");
  conn->exec("CREATE TABLE _migrations (version INTEGER PRIMARY KEY, applied_at INTEGER NOT NULL);");
  // A view named like the table makes migration 1's index creation fail.
  conn->exec("CREATE VIEW recent_files AS SELECT 1 AS opened_at");
  EXPECT_THROW(initialise(*conn), DbError);
  EXPECT_TRUE(migration_rows(*conn).empty());
  EXPECT_FALSE(has_column(*conn, "session_tabs", "path"));
}

TEST(Persistence, StatementCacheKeepsSixteen) {
  auto conn = Connection::open(":memory:");
  for (int i = 0; i < 40; ++i) {
    auto stmt = conn->prepare("SELECT " + std::to_string(i % 20));
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.column_int(0), i % 20);
  }
  int live = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(conn->handle(), nullptr); s != nullptr;
       s = sqlite3_next_stmt(conn->handle(), s))
    ++live;
  EXPECT_EQ(live, static_cast<int>(Connection::kStatementCacheSize));
}

// The fallback line goes to the given stream; capture it through a file.
std::string fallback_output(const std::string& path, bool& in_memory) {
  std::FILE* err = std::tmpfile();
  auto db = open_database_with_fallback(path, err);
  in_memory = db->in_memory();
  {
    auto conn = db->lock();
    EXPECT_EQ(migration_rows(*conn).size(), 3u);
  }
  std::rewind(err);
  char buffer[1024] = {};
  std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, err);
  std::fclose(err);
  return std::string(buffer, n);
}

TEST(Persistence, FallsBackToMemoryForUnusableFiles) {
  TempDir dir;
  bool in_memory = false;

  EXPECT_EQ(fallback_output((dir / "fresh.db").string(), in_memory), "");
  EXPECT_FALSE(in_memory);

  testing::write_file(dir / "corrupt.db", std::string(4096, 'x'));
  EXPECT_EQ(fallback_output((dir / "corrupt.db").string(), in_memory),
            "Paperlark: could not open the on-disk database (file is not a database); using an in-memory "
            "database for this session\n");
  EXPECT_TRUE(in_memory);

  // The folder is missing, so the file cannot be created.
  EXPECT_EQ(fallback_output((dir / "missing" / "x.db").string(), in_memory),
            "Paperlark: could not open the on-disk database (unable to open database file); using an "
            "in-memory database for this session\n");
  EXPECT_TRUE(in_memory);
}

TEST(Persistence, LockedFileFallsBackAfterBusyTimeout) {
  TempDir dir;
  std::string path = (dir / "locked.db").string();
  // Another process-like connection holds an exclusive lock on a rollback-
  // journal file, so neither the schema nor the journal mode can change.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t(x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  bool in_memory = false;
  std::string line = fallback_output(path, in_memory);
  EXPECT_TRUE(in_memory);
  EXPECT_EQ(line,
            "Paperlark: could not open the on-disk database (database is locked); using an in-memory database "
            "for this session\n");
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

}  // namespace
}  // namespace paperlark
