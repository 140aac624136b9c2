/*
 * Registers three dispatcher commands that work on the path broker in the command context's app
 * state: redeeming a known file token, granting an existing file path, and revoking a path.
 */
#include "commands/broker_commands.h"

#include "app_state.h"
#include "contract/host_contract.h"
#include "path_broker.h"

namespace paperlark {

// Shared by all three commands, so each one calls fail when the context carries no state, before
// anything reaches the broker.
PathBroker& broker_of(CommandContext& context) {
  if (context.state == nullptr) fail("the path broker is not available");
  return context.state->broker;
}

void register_broker_commands(Dispatcher& dispatcher) {
  dispatcher.add(contract::grant_known_file_token::command([](const Args& args, CommandContext& context) -> Json {
                    return broker_of(context).redeem_known_token(args[contract::grant_known_file_token::kToken]);
                  }));
  dispatcher.add(contract::grant_existing_file_path::command([](const Args& args, CommandContext& context) -> Json {
                    return broker_of(context).grant_existing(args[contract::grant_existing_file_path::kPath]);
                  }));
  dispatcher.add(contract::revoke_path::command([](const Args& args, CommandContext& context) -> Json {
                    // Revoking has no result, so the command answers with a JSON null.
                    broker_of(context).revoke(args[contract::revoke_path::kPath]);
                    return nullptr;
                  }));
}

}  // namespace paperlark
