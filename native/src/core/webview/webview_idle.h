// Idle suspension of the web view: after the window has stayed minimised or
// hidden for 45 seconds the web view is suspended; any newer activity
// cancels a pending suspension, and showing or focusing resumes it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

namespace paperlark {

// Generation counter: each window activity that cancels a pending
// suspension increments it.
struct WebviewIdleState {
  std::atomic<std::uint64_t> generation{0};
};

inline constexpr std::chrono::seconds kIdleSuspendDelay{45};

// The window and web view as the suspension logic sees them.
class IdleWindow {
 public:
  virtual ~IdleWindow() = default;
  // Each question may fail (nullopt): a failed "minimised" counts as no,
  // a failed "visible" as yes.
  virtual std::optional<bool> is_minimized() = 0;
  virtual std::optional<bool> is_visible() = 0;
  // Outcome: nullopt when suspended, else "declined" or an error text.
  struct SuspendOutcome {
    bool declined = false;
    std::optional<std::string> error;
  };
  virtual void try_suspend(std::function<void(SuspendOutcome)> done) = 0;
  virtual void resume() = 0;
};

class IdleSuspender {
 public:
  // Sleeps `delay` off the event loop, then runs `task` on it.
  using Timer = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;

  IdleSuspender(WebviewIdleState& state, Timer timer, std::FILE* err)
      : state_(state), timer_(std::move(timer)), err_(err) {}

  // `lookup` finds the window again when a timer fires (null: gone).
  void on_resized(IdleWindow& window, std::function<IdleWindow*()> lookup);
  void on_focused(IdleWindow& window);

 private:
  static bool hidden(IdleWindow& window);
  WebviewIdleState& state_;
  Timer timer_;
  std::FILE* err_;
};

}  // namespace paperlark
