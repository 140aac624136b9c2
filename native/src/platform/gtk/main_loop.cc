/*
 * Moves std::function tasks onto the default GLib main context: post_to_main always queues, while
 * run_on_main runs inline when the caller already owns that context.
 */
#include "platform/gtk/main_loop.h"

#include <glib.h>

namespace paperlark {

void post_to_main(std::function<void()> task) {
  // The heap copy lives until the destroy notify, after its single run.
  auto* heap = new std::function<void()>(std::move(task));
  g_main_context_invoke_full(
      g_main_context_default(), G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void run_on_main(std::function<void()> task) {
  if (g_main_context_is_owner(g_main_context_default())) {
    task();
    return;
  }
  post_to_main(std::move(task));
}

}  // namespace paperlark
