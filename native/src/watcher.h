// File watching for open documents.
#pragma once

namespace paperlark {

// Idle until the interface sends its first watch list.
class WatcherState {};

}  // namespace paperlark
