// The pool commands run on: tasks of one key in order and one at a time,
// other keys free to run meanwhile, queued work finished before it stops.
#include "core/tasks/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace paperlark {
namespace {

using namespace std::chrono_literals;

TEST(TaskPool, OneKeyRunsInOrderWhileOtherKeysPass) {
  std::mutex mu;
  std::vector<std::string> ran;
  std::atomic<int> running_a{0};
  std::atomic<bool> overlapped{false};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> other_done;
  {
    TaskPool pool(3);
    // The first task of key "a" holds its key until released.
    pool.submit([&] {
      ++running_a;
      released.wait();
      std::lock_guard lock(mu);
      ran.push_back("a0");
      --running_a;
    }, "a");
    for (int i = 1; i <= 20; ++i) {
      pool.submit([&, i] {
        if (++running_a > 1) overlapped = true;
        std::lock_guard lock(mu);
        ran.push_back("a" + std::to_string(i));
        --running_a;
      }, "a");
    }
    // Another key, and no key, are not held back by "a".
    pool.submit([&] {}, "b");
    pool.submit([&] { other_done.set_value(); });
    ASSERT_EQ(other_done.get_future().wait_for(10s), std::future_status::ready);
    {
      std::lock_guard lock(mu);
      EXPECT_TRUE(ran.empty());
    }
    release.set_value();
  }  // the pool finishes everything queued before it goes
  ASSERT_EQ(ran.size(), 21u);
  for (int i = 0; i <= 20; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], "a" + std::to_string(i));
  EXPECT_FALSE(overlapped);
}

TEST(TaskPool, ASingleThreadRunsEverythingInOrderOnOneThread) {
  std::vector<int> order;
  std::promise<bool> on_thread;
  {
    TaskPool pool(1);
    EXPECT_FALSE(pool.on_pool_thread());
    for (int i = 0; i < 100; ++i) pool.submit([&order, i] { order.push_back(i); });
    pool.submit([&] { throw std::runtime_error("a failing task ends there"); });
    pool.submit([&] { on_thread.set_value(pool.on_pool_thread()); });
  }
  ASSERT_EQ(order.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_TRUE(on_thread.get_future().get());
}

}  // namespace
}  // namespace paperlark
