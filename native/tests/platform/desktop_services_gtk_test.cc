#include "platform/gtk/desktop_services_gtk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/external/external_commands.h"
#include "commands/external/external_rules.h"

namespace paperlark {
namespace {

// The fonts of this machine, read through fontconfig: no display needed.
TEST(SystemFonts, FamiliesAreUniqueAndOrdered) {
  GtkDesktopServices desktop;
  std::vector<std::string> families = list_system_fonts(desktop);
  // Already stripped, unique by key and in key order: a second pass keeps
  // the list as it is.
  EXPECT_EQ(font_families(families), families);
  for (const std::string& family : families) EXPECT_FALSE(family.ends_with(" Bold")) << family;
}

}  // namespace
}  // namespace paperlark
