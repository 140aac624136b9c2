// The installed fonts as fontconfig lists them.
#pragma once

#include <string>
#include <vector>

namespace paperlark {

// One full name per font known to the program's default fontconfig
// configuration (brought up to date when fonts were installed or removed
// since it was loaded); empty when fontconfig cannot be initialised.
std::vector<std::string> fontconfig_full_names();

}  // namespace paperlark
