// The statements behind the library and session commands: pinned
// documents, recently opened documents with their view state, and the tabs
// of the last session. Every function takes the database lock for its own
// duration only and throws DbError with SQLite's text. Paths are display
// paths; nothing here checks them against the path broker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/store/persistence.h"

namespace paperlark {

// Most recent rows kept in recent_files.
inline constexpr int kRecentRowsKept = 200;

struct LibraryEntry {
  std::string path;
  std::string display_name;
  std::string format;
};

// Pinned documents in pin order.
std::vector<LibraryEntry> pinned_entries(Db& db);
// The `limit` most recently opened documents, newest first.
std::vector<LibraryEntry> recent_entries(Db& db, std::int64_t limit);

bool is_pinned(Db& db, const std::string& path);
// Unpins a pinned document, else pins it after the others; true when it is
// pinned afterwards.
bool toggle_pinned(Db& db, const std::string& path, const std::string& display_name, const std::string& format);

// Marks a document opened now (keeping its view state) and forgets all but
// the kRecentRowsKept most recent.
void record_recent(Db& db, const std::string& path, const std::string& display_name, const std::string& format);

// A document's saved view: how it was last shown and the page's opaque view
// settings, each absent when never saved.
struct ViewState {
  std::optional<std::string> last_view;
  std::optional<std::string> view_meta;
};
ViewState saved_view_state(Db& db, const std::string& path);
// Saves the view of a document; one never opened before is recorded as
// opened now under `display_name` and `format`.
void save_view_state(Db& db, const std::string& path, const std::string& last_view,
                     const std::optional<std::string>& view_meta, const std::string& display_name,
                     const std::string& format);

struct SessionTabRow {
  std::string path;
  bool active = false;
};
// Replaces the stored session in one transaction: a failure part-way keeps
// the previous session instead of a truncated one.
void replace_session(Db& db, const std::vector<SessionTabRow>& tabs);
std::vector<SessionTabRow> load_session(Db& db);
void clear_session(Db& db);

}  // namespace paperlark
