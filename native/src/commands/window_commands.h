// Commands that act on the calling window.
#pragma once

#include "commands/dispatcher.h"

namespace paperlark {

void register_window_commands(Dispatcher& dispatcher);

}  // namespace paperlark
