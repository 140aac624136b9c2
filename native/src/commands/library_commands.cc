/*
 * Registers the library commands, which keep pinned files, recent files, per-file view state and
 * the open-tab session in the database. A command that takes a path first turns it into the
 * broker's display path with authorize_existing, and stores that path with a format the host
 * derives itself. Listings go the other way: rows are read under the database lock, the lock is
 * released, and each stored path is exchanged for a fresh broker token, with files that are gone
 * left out. The statements of each command run on one connection taken through db.lock().
 */
#include "commands/library_commands.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "app_state.h"
#include "commands/broker_commands.h"
#include "contract/host_contract.h"
#include "document_format.h"
#include "path_broker.h"
#include "persistence.h"

namespace paperlark {

namespace {

// Pins are listed by sort_order, which toggle_pin gives each new pin one above the current
// maximum.
constexpr const char* kListPinned = "SELECT path, display_name, format FROM pinned_files ORDER BY sort_order ASC";
// ?1 takes the clamped limit from list_recent; the newest come first.
constexpr const char* kListRecent =
    "SELECT path, display_name, format FROM recent_files ORDER BY opened_at DESC LIMIT ?1";
constexpr const char* kCountPinned = "SELECT COUNT(*) FROM pinned_files WHERE path = ?1";
// An empty table gives position 1, because COALESCE turns the missing maximum into 0.
constexpr const char* kNextPinPosition = "SELECT COALESCE(MAX(sort_order), 0) + 1 FROM pinned_files";
constexpr const char* kInsertPin =
    "INSERT INTO pinned_files (path, display_name, format, sort_order, pinned_at) VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* kDeletePin = "DELETE FROM pinned_files WHERE path = ?1";
// A path opened again keeps its row, and only its time and display name change, so its saved view
// state survives.
constexpr const char* kUpsertRecent =
    "INSERT INTO recent_files (path, display_name, format, opened_at) VALUES (?1, ?2, ?3, ?4)\n"
    "             ON CONFLICT(path) DO UPDATE SET opened_at = excluded.opened_at, display_name = "
    "excluded.display_name";
// Keeps the 200 most recently opened rows and deletes the rest; record_recent runs it after each
// upsert.
constexpr const char* kTrimRecent =
    "DELETE FROM recent_files WHERE path NOT IN (\n"
    "                SELECT path FROM recent_files ORDER BY opened_at DESC LIMIT 200)";
// The parameters are numbered out of order: ?1 path, ?2 last view, ?3 view meta, then ?4 name, ?5
// format and ?6 time, which are used only when the row is new; an existing row keeps its name and
// opened_at.
constexpr const char* kUpsertViewState =
    "INSERT INTO recent_files (path, display_name, format, opened_at, last_view, view_meta)\n"
    "             VALUES (?1, ?4, ?5, ?6, ?2, ?3)\n"
    "             ON CONFLICT(path) DO UPDATE SET last_view = excluded.last_view, view_meta = excluded.view_meta";
constexpr const char* kClearSession = "DELETE FROM session_tabs";
constexpr const char* kInsertSessionTab = "INSERT INTO session_tabs (sort_order, path, active) VALUES (?1, ?2, ?3)";
constexpr const char* kLoadSession = "SELECT path, active FROM session_tabs ORDER BY sort_order ASC";

// Fails the command when no state or no database is attached.
Db& db_of(CommandContext& context) {
  if (context.state == nullptr || context.state->db == nullptr) fail("the database is not available");
  return *context.state->db;
}

struct StoredEntry {
  std::string path;
  std::string display_name;
  std::string format;
};

// Runs a listing query under the database lock and collects its rows.
std::vector<StoredEntry> stored_entries(Db& db, const char* sql, std::optional<std::int64_t> limit = {}) {
  std::vector<StoredEntry> rows;
  // `conn` holds the lock until the function returns, over the whole step loop.
  auto conn = db.lock();
  Statement statement = conn->prepare(sql);
  // Only the recent listing binds a limit; the pinned query runs without parameters.
  if (limit) statement.bind(1, *limit);
  while (statement.step())
    rows.push_back({statement.column_text(0), statement.column_text(1), statement.column_text(2)});
  return rows;
}

// A fresh known-file token for a stored path; nullopt when the file is gone
// (or no token can be had), so the entry is left out.
std::optional<std::string> token_for(PathBroker& broker, const std::string& path) {
  try {
    return broker.mint_known_token(path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Tokens are minted only after the database lock has been released.
Json library_entries(PathBroker& broker, const std::vector<StoredEntry>& rows) {
  Json entries = Json::array();
  for (const StoredEntry& row : rows) {
    std::optional<std::string> token = token_for(broker, row.path);
    // An entry whose path can no longer be tokenised is left out of the answer but stays in the
    // database.
    if (!token) continue;
    entries.push_back({{"path", *token}, {"display_name", row.display_name}, {"format", row.format}});
  }
  return entries;
}

// Counts the rows for the display path, taking zero when the query yields no row.
std::int64_t count_pinned(Connection& conn, const std::string& display) {
  Statement statement = conn.prepare(kCountPinned);
  statement.bind(1, display);
  return statement.step() ? statement.column_int(0) : 0;
}

// The file name of a display path, or the whole path when it has none.
std::string name_of(const std::string& display) {
  // For "/docs/a.pdf" this gives "a.pdf"; "/" has no file name, so "/" itself is returned.
  std::string name = std::filesystem::path(display).filename().string();
  return name.empty() ? display : name;
}

}  // namespace

void register_library_commands(Dispatcher& dispatcher) {
  dispatcher.add(contract::list_pinned::command([](const Args&, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    return library_entries(broker, stored_entries(db_of(context), kListPinned));
                  }));

  dispatcher.add(contract::list_recent::command([](const Args& args, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    // A missing limit takes kRecentListDefault, and any value is clamped to 1
                    // through kRecentListMax, so a limit of 0 lists one entry.
                    std::uint64_t limit = args[contract::list_recent::kLimit].value_or(kRecentListDefault);
                    limit = std::clamp<std::uint64_t>(limit, 1, kRecentListMax);
                    return library_entries(
                        broker, stored_entries(db_of(context), kListRecent, static_cast<std::int64_t>(limit)));
                  }));

  dispatcher.add(contract::is_pinned_path::command([](const Args& args, CommandContext& context) -> Json {
                    // The page's path must already be granted; the key stored and compared is the
                    // broker's display path, not the page's text.
                    std::string display = broker_of(context).authorize_existing(args[contract::is_pinned_path::kPath]);
                    auto conn = db_of(context).lock();
                    return count_pinned(*conn, display) > 0;
                  }));

  dispatcher.add(contract::toggle_pin::command([](const Args& args, CommandContext& context) -> Json {
                    std::string display = broker_of(context).authorize_existing(args[contract::toggle_pin::kPath]);
                    // The stored format is the host's own classification;
                    // the page's `format` is not trusted for it.
                    std::string format = document_format(display);
                    auto conn = db_of(context).lock();
                    // A path pinned already is unpinned and false returned; otherwise it is
                    // appended at the next position and true returned. Count, delete and insert
                    // all run while one lock is held.
                    if (count_pinned(*conn, display) > 0) {
                      conn->prepare(kDeletePin).bind(1, display).run();
                      return false;
                    }
                    Statement next = conn->prepare(kNextPinPosition);
                    std::int64_t position = next.step() ? next.column_int(0) : 1;
                    conn->prepare(kInsertPin)
                        .bind(1, display)
                        .bind(2, args[contract::toggle_pin::kDisplayName])
                        .bind(3, format)
                        .bind(4, position)
                        .bind(5, unix_seconds_now())
                        .run();
                    return true;
                  }));

  dispatcher.add(contract::record_recent::command([](const Args& args, CommandContext& context) -> Json {
                    std::string display = broker_of(context).authorize_existing(args[contract::record_recent::kPath]);
                    std::string format = document_format(display);
                    auto conn = db_of(context).lock();
                    conn->prepare(kUpsertRecent)
                        .bind(1, display)
                        .bind(2, args[contract::record_recent::kDisplayName])
                        .bind(3, format)
                        .bind(4, unix_seconds_now())
                        .run();
                    // Trimming after every recording keeps the table at the 200 newest rows that
                    // remain after it.
                    conn->prepare(kTrimRecent).run();
                    return nullptr;
                  }));

  dispatcher.add(contract::save_view_state::command([](const Args& args, CommandContext& context) -> Json {
                    std::string display = broker_of(context).authorize_existing(args[contract::save_view_state::kPath]);
                    // A view state for a file not yet recent creates its row, named after the file
                    // name and timed now.
                    std::string name = name_of(display);
                    std::string format = document_format(display);
                    auto conn = db_of(context).lock();
                    conn->prepare(kUpsertViewState)
                        .bind(1, display)
                        .bind(2, args[contract::save_view_state::kLastView])
                        .bind(3, args[contract::save_view_state::kViewMeta])
                        .bind(4, name)
                        .bind(5, format)
                        .bind(6, unix_seconds_now())
                        .run();
                    return nullptr;
                  }));

  dispatcher.add(contract::save_session::command([](const Args& args, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    // Tabs of files that are not granted, or gone, are
                    // dropped; the kept ones keep the page's path text.
                    std::vector<SessionTab> kept;
                    // Each tab is a path and an active flag; authorize_existing serves only as a
                    // check, and its result is not kept.
                    for (const SessionTab& tab : args[contract::save_session::kTabs]) {
                      try {
                        broker.authorize_existing(tab.first);
                        kept.push_back(tab);
                      } catch (const std::exception&) {
                      }
                    }
                    // One transaction: a failure part-way keeps the
                    // previous session instead of a truncated one.
                    auto conn = db_of(context).lock();
                    conn->exec("BEGIN");
                    try {
                      conn->prepare(kClearSession).run();
                      for (std::size_t i = 0; i < kept.size(); ++i) {
                        conn->prepare(kInsertSessionTab)
                            .bind(1, static_cast<std::int64_t>(i))
                            .bind(2, kept[i].first)
                            .bind(3, static_cast<std::int64_t>(kept[i].second ? 1 : 0))
                            .run();
                      }
                      conn->exec("COMMIT");
                    } catch (...) {
                      try {
                        // A failing rollback is swallowed so that the original error is the one
                        // rethrown.
                        conn->exec("ROLLBACK");
                      } catch (const std::exception&) {
                      }
                      throw;
                    }
                    return nullptr;
                  }));

  dispatcher.add(contract::load_session::command([](const Args&, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    std::vector<std::pair<std::string, bool>> rows;
                    {
                      auto conn = db_of(context).lock();
                      Statement statement = conn->prepare(kLoadSession);
                      while (statement.step()) rows.emplace_back(statement.column_text(0), statement.column_int(1) != 0);
                    }
                    Json tabs = Json::array();
                    for (const auto& [path, active] : rows) {
                      std::optional<std::string> token = token_for(broker, path);
                      // One entry per kept tab, holding its fresh token and its active flag; tabs
                      // of files that are gone are left out.
                      if (token) tabs.push_back({*token, active});
                    }
                    return tabs;
                  }));

  dispatcher.add(contract::clear_session::command([](const Args&, CommandContext& context) -> Json {
                    auto conn = db_of(context).lock();
                    // Only the stored tabs are cleared; pinned and recent files stay.
                    conn->prepare(kClearSession).run();
                    return nullptr;
                  }));
}

}  // namespace paperlark
