#include "commands/library_commands.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/broker_commands.h"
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
  dispatcher.add({"list_pinned", {}, [](const Args&, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    return library_entries(broker, pinned_entries(db_of(context)));
                  }});

  dispatcher.add({"list_recent",
                  {{"limit", ArgType::OptionalUInt}},
                  [](const Args& args, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    std::uint64_t limit = args.optional_uint("limit").value_or(kRecentListDefault);
                    limit = std::clamp<std::uint64_t>(limit, 1, kRecentListMax);
                    return library_entries(broker, recent_entries(db_of(context), static_cast<std::int64_t>(limit)));
                  }});

  dispatcher.add({"is_pinned_path",
                  {{"path", ArgType::String}},
                  [](const Args& args, CommandContext& context) -> Json {
                    std::string display = broker_of(context).authorize_existing(args.str("path"));
                    return is_pinned(db_of(context), display);
                  }});

  dispatcher.add({"toggle_pin",
                  {{"path", ArgType::String}, {"displayName", ArgType::String}, {"format", ArgType::String}},
                  [](const Args& args, CommandContext& context) -> Json {
                    std::string display = broker_of(context).authorize_existing(args.str("path"));
                    // The stored format is the host's own classification;
                    // the page's `format` is not trusted for it.
                    std::string format = document_format(display);
                    return toggle_pinned(db_of(context), display, args.str("displayName"), format);
                  }});

  dispatcher.add({"record_recent",
                  {{"path", ArgType::String}, {"displayName", ArgType::String}, {"format", ArgType::String}},
                  [](const Args& args, CommandContext& context) -> Json {
                    std::string display = broker_of(context).authorize_existing(args.str("path"));
                    std::string format = document_format(display);
                    record_recent(db_of(context), display, args.str("displayName"), format);
                    return nullptr;
                  }});

  dispatcher.add({"save_view_state",
                  {{"path", ArgType::String}, {"lastView", ArgType::String}, {"viewMeta", ArgType::OptionalString}},
                  [](const Args& args, CommandContext& context) -> Json {
                    std::string display = broker_of(context).authorize_existing(args.str("path"));
                    std::string name = name_of(display);
                    std::string format = document_format(display);
                    save_view_state(db_of(context), display, args.str("lastView"), args.optional_str("viewMeta"), name,
                                    format);
                    return nullptr;
                  }});

  dispatcher.add({"save_session",
                  {{"tabs", ArgType::SessionTabs}},
                  [](const Args& args, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    // Tabs of files that are not granted, or gone, are
                    // dropped; the kept ones keep the page's path text.
                    std::vector<SessionTabRow> kept;
                    for (const SessionTab& tab : args.session_tabs("tabs")) {
                      try {
                        broker.authorize_existing(tab.first);
                        kept.push_back({tab.first, tab.second});
                      } catch (const std::exception&) {
                      }
                    }
                    replace_session(db_of(context), kept);
                    return nullptr;
                  }});

  dispatcher.add({"load_session", {}, [](const Args&, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    std::vector<SessionTabRow> rows = load_session(db_of(context));
                    Json tabs = Json::array();
                    for (const SessionTabRow& row : rows) {
                      std::optional<std::string> token = token_for(broker, row.path);
                      if (token) tabs.push_back({*token, row.active});
                    }
                    return tabs;
                  }});

  dispatcher.add({"clear_session", {}, [](const Args&, CommandContext& context) -> Json {
                    clear_session(db_of(context));
                    return nullptr;
                  }});
}

}  // namespace paperlark
