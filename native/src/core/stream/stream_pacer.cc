/*
 * Measures the process's resident memory from /proc and makes body-reading threads wait in 2 ms
 * steps until memory falls back within budget of a baseline. begin, end and before_read share that
 * baseline and the active count under one mutex.
 */
#include "core/stream/stream_pacer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace paperlark {

std::uint64_t resident_bytes() {
  int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[128];
  ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  text[n] = '\0';
  unsigned long long size = 0, resident = 0;
  if (std::sscanf(text, "%llu %llu", &size, &resident) != 2) return 0;
  // statm gives pages, so 5000 resident pages of 4096 bytes give 20480000 bytes.
  return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

StreamPacer::StreamPacer(std::uint64_t budget, std::chrono::milliseconds longest_wait,
                         std::function<std::uint64_t()> resident, Sleep sleep)
    : budget_(budget), longest_wait_(longest_wait), resident_(std::move(resident)), sleep_(std::move(sleep)) {
  if (!sleep_) sleep_ = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

void StreamPacer::begin() {
  std::lock_guard<std::mutex> lock(mu_);
  // Only the first body of a run takes the baseline; later begins keep it.
  if (active_++ == 0) baseline_ = resident_();
}

void StreamPacer::end() {
  std::lock_guard<std::mutex> lock(mu_);
  if (active_ > 0) --active_;
}

void StreamPacer::before_read() {
  constexpr std::chrono::milliseconds kStep{2};
  std::chrono::milliseconds waited{0};
  while (true) {
    std::uint64_t now = resident_();
    {
      std::lock_guard<std::mutex> lock(mu_);
      // A reading of 0 means memory is unknown, and the piece is never held back.
      if (now == 0 || now <= baseline_ + budget_) return;
      if (waited >= longest_wait_) {
        // What is held now did not go away: not a queue that drains.
        baseline_ = now;
        return;
      }
    }
    sleep_(kStep);
    waited += kStep;
  }
}

}  // namespace paperlark
