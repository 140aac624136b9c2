/*
 * Resolves the per-user data and settings folders from the environment, falling back to the home
 * folder, chooses which command-line arguments are documents, classifies documents that could not
 * be opened, and prepares the web view and database folders. Environment reads go through an
 * EnvLookup, so a caller can pass its own lookup instead of the process environment. The folder
 * functions pass an error_code, so file-system failures show up as nullopt or are left for a later
 * open.
 */
#include "core/startup.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/text/utf8_validate.h"

namespace paperlark {

namespace fs = std::filesystem;

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

namespace {

std::optional<fs::path> home_folder(EnvLookup env) {
  // HOME wins when set and non-empty; otherwise the password database entry for the real user id
  // is used if its home field is non-empty.
  if (auto home = env("HOME"); home && !home->empty()) return fs::path(*home);
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir)
    return fs::path(pw->pw_dir);
  return std::nullopt;
}

// The XDG base-directory rule: an absolute variable wins, else a folder
// under the home folder.
fs::path xdg_folder(EnvLookup env, const char* variable, const char* under_home) {
  // A relative or empty value is ignored: XDG_DATA_HOME="data" falls through to
  // $HOME/.local/share.
  if (auto value = env(variable); value && !value->empty() && fs::path(*value).is_absolute())
    return fs::path(*value);
  if (auto home = home_folder(env)) return *home / under_home;
  // The current directory is the last resort when no home folder can be found.
  return fs::path(".");
}

bool is_blank(const std::string& text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string::npos;
}

}  // namespace

fs::path local_data_folder(EnvLookup env) { return xdg_folder(env, "XDG_DATA_HOME", ".local/share"); }

fs::path roaming_data_folder(EnvLookup env) { return xdg_folder(env, "XDG_CONFIG_HOME", ".config"); }

bool is_usable_folder_value(const std::string& text) { return utf8_valid(text) && !is_blank(text); }

std::optional<std::string> prepare_webview_data_folder(const std::optional<std::string>& current,
                                                       const fs::path& local_base) {
  // A usable value already set is left in place for the web view.
  if (current && is_usable_folder_value(*current)) return std::nullopt;
  fs::path folder = local_base / "Paperlark" / "webview2";
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Checking is_directory after creation means a folder is returned only when a directory really
  // stands there.
  if (ec || !fs::is_directory(folder, ec)) return std::nullopt;
  return folder.string();
}

std::vector<std::string> startup_paths(const std::vector<std::string>& argv) {
  std::vector<std::string> paths;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    // An empty argument is kept as a document: {"prog","-v","a.md",""} gives {"a.md",""}.
    if (argv[i].empty() || argv[i][0] != '-') paths.push_back(argv[i]);
  }
  return paths;
}

std::vector<std::string> forwarded_paths(const std::vector<std::string>& argv, const std::string& cwd) {
  std::vector<std::string> paths = startup_paths(argv);
  for (auto& path : paths) {
    // Empty paths and an empty cwd are left as given; "notes.md" with cwd "/home/u" becomes
    // "/home/u/notes.md".
    if (!path.empty() && !cwd.empty() && fs::path(path).is_relative()) path = (fs::path(cwd) / path).string();
  }
  return paths;
}

UnopenedPath unopened_path(const std::string& path, const std::string& message) {
  struct stat st {};
  // An empty path is reported as not_found without calling stat.
  if (path.empty()) return {path, "not_found", message};
  if (stat(path.c_str(), &st) != 0) {
    // ENOTDIR, where a leading component is a file, also counts as not_found.
    if (errno == ENOENT || errno == ENOTDIR) return {path, "not_found", message};
    return {path, "other", message};
  }
  if (!S_ISREG(st.st_mode)) return {path, "not_a_file", message};
  // A regular file whose grant still failed is "other", keeping the given message.
  return {path, "other", message};
}

std::string database_path(const fs::path& roaming_base) {
  fs::path folder = roaming_base / "Paperlark";
  std::error_code ec;
  fs::create_directories(folder, ec);
  // A failure to create the folder is ignored; the database open on this path reports it.
  return (folder / "paperlark.db").string();
}

}  // namespace paperlark
