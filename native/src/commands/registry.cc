#include "commands/broker_commands.h"
#include "commands/dialogs/dialog_commands.h"
#include "commands/dispatcher.h"
#include "commands/external/external_commands.h"
#include "commands/library_commands.h"
#include "commands/relative_assets.h"
#include "commands/watch_commands.h"
#include "commands/document_commands.h"
#include "commands/window_commands.h"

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

}  // namespace paperlark
