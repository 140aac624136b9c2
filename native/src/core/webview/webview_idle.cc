/*
 * Decides on each resize or focus whether to resume the web view or schedule its suspension. The
 * shared generation counter cancels schedules made stale by later activity.
 */
#include "core/webview/webview_idle.h"

namespace paperlark {

bool IdleSuspender::hidden(IdleWindow& window) {
  bool minimized = window.is_minimized().value_or(false);
  bool visible = window.is_visible().value_or(true);
  return minimized || !visible;
}

void IdleSuspender::on_resized(IdleWindow& window, std::function<IdleWindow*()> lookup) {
  if (!hidden(window)) {
    ++state_.generation;
    window.resume();
    return;
  }
  // The timer keeps only this generation, the state pointer, the lookup and the stream. When it
  // fires, a changed generation, a lookup returning null or a window shown again skips the
  // suspension.
  std::uint64_t generation = ++state_.generation;
  std::FILE* err = err_;
  WebviewIdleState* state = &state_;
  timer_(kIdleSuspendDelay, [state, generation, lookup, err]() {
    if (state->generation.load() != generation) return;
    IdleWindow* current = lookup ? lookup() : nullptr;
    if (current == nullptr || !hidden(*current)) return;
    current->try_suspend([err](IdleWindow::SuspendOutcome outcome) {
      if (outcome.error) {
        std::fprintf(err, "Paperlark: WebView2 TrySuspend failed: %s\n", outcome.error->c_str());
      } else if (outcome.declined) {
        std::fprintf(err, "Paperlark: WebView2 declined idle suspension\n");
      }
    });
  });
}

void IdleSuspender::on_focused(IdleWindow& window) {
  ++state_.generation;
  window.resume();
}

}  // namespace paperlark
