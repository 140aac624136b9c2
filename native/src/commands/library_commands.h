// The page's library and session commands: pinned documents, recently
// opened documents with their view state, and the tabs of the last session,
// kept in the SQLite store.
//
// Paths coming in must be granted by the path broker and are stored in its
// display form; stored paths going out are handed over as single-use
// known-file tokens, minted after the database lock is released. Entries
// whose file has vanished are skipped in listings, never deleted.
#pragma once

#include "commands/dispatcher.h"

namespace paperlark {

// The bounds of list_recent.
inline constexpr std::uint64_t kRecentListDefault = 20;
inline constexpr std::uint64_t kRecentListMax = 50;

// list_pinned, list_recent, is_pinned_path, toggle_pin, record_recent,
// save_view_state, save_session, load_session, clear_session.
void register_library_commands(Dispatcher& dispatcher);

}  // namespace paperlark
