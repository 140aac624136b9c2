// Handing work to the GTK event-loop thread.
#pragma once

#include <functional>

namespace paperlark {

// Queues `task` to run on the event-loop thread.
void post_to_main(std::function<void()> task);
// Runs `task` on the event-loop thread: at once when already there.
void run_on_main(std::function<void()> task);

}  // namespace paperlark
