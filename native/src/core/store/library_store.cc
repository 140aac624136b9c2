/*
 * Runs the library and session statements; each public function locks the database for one
 * connection and prepares statements by their SQL text. Reads collect rows into value structs, and
 * writes bind parameters by number and run to completion. Pins and recent rows are keyed by path,
 * so recording an open or saving view state updates an existing row instead of adding another. The
 * recent list is trimmed to kRecentRowsKept after every record, and only replace_session wraps its
 * steps in a transaction.
 */
#include "core/store/library_store.h"

#include <exception>

namespace paperlark {

namespace {

constexpr const char* kListPinned = "SELECT path, display_name, format FROM pinned_files ORDER BY sort_order ASC";
constexpr const char* kListRecent =
    "SELECT path, display_name, format FROM recent_files ORDER BY opened_at DESC LIMIT ?1";
constexpr const char* kCountPinned = "SELECT COUNT(*) FROM pinned_files WHERE path = ?1";
constexpr const char* kNextPinPosition = "SELECT COALESCE(MAX(sort_order), 0) + 1 FROM pinned_files";
constexpr const char* kInsertPin =
    "INSERT INTO pinned_files (path, display_name, format, sort_order, pinned_at) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* kDeletePin = "DELETE FROM pinned_files WHERE path = ?1";
// On a conflict only opened_at and display_name change, so format and the saved view columns
// survive a reopen.
constexpr const char* kUpsertRecent =
    "INSERT INTO recent_files (path, display_name, format, opened_at) VALUES (?1, ?2, ?3, ?4)\n"
    "             ON CONFLICT(path) DO UPDATE SET opened_at = excluded.opened_at, display_name = "
    "excluded.display_name";
// The subquery picks the 200 newest rows by opened_at; every other row is deleted.
constexpr const char* kTrimRecent =
    "DELETE FROM recent_files WHERE path NOT IN (\n"
    "                SELECT path FROM recent_files ORDER BY opened_at DESC LIMIT 200)";
// Ties the header constant to the literal 200 in kTrimRecent, so changing only one of them fails
// to compile.
static_assert(kRecentRowsKept == 200, "kTrimRecent keeps this many rows");
constexpr const char* kSavedViewState = "SELECT last_view, view_meta FROM recent_files WHERE path = ?1";
// Parameters are numbered by meaning, not by position in the list: ?1 path, ?2 last_view, ?3
// view_meta, ?4 display name, ?5 format, ?6 time. A conflict touches only the view columns, so
// opened_at and the name of a known document stay as they were.
constexpr const char* kUpsertViewState =
    "INSERT INTO recent_files (path, display_name, format, opened_at, last_view, view_meta)\n"
    "             VALUES (?1, ?4, ?5, ?6, ?2, ?3)\n"
    "             ON CONFLICT(path) DO UPDATE SET last_view = excluded.last_view, view_meta = excluded.view_meta";
constexpr const char* kClearSession = "DELETE FROM session_tabs";
constexpr const char* kInsertSessionTab = "INSERT INTO session_tabs (sort_order, path, active) VALUES (?1, ?2, ?3)";
constexpr const char* kLoadSession = "SELECT path, active FROM session_tabs ORDER BY sort_order ASC";

// Shared reader: binds the optional limit to ?1, which only the recent query uses, and collects
// the three text columns of each row; a NULL column comes back as an empty string.
std::vector<LibraryEntry> entries(Db& db, const char* sql, std::optional<std::int64_t> limit = {}) {
  std::vector<LibraryEntry> rows;
  auto conn = db.lock();
  Statement statement = conn->prepare(sql);
  if (limit) statement.bind(1, *limit);
  while (statement.step())
    rows.push_back({statement.column_text(0), statement.column_text(1), statement.column_text(2)});
  return rows;
}

// Takes a connection that is already locked, so toggle_pinned can check and then write under one
// hold of the lock.
std::int64_t count_pinned(Connection& conn, const std::string& path) {
  Statement statement = conn.prepare(kCountPinned);
  statement.bind(1, path);
  return statement.step() ? statement.column_int(0) : 0;
}

}  // namespace

std::vector<LibraryEntry> pinned_entries(Db& db) { return entries(db, kListPinned); }

std::vector<LibraryEntry> recent_entries(Db& db, std::int64_t limit) { return entries(db, kListRecent, limit); }

bool is_pinned(Db& db, const std::string& path) {
  auto conn = db.lock();
  return count_pinned(*conn, path) > 0;
}

bool toggle_pinned(Db& db, const std::string& path, const std::string& display_name, const std::string& format) {
  auto conn = db.lock();
  // The count and the delete or insert that follows share one lock hold.
  if (count_pinned(*conn, path) > 0) {
    conn->prepare(kDeletePin).bind(1, path).run();
    return false;
  }
  Statement next = conn->prepare(kNextPinPosition);
  // A new pin goes one past the largest sort_order, or 1 on an empty table: orders 1, 2, 5 give 6.
  // Gaps left by unpinning are never closed.
  std::int64_t position = next.step() ? next.column_int(0) : 1;
  conn->prepare(kInsertPin)
      .bind(1, path)
      .bind(2, display_name)
      .bind(3, format)
      .bind(4, position)
      .bind(5, unix_seconds_now())
      .run();
  return true;
}

void record_recent(Db& db, const std::string& path, const std::string& display_name, const std::string& format) {
  auto conn = db.lock();
  conn->prepare(kUpsertRecent).bind(1, path).bind(2, display_name).bind(3, format).bind(4, unix_seconds_now()).run();
  // Trimming after every upsert keeps the table at kRecentRowsKept rows or fewer.
  conn->prepare(kTrimRecent).run();
}

ViewState saved_view_state(Db& db, const std::string& path) {
  ViewState view;
  auto conn = db.lock();
  Statement statement = conn->prepare(kSavedViewState);
  statement.bind(1, path);
  // A path never recorded leaves both fields absent.
  if (statement.step()) {
    view.last_view = statement.column_optional_text(0);
    view.view_meta = statement.column_optional_text(1);
  }
  return view;
}

void save_view_state(Db& db, const std::string& path, const std::string& last_view,
                     const std::optional<std::string>& view_meta, const std::string& display_name,
                     const std::string& format) {
  auto conn = db.lock();
  conn->prepare(kUpsertViewState)
      .bind(1, path)
      .bind(2, last_view)
      .bind(3, view_meta)
      .bind(4, display_name)
      .bind(5, format)
      .bind(6, unix_seconds_now())
      .run();
}

void replace_session(Db& db, const std::vector<SessionTabRow>& tabs) {
  auto conn = db.lock();
  // The clear and every insert belong to this one transaction, all under the same lock hold.
  conn->exec("BEGIN");
  try {
    conn->prepare(kClearSession).run();
    // Each tab's sort_order is its index, starting at 0; since sort_order is the primary key, the
    // positions stay distinct.
    for (std::size_t i = 0; i < tabs.size(); ++i) {
      conn->prepare(kInsertSessionTab)
          .bind(1, static_cast<std::int64_t>(i))
          .bind(2, tabs[i].path)
          .bind(3, static_cast<std::int64_t>(tabs[i].active ? 1 : 0))
          .run();
    }
    conn->exec("COMMIT");
  } catch (...) {
    try {
      conn->exec("ROLLBACK");
    } catch (const std::exception&) {
    }
    throw;
  }
}

std::vector<SessionTabRow> load_session(Db& db) {
  std::vector<SessionTabRow> rows;
  auto conn = db.lock();
  // active is stored as 0 or 1; any non-zero value reads back as true.
  Statement statement = conn->prepare(kLoadSession);
  while (statement.step()) rows.push_back({statement.column_text(0), statement.column_int(1) != 0});
  return rows;
}

void clear_session(Db& db) {
  auto conn = db.lock();
  // A single statement, so no transaction is needed.
  conn->prepare(kClearSession).run();
}

}  // namespace paperlark
