// The Linux desktop layer: GTK window, WebKitGTK web view, the page's
// bridge, the interface's own URI scheme and the single-instance guard.
// This header keeps GTK types out of the code that uses it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "core/events.h"
#include "core/webview/webview_idle.h"
#include "core/window_host.h"

namespace paperlark {

struct ShellOptions {
  // Lets WebKitWebDriver drive the window (only with --automation).
  bool automation = false;
  // The web view's data folder; the web view's default when unset.
  std::optional<std::string> webview_data_folder;
};

class Shell {
 public:
  Shell(std::vector<std::string> argv, ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Claims the single instance. False when another instance is running: the
  // arguments have then been handed to it and this process should exit with
  // forwarded_status().
  bool claim_single_instance();
  // 0 when the running instance took every file of this launch, else 1.
  int forwarded_status() const;
  // Called on the event-loop thread with a second launch's arguments and
  // working folder; the lines it returns are printed on that launch's
  // standard error, which then exits with status 1.
  void on_second_launch(
      std::function<std::vector<std::string>(const std::vector<std::string>& argv, const std::string& cwd)> handler);

  // Commands from the page go to `dispatcher` with `context` (whose window,
  // events and dialogs members the shell fills in).
  void set_commands(const Dispatcher* dispatcher, CommandContext context);

  // Files dropped on the window, in drop order (granting them is the
  // handler's job).
  void on_files_dropped(std::function<void(const std::vector<std::string>& paths)> handler);
  // Enables idle suspension of the web view while the window is hidden.
  void set_idle_state(WebviewIdleState& state);

  // Creates the main window, hidden, with its web view. False on failure.
  bool build();
  // Runs the event loop until the main window closes.
  int run();

  EventSink& events();
  WindowHost& window();

  // Monotonic nanoseconds when the page first asked to be shown (0 before).
  std::int64_t shown_at() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace paperlark
