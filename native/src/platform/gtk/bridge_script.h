// The page-side half of the bridge, injected into the interface's top frame
// before any page script runs. It comes in two parts:
//
// - In an isolated script world (invisible to page script), the part that
//   holds the per-launch secret and alone can reach the privileged message
//   handler, which is registered in that world only.
// - In the page's world, `window.__PAPERLARK__`, which holds no secret and
//   talks to the isolated part through DOM events on the document whose
//   details are plain strings.
#pragma once

#include <string>

#include "contract/host_events.h"

namespace paperlark {

// Name of the script message handler the bridge posts to.
inline constexpr const char* kBridgeHandler = "paperlark";
// The isolated script world holding the secret and the handler.
inline constexpr const char* kBridgeWorld = "paperlark-bridge";
// Internal event name that asks the page whether the window may close.
inline constexpr const char* kCloseRequestedEvent = contract::events::kCloseRequested;
// Body of the function the host calls in the bridge world to deliver an
// event: arguments `e` (event name) and `p` (payload as JSON text).
inline constexpr const char* kDeliverFunctionBody =
    "return typeof __paperlarkDeliver === 'function' ? __paperlarkDeliver(e, p) : false;";

// The isolated world's script, holding `secret` in a closure. Every message
// it posts carries the secret; it never hands an object holding the secret
// to code outside its own world.
std::string bridge_world_script(const std::string& secret);

// The page world's script defining `window.__PAPERLARK__`.
std::string bridge_page_script();

}  // namespace paperlark
