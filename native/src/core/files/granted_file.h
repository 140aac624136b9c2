// Reaching granted files by descriptor.
//
// The broker grants canonical paths: every link on the way was resolved
// when the grant was made. A granted file is therefore opened once by its
// canonical path without following any link, so a link swapped in under
// the file's name or one of its folders' names after the check is refused
// rather than followed, and everything after the open (type and size
// checks, reads) goes through that one descriptor. Saving works the same
// way from the folder's descriptor (see file_replace.h).
//
// I/O always uses the canonical bytes the grant holds, never the display
// text, and a path that is not valid UTF-8 (whose display text would name
// another file) is refused.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "core/files/unique_fd.h"

namespace paperlark {

class PathBroker;

struct GrantedPath {
  std::string canonical;  // the bytes to open
  std::string display;    // the text handed to the page
};

// The granted existing file `path` names (resolved as the broker resolves
// it). Throws BrokerError with the broker's messages, or kPathNotText.
GrantedPath authorize_existing_file(PathBroker& broker, const std::string& path);

// The granted save target `path` names, which need not exist yet. Throws
// BrokerError with the broker's messages, or kPathNotText.
GrantedPath authorize_save_target(PathBroker& broker, const std::string& path);

// Opens `path` (O_CLOEXEC is added) without following a symbolic link in
// any of its components, the last included. Returns the descriptor, or -1
// with errno set: ELOOP when a component is a link.
int open_without_links(const std::string& path, int flags, mode_t mode = 0);

// The same, one component at a time from the root (or the current folder
// for a relative path); used where the kernel cannot resolve a whole path
// without links in one call.
int open_without_links_by_walk(const std::string& path, int flags, mode_t mode = 0);

struct OpenedFile {
  UniqueFd fd;
  struct stat info {};
};

// Opens a granted file for reading: without following links, without
// blocking (a FIFO swapped in cannot stall the open), and checked to be a
// regular file. Throws BrokerError ("path is not authorized; open it
// through Paperlark first" when a link has taken the file's or a folder's
// place, "path is not a file") or std::system_error with the system's text.
OpenedFile open_granted_file(const GrantedPath& granted);

}  // namespace paperlark
