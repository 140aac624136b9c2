#include "commands/broker_commands.h"
#include "commands/dialogs/dialog_commands.h"
#include "commands/dispatcher.h"
#include "commands/external/external_commands.h"
#include "commands/library_commands.h"
#include "commands/relative_assets.h"
#include "commands/watch_commands.h"
#include "commands/document_commands.h"
#include "commands/window_commands.h"
#include "core/app_state.h"

#include <thread>

namespace paperlark {

void register_all_commands(Dispatcher& dispatcher) {
  register_window_commands(dispatcher);
  register_asset_commands(dispatcher);
  register_external_commands(dispatcher);
  register_broker_commands(dispatcher);
  register_document_commands(dispatcher);
  register_dialog_commands(dispatcher);
  register_library_commands(dispatcher);
  register_watch_commands(dispatcher);
}

void use_state_threads(Dispatcher& dispatcher, AppState& state) {
  dispatcher.set_executor([&state](Execution execution, std::string key, Dispatcher::Task task) {
    switch (execution) {
      case Execution::Database:
        state.database_thread.submit(std::move(task));
        return;
      case Execution::Worker:
        state.file_workers.submit(std::move(task), std::move(key));
        return;
      default:
        // A dialog may wait for the user for as long as the program runs:
        // it gets a thread of its own and holds no worker.
        std::thread(std::move(task)).detach();
    }
  });
}

}  // namespace paperlark
