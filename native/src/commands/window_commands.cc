#include "commands/window_commands.h"

#include "core/window_host.h"

namespace paperlark {

namespace {

WindowHost& calling_window(CommandContext& context) {
  if (context.window == nullptr) fail("the calling window could not be found");
  return *context.window;
}


}  // namespace

void register_window_commands(Dispatcher& dispatcher) {
  dispatcher.add({"set_window_collapsed",
                  {{"collapsed", ArgType::Boolean}},
                  [](const Args&, CommandContext&) -> Json {
                    // The interface draws its own window buttons, so a
                    // collapsed sidebar needs nothing of the window.
                    return nullptr;
                  }});
  dispatcher.add({"open_devtools", {}, [](const Args&, CommandContext& context) -> Json {
                    // A failure's message (the shell's) becomes the error text.
                    calling_window(context).open_devtools();
                    return nullptr;
                  }});
  dispatcher.add({"print_current_webview", {}, [](const Args&, CommandContext& context) -> Json {
                    calling_window(context).print();
                    return nullptr;
                  }});
}

}  // namespace paperlark
