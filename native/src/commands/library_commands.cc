#include "commands/library_commands.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/broker_commands.h"
#include "contract/host_contract.h"
#include "core/app_state.h"
#include "core/files/document_format.h"
#include "core/files/path_broker.h"
#include "core/store/library_store.h"

namespace paperlark {

namespace {

Db& db_of(CommandContext& context) {
  if (context.state == nullptr || context.state->db == nullptr) fail("the database is not available");
  return *context.state->db;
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
Json library_entries(PathBroker& broker, const std::vector<LibraryEntry>& rows) {
  Json entries = Json::array();
  for (const LibraryEntry& row : rows) {
    std::optional<std::string> token = token_for(broker, row.path);
    if (!token) continue;
    entries.push_back({{"path", *token}, {"display_name", row.display_name}, {"format", row.format}});
  }
  return entries;
}

// The file name of a display path, or the whole path when it has none.
std::string name_of(const std::string& display) {
  std::string name = std::filesystem::path(display).filename().string();
  return name.empty() ? display : name;
}

}  // namespace

void register_library_commands(Dispatcher& dispatcher) {
  dispatcher.add(contract::list_pinned::command([](const Args&, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    return library_entries(broker, pinned_entries(db_of(context)));
                  }));

  dispatcher.add(contract::list_recent::command([](const Args& args, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    std::uint64_t limit = args[contract::list_recent::kLimit].value_or(kRecentListDefault);
                    limit = std::clamp<std::uint64_t>(limit, 1, kRecentListMax);
                    return library_entries(broker, recent_entries(db_of(context), static_cast<std::int64_t>(limit)));
                  }));

  dispatcher.add(contract::is_pinned_path::command([](const Args& args, CommandContext& context) -> Json {
                    std::string display = broker_of(context).authorize_existing(args[contract::is_pinned_path::kPath]);
                    return is_pinned(db_of(context), display);
                  }));

  dispatcher.add(contract::toggle_pin::command([](const Args& args, CommandContext& context) -> Json {
                    std::string display = broker_of(context).authorize_existing(args[contract::toggle_pin::kPath]);
                    // The stored format is the host's own classification;
                    // the page's `format` is not trusted for it.
                    std::string format = document_format(display);
                    return toggle_pinned(db_of(context), display, args[contract::toggle_pin::kDisplayName], format);
                  }));

  dispatcher.add(contract::record_recent::command([](const Args& args, CommandContext& context) -> Json {
                    std::string display = broker_of(context).authorize_existing(args[contract::record_recent::kPath]);
                    std::string format = document_format(display);
                    record_recent(db_of(context), display, args[contract::record_recent::kDisplayName], format);
                    return nullptr;
                  }));

  dispatcher.add(contract::save_view_state::command([](const Args& args, CommandContext& context) -> Json {
                    std::string display = broker_of(context).authorize_existing(args[contract::save_view_state::kPath]);
                    std::string name = name_of(display);
                    std::string format = document_format(display);
                    save_view_state(db_of(context), display, args[contract::save_view_state::kLastView], args[contract::save_view_state::kViewMeta], name,
                                    format);
                    return nullptr;
                  }));

  dispatcher.add(contract::save_session::command([](const Args& args, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    // Tabs of files that are not granted, or gone, are
                    // dropped; the kept ones keep the page's path text.
                    std::vector<SessionTabRow> kept;
                    for (const SessionTab& tab : args[contract::save_session::kTabs]) {
                      try {
                        broker.authorize_existing(tab.first);
                        kept.push_back({tab.first, tab.second});
                      } catch (const std::exception&) {
                      }
                    }
                    replace_session(db_of(context), kept);
                    return nullptr;
                  }));

  dispatcher.add(contract::load_session::command([](const Args&, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    std::vector<SessionTabRow> rows = load_session(db_of(context));
                    Json tabs = Json::array();
                    for (const SessionTabRow& row : rows) {
                      std::optional<std::string> token = token_for(broker, row.path);
                      if (token) tabs.push_back({*token, row.active});
                    }
                    return tabs;
                  }));

  dispatcher.add(contract::clear_session::command([](const Args&, CommandContext& context) -> Json {
                    clear_session(db_of(context));
                    return nullptr;
                  }));
}

}  // namespace paperlark
