#include "core/store/persistence.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "test_support.h"

namespace paperlark {
namespace {

using testing::TempDir;

// Returns (version, applied_at) pairs in version order, so whole lists can be compared.
std::vector<std::pair<std::int64_t, std::int64_t>> migration_rows(Connection& conn) {
  std::vector<std::pair<std::int64_t, std::int64_t>> rows;
  auto stmt = conn.prepare("SELECT version, applied_at FROM _migrations ORDER BY version");
  while (stmt.step()) rows.emplace_back(stmt.column_int(0), stmt.column_int(1));
  return rows;
}

bool has_column(Connection& conn, const std::string& table, const std::string& column) {
  auto stmt = conn.prepare("SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = ?2");
  stmt.bind(1, table).bind(2, column);
  // A missing table gives a count of zero, so the result is false rather than an error.
  return stmt.step() && stmt.column_int(0) == 1;
}

std::string pragma_text(Connection& conn, const std::string& pragma) {
  auto stmt = conn.prepare("PRAGMA " + pragma);
  return stmt.step() ? stmt.column_text(0) : "";
}

TEST(Persistence, FreshFileGetsSchemaSettingsAndThreeVersions) {
  TempDir dir;
  // Times taken on either side of initialise; each applied_at must lie between them.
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
  // synchronous is reported as an integer, not by name.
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
  // Each case hand-builds an older schema with one row and records the listed versions at time
  // 100. initialise must then complete the set of three without losing that row.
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
      // In the third case the column exists with no record of version 2, so the upgrade must cope
      // with the column already being there.
      if (c.view_meta_exists) conn->exec("ALTER TABLE recent_files ADD COLUMN view_meta TEXT");
      for (int v : c.applied)
        conn->exec("INSERT INTO _migrations VALUES (" + std::to_string(v) + ", 100)");
    }
    // Reopened after the first connection closed at the end of the block above.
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
  // No version is recorded after the failure, and no later migration ran, so session_tabs has no
  // path column.
  EXPECT_TRUE(migration_rows(*conn).empty());
  EXPECT_FALSE(has_column(*conn, "session_tabs", "path"));
}

TEST(Persistence, StatementCacheKeepsSixteen) {
  auto conn = Connection::open(":memory:");
  // Forty prepares over twenty distinct texts, more than the cache holds.
  for (int i = 0; i < 40; ++i) {
    auto stmt = conn->prepare("SELECT " + std::to_string(i % 20));
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.column_int(0), i % 20);
  }
  // sqlite3_next_stmt walks every statement still prepared on the connection; any statement left
  // unfinalised beyond the cache would raise the count above kStatementCacheSize.
  int live = 0;
  for (sqlite3_stmt* s = sqlite3_next_stmt(conn->handle(), nullptr); s != nullptr;
       s = sqlite3_next_stmt(conn->handle(), s))
    ++live;
  EXPECT_EQ(live, static_cast<int>(Connection::kStatementCacheSize));
}

// Opens `path` as start-up does; the standard-error text and the notice
// are captured.
struct Opened {
  std::unique_ptr<Db> db;
  std::string err;
  // Set only when start-up has something to tell the user.
  std::optional<DatabaseNotice> notice;
};

Opened open_capturing(const std::string& path) {
  Opened opened;
  // A temporary file receives what would go to standard error, so it can be read back.
  std::FILE* err = std::tmpfile();
  opened.db = open_database_with_fallback(path, err, &opened.notice);
  {
    auto conn = opened.db->lock();
    // Every opened database, on disk or in memory, must hold all three migrations.
    EXPECT_EQ(migration_rows(*conn).size(), 3u);
  }
  // Writing left the position at the end; rewinding lets fread see the text.
  std::rewind(err);
  char buffer[2048] = {};
  // At most 2047 bytes are read, leaving the buffer's last byte as a terminator.
  std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, err);
  std::fclose(err);
  opened.err.assign(buffer, n);
  return opened;
}

std::vector<std::filesystem::path> corrupt_copies(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().rfind("paperlark.db.corrupt-", 0) == 0) found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

// A library with enough rows to span many pages.
void write_library(const std::string& path) {
  auto conn = Connection::open(path);
  initialise(*conn);
  conn->exec("BEGIN");
  // 400 rows with paths over 200 bytes each, more than 80,000 bytes, far more than one page.
  for (int i = 0; i < 400; ++i)
    conn->prepare("INSERT INTO recent_files (path, display_name, format, opened_at) VALUES (?1, ?2, 'md', ?3)")
        .bind(1, "/docs/" + std::string(200, 'a') + std::to_string(i) + ".md")
        .bind(2, std::to_string(i) + ".md")
        .bind(3, static_cast<std::int64_t>(i))
        .run();
  conn->exec("COMMIT");
  // Truncating the WAL moves every row into the main file, so damaging that file alone is enough
  // to damage the library.
  conn->exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

TEST(Persistence, FreshAndMissingFolderFiles) {
  TempDir dir;
  Opened fresh = open_capturing((dir / "fresh.db").string());
  EXPECT_EQ(fresh.err, "");
  EXPECT_FALSE(fresh.db->in_memory());
  EXPECT_FALSE(fresh.notice.has_value());

  // The folder is missing, so the file cannot be created: memory only, and
  // the user hears of it.
  std::string missing = (dir / "missing" / "x.db").string();
  Opened memory = open_capturing(missing);
  // The error text comes from SQLite and is embedded in the message.
  EXPECT_EQ(memory.err,
            "Paperlark: could not open the on-disk database (unable to open database file); using an "
            "in-memory database for this session\n");
  EXPECT_TRUE(memory.db->in_memory());
  ASSERT_TRUE(memory.notice.has_value());
  EXPECT_EQ(memory.notice->kind, DatabaseNotice::Kind::InMemory);
  EXPECT_EQ(memory.notice->path, missing);
  EXPECT_EQ(memory.notice->error, "unable to open database file");
}

TEST(Persistence, DamagedFilesAreMovedAsideAndANewLibraryStarts) {
  struct Case {
    const char* name;
    void (*damage)(const std::filesystem::path& db);
  };
  const Case cases[] = {
      {"random bytes",
       [](const std::filesystem::path& db) {
         std::string bytes(8192, '\0');
         unsigned state = 12345;
         // A fixed seed makes the bytes the same on every run.
         for (char& c : bytes) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
         testing::write_file(db, bytes);
         // A stray companion journal: it must not end up in the new library.
         testing::write_file(db.string() + "-wal", std::string(100, 'w'));
       }},
      {"truncated library",
       [](const std::filesystem::path& db) {
         write_library(db.string());
         // Keeps only the first third of a file that spans many pages.
         std::filesystem::resize_file(db, std::filesystem::file_size(db) / 3);
       }},
      {"garbage inside a page",
       [](const std::filesystem::path& db) {
         write_library(db.string());
         std::string bytes = testing::read_file(db);
         // Overwrites 2000 bytes from offset 12288, the start of the fourth page if pages are 4096
         // bytes; the size bound stops early on a shorter file.
         for (std::size_t i = 4096 * 3; i < 4096 * 3 + 2000 && i < bytes.size(); ++i) bytes[i] = '\x5a';
         testing::write_file(db, bytes);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::filesystem::path db = dir / "paperlark.db";
    c.damage(db);
    // Read before opening, so the moved copy can be compared byte for byte.
    std::string before = testing::read_file(db);

    Opened opened = open_capturing(db.string());
    EXPECT_FALSE(opened.db->in_memory());
    ASSERT_TRUE(opened.notice.has_value());
    EXPECT_EQ(opened.notice->kind, DatabaseNotice::Kind::MovedAside);
    // The message on standard error must name the same place the notice does.
    EXPECT_NE(opened.err.find("moved it to " + opened.notice->moved_to), std::string::npos) << opened.err;

    // The old file is kept whole under the name the notice gives.
    auto copies = corrupt_copies(dir.path());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].string(), opened.notice->moved_to);
    EXPECT_EQ(testing::read_file(copies[0]), before);

    // The new library is on disk, empty, and keeps what is written to it.
    {
      auto conn = opened.db->lock();
      conn->exec("INSERT INTO pinned_files VALUES ('/a.md', 'a.md', 'md', 1, 1)");
      auto count = conn->prepare("SELECT COUNT(*) FROM recent_files");
      ASSERT_TRUE(count.step());
      EXPECT_EQ(count.column_int(0), 0);
    }
    // Closes the first handle; the second open must find a healthy file, report nothing and still
    // hold the pin.
    opened.db.reset();
    Opened again = open_capturing(db.string());
    EXPECT_FALSE(again.notice.has_value());
    auto conn = again.db->lock();
    auto pins = conn->prepare("SELECT COUNT(*) FROM pinned_files");
    ASSERT_TRUE(pins.step());
    EXPECT_EQ(pins.column_int(0), 1);
  }
}

TEST(Persistence, CorruptNamesNeverReplaceAnEarlierCopy) {
  TempDir dir;
  std::string db = (dir / "paperlark.db").string();
  std::time_t now = 1700000000;
  // A fixed time gives every call the same base name, so only the suffix differs.
  std::string first = corrupt_aside_name(db, now);
  EXPECT_EQ(first.rfind(db + ".corrupt-", 0), 0u);
  testing::write_file(first, "older copy");
  std::string second = corrupt_aside_name(db, now);
  // Once a name exists, the next call appends "-2", then "-3", never reusing a taken name.
  EXPECT_EQ(second, first + "-2");
  testing::write_file(second, "another");
  EXPECT_EQ(corrupt_aside_name(db, now), first + "-3");
}

TEST(Persistence, LockedFileKeepsTheMemoryFallbackAndIsLeftAlone) {
  TempDir dir;
  std::string path = (dir / "paperlark.db").string();
  // A library in rollback-journal mode, held by another connection that
  // keeps an exclusive transaction open.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  // The other connection leaves its exclusive transaction open, with an uncommitted insert, so the
  // file stays locked while start-up tries it.
  ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t (x); INSERT INTO t VALUES (1); BEGIN EXCLUSIVE; INSERT INTO t VALUES (2);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Snapshot taken while locked, to show start-up leaves the file untouched.
  std::string before = testing::read_file(path);

  Opened opened = open_capturing(path);
  EXPECT_TRUE(opened.db->in_memory());
  EXPECT_EQ(opened.err,
            "Paperlark: could not open the on-disk database (database is locked); using an in-memory database "
            "for this session\n");
  ASSERT_TRUE(opened.notice.has_value());
  EXPECT_EQ(opened.notice->kind, DatabaseNotice::Kind::InMemory);
  EXPECT_EQ(opened.notice->error, "database is locked");
  // A locked file is not treated as damaged: no copy is made and its bytes are unchanged.
  EXPECT_TRUE(corrupt_copies(dir.path()).empty());
  EXPECT_EQ(testing::read_file(path), before);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

}  // namespace
}  // namespace paperlark
