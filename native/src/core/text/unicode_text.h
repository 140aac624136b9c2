// Unicode text operations that need the full character tables (ICU):
// making bytes safe to show as UTF-8, and letter-case folding for
// comparisons that ignore case in every script.
#pragma once

#include <string>
#include <string_view>

namespace paperlark {

// The bytes as UTF-8 text, every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Full Unicode lower-casing in the root locale (no language-specific
// rules), for comparisons that ignore letter case.
std::string unicode_lower(std::string_view text);

}  // namespace paperlark
