// The pacing of stream bodies against the process's memory, with a
// simulated resident size and clock.
#include "core/stream/stream_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace paperlark {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kMiB = 1024 * 1024;

struct Simulated {
  std::uint64_t resident = 100 * kMiB;
  std::chrono::milliseconds slept{0};
  // The engine's queue drains by this much for every step waited.
  std::uint64_t drain_per_step = 0;
};

StreamPacer pacer_for(Simulated& sim) {
  return StreamPacer(
      32 * kMiB, 500ms, [&sim] { return sim.resident; },
      [&sim](std::chrono::milliseconds step) {
        sim.slept += step;
        sim.resident -= std::min(sim.resident, sim.drain_per_step);
      });
}

TEST(StreamPacer, APieceWaitsWhileTheQueueOverTheBudgetDrains) {
  Simulated sim;
  StreamPacer pacer = pacer_for(sim);
  pacer.begin();
  // Within the budget: no wait.
  sim.resident += 20 * kMiB;
  pacer.before_read();
  EXPECT_EQ(sim.slept, 0ms);
  // Over it: the piece waits until the queue is back within the budget.
  sim.resident += 40 * kMiB;
  sim.drain_per_step = 1 * kMiB;
  pacer.before_read();
  EXPECT_GT(sim.slept, 0ms);
  EXPECT_LE(sim.resident, 132 * kMiB);
  EXPECT_GE(sim.resident, 131 * kMiB);
  pacer.end();
}

TEST(StreamPacer, MemoryThatStaysIsWaitedForOnceThenTakenAsTheNewLevel) {
  Simulated sim;
  StreamPacer pacer = pacer_for(sim);
  pacer.begin();
  sim.resident += 100 * kMiB;  // never goes away
  pacer.before_read();
  EXPECT_EQ(sim.slept, 500ms);
  pacer.before_read();
  EXPECT_EQ(sim.slept, 500ms) << "the next piece waited again for memory that does not drain";

  // A new run of bodies, after all ended, measures afresh.
  pacer.end();
  pacer.begin();
  sim.resident += 40 * kMiB;
  sim.drain_per_step = 2 * kMiB;
  pacer.before_read();
  EXPECT_GT(sim.slept, 500ms);
  pacer.end();
}

TEST(StreamPacer, ResidentMemoryIsRead) { EXPECT_GT(resident_bytes(), 0u); }

}  // namespace
}  // namespace paperlark
