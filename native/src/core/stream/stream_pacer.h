// Pacing of response bodies against the process's own memory.
//
// The web engine takes each piece of a body it reads from us and queues it
// for its content process without waiting for that process to keep up, so
// bodies read as fast as the disk allows pile up in this process whenever
// the page consumes them more slowly (many large fetches at once). The
// pacer holds the next piece back while the process's resident memory is
// more than a budget above what it was when the bodies began, until the
// queue has drained. Memory the allocator keeps after the queue drained
// would hold every piece back for good; a piece therefore waits at most a
// bounded time, after which the present level becomes the new baseline.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace paperlark {

// The process's resident memory in bytes (from /proc/self/statm); 0 when
// it cannot be read.
std::uint64_t resident_bytes();

class StreamPacer {
 public:
  using Clock = std::chrono::steady_clock;
  using Sleep = std::function<void(std::chrono::milliseconds)>;

  StreamPacer(std::uint64_t budget, std::chrono::milliseconds longest_wait,
              std::function<std::uint64_t()> resident = resident_bytes, Sleep sleep = {});

  // A body starts or ends; the first of a run of bodies takes the baseline.
  void begin();
  void end();
  // Waits (on the calling thread, never the event loop's) until there is
  // room for the next piece, or longest_wait has passed.
  void before_read();

 private:
  const std::uint64_t budget_;
  const std::chrono::milliseconds longest_wait_;
  std::function<std::uint64_t()> resident_;
  Sleep sleep_;
  std::mutex mu_;
  int active_ = 0;
  std::uint64_t baseline_ = 0;
};

}  // namespace paperlark
