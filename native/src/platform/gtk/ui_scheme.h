// The interface's own URI scheme: serves the assets compiled into the
// executable at paperlark://app/.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace paperlark {

inline constexpr const char* kUiScheme = "paperlark";
inline constexpr const char* kUiOrigin = "paperlark://app";
inline constexpr const char* kUiIndex = "paperlark://app/index.html";

// True when `uri` is a page of the interface's own origin.
bool is_ui_uri(const char* uri);

void register_ui_scheme(WebKitWebContext* context);

}  // namespace paperlark
