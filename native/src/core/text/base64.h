// Standard Base64 (RFC 4648 alphabet with "+" and "/", padded with "=").
#pragma once

#include <string>
#include <string_view>

namespace paperlark {

std::string base64_encode(std::string_view bytes);

// Decodes padded Base64. Throws std::invalid_argument with a description of
// the first fault ("invalid Base64 character at offset 12", ...).
std::string base64_decode(std::string_view text);

}  // namespace paperlark
