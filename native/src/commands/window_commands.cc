/*
 * Registers the commands that act on the window that sent them: the sidebar collapse, developer
 * tools, printing and the basic window operations. Every handler reaches its window through
 * calling_window, which fails with a message when the context carries none.
 */
#include "commands/window_commands.h"

#include "core/window_host.h"
#include "contract/host_contract.h"

namespace paperlark {

namespace {

// Fails rather than returning null, so no handler has to check for a missing window.
WindowHost& calling_window(CommandContext& context) {
  if (context.window == nullptr) fail("the calling window could not be found");
  return *context.window;
}


}  // namespace

void register_window_commands(Dispatcher& dispatcher) {
  dispatcher.add(contract::set_window_collapsed::command([](const Args&, CommandContext&) -> Json {
                    // The interface draws its own window buttons, so a
                    // collapsed sidebar needs nothing of the window.
                    return nullptr;
                  }));
  dispatcher.add(contract::open_devtools::command([](const Args&, CommandContext& context) -> Json {
                    // A failure's message (the shell's) becomes the error text.
                    calling_window(context).open_devtools();
                    return nullptr;
                  }));
  dispatcher.add(contract::print_current_webview::command([](const Args& args, CommandContext& context) -> Json {
                    // Both page sizes are in points, at 72 per inch.
                    std::optional<std::uint64_t> width = args[contract::print_current_webview::kPageWidth];
                    std::optional<std::uint64_t> height = args[contract::print_current_webview::kPageHeight];
                    std::optional<PaperSize> paper;
                    // A size no paper has (nothing, or beyond 200 inches) leaves the dialog's own.
                    constexpr std::uint64_t kLargestPoints = 72 * 200;
                    // The largest accepted side is 72 × 200 = 14400 points. For example, 612 × 792
                    // is passed on to the print dialog, while a zero, a missing side or 20000
                    // leaves paper empty.
                    if (width && height && *width > 0 && *height > 0 && *width <= kLargestPoints && *height <= kLargestPoints) {
                      paper = PaperSize{static_cast<double>(*width), static_cast<double>(*height)};
                    }
                    calling_window(context).print(paper);
                    return nullptr;
                  }));

  // The page's window operations (the bridge's `window` object).
  using Operation = void (*)(WindowHost&);
  // Wraps a plain function pointer into a command handler. The captureless lambdas below convert
  // to Operation.
  auto operation = [](Operation act) {
    return [act](const Args&, CommandContext& context) -> Json {
      act(calling_window(context));
      return nullptr;
    };
  };
  dispatcher.add(contract::window_show::command(operation([](WindowHost& w) { w.show(); })));
  dispatcher.add(contract::window_focus::command(operation([](WindowHost& w) { w.focus(); })));
  dispatcher.add(contract::window_minimize::command(operation([](WindowHost& w) { w.minimize(); })));
  dispatcher.add(contract::window_toggle_maximize::command(operation([](WindowHost& w) { w.toggle_maximize(); })));
  dispatcher.add(contract::window_close::command(operation([](WindowHost& w) { w.request_close(); })));
  dispatcher.add(contract::window_destroy::command(operation([](WindowHost& w) { w.destroy(); })));
  dispatcher.add(contract::window_start_dragging::command(operation([](WindowHost& w) { w.start_dragging(); })));
  dispatcher.add(contract::window_is_maximized::command(
      [](const Args&, CommandContext& context) -> Json { return calling_window(context).is_maximized(); }));
  dispatcher.add(contract::window_is_visible::command(
      [](const Args&, CommandContext& context) -> Json { return calling_window(context).is_visible(); }));
  dispatcher.add(contract::window_simulate_drop::command([](const Args& args, CommandContext& context) -> Json {
    calling_window(context).simulate_drop(args[contract::window_simulate_drop::kPaths]);
    return nullptr;
  }));
}

}  // namespace paperlark
