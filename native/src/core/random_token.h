// Unpredictable tokens from the system's random source.
#pragma once

#include <cstddef>
#include <string>

namespace paperlark {

// Lower-case hexadecimal text of `bytes` random bytes (getrandom(2)).
// Throws std::runtime_error if the source fails.
std::string random_hex(std::size_t bytes);

}  // namespace paperlark
