// The paperlark-stream scheme in WebKitGTK: carries each request to the
// portable handler on a worker thread and its response back to the page.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>

#include "core/stream/binary_stream.h"

namespace paperlark {

inline constexpr const char* kStreamScheme = "paperlark-stream";

using StreamHandler = std::function<StreamResponse(const StreamRequest&)>;

// Registers the scheme as secure and CORS-enabled (not local: a local
// scheme cannot be fetched from the interface's origin). `handler` runs on
// worker threads, possibly several at once, and must outlive `context`.
void register_stream_scheme(WebKitWebContext* context, const StreamHandler* handler);

}  // namespace paperlark
