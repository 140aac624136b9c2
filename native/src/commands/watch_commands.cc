/*
 * Registers watch_files and watch_file. Both authorize paths through the broker and hand them,
 * together with the window's event sink, to the program's single watcher, which replaces its whole
 * watch set each time.
 */
#include "commands/watch_commands.h"

#include <exception>

#include "app_state.h"
#include "commands/broker_commands.h"
#include "contract/host_contract.h"
#include "path_broker.h"
#include "watcher.h"

namespace paperlark {

namespace {

// A context without an event sink fails, so no watch is set up that could never report a change.
EventSink& events_of(CommandContext& context) {
  if (context.events == nullptr) fail("the window could not be found");
  return *context.events;
}

}  // namespace

void register_watch_commands(Dispatcher& dispatcher) {
  dispatcher.add(contract::watch_files::command([](const Args& args, CommandContext& context) -> Json {
                    PathBroker& broker = broker_of(context);
                    // The page's own spelling of each path is kept: events
                    // name a file exactly as the page asked for it.
                    std::vector<std::string> granted;
                    // A path that fails authorization is dropped without an error, and the
                    // remaining paths are still watched.
                    for (const std::string& path : args[contract::watch_files::kPaths]) {
                      try {
                        broker.authorize_existing(path);
                        granted.push_back(path);
                      } catch (const std::exception&) {
                      }
                    }
                    // An empty list is no reason to stop watching.
                    if (granted.empty()) return nullptr;
                    // The new list replaces the previous watch set entirely; it is not added to
                    // it.
                    context.state->watcher.replace(granted, events_of(context));
                    return nullptr;
                  }));
  dispatcher.add(contract::watch_file::command([](const Args& args, CommandContext& context) -> Json {
                    const std::string& path = args[contract::watch_file::kPath];
                    // Unlike watch_files, an authorization failure here reaches the page as the
                    // command's error, and the previous watch set stays in place.
                    broker_of(context).authorize_existing(path);
                    context.state->watcher.replace({path}, events_of(context));
                    return nullptr;
                  }));
}

}  // namespace paperlark
