#include "commands/window_commands.h"

#include <stdexcept>

#include "app_state.h"
#include "window_host.h"

namespace paperlark {

namespace {

WindowHost& calling_window(CommandContext& context) {
  if (context.window == nullptr) fail("the calling window could not be found");
  return *context.window;
}

// The shell's message becomes the command's error text.
template <typename Action>
Json window_request(CommandContext& context, Action action) {
  WindowHost& window = calling_window(context);
  try {
    action(window);
  } catch (const std::exception& e) {
    fail(e.what());
  }
  return nullptr;
}

}  // namespace

void register_window_commands(Dispatcher& dispatcher) {
  dispatcher.add({"set_window_collapsed",
                  {{"collapsed", ArgType::Boolean}},
                  [](const Args&, CommandContext& context) -> Json {
                    // The interface draws its own window buttons, so the
                    // sidebar state needs nothing from the window here.
                    if (context.state == nullptr) fail("state not managed: TrafficLightState");
                    (void)context.state->traffic_lights;
                    return nullptr;
                  }});
  dispatcher.add({"open_devtools", {}, [](const Args&, CommandContext& context) {
                    return window_request(context, [](WindowHost& w) { w.open_devtools(); });
                  }});
  dispatcher.add({"print_current_webview", {}, [](const Args&, CommandContext& context) {
                    return window_request(context, [](WindowHost& w) { w.print(); });
                  }});
}

}  // namespace paperlark
