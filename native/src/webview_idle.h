// Idle suspension of the web view while the window is hidden.
#pragma once

#include <atomic>
#include <cstdint>

namespace paperlark {

// Generation counter: each window activity that cancels a pending
// suspension increments it.
struct WebviewIdleState {
  std::atomic<std::uint64_t> generation{0};
};

}  // namespace paperlark
