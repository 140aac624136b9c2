// File watching for open documents: the page names the files it shows, and
// every change to one of them on disk becomes one "file-changed" event with
// the path as the page named it.
//
// Each file is watched through its containing folder (inotify), filtered to
// the watched names, rather than through the file's own inode: editors that
// save by writing a new file and renaming it over the old one replace that
// inode, and a folder watch keeps seeing the name after such a save.
// Notifications for one file that follow each other within 100 ms are
// coalesced into one event.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "contract/host_events.h"

namespace paperlark {

class EventSink;

inline constexpr const char* kFileChangedEvent = contract::events::kFileChanged;

// The one watch set of the program: idle until the first replacement, then
// exactly one active watcher.
class WatcherState {
 public:
  WatcherState();
  ~WatcherState();
  WatcherState(const WatcherState&) = delete;
  WatcherState& operator=(const WatcherState&) = delete;

  // Replaces the watch set by `paths` (as the page names them; they have
  // been authorised already). Files whose folder cannot be watched or whose
  // path cannot be made canonical are left out silently. Throws
  // std::runtime_error with the system's text when the notifier or its
  // thread cannot be created; the previous set then stays active. `events`
  // must outlive this object.
  void replace(const std::vector<std::string>& paths, EventSink& events);

  // How many files the current set watches (0 when idle).
  std::size_t watched_count();

 private:
  class Watcher;
  std::mutex mu_;
  std::unique_ptr<Watcher> current_;
};

}  // namespace paperlark
