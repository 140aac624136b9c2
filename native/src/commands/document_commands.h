// Opening and saving documents: read_document, write_document,
// write_document_base64 and file_fingerprint. Every path is checked with
// the path broker before the disk is touched.
#pragma once

#include "commands/dispatcher.h"

namespace paperlark {

struct AppState;

// The document record of a granted file (see register_document_commands).
// Throws CommandError carrying the kind of failure (a contract error code).
Json read_document(AppState& state, const std::string& path);

void register_document_commands(Dispatcher& dispatcher);

}  // namespace paperlark
