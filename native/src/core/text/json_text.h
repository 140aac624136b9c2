// JSON text for the page bridge: replies and event payloads, written compactly
// (no spaces) with non-ASCII characters kept as UTF-8.
//
// The output is byte for byte what nlohmann::json's dump(-1, ' ', false,
// error_handler_t::replace) writes, but a long string that is well-formed
// UTF-8 (a document's whole text) is checked with the vector UTF-8 check and
// copied in runs between the few bytes JSON must escape, instead of going
// through the library's decoder one character at a time (about 40 % less
// time on a 20 MiB document). A string that is not
// well-formed UTF-8 is written by the library, which replaces each bad
// sequence with U+FFFD.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace paperlark {

std::string json_text(const nlohmann::json& value);

// Appends `bytes`, quoted and escaped, to `out`; it must be well-formed UTF-8.
void append_json_string(std::string& out, std::string_view bytes);

}  // namespace paperlark
