#include "commands/broker_commands.h"

#include "core/app_state.h"
#include "core/files/path_broker.h"

namespace paperlark {

PathBroker& broker_of(CommandContext& context) {
  if (context.state == nullptr) fail("the path broker is not available");
  return context.state->broker;
}

void register_broker_commands(Dispatcher& dispatcher) {
  dispatcher.add({"grant_known_file_token",
                  {{"token", ArgType::String}},
                  [](const Args& args, CommandContext& context) -> Json {
                    return broker_of(context).redeem_known_token(args.str("token"));
                  }});
  dispatcher.add({"grant_existing_file_path",
                  {{"path", ArgType::String}},
                  [](const Args& args, CommandContext& context) -> Json {
                    return broker_of(context).grant_existing(args.str("path"));
                  }});
  dispatcher.add({"revoke_path",
                  {{"path", ArgType::String}},
                  [](const Args& args, CommandContext& context) -> Json {
                    broker_of(context).revoke(args.str("path"));
                    return nullptr;
                  }});
}

}  // namespace paperlark
