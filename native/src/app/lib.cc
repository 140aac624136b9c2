#include "app/lib.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "core/app_state.h"
#include "commands/dispatcher.h"
#include "commands/dialogs/dialog_commands.h"
#include "core/store/persistence.h"
#include "platform/gtk/shell.h"
#include "core/startup.h"
#include "core/webview/webview_events.h"
#include "contract/host_events.h"

namespace paperlark {

namespace {

bool has_flag(const std::vector<std::string>& argv, const char* flag) {
  for (std::size_t i = 1; i < argv.size(); ++i)
    if (argv[i] == flag) return true;
  return false;
}

void print_usage(std::FILE* out) {
  std::fputs(
      "Usage: paperlark [FILE...]\n"
      "\n"
      "Opens each FILE in a tab of the Paperlark window: Markdown, MDX, text and\n"
      "source files, PDF, Word documents, HTML pages and images. When Paperlark is\n"
      "already running, the files open in the running window, in order.\n"
      "\n"
      "Options:\n"
      "  --help        show this help and exit\n"
      "  --version     show the version and exit\n"
      "  --automation  allow WebKitWebDriver to drive the window (tests only)\n",
      out);
}

// A second launch: bring the window forward and open every file it names,
// in order. While the interface is still taking its start-up paths the files
// join that queue; afterwards each is handed over as an "open-file" event.
// A path that cannot be granted (missing, a folder) opens nothing and is
// reported: the returned lines go to the second launch's standard error.
std::vector<std::string> on_second_launch(Shell& shell, AppState& state, const std::vector<std::string>& argv,
                                          const std::string& cwd) {
  shell.window().focus();
  shell.window().unminimize();
  std::vector<std::string> granted;
  std::vector<std::string> problems;
  std::vector<UnopenedPath> unopened;
  for (const std::string& path : forwarded_paths(argv, cwd)) {
    try {
      granted.push_back(state.broker.grant_existing(path));
    } catch (const std::exception& e) {
      problems.push_back("Paperlark: cannot open \"" + path + "\": " + e.what());
      unopened.push_back(unopened_path(path, e.what()));
    }
  }
  if (!state.pending.append_if_undrained(granted, unopened)) {
    for (const std::string& display : granted) shell.events().emit(contract::events::kOpenFile, display);
    if (!unopened.empty()) shell.events().emit(contract::events::kFilesNotOpened, unopened_json(unopened));
  }
  for (const std::string& line : problems) std::fprintf(stderr, "%s\n", line.c_str());
  return problems;
}

// How a dropped path is granted: it must be an existing file, not a folder.
GrantExisting dropped_file_grant(AppState& state) {
  return [&state](const std::string& path) -> std::optional<std::string> { return state.broker.grant_existing(path); };
}

}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  if (has_flag(args, "--help") || has_flag(args, "-h")) {
    print_usage(stdout);
    return 0;
  }
  if (has_flag(args, "--version")) {
    std::printf("paperlark %s\n", PAPERLARK_VERSION);
    return 0;
  }

  // 1. The web view's data folder.
  if (auto created = prepare_webview_data_folder(process_env(kWebviewDataVariable), local_data_folder())) {
    setenv(kWebviewDataVariable, created->c_str(), 1);
  }
  std::optional<std::string> webview_folder = process_env(kWebviewDataVariable);
  if (webview_folder && !is_usable_folder_value(*webview_folder)) webview_folder.reset();

  // 2. Documents named on the command line.
  std::vector<std::string> pending = startup_paths(args);

  try {
    // Declared before the shell so that they outlive it: stream requests and
    // commands still finishing on worker threads while the shell closes may
    // reach them. The state goes first: its threads finish what is queued
    // (saves, session writes) while the commands they run still exist.
    Dispatcher dispatcher;
    std::unique_ptr<AppState> state;

    ShellOptions options;
    options.automation = has_flag(args, "--automation");
    options.webview_data_folder = webview_folder;
    Shell shell(args, options);

    // 3-4. Schemes, then the single-instance guard.
    if (!shell.claim_single_instance()) return shell.forwarded_status();

    // 5. The database, else an in-memory one for this session.
    std::unique_ptr<Db> db;
    std::optional<DatabaseNotice> database_notice;
    try {
      db = open_database_with_fallback(database_path(roaming_data_folder()), stderr, &database_notice);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }

    // 6. State objects.
    state = std::make_unique<AppState>(std::move(db), std::move(pending));
    AppState& app = *state;
    app.database_notice = std::move(database_notice);

    // 7. Commands and handlers.
    register_all_commands(dispatcher);
    // File work and waiting for the user happen off the event loop; the
    // database is used from its own thread only. Answers go back to the
    // page through the event loop (the shell's replies do that).
    use_state_threads(dispatcher, app);
    CommandContext context;
    context.state = &app;
    shell.set_commands(&dispatcher, context);
    shell.on_second_launch([&shell, &app](const std::vector<std::string>& remote, const std::string& cwd) {
      return on_second_launch(shell, app, remote, cwd);
    });

    shell.set_idle_state(app.webview_idle);
    shell.on_files_dropped([&shell, &app](const std::vector<std::string>& paths) {
      handle_drop(paths, dropped_file_grant(app), shell.events(), stderr);
    });

    // 8-9. The window, then the event loop.
    if (!shell.build()) {
      std::fprintf(stderr, "error while running Paperlark\n");
      return 1;
    }
    return shell.run();
  } catch (const std::exception& e) {
    // The reason (no display, no random source, ...) is what the user
    // needs to see.
    std::fprintf(stderr, "error while running Paperlark: %s\n", e.what());
    return 1;
  }
}

}  // namespace paperlark
