// The native file dialogs, as the dialog commands see them. The desktop
// layer implements this with its file choosers; tests answer it themselves.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace paperlark {

// One named filter: files whose extension is one of `extensions` (compared
// without regard to letter case).
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;

  // Shows a single-file open dialog with `filter` and waits until it
  // closes. Called on a worker thread, never on the event-loop thread.
  // Returns the chosen file's path, or nullopt when the user cancels.
  // Throws std::runtime_error with the dialog layer's text when the choice
  // is not a local file.
  virtual std::optional<std::string> choose_file_to_open(const FileFilter& filter) = 0;

  // Shows a save dialog with `filter`, its name field preset to
  // `default_name` when given, and waits as above.
  virtual std::optional<std::string> choose_file_to_save(const FileFilter& filter,
                                                         const std::optional<std::string>& default_name) = 0;
};

}  // namespace paperlark
