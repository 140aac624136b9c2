/*
 * Tests the startup helpers by calling them directly with fixed inputs: which command-line
 * arguments count as documents, how a second launch makes them absolute against its own working
 * folder, the queue that holds files until the interface first finds it empty, where the webview,
 * XDG and database folders go, and UTF-8 validation. Environment reads go through the lookup
 * function below, so only fake_env is consulted.
 */
#include "core/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "core/text/utf8_validate.h"
#include "test_support.h"

namespace paperlark {
namespace {

using testing::TempDir;

TEST(Startup, KeepsDocumentArgumentsInOrder) {
  struct Case {
    std::vector<std::string> argv;
    std::vector<std::string> expected;
  };
  // Arguments that start with a dash, including a lone "-", are dropped; empty strings and
  // duplicates are kept, in their given order.
  const Case cases[] = {
      {{"paperlark"}, {}},
      {{"paperlark", "--automation", "a.md", "", "b.md"}, {"a.md", "", "b.md"}},
      {{"paperlark", "-x", "../rel/c.txt", "-", "/abs/d.pdf"}, {"../rel/c.txt", "/abs/d.pdf"}},
      {{"paperlark", "x.md", "x.md"}, {"x.md", "x.md"}},
  };
  for (const auto& c : cases) EXPECT_EQ(startup_paths(c.argv), c.expected);

}

TEST(Startup, SecondLaunchForwardsEveryDocumentAgainstItsOwnFolder) {
  using V = std::vector<std::string>;
  EXPECT_EQ(forwarded_paths({"paperlark", "--flag", "c.md", "d.md"}, "/home/u"), (V{"/home/u/c.md", "/home/u/d.md"}));
  // Relative paths are joined to the folder without normalizing, so "../up.txt" under "/w/x" stays
  // "/w/x/../up.txt"; absolute paths pass unchanged.
  EXPECT_EQ(forwarded_paths({"paperlark", "/abs/a.md", "../up.txt", "b.md"}, "/w/x"),
            (V{"/abs/a.md", "/w/x/../up.txt", "/w/x/b.md"}));
  EXPECT_EQ(forwarded_paths({"paperlark", "--flag"}, "/home/u"), V{});
  // An empty argument stays empty (it is refused when granted); without a
  // folder a relative path is kept as it came.
  EXPECT_EQ(forwarded_paths({"paperlark", "", "d.md"}, "/home/u"), (V{"", "/home/u/d.md"}));
  EXPECT_EQ(forwarded_paths({"paperlark", "d.md"}, ""), V{"d.md"});
}

// Appending succeeds only until pop_front has once returned nullopt; after that
// append_if_undrained returns false and adds nothing.
TEST(Startup, PendingOpenPathsDrainsInOrderAndTakesLateFilesUntilFoundEmpty) {
  PendingOpenPaths pending({"a.md", "", "b.md"});
  EXPECT_EQ(pending.pop_front(), "a.md");
  EXPECT_TRUE(pending.append_if_undrained({"c.md", "d.md"}));
  EXPECT_EQ(pending.pop_front(), "");
  EXPECT_EQ(pending.pop_front(), "b.md");
  EXPECT_EQ(pending.pop_front(), "c.md");
  EXPECT_EQ(pending.pop_front(), "d.md");
  EXPECT_EQ(pending.pop_front(), std::nullopt);
  // Once the interface has found it empty, later files are handed over as
  // events instead and the queue stays empty.
  EXPECT_FALSE(pending.append_if_undrained({"e.md"}));
  EXPECT_EQ(pending.pop_front(), std::nullopt);
  EXPECT_EQ(pending.size(), 0u);
}

TEST(Startup, WebviewDataFolderRules) {
  TempDir dir;
  const auto expected = (dir / "Paperlark" / "webview2").string();
  struct Case {
    const char* name;
    std::optional<std::string> current;
    bool creates;
  };
  // Unset, empty, whitespace-only or non-UTF-8 values are treated as absent, so the folder is
  // created and its path returned; any other value, even with spaces around it, is left alone and
  // nothing is created.
  const Case cases[] = {
      {"unset", std::nullopt, true},
      {"empty", std::string(), true},
      {"spaces only", std::string("  \t "), true},
      {"not UTF-8", std::string("/tmp/\xff\xfe"), true},
      {"set", std::string("/somewhere/else"), false},
      {"set with spaces around", std::string("  /x  "), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before each case so one case's folder cannot make a later case pass or fail.
    std::filesystem::remove_all(dir / "Paperlark");
    auto result = prepare_webview_data_folder(c.current, dir.path());
    if (c.creates) {
      EXPECT_EQ(result, expected);
      EXPECT_TRUE(std::filesystem::is_directory(expected));
    } else {
      EXPECT_EQ(result, std::nullopt);
      EXPECT_FALSE(std::filesystem::exists(dir / "Paperlark"));
    }
  }

  // A folder that cannot be created leaves the variable unset.
  testing::write_file(dir / "file", "not a folder");
  // The base is a regular file, so the Paperlark folder cannot be made beneath it.
  EXPECT_EQ(prepare_webview_data_folder(std::nullopt, dir / "file"), std::nullopt);
}

std::map<std::string, std::string> fake_env;
// Names missing from fake_env give nullopt, as an unset variable would.
std::optional<std::string> lookup(const char* name) {
  auto it = fake_env.find(name);
  if (it == fake_env.end()) return std::nullopt;
  return it->second;
}

TEST(Startup, DataFoldersFollowXdgRules) {
  fake_env = {{"HOME", "/home/u"}};
  EXPECT_EQ(local_data_folder(lookup), "/home/u/.local/share");
  EXPECT_EQ(roaming_data_folder(lookup), "/home/u/.config");
  fake_env = {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/conf"}};
  EXPECT_EQ(local_data_folder(lookup), "/data");
  EXPECT_EQ(roaming_data_folder(lookup), "/conf");
  // Relative values are not allowed by the base-directory rules.
  fake_env = {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "rel"}, {"XDG_CONFIG_HOME", ""}};
  EXPECT_EQ(local_data_folder(lookup), "/home/u/.local/share");
  EXPECT_EQ(roaming_data_folder(lookup), "/home/u/.config");
}

TEST(Startup, DatabasePathCreatesItsFolder) {
  TempDir dir;
  EXPECT_EQ(database_path(dir.path()), (dir / "Paperlark" / "paperlark.db").string());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Paperlark"));
}

TEST(Startup, Utf8Validation) {
  // The invalid cases are a lone lead byte, an overlong encoding, a surrogate, a code point above
  // U+10FFFF, a stray continuation byte and a three-byte sequence cut short.
  const std::pair<std::string, bool> cases[] = {
      {"plain", true},         {"caf\xc3\xa9", true},    {"\xe2\x82\xac", true},     {"\xf0\x9f\x98\x80", true},
      {"\xc3", false},         {"\xc0\xaf", false},      {"\xed\xa0\x80", false},    {"\xf4\x90\x80\x80", false},
      {"\x80", false},         {"a\xe2\x82", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(utf8_valid(text), valid) << text;
}

}  // namespace
}  // namespace paperlark
