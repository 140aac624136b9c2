// Crash-safe replacement of a file's content.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace paperlark {

// A failed replacement, with the system's text (or "path has no file name").
class ReplaceError : public std::runtime_error {
 public:
  explicit ReplaceError(const std::string& message) : std::runtime_error(message) {}
};

// The names used beside `target` while it is replaced: ".<name>.pk-bak-<pid>"
// and ".<name>.pk-tmp-<pid>".
std::string backup_path_for(const std::string& target);
std::string temporary_path_for(const std::string& target);

// Replaces the file at `target` (created if missing) with `bytes`:
// 1. an existing target is copied to the backup name;
// 2. the bytes go to the temporary name, are flushed to the device, and the
//    temporary file takes the target's permission bits;
// 3. the temporary file is renamed over the target in one atomic step and
//    the folder is flushed, so there is never a moment without the file;
// 4. the backup is removed.
// On any failure the target keeps its old content, the temporary and
// backup files are removed, and ReplaceError carries the system's text.
// Neither helper name is followed if it is a symbolic link.
void replace_file(const std::string& target, std::string_view bytes);

}  // namespace paperlark
