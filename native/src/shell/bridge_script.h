// The page-side half of the bridge, injected into the interface's top frame
// before any page script runs.
#pragma once

#include <string>

#include "contract/host_contract.h"

namespace paperlark {

// Name of the script message handler the bridge posts to.
inline constexpr const char* kBridgeHandler = "paperlark";
// Internal event name that asks the page whether the window may close.
inline constexpr const char* kCloseRequestedEvent = contract::events::kCloseRequested;

// The injected script, holding `secret` in a closure. Every message it
// posts carries the secret; nothing on `window` exposes it.
std::string bridge_script(const std::string& secret);

}  // namespace paperlark
