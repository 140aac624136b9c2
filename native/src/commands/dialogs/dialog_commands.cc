/*
 * Registers four commands that bring files in from outside the page and hand them to the path
 * broker. The open and save commands fetch the broker, show a native dialog with a filter built
 * from the contract's format table, and return the broker's grant for the chosen path, or null on
 * cancel. The initial-open command drains the state's pending startup paths until one can be
 * granted, and records each failure as unopened. The startup-notice command hands out the pending
 * database notice and the unopened list, and clears the notice under `notice_mu` so only one call
 * sees it.
 */
#include "commands/dialogs/dialog_commands.h"

#include <cstdio>
#include <exception>
#include <mutex>

#include "core/app_state.h"
#include "commands/broker_commands.h"
#include "core/files/document_format.h"
#include "core/files/path_broker.h"
#include "contract/format_table.h"
#include "contract/host_contract.h"

namespace paperlark {

namespace {

// Fails with a plain CommandError message when the context carries no dialogs, rather than
// dereferencing null.
FileDialogs& dialogs_of(CommandContext& context) {
  if (context.dialogs == nullptr) fail("file dialogs are not available");
  return *context.dialogs;
}

}  // namespace

namespace {

// Copies the table's views into owned strings; the extensions keep the table's order.
FileFilter from_table(const contract::formats::DialogFilter& filter) {
  FileFilter made{std::string(filter.name), {}};
  for (std::string_view extension : filter.extensions) made.extensions.emplace_back(extension);
  return made;
}

}  // namespace

FileFilter open_dialog_filter() { return from_table(contract::formats::kOpenFilter); }

// The save filters are scanned in table order, and the first entry that lists `format` exactly
// wins; nullopt or a name no entry lists gets the fallback filter.
FileFilter save_dialog_filter(const std::optional<std::string>& format) {
  if (format) {
    for (const auto& save : contract::formats::kSaveFilters)
      for (std::string_view name : save.formats)
        if (*format == name) return from_table(save.filter);
  }
  return from_table(contract::formats::kSaveFilterOtherwise);
}

// Both the path and the message go through display_path, while the reason passes unchanged; an
// empty input gives an empty array, not null.
Json unopened_json(const std::vector<UnopenedPath>& unopened) {
  Json list = Json::array();
  for (const UnopenedPath& item : unopened)
    list.push_back({{"path", PathBroker::display_path(item.path)},
                    {"reason", item.reason},
                    {"message", PathBroker::display_path(item.message)}});
  return list;
}

void register_dialog_commands(Dispatcher& dispatcher) {
  dispatcher.add(contract::open_file_dialog::command([](const Args&, CommandContext& context) -> Json {
                    // The broker is fetched before the dialog opens, so a missing broker fails
                    // without the user first choosing a file.
                    PathBroker& broker = broker_of(context);
                    std::optional<std::string> chosen = dialogs_of(context).choose_file_to_open(open_dialog_filter());
                    // A cancelled dialog answers null, not an error.
                    if (!chosen) return nullptr;
                    // Errors from the dialog or from the grant propagate to run_handler, which
                    // turns them into the command's rejection.
                    return broker.grant_existing(*chosen);
                  }));

  dispatcher.add(contract::save_file_dialog::command([](const Args& args, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    std::optional<std::string> chosen = dialogs_of(context).choose_file_to_save(
                        save_dialog_filter(args[contract::save_file_dialog::kFormat]),
                        args[contract::save_file_dialog::kDefaultName]);
                    if (!chosen) return nullptr;
                    // Unlike the open dialog, the chosen path is granted for writing and need not
                    // exist yet.
                    return broker.grant_for_write(*chosen);
                  }));

  dispatcher.add(contract::initial_open_path::command([](const Args&, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    // Paths that cannot be granted (missing, a folder, empty)
                    // are skipped with a line on standard error; each path is
                    // tried once.
                    while (std::optional<std::string> path = context.state->pending.pop_front()) {
                      try {
                        return broker.grant_existing(*path);
                      } catch (const std::exception& e) {
                        std::fprintf(stderr, "Paperlark: cannot open \"%s\": %s\n", path->c_str(), e.what());
                        // Kept so a later take_startup_notices call can report it to the page.
                        context.state->pending.add_unopened(unopened_path(*path, e.what()));
                      }
                    }
                    // Null when the queue was empty or every path failed.
                    return nullptr;
                  }));

  dispatcher.add(contract::take_startup_notices::command([](const Args&, CommandContext& context) -> Json {
                    if (context.state == nullptr) fail("the program state is not available");
                    AppState& state = *context.state;
                    Json database = nullptr;
                    {
                      // The lock covers only the read and reset of the database notice; the
                      // unopened list is taken after it is released.
                      std::lock_guard lock(state.notice_mu);
                      if (state.database_notice) {
                        const DatabaseNotice& notice = *state.database_notice;
                        // Any kind other than MovedAside is reported as "in_memory".
                        database = {{"kind", notice.kind == DatabaseNotice::Kind::MovedAside ? "moved_aside" : "in_memory"},
                                    {"path", PathBroker::display_path(notice.path)},
                                    {"moved_to", PathBroker::display_path(notice.moved_to)},
                                    {"error", notice.error}};
                        // Reset inside the lock, so a second call answers a null database notice.
                        state.database_notice.reset();
                      }
                    }
                    // Both keys are always present; "database" is null when no notice was pending.
                    return {{"database", database}, {"unopened", unopened_json(state.pending.take_unopened())}};
                  }));
}

}  // namespace paperlark
