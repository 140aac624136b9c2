// Crash-safe replacement of a file's content.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace paperlark {

// A failed replacement, with the system's text or one of the messages below.
class ReplaceError : public std::runtime_error {
 public:
  explicit ReplaceError(const std::string& message) : std::runtime_error(message) {}
};

inline constexpr const char* kFileIsReadOnly = "file is read-only; make it writable or save it under another name";

// The name of a helper file beside a file named `name`: a dot, the name,
// `marker` (".pk-tmp-" or ".pk-bak-") and the process id. When that would
// be longer than the longest file name (255 bytes), the name part is cut
// to its first 227 bytes (at a character boundary) followed by "~" and
// eight hex digits of a hash of the whole name, so long names keep helpers
// of their own.
std::string helper_name_for(const std::string& name, std::string_view marker, pid_t pid);

// The names used beside `target` while it is replaced by this process:
// ".<name>.pk-bak-<pid>" and ".<name>.pk-tmp-<pid>" (shortened as above).
std::string backup_path_for(const std::string& target);
std::string temporary_path_for(const std::string& target);

// Replaces the file at `target` (created if missing) with `bytes`.
//
// The target's folder is opened once without following any link (a link
// swapped in for the file's folder after it was granted is refused), and
// every step after works relative to that folder's descriptor. The target
// itself is never followed if it is a link.
//
// Before anything is written, helper files of this target left by a
// process that has ended (".<name>.pk-tmp-<pid>", ".<name>.pk-bak-<pid>")
// are removed. A target without write permission for its owner fails with
// kFileIsReadOnly.
//
// Usually the bytes go to a temporary file beside the target that is
// private (0600) from its creation until it takes the target's owner,
// group, permission bits and extended attributes (access lists included),
// all before its first byte; it is flushed to the device and renamed over
// the target in one atomic step, so there is never a moment without the
// whole old or the whole new file, and a save needs room for the new
// content only. A new file gets the usual permissions of a new file.
//
// A target with more than one name (hard links), or whose owner, group or
// attributes cannot be given to a new file, is written in place so that
// every name sees the new content and nothing about the file changes: its
// old content is first copied to a private backup beside it, and put back
// if writing fails.
//
// On any failure the target keeps its old content, no helper file is left
// behind, and ReplaceError carries the system's text ("path has no file
// name" for a name that is not UTF-8, "path is not authorized; choose it
// through Paperlark first" when a link has taken the place of the target
// or one of its folders).
//
// Replacements of one file by this process run one after another.
void replace_file(const std::string& target, std::string_view bytes);

}  // namespace paperlark
