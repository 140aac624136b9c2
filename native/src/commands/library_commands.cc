#include "commands/library_commands.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "commands/broker_commands.h"
#include "core/files/document_format.h"
#include "core/files/path_broker.h"
#include "core/store/persistence.h"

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
constexpr const char* kUpsertRecent =
    "INSERT INTO recent_files (path, display_name, format, opened_at) VALUES (?1, ?2, ?3, ?4)\n"
    "             ON CONFLICT(path) DO UPDATE SET opened_at = excluded.opened_at, display_name = "
    "excluded.display_name";
constexpr const char* kTrimRecent =
    "DELETE FROM recent_files WHERE path NOT IN (\n"
    "                SELECT path FROM recent_files ORDER BY opened_at DESC LIMIT 200)";
constexpr const char* kUpsertViewState =
    "INSERT INTO recent_files (path, display_name, format, opened_at, last_view, view_meta)\n"
    "             VALUES (?1, ?4, ?5, ?6, ?2, ?3)\n"
    "             ON CONFLICT(path) DO UPDATE SET last_view = excluded.last_view, view_meta = excluded.view_meta";
constexpr const char* kClearSession = "DELETE FROM session_tabs";
constexpr const char* kInsertSessionTab = "INSERT INTO session_tabs (sort_order, path, active) VALUES (?1, ?2, ?3)";
constexpr const char* kLoadSession = "SELECT path, active FROM session_tabs ORDER BY sort_order ASC";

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
  auto conn = db.lock();
  Statement statement = conn->prepare(sql);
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
    if (!token) continue;
    entries.push_back({{"path", *token}, {"display_name", row.display_name}, {"format", row.format}});
  }
  return entries;
}

std::int64_t count_pinned(Connection& conn, const std::string& display) {
  Statement statement = conn.prepare(kCountPinned);
  statement.bind(1, display);
  return statement.step() ? statement.column_int(0) : 0;
}

// The file name of a display path, or the whole path when it has none.
std::string name_of(const std::string& display) {
  std::string name = std::filesystem::path(display).filename().string();
  return name.empty() ? display : name;
}

}  // namespace

void register_library_commands(Dispatcher& dispatcher) {
  dispatcher.add({"list_pinned", {}, [](const Args&, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    return library_entries(broker, stored_entries(db_of(context), kListPinned));
                  }});

  dispatcher.add({"list_recent",
                  {{"limit", ArgType::OptionalUInt}},
                  [](const Args& args, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    std::uint64_t limit = args.optional_uint("limit").value_or(kRecentListDefault);
                    limit = std::clamp<std::uint64_t>(limit, 1, kRecentListMax);
                    return library_entries(
                        broker, stored_entries(db_of(context), kListRecent, static_cast<std::int64_t>(limit)));
                  }});

  dispatcher.add({"is_pinned_path",
                  {{"path", ArgType::String}},
                  [](const Args& args, CommandContext& context) -> Json {
                    std::string display = broker_of(context).authorize_existing(args.str("path"));
                    auto conn = db_of(context).lock();
                    return count_pinned(*conn, display) > 0;
                  }});

  dispatcher.add({"toggle_pin",
                  {{"path", ArgType::String}, {"displayName", ArgType::String}, {"format", ArgType::String}},
                  [](const Args& args, CommandContext& context) -> Json {
                    std::string display = broker_of(context).authorize_existing(args.str("path"));
                    // The stored format is the host's own classification;
                    // the page's `format` is not trusted for it.
                    std::string format = document_format(display);
                    auto conn = db_of(context).lock();
                    if (count_pinned(*conn, display) > 0) {
                      conn->prepare(kDeletePin).bind(1, display).run();
                      return false;
                    }
                    Statement next = conn->prepare(kNextPinPosition);
                    std::int64_t position = next.step() ? next.column_int(0) : 1;
                    conn->prepare(kInsertPin)
                        .bind(1, display)
                        .bind(2, args.str("displayName"))
                        .bind(3, format)
                        .bind(4, position)
                        .bind(5, unix_seconds_now())
                        .run();
                    return true;
                  }});

  dispatcher.add({"record_recent",
                  {{"path", ArgType::String}, {"displayName", ArgType::String}, {"format", ArgType::String}},
                  [](const Args& args, CommandContext& context) -> Json {
                    std::string display = broker_of(context).authorize_existing(args.str("path"));
                    std::string format = document_format(display);
                    auto conn = db_of(context).lock();
                    conn->prepare(kUpsertRecent)
                        .bind(1, display)
                        .bind(2, args.str("displayName"))
                        .bind(3, format)
                        .bind(4, unix_seconds_now())
                        .run();
                    conn->prepare(kTrimRecent).run();
                    return nullptr;
                  }});

  dispatcher.add({"save_view_state",
                  {{"path", ArgType::String}, {"lastView", ArgType::String}, {"viewMeta", ArgType::OptionalString}},
                  [](const Args& args, CommandContext& context) -> Json {
                    std::string display = broker_of(context).authorize_existing(args.str("path"));
                    std::string name = name_of(display);
                    std::string format = document_format(display);
                    auto conn = db_of(context).lock();
                    conn->prepare(kUpsertViewState)
                        .bind(1, display)
                        .bind(2, args.str("lastView"))
                        .bind(3, args.optional_str("viewMeta"))
                        .bind(4, name)
                        .bind(5, format)
                        .bind(6, unix_seconds_now())
                        .run();
                    return nullptr;
                  }});

  dispatcher.add({"save_session",
                  {{"tabs", ArgType::SessionTabs}},
                  [](const Args& args, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    // Tabs of files that are not granted, or gone, are
                    // dropped; the kept ones keep the page's path text.
                    std::vector<SessionTab> kept;
                    for (const SessionTab& tab : args.session_tabs("tabs")) {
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
                        conn->exec("ROLLBACK");
                      } catch (const std::exception&) {
                      }
                      throw;
                    }
                    return nullptr;
                  }});

  dispatcher.add({"load_session", {}, [](const Args&, CommandContext& context) -> Json {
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
                      if (token) tabs.push_back({*token, active});
                    }
                    return tabs;
                  }});

  dispatcher.add({"clear_session", {}, [](const Args&, CommandContext& context) -> Json {
                    auto conn = db_of(context).lock();
                    conn->prepare(kClearSession).run();
                    return nullptr;
                  }});
}

}  // namespace paperlark
