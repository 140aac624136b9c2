// The page's commands over the path broker: redeeming a known-file token,
// granting a file the host already named, and withdrawing a grant.
#pragma once

#include "commands/dispatcher.h"

namespace paperlark {

class PathBroker;

// The broker of a running program; fails the command when there is none.
PathBroker& broker_of(CommandContext& context);

void register_broker_commands(Dispatcher& dispatcher);

}  // namespace paperlark
