/*
 * Wraps SQLite. Connection owns a handle and a most-recently-used cache of prepared statements
 * keyed by SQL text; Statement borrows one of them, binds and steps it, and resets it when
 * destroyed so the cache can hand it out again. Opening a database turns on WAL where possible,
 * applies each numbered migration once (recorded in _migrations) and runs a quick integrity check.
 * open_database_with_fallback replaces a damaged file with a new one after moving it aside, and
 * falls back to an in-memory database after any other failure, reporting either case through a
 * notice and a line on the error stream.
 */
#include "core/store/persistence.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace paperlark {

namespace {

const char* const kMigrationsTable =
    "CREATE TABLE IF NOT EXISTS _migrations (version INTEGER PRIMARY KEY, applied_at INTEGER NOT NULL);";

const char* const kMigration1 =
    R"sql(CREATE TABLE IF NOT EXISTS pinned_files (
  path         TEXT PRIMARY KEY,
  display_name TEXT NOT NULL,
  format       TEXT NOT NULL,        -- 'md' | 'mdx' | 'txt' | 'pdf'
  sort_order   INTEGER NOT NULL,
  pinned_at    INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS recent_files (
  path           TEXT PRIMARY KEY,
  display_name   TEXT NOT NULL,
  format         TEXT NOT NULL,
  opened_at      INTEGER NOT NULL,
  last_view      TEXT,               -- 'preview' | 'source' | 'split'
  last_scroll_pos INTEGER DEFAULT 0
);

CREATE INDEX IF NOT EXISTS idx_recent_by_opened ON recent_files(opened_at DESC);)sql";

// ADD COLUMN cannot be written IF NOT EXISTS, so repeating this batch fails with "duplicate column
// name", which apply_migration accepts as already applied.
const char* const kMigration2 = "ALTER TABLE recent_files ADD COLUMN view_meta TEXT";

const char* const kMigration3 =
    "CREATE TABLE IF NOT EXISTS session_tabs (sort_order INTEGER PRIMARY KEY, path TEXT NOT NULL, active "
    "INTEGER NOT NULL DEFAULT 0)";

// The mask reduces any extended result code to its primary code.
[[noreturn]] void throw_db(sqlite3* conn) { throw DbError(sqlite3_errmsg(conn), sqlite3_errcode(conn) & 0xff); }

}  // namespace

// The moved-from object no longer resets anything when destroyed; the cache still owns the handle.
Statement::Statement(Statement&& other) noexcept : conn_(other.conn_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

// Only resets the statement and clears its bindings; finalizing is left to the connection's cache,
// which owns it.
Statement::~Statement() {
  if (stmt_ != nullptr) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) throw_db(conn_);
  return *this;
}

Statement& Statement::bind(int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the text, and passing the size keeps any embedded NUL
  // bytes.
  if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK)
    throw_db(conn_);
  return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) throw_db(conn_);
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& value) {
  return value ? bind(index, *value) : bind(index, nullptr);
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any other code, including SQLITE_BUSY once the busy timeout runs out, becomes a DbError.
  throw_db(conn_);
}

// Steps until done and discards any result rows; used for statements run only for their effect.
void Statement::run() {
  while (step()) {
  }
}

std::int64_t Statement::column_int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::column_text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // A NULL column reads as an empty string; the byte count keeps any embedded NUL.
  if (text == nullptr) return {};
  return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> Statement::column_optional_text(int column) const {
  // The type must be checked first, because column_text also turns NULL into an empty string.
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  return column_text(column);
}

std::unique_ptr<Connection> Connection::open(const std::string& path) {
  sqlite3* conn = nullptr;
  // NOMUTEX turns off SQLite's own per-connection mutex; URI lets a "file:" path carry options.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &conn, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open can still return a handle that carries the message, and it is closed either
    // way.
    std::string message = conn != nullptr ? sqlite3_errmsg(conn) : sqlite3_errstr(rc);
    sqlite3_close(conn);
    throw DbError(message, rc & 0xff);
  }
  // With extended codes off, sqlite3_errcode reports primary codes, matching the mask used
  // elsewhere.
  sqlite3_extended_result_codes(conn, 0);
  // Waits up to 5000 ms on a locked database before failing with SQLITE_BUSY.
  sqlite3_busy_timeout(conn, 5000);
  return std::unique_ptr<Connection>(new Connection(conn));
}

Connection::~Connection() {
  // Every cached statement is finalized first, because sqlite3_close refuses a handle that still
  // has unfinalized statements.
  for (auto& entry : cache_) sqlite3_finalize(entry.second);
  sqlite3_close(conn_);
}

void Connection::exec(const std::string& sql) {
  char* message = nullptr;
  if (int rc = sqlite3_exec(conn_, sql.c_str(), nullptr, nullptr, &message); rc != SQLITE_OK) {
    // SQLite allocates the exec message, so it must be freed with sqlite3_free; without one, the
    // connection's message is used.
    std::string text = message != nullptr ? message : sqlite3_errmsg(conn_);
    sqlite3_free(message);
    throw DbError(text, rc & 0xff);
  }
}

Statement Connection::prepare(const std::string& sql) {
  // A linear search; a hit moves to the front, so the least recently used statement sits at the
  // back and is finalized first when a new statement overflows the cache.
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->first == sql) {
      cache_.splice(cache_.begin(), cache_, it);
      return Statement(conn_, cache_.front().second);
    }
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(conn_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
    throw_db(conn_);
  cache_.emplace_front(sql, stmt);
  if (cache_.size() > kStatementCacheSize) {
    sqlite3_finalize(cache_.back().second);
    cache_.pop_back();
  }
  return Statement(conn_, stmt);
}

std::int64_t unix_seconds_now() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  // A clock set before the epoch gives 0.
  return seconds < 0 ? 0 : seconds;
}

void apply_migration(Connection& conn, int version, const std::string& batch) {
  try {
    auto check = conn.prepare("SELECT COUNT(*) > 0 FROM _migrations WHERE version = ?1");
    check.bind(1, static_cast<std::int64_t>(version));
    // A version counts as applied only when its row exists; in that case nothing runs.
    if (check.step() && check.column_int(0) != 0) return;
  } catch (const DbError&) {
    // A failed check is treated as "not applied"; the batch is safe to repeat.
  }
  try {
    conn.exec(batch);
  } catch (const DbError& e) {
    // Only a duplicate-column error is forgiven; any other error propagates and leaves the version
    // unrecorded.
    if (std::string(e.what()).find("duplicate column name") == std::string::npos) throw;
  }
  // OR IGNORE keeps this from failing when the version's row already exists but the check above
  // failed.
  auto record = conn.prepare("INSERT OR IGNORE INTO _migrations (version, applied_at) VALUES (?1, ?2)");
  record.bind(1, static_cast<std::int64_t>(version)).bind(2, unix_seconds_now());
  record.run();
}

void initialise(Connection& conn) {
  try {
    // WAL and synchronous are best effort: if either fails, the connection keeps its default mode.
    conn.exec("PRAGMA journal_mode = WAL");
  } catch (const DbError&) {
  }
  try {
    conn.exec("PRAGMA synchronous = NORMAL");
  } catch (const DbError&) {
  }
  // The table must exist before the migrations, and the migrations run in version order because 2
  // and 3 build on what 1 made.
  conn.exec(kMigrationsTable);
  apply_migration(conn, 1, kMigration1);
  apply_migration(conn, 2, kMigration2);
  apply_migration(conn, 3, kMigration3);
}

void check_integrity(Connection& conn) {
  Statement check = conn.prepare("PRAGMA quick_check(1)");
  // quick_check(1) returns at most one finding, the text "ok" when nothing is wrong.
  if (!check.step()) throw DbError("database disk image is malformed", SQLITE_CORRUPT);
  std::string finding = check.column_text(0);
  if (finding != "ok") throw DbError("database disk image is malformed: " + finding, SQLITE_CORRUPT);
}

std::string corrupt_aside_name(const std::string& path, std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
  std::string base = path + ".corrupt-" + stamp;
  std::string name = base;
  struct stat st {};
  // Counts up while either the name or its -wal companion exists: base, then base-2, base-3 and so
  // on. lstat makes a dangling link count as taken.
  for (int n = 2; lstat(name.c_str(), &st) == 0 || lstat((name + "-wal").c_str(), &st) == 0; ++n)
    name = base + "-" + std::to_string(n);
  return name;
}

namespace {

std::unique_ptr<Connection> open_and_migrate(const std::string& path) {
  auto conn = Connection::open(path);
  initialise(*conn);
  // Checking integrity after migrating means a file that opens but is corrupt still throws.
  check_integrity(*conn);
  return conn;
}

// Moves a damaged database and its journal companions to `target`. The
// main file goes last, so a failure part-way leaves it where it was and the
// caller falls back to memory. Throws DbError with the system's text.
void move_aside(const std::string& path, const std::string& target) {
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    std::string from = path + suffix;
    struct stat st {};
    // Companions that do not exist are skipped.
    if (lstat(from.c_str(), &st) != 0) continue;
    if (std::rename(from.c_str(), (target + suffix).c_str()) != 0)
      throw DbError("could not move " + from + " aside: " + std::strerror(errno));
  }
  if (std::rename(path.c_str(), target.c_str()) != 0)
    throw DbError("could not move " + path + " aside: " + std::strerror(errno));
}

}  // namespace

std::unique_ptr<Db> open_database_with_fallback(const std::string& path, std::FILE* err,
                                                std::optional<DatabaseNotice>* notice) {
  // A null notice means the caller asked for no notice.
  auto tell = [notice](DatabaseNotice value) {
    if (notice != nullptr) *notice = std::move(value);
  };
  std::string error;
  try {
    return std::make_unique<Db>(open_and_migrate(path), false);
  } catch (const DbError& e) {
    error = e.what();
    // Only an error that reports damage is moved aside; any other failure goes straight to the
    // in-memory fallback.
    if (e.damaged()) {
      // The connection is closed by now; the damaged file is kept, never
      // deleted, and a new library starts in its place.
      try {
        std::string target = corrupt_aside_name(path, std::time(nullptr));
        move_aside(path, target);
        std::fprintf(err, "Paperlark: the database was damaged (%s); moved it to %s and started a new one\n",
                     e.what(), target.c_str());
        std::fflush(err);
        // If the move or the fresh open fails, that error replaces the first one and the session
        // falls back to memory.
        auto db = std::make_unique<Db>(open_and_migrate(path), false);
        tell({DatabaseNotice::Kind::MovedAside, path, target, error});
        return db;
      } catch (const DbError& again) {
        error = again.what();
      }
    }
  }
  std::fprintf(err,
               "Paperlark: could not open the on-disk database (%s); using an in-memory database for this "
               "session\n",
               error.c_str());
  std::fflush(err);
  // An in-memory notice carries an empty target.
  tell({DatabaseNotice::Kind::InMemory, path, "", error});
  try {
    auto conn = Connection::open(":memory:");
    initialise(*conn);
    return std::make_unique<Db>(std::move(conn), true);
  } catch (const DbError&) {
    // The in-memory open's own error text is replaced by this fixed message.
    throw DbError("failed to open in-memory database");
  }
}

}  // namespace paperlark
