#include "commands/dispatcher.h"
#include "commands/window_commands.h"

namespace paperlark {

void register_all_commands(Dispatcher& dispatcher) {
  register_window_commands(dispatcher);
}

}  // namespace paperlark
