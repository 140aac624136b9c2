#include "core/tasks/task_pool.h"

#include <algorithm>

namespace paperlark {

TaskPool::TaskPool(std::size_t threads) : size_(std::max<std::size_t>(threads, 1)) {}

TaskPool::~TaskPool() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void TaskPool::submit(std::function<void()> task, std::string key) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back({std::move(key), std::move(task)});
    if (threads_.empty()) {
      for (std::size_t i = 0; i < size_; ++i) threads_.emplace_back([this] { work(); });
    }
  }
  // Every thread may have to look: the first queued task can be held back
  // by its key while a later one is free to run.
  ready_.notify_all();
}

bool TaskPool::on_pool_thread() const {
  std::lock_guard<std::mutex> lock(mu_);
  for (const std::thread& thread : threads_)
    if (thread.get_id() == std::this_thread::get_id()) return true;
  return false;
}

void TaskPool::work() {
  std::unique_lock<std::mutex> lock(mu_);
  while (true) {
    // The first queued task whose key is not running. Scanning from the
    // front keeps tasks of one key in submission order.
    auto next = queue_.end();
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (it->key.empty() || busy_.count(it->key) == 0) {
        next = it;
        break;
      }
    }
    if (next == queue_.end()) {
      if (stopping_ && queue_.empty()) return;
      ready_.wait(lock);
      continue;
    }
    Queued item = std::move(*next);
    queue_.erase(next);
    if (!item.key.empty()) busy_.insert(item.key);
    lock.unlock();
    try {
      item.task();
    } catch (...) {
    }
    item.task = nullptr;  // what it holds goes away outside the lock
    lock.lock();
    if (!item.key.empty()) {
      busy_.erase(item.key);
      ready_.notify_all();
    }
  }
}

}  // namespace paperlark
