// The page's watch list: watch_files and watch_file replace the one watch
// set of the program; changes arrive as "file-changed" events.
#pragma once

#include "commands/dispatcher.h"

namespace paperlark {

void register_watch_commands(Dispatcher& dispatcher);

}  // namespace paperlark
