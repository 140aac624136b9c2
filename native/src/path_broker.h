// The registry of paths the web view may touch.
#pragma once

namespace paperlark {

// Filled in by the path broker module: grants, known-file tokens and
// stream tokens.
class PathBroker {};

}  // namespace paperlark
