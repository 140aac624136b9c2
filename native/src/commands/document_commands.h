// Opening and saving documents: read_document, write_document,
// write_document_base64 and file_fingerprint. Every path is checked with
// the path broker before the disk is touched.
#pragma once

#include <cstdint>
#include <optional>

#include "commands/dispatcher.h"

namespace paperlark {

struct AppState;

// The document record of a granted file (see register_document_commands).
// With `first_part`, a text longer than that many bytes (UTF-8) answers
// with its first lines and names the rest, kept for read_document_rest, by
// `rest_token`. Throws CommandError carrying the kind of failure (a
// contract error code).
Json read_document(AppState& state, const std::string& path, std::optional<std::uint64_t> first_part = std::nullopt);

void register_document_commands(Dispatcher& dispatcher);

}  // namespace paperlark
