// Threads that run the host's work off the event loop.
//
// A TaskPool runs submitted tasks on a fixed number of threads, started on
// the first submission. Tasks that share a non-empty key run one at a time,
// in the order they were submitted; tasks with different keys (or none) may
// run at once. A pool of one thread is a serial queue: everything it runs
// runs in submission order on that one thread, which is how the database
// connection is kept to a single thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace paperlark {

class TaskPool {
 public:
  explicit TaskPool(std::size_t threads);
  // Runs every task still queued, then joins the threads: work handed over
  // before the program ends (a save, a session write) is finished, not
  // dropped.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues `task`. Never blocks on running work. A task that throws is
  // ended there; the pool goes on.
  void submit(std::function<void()> task, std::string key = {});

  // True on one of this pool's threads.
  bool on_pool_thread() const;

 private:
  struct Queued {
    std::string key;
    std::function<void()> task;
  };
  void work();

  const std::size_t size_;
  mutable std::mutex mu_;
  std::condition_variable ready_;
  std::deque<Queued> queue_;
  // Keys with a task running now.
  std::set<std::string> busy_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace paperlark
