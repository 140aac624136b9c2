#include "commands/broker_commands.h"
#include "commands/dialogs/dialog_commands.h"
#include "commands/dispatcher.h"
#include "commands/document_commands.h"
#include "commands/window_commands.h"

namespace paperlark {

void register_all_commands(Dispatcher& dispatcher) {
  register_window_commands(dispatcher);
  register_broker_commands(dispatcher);
  register_document_commands(dispatcher);
  register_dialog_commands(dispatcher);
}

}  // namespace paperlark
