/*
 * Tests how a granted page reaches files it names by relative path. read_relative_asset returns a
 * MIME type and base64 body, read_relative_script returns UTF-8 text, and grant_relative_file adds
 * a linked page or folder index to the broker's grants. Each call is bounded by the document's
 * folder, or by the folder of a granted site root, after links and dots are resolved. A fixture
 * builds a site tree with a link pointing out of it, and the last test drives the same operations
 * through the command dispatcher.
 */
#include "commands/relative_assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/app_state.h"
#include "core/files/path_broker.h"
#include "command_host.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace paperlark {
namespace {

using testing::TempDir;
using testing::write_file;

using testing::failure_of;

// Messages compared verbatim across the tests.
const std::string kEscapes = "asset path escapes the granted site root";
const std::string kMissing = "No such file or directory";

// site/
//   index.html  style.css
//   docs/a.html  docs/img/x.png  docs/out.png -> outside/secret.png
//   docs-old/x.png
// outside/secret.png  outside/index.html
class RelativeAssetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Canonical root, so expected paths match the broker's canonical results even if the temporary
    // folder is reached through a link.
    root = fs::canonical(tmp.path());
    site = root / "site";
    docs = site / "docs";
    fs::create_directories(docs / "img");
    fs::create_directories(site / "docs-old");
    fs::create_directories(root / "outside");
    write_file(site / "index.html", "<html></html>");
    write_file(site / "style.css", "body{}");
    write_file(docs / "a.html", "<html></html>");
    write_file(docs / "img" / "x.png", "\x89PNG\r\n");
    write_file(site / "docs-old" / "x.png", "old");
    write_file(root / "outside" / "secret.png", "secret");
    write_file(root / "outside" / "index.html", "secret page");
    // A link inside docs whose target lies outside the site; links are judged by where they lead.
    fs::create_symlink(root / "outside" / "secret.png", docs / "out.png");
    doc = (docs / "a.html").string();
    // Only a.html is granted at the start; tests that need a site root grant it themselves.
    broker.grant_existing(doc);
  }

  // With no site root, the bound is the document's own folder.
  std::string asset_failure(const std::string& rel, std::optional<std::string> site_root = std::nullopt) {
    return failure_of([&] { read_relative_asset(broker, doc, rel, site_root); });
  }

  TempDir tmp;
  fs::path root, site, docs;
  std::string doc;
  PathBroker broker;
};

TEST_F(RelativeAssetsTest, ReadsAssetBelowTheDocumentFolder) {
  InlineAsset asset = read_relative_asset(broker, doc, "img/x.png", std::nullopt);
  EXPECT_EQ(asset.mime, "image/png");
  EXPECT_EQ(asset.base64, "iVBORw0K");
  write_file(docs / "img" / "Photo.JPEG", "ab");
  // Dots are resolved, and the upper-case extension still gives image/jpeg.
  asset = read_relative_asset(broker, doc, "./img/../img/Photo.JPEG", std::nullopt);
  EXPECT_EQ(asset.mime, "image/jpeg");
  EXPECT_EQ(asset.base64, "YWI=");
}

TEST_F(RelativeAssetsTest, ReferencesLeavingTheDocumentFolderAreRefused) {
  const std::string outside = (root / "outside" / "secret.png").string();
  // file:, javascript: and data: references are looked up as relative file names that do not
  // exist, not as URLs. The length 38 keeps the text after the NUL.
  const std::pair<std::string, std::string> cases[] = {
      {"../style.css", kEscapes},
      {"../docs-old/x.png", kEscapes},  // shares the first letters of "docs"
      {"out.png", kEscapes},            // a link inside pointing out
      {outside, kEscapes},              // an absolute path replaces the folder
      {"img/../../../outside/secret.png", kEscapes},
      {"img/missing.png", kMissing},
      {std::string("img/x.png\0/../../../outside/secret.png", 38), "Invalid argument"},
      {"file:///etc/hostname", kMissing},
      {"javascript:alert(1)", kMissing},
      {"data:text/css,body{}", kMissing},
      {"img", "asset type is not allowed"},
      {"a.html", "asset type is not allowed"},
  };
  for (const auto& [rel, message] : cases) EXPECT_EQ(asset_failure(rel), message) << rel;
}

TEST_F(RelativeAssetsTest, SiteRootWidensTheBoundToItsFolder) {
  const std::string index = (site / "index.html").string();
  // Naming a site root requires that root itself to be granted.
  EXPECT_EQ(asset_failure("../style.css", index), "site root is not authorized; open it through Paperlark first");
  broker.grant_existing(index);
  // With the root granted, the bound widens to the site folder, so "../" reaches style.css and
  // docs-old.
  EXPECT_EQ(read_relative_asset(broker, doc, "../style.css", index).mime, "text/css");
  EXPECT_EQ(read_relative_asset(broker, doc, "../docs-old/x.png", index).base64, "b2xk");
  // Still bounded by the site folder, and the link out of it stays refused.
  EXPECT_EQ(asset_failure("../../outside/secret.png", index), kEscapes);
  EXPECT_EQ(asset_failure("out.png", index), kEscapes);
  // A site root must be a file; the site folder itself is refused.
  EXPECT_EQ(asset_failure("../style.css", site.string()), "path is not a file");

  // A site root whose folder does not hold the document.
  write_file(docs / "img" / "index.html", "");
  broker.grant_existing((docs / "img" / "index.html").string());
  // img/index.html is granted, but its folder lies below the document's, so it cannot hold the
  // document.
  EXPECT_EQ(asset_failure("img/x.png", (docs / "img" / "index.html").string()),
            "document is outside the granted site root");
}

TEST_F(RelativeAssetsTest, DocumentMustBeGranted) {
  write_file(site / "other.html", "");
  // other.html exists but was never granted.
  EXPECT_EQ(failure_of([&] { read_relative_asset(broker, (site / "other.html").string(), "style.css", std::nullopt); }),
            "document is not authorized; open it through Paperlark first");
  // A missing document fails while its path is resolved, with the system message rather than the
  // authorization one.
  EXPECT_EQ(failure_of([&] { read_relative_asset(broker, (docs / "nope.html").string(), "img/x.png", std::nullopt); }),
            kMissing);
  // Reaching the granted page through ".." still names the granted file.
  EXPECT_EQ(read_relative_asset(broker, (docs / "img" / ".." / "a.html").string(), "img/x.png", std::nullopt).mime,
            "image/png");
}

TEST_F(RelativeAssetsTest, InlineLimitsAreInclusive) {
  auto sized = [&](const std::string& name, std::uintmax_t size) {
    write_file(docs / name, "");
    fs::resize_file(docs / name, size);  // sparse
  };
  sized("at.woff2", kInlineAssetLimit);
  sized("over.woff2", kInlineAssetLimit + 1);
  sized("at.js", kInlineScriptLimit);
  sized("over.js", kInlineScriptLimit + 1);
  // Base64 of n bytes takes ceil(n/3)*4 characters, written (n+2)/3*4; for example 4 bytes give 8.
  // A file exactly at the limit is accepted.
  EXPECT_EQ(read_relative_asset(broker, doc, "at.woff2", std::nullopt).base64.size(),
            (kInlineAssetLimit + 2) / 3 * 4);
  EXPECT_EQ(asset_failure("over.woff2"), "asset exceeds the inline size limit");
  // Scripts come back as text, so the length equals the file size.
  EXPECT_EQ(read_relative_script(broker, doc, "at.js", std::nullopt).size(), kInlineScriptLimit);
  EXPECT_EQ(failure_of([&] { read_relative_script(broker, doc, "over.js", std::nullopt); }),
            "script exceeds the inline size limit");
}

TEST_F(RelativeAssetsTest, ScriptsByTypeAndContent) {
  write_file(docs / "app.js", "let a = 'é';");
  write_file(docs / "app.CJS", "module.exports = 1;");
  write_file(docs / "app.mjs", "export {};");
  write_file(docs / "bad.js", "\xff\xfe");
  fs::create_directory(docs / "lib.js");
  EXPECT_EQ(read_relative_script(broker, doc, "app.js", std::nullopt), "let a = 'é';");
  EXPECT_EQ(read_relative_script(broker, doc, "app.CJS", std::nullopt), "module.exports = 1;");
  auto script_failure = [&](const std::string& rel) {
    return failure_of([&] { read_relative_script(broker, doc, rel, std::nullopt); });
  };
  // Only .js and .cjs, in any case, are accepted; .mjs and images are refused.
  EXPECT_EQ(script_failure("app.mjs"), "script type is not allowed");
  EXPECT_EQ(script_failure("img/x.png"), "script type is not allowed");
  EXPECT_EQ(script_failure("lib.js"), "script is not a file");
  // Bytes that are not valid UTF-8 are refused.
  EXPECT_EQ(script_failure("bad.js"), "script is not valid UTF-8 text");
  EXPECT_EQ(script_failure("../../outside/app.js"), kMissing);
  write_file(root / "outside" / "app.js", "steal()");
  // Before the outside file existed the call failed as missing; now it fails the bound check, so
  // resolution runs before the bound is applied.
  EXPECT_EQ(script_failure("../../outside/app.js"), kEscapes);
  fs::create_directory(docs / "dir.png");
  EXPECT_EQ(asset_failure("dir.png"), "asset is not a file");
}

TEST_F(RelativeAssetsTest, GrantsLinkedPagesAndFolderIndexes) {
  write_file(docs / "notes.md", "# notes");
  fs::create_directories(docs / "htm");
  write_file(docs / "htm" / "index.htm", "");
  fs::create_directories(docs / "both");
  write_file(docs / "both" / "index.htm", "");
  write_file(docs / "both" / "index.html", "");
  fs::create_directories(docs / "none");
  fs::create_directories(docs / "fake" / "index.html");  // a folder, not an index file

  EXPECT_EQ(grant_relative_file(broker, doc, "notes.md", std::nullopt), (docs / "notes.md").string());
  EXPECT_NO_THROW(broker.authorize_existing((docs / "notes.md").string()));
  // A folder resolves to its index: index.htm when that is the only one, index.html when both
  // exist.
  EXPECT_EQ(grant_relative_file(broker, doc, "htm", std::nullopt), (docs / "htm" / "index.htm").string());
  EXPECT_EQ(grant_relative_file(broker, doc, "both/", std::nullopt), (docs / "both" / "index.html").string());
  const std::string index = (site / "index.html").string();
  broker.grant_existing(index);
  // ".." from docs is the site folder, whose index is the granted site root itself.
  EXPECT_EQ(grant_relative_file(broker, doc, "..", index), index);
  EXPECT_EQ(failure_of([&] { grant_relative_file(broker, doc, "none", std::nullopt); }),
            "linked folder has no index.html");
  EXPECT_EQ(failure_of([&] { grant_relative_file(broker, doc, "fake", std::nullopt); }),
            "linked folder has no index.html");
}

TEST_F(RelativeAssetsTest, RefusedLinksGrantNothing) {
  // Dot-files and unknown extensions are refused even inside the document's folder.
  for (const char* name : {".env", "config.env", "data.bin", ".gitignore", ".NPMRC", ".editorconfig", ".gitattributes"})
    write_file(docs / name, "SECRET=1");
  fs::create_directories(docs / "linked");
  fs::create_symlink(root / "outside" / "index.html", docs / "linked" / "index.html");
  const std::pair<std::string, std::string> cases[] = {
      {".env", "linked file type is not openable in Paperlark"},
      {"config.env", "linked file type is not openable in Paperlark"},
      {"data.bin", "linked file type is not openable in Paperlark"},
      {".gitignore", "linked file type is not openable in Paperlark"},
      {".NPMRC", "linked file type is not openable in Paperlark"},
      {".editorconfig", "linked file type is not openable in Paperlark"},
      {".gitattributes", "linked file type is not openable in Paperlark"},
      {"../../outside/index.html", kEscapes},
      {"../../outside", kEscapes},
      {"linked", kEscapes},  // the folder's index is a link out of the site
      {(root / "outside" / "index.html").string(), kEscapes},
      {std::string("notes\0.md", 9), "Invalid argument"},
      {"file:///etc/hostname", kMissing},
  };
  for (const auto& [rel, message] : cases) {
    EXPECT_EQ(failure_of([&] { grant_relative_file(broker, doc, rel, std::nullopt); }), message) << rel;
  }
  // Refused links leave no grant behind.
  for (const char* name : {".env", "config.env", "data.bin"})
    EXPECT_FALSE(broker.is_granted((docs / name).string())) << name;
  EXPECT_FALSE(broker.is_granted((root / "outside" / "index.html").string()));
}

TEST_F(RelativeAssetsTest, CommandsAnswerThroughTheDispatcher) {
  Dispatcher dispatcher;
  register_asset_commands(dispatcher);
  // Reading commands run on workers in the program; here on this thread.
  dispatcher.set_executor([](Execution, std::string, Dispatcher::Task task) { task(); });
  AppState state(nullptr, {});
  state.broker.grant_existing(doc);
  CommandContext context;
  context.state = &state;
  auto call = [&](const std::string& name, const Json& args) {
    // The reply callback writes its ok flag and value here for call to return.
    auto answer = std::make_shared<std::pair<bool, Json>>();
    dispatcher.dispatch(name, args, context,
                        Reply(name, [answer](bool ok, const Json& value) { *answer = {ok, value}; }));
    return *answer;
  };
  // rootPath as JSON null means no site root.
  auto ok = call("read_relative_asset", {{"docPath", doc}, {"rel", "img/x.png"}, {"rootPath", nullptr}});
  EXPECT_TRUE(ok.first);
  EXPECT_EQ(ok.second, Json({{"mime", "image/png"}, {"base64", "iVBORw0K"}}));
  // A failed reply carries the message as a JSON string.
  auto refused = call("read_relative_script", {{"docPath", doc}, {"rel", "../../outside/secret.png"}});
  EXPECT_FALSE(refused.first);
  EXPECT_EQ(refused.second, Json(kEscapes));
  // site/index.html was granted only on the fixture's broker, not on state.broker, so this site
  // root is refused.
  auto granted = call("grant_relative_file", {{"docPath", doc}, {"rel", "../index.html"},
                                              {"rootPath", (site / "index.html").string()}});
  EXPECT_FALSE(granted.first);
  EXPECT_EQ(granted.second, Json("site root is not authorized; open it through Paperlark first"));
}

}  // namespace
}  // namespace paperlark
