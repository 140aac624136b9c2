#include "core/watcher/watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "core/events.h"
#include "core/files/path_broker.h"

namespace paperlark {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kQuietPeriod = std::chrono::milliseconds(100);

// Creations and modifications, including metadata changes and both halves
// of a rename. Deletions are not watched: deleting a file says nothing
// about its content, and a file created again in its place is a creation.
constexpr std::uint32_t kFolderMask =
    IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

std::runtime_error system_error_text(int error) { return std::runtime_error(std::strerror(error)); }

struct Folder {
  std::string path;
  std::set<std::string> names;
};

}  // namespace

class WatcherState::Watcher {
 public:
  Watcher(const std::vector<std::string>& paths, EventSink& events) : events_(events) {
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) throw system_error_text(errno);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) {
      int error = errno;
      ::close(inotify_);
      throw system_error_text(error);
    }
    for (const std::string& path : paths) add(path);
    try {
      thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error& e) {
      ::close(wake_);
      ::close(inotify_);
      throw std::runtime_error(e.what());
    }
  }

  ~Watcher() {
    std::uint64_t one = 1;
    ssize_t written = ::write(wake_, &one, sizeof one);
    (void)written;
    if (thread_.joinable()) thread_.join();
    ::close(wake_);
    ::close(inotify_);
  }

  std::size_t size() const { return display_.size(); }

 private:
  void add(const std::string& path) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(path, ec);
    if (ec || !canonical.has_filename()) return;
    std::string folder = canonical.parent_path().string();
    int wd = inotify_add_watch(inotify_, folder.c_str(), kFolderMask);
    if (wd < 0) return;
    Folder& entry = folders_[wd];
    entry.path = folder;
    entry.names.insert(canonical.filename().string());
    display_[canonical.string()] = path;
  }

  // Reads what inotify has; adds the paths of watched names to `batch`.
  // Returns whether any was added.
  bool drain(std::set<std::string>& batch) {
    alignas(inotify_event) char buffer[16 * 1024];
    bool added = false;
    for (;;) {
      ssize_t n = ::read(inotify_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return added;
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        p += sizeof(inotify_event) + event->len;
        // Overflows and removed watches carry no name: nothing to report.
        if (event->len == 0 || (event->mask & kFolderMask) == 0) continue;
        auto folder = folders_.find(event->wd);
        if (folder == folders_.end()) continue;
        std::string name(event->name);
        if (folder->second.names.count(name) == 0) continue;
        batch.insert(folder->second.path + "/" + name);
        added = true;
      }
    }
  }

  void loop() {
    std::set<std::string> batch;
    Clock::time_point deadline{};
    for (;;) {
      int timeout = -1;
      if (!batch.empty()) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        timeout = left > 0 ? static_cast<int>(left) : 0;
      }
      pollfd fds[2] = {{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}};
      int ready = ::poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) return;
      if (fds[0].revents != 0) return;  // stopped: a pending batch is dropped
      if (ready > 0 && (fds[1].revents & POLLIN) != 0 && drain(batch)) deadline = Clock::now() + kQuietPeriod;
      if (!batch.empty() && Clock::now() >= deadline) {
        deliver(batch);
        batch.clear();
      }
    }
  }

  // One event per distinct path: the path as the page named it while the
  // file is there, else the path the notification named.
  void deliver(const std::set<std::string>& batch) {
    for (const std::string& path : batch) {
      std::error_code ec;
      std::filesystem::path canonical = std::filesystem::canonical(path, ec);
      std::string payload = PathBroker::display_path(path);
      if (!ec) {
        auto it = display_.find(canonical.string());
        if (it != display_.end()) payload = it->second;
      }
      try {
        events_.emit(kFileChangedEvent, payload);
      } catch (...) {
        // The page may be gone; the next change tries again.
      }
    }
  }

  EventSink& events_;
  int inotify_ = -1;
  int wake_ = -1;
  std::unordered_map<int, Folder> folders_;
  std::map<std::string, std::string> display_;  // canonical path -> the page's path
  std::thread thread_;
};

WatcherState::WatcherState() = default;
WatcherState::~WatcherState() = default;

void WatcherState::replace(const std::vector<std::string>& paths, EventSink& events) {
  auto next = std::make_unique<Watcher>(paths, events);
  std::unique_ptr<Watcher> previous;
  {
    std::lock_guard lock(mu_);
    previous = std::move(current_);
    current_ = std::move(next);
  }
  // `previous` stops here, outside the lock.
}

std::size_t WatcherState::watched_count() {
  std::lock_guard lock(mu_);
  return current_ ? current_->size() : 0;
}

}  // namespace paperlark
