// The executable itself, started where it cannot run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace paperlark {
namespace {

using testing::TempDir;

// Runs the real executable with DISPLAY and WAYLAND_DISPLAY removed and HOME and the XDG folders
// pointed into a temporary folder. It finds no display and must exit with status 1, giving the
// reason on standard error.
TEST(StartupFailure, ReasonReachesStandardError) {
  TempDir home;
  const std::string err = (home / "stderr.txt").string();
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u WEBVIEW2_USER_DATA_FOLDER HOME='" +
                              home.path().string() + "' XDG_DATA_HOME='" + home.path().string() +
                              "/data' XDG_CONFIG_HOME='" + home.path().string() + "/config' '" +
                              PAPERLARK_EXECUTABLE + "' >/dev/null 2>'" + err + "'";
  int status = std::system(command.c_str());
  // Fails if the process ended by a signal rather than by exiting.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string text = testing::read_file(err);
  EXPECT_NE(text.find("error while running Paperlark: no display\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace paperlark
