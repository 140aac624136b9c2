// Start-up rules that do not need the desktop: where the program keeps its
// data, which arguments are documents, and the web view's data folder.
#pragma once

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace paperlark {

// Reads one environment variable; nullopt when unset.
using EnvLookup = std::optional<std::string> (*)(const char* name);
std::optional<std::string> process_env(const char* name);

// Per-user folder for local (machine-specific) data: $XDG_DATA_HOME, else
// ~/.local/share; "." when neither can be resolved.
std::filesystem::path local_data_folder(EnvLookup env = process_env);
// Per-user folder for settings that follow the user: $XDG_CONFIG_HOME, else
// ~/.config; "." when neither can be resolved.
std::filesystem::path roaming_data_folder(EnvLookup env = process_env);

inline constexpr const char* kWebviewDataVariable = "WEBVIEW2_USER_DATA_FOLDER";

// Decides the web view's data folder. A current value that is valid UTF-8
// and not blank is kept as it is (nullopt: leave the variable alone).
// Otherwise <local>/Paperlark/webview2 is created and returned; nullopt
// too when it cannot be created, so the web view falls back to its default.
std::optional<std::string> prepare_webview_data_folder(const std::optional<std::string>& current,
                                                       const std::filesystem::path& local_base);

// Every argument after the program path that is empty or does not begin
// with "-", in order and unchanged.
std::vector<std::string> startup_paths(const std::vector<std::string>& argv);

// The document arguments of a second launch, in order. A relative path is
// taken against `cwd`, the folder the second launch was started in, so it
// names the file its user meant and not one beside the running instance.
std::vector<std::string> forwarded_paths(const std::vector<std::string>& argv, const std::string& cwd);

// The database file: <roaming>/Paperlark/paperlark.db. The folder is created
// if missing; a failure is left for the open to report.
std::string database_path(const std::filesystem::path& roaming_base);

// Valid UTF-8 and not blank: a data-folder variable the program keeps.
bool is_usable_folder_value(const std::string& text);

// A document named on the command line or by a second launch that could
// not be opened, and why: "not_found", "not_a_file" or "other" (then
// `message` is the system's or the broker's text).
struct UnopenedPath {
  std::string path;
  std::string reason;
  std::string message;
};

// Classifies a failed grant of `path` whose error text is `message`.
UnopenedPath unopened_path(const std::string& path, const std::string& message);

// Documents still to be opened by the interface: filled at start-up, then
// drained by the interface until it finds the queue empty. Until then a
// second launch's documents join the end of the queue, so the ones that
// arrive while the interface is still starting are not lost.
class PendingOpenPaths {
 public:
  explicit PendingOpenPaths(std::vector<std::string> paths = {}) : paths_(paths.begin(), paths.end()) {}
  std::optional<std::string> pop_front() {
    std::lock_guard lock(mu_);
    if (paths_.empty()) {
      drained_ = true;
      return std::nullopt;
    }
    std::string front = std::move(paths_.front());
    paths_.pop_front();
    return front;
  }
  std::size_t size() {
    std::lock_guard lock(mu_);
    return paths_.size();
  }
  // Queues `paths` after the others while the interface has not yet found
  // the queue empty; false (nothing queued) once it has, and the caller hands
  // the paths over itself.
  // Documents that could not be opened join the ones the interface takes
  // with take_unopened, under the same rule.
  bool append_if_undrained(const std::vector<std::string>& paths, const std::vector<UnopenedPath>& unopened = {}) {
    std::lock_guard lock(mu_);
    if (drained_) return false;
    paths_.insert(paths_.end(), paths.begin(), paths.end());
    unopened_.insert(unopened_.end(), unopened.begin(), unopened.end());
    return true;
  }
  // A start-up path the interface took but that could not be opened.
  void add_unopened(UnopenedPath path) {
    std::lock_guard lock(mu_);
    unopened_.push_back(std::move(path));
  }
  // The documents not opened so far; each is handed out once.
  std::vector<UnopenedPath> take_unopened() {
    std::lock_guard lock(mu_);
    return std::exchange(unopened_, {});
  }

 private:
  std::mutex mu_;
  std::deque<std::string> paths_;
  std::vector<UnopenedPath> unopened_;
  bool drained_ = false;
};

}  // namespace paperlark
