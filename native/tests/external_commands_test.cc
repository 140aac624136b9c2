/*
 * Tests the commands that hand work to the desktop: opening links, revealing and editing files,
 * reading the clipboard, listing sibling images and listing fonts. They run against FakeDesktop,
 * which records each request in calls instead of acting on it. Each test starts from a canonical
 * temporary root with a pics folder that holds a granted a.png, an ungranted secret.png and a link
 * to a file outside pics. A PathBroker that initially knows only a.png decides what is allowed.
 * Refusals are read as exception messages through failure_of, and an empty calls list shows that
 * nothing reached the desktop.
 */
#include "commands/external/external_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "commands/external/external_rules.h"
#include "command_host.h"
#include "core/desktop_services.h"
#include "core/files/path_broker.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace paperlark {
namespace {

using testing::TempDir;
using testing::write_file;

// Stands in for the desktop: records what would have been started and
// serves a prepared clipboard.
class FakeDesktop : public DesktopServices {
 public:
  // Each request is recorded as a verb and its argument, so tests compare the whole sequence in
  // order.
  void open_uri(const std::string& uri) override { calls.push_back("open " + uri); }
  void show_item(const std::string& path) override { calls.push_back("show " + path); }
  void launch_image_editor(const std::string& path) override {
    // It throws before recording, so a failed launch adds no edit entry.
    if (editor_fails) throw std::runtime_error("Failed to execute child process (No such file or directory)");
    calls.push_back("edit " + path);
  }
  // Clipboard and font queries return whatever the test stored in the fields below.
  std::vector<std::string> clipboard_files() override { return files; }
  std::optional<std::string> clipboard_bitmap() override { return bitmap; }
  std::optional<std::string> clipboard_text() override { return text; }
  std::vector<std::string> installed_font_names() override { return fonts; }

  std::vector<std::string> calls;
  bool editor_fails = false;
  std::vector<std::string> files;
  std::optional<std::string> bitmap;
  std::optional<std::string> text;
  std::vector<std::string> fonts;
};

using testing::failure_of;

// The same refusal text the document commands use for ungranted paths.
const std::string kNotAuthorized = "path is not authorized; open it through Paperlark first";

class ExternalCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resolving links in the temporary path makes the expected paths match the resolved paths the
    // commands pass on.
    root = fs::canonical(tmp.path());
    fs::create_directories(root / "pics" / "sub");
    write_file(root / "pics" / "a.png", "a");
    write_file(root / "pics" / "secret.png", "s");
    write_file(root / "outside.png", "o");
    // link-out.png sits inside pics but points to the ungranted outside.png.
    fs::create_symlink(root / "outside.png", root / "pics" / "link-out.png");
    image = (root / "pics" / "a.png").string();
    broker.grant_existing(image);
  }

  TempDir tmp;
  fs::path root;
  std::string image;
  PathBroker broker;
  FakeDesktop desktop;
};

TEST_F(ExternalCommandsTest, OpenExternalPassesOnlyWebAndMailLinks) {
  // Leading spaces are dropped and the scheme matched regardless of case, while the URI passed on
  // keeps its case.
  open_external(desktop, "  HTTPS://Example.com/A");
  // mailto: with nothing after it is still let through.
  open_external(desktop, "mailto:");
  // The last entry is 29 bytes long, so it keeps its embedded NUL and the text after it, and it is
  // refused too.
  const std::string refused[] = {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "../a.png",
                                 std::string("https://a.example\0file:///etc", 29)};
  for (const std::string& url : refused)
    EXPECT_EQ(failure_of([&] { open_external(desktop, url); }), kExternalLinkBlocked) << url;
  EXPECT_EQ(desktop.calls, (std::vector<std::string>{"open HTTPS://Example.com/A", "open mailto:"}));
}

TEST_F(ExternalCommandsTest, RevealAndEditTakeOnlyGrantedFiles) {
  using Command = std::function<void(const std::string&)>;
  const Command commands[] = {
      [&](const std::string& p) { reveal_in_file_explorer(broker, desktop, p); },
      [&](const std::string& p) { edit_image_external(broker, desktop, p); },
  };
  // Refused inputs are an ungranted sibling, the same reached through .., a link to an ungranted
  // file, a folder, a path with an embedded NUL, and URI strings treated as paths that do not
  // exist.
  const std::pair<std::string, std::string> refused[] = {
      {(root / "pics" / "secret.png").string(), kNotAuthorized},
      {(root / "pics" / "sub" / ".." / "secret.png").string(), kNotAuthorized},
      {(root / "pics" / "link-out.png").string(), kNotAuthorized},
      {(root / "pics").string(), "path is not a file"},
      {image + std::string("\0/../secret.png", 15), "Invalid argument"},
      {"file://" + image, "No such file or directory"},
      {"javascript:alert(1)", "No such file or directory"},
  };
  for (const Command& command : commands) {
    for (const auto& [path, message] : refused) EXPECT_EQ(failure_of([&] { command(path); }), message) << path;
  }
  // No refused input reached the desktop.
  EXPECT_TRUE(desktop.calls.empty());

  // A granted file reached through ".." or a link is shown by its own path.
  fs::create_symlink(image, root / "alias.png");
  reveal_in_file_explorer(broker, desktop, (root / "pics" / "sub" / ".." / "a.png").string());
  edit_image_external(broker, desktop, (root / "alias.png").string());
  // Both commands pass the resolved granted path, not the spelling they were given.
  EXPECT_EQ(desktop.calls, (std::vector<std::string>{"show " + image, "edit " + image}));

  desktop.editor_fails = true;
  EXPECT_EQ(failure_of([&] { edit_image_external(broker, desktop, image); }),
            "Failed to execute child process (No such file or directory)");
}

TEST_F(ExternalCommandsTest, ClipboardFilesAreGrantedInOrder) {
  write_file(root / "b.txt", "b");
  desktop.files = {(root / "b.txt").string(), (root / "pics").string(), (root / "gone.md").string(),
                   (root / "outside.png").string()};
  desktop.text = "ignored";
  // root/clip is where a clipboard image would go; files take precedence here.
  Json content = read_clipboard_content(broker, desktop, root / "clip");
  // The folder and the missing entry are dropped, and the rest keep clipboard order and become
  // granted; text is ignored while files are present.
  EXPECT_EQ(content, Json({{"kind", "files"},
                           {"paths", {(root / "b.txt").string(), (root / "outside.png").string()}}}));
  EXPECT_TRUE(broker.is_granted((root / "outside.png").string()));
}

TEST_F(ExternalCommandsTest, ClipboardFallsThroughToBitmapTextAndEmpty) {
  desktop.files = {(root / "pics").string()};  // a folder cannot be granted
  // Files that cannot be granted, with no bitmap or text, give "empty".
  EXPECT_EQ(read_clipboard_content(broker, desktop, root / "clip"), Json({{"kind", "empty"}}));

  const unsigned char pixel[] = {10, 20, 30};
  desktop.bitmap = dib_from_pixels(1, 1, 3, 3, pixel);
  desktop.text = "text too";
  // A bitmap beats text: each call saves a new clipboard-*.bmp, converted from the DIB, in the
  // given folder, creating nested folders.
  Json first = read_clipboard_content(broker, desktop, root / "clip" / "nested");
  Json second = read_clipboard_content(broker, desktop, root / "clip" / "nested");
  ASSERT_EQ(first["kind"], "image");
  ASSERT_EQ(second["kind"], "image");
  const std::string path = first["path"];
  EXPECT_NE(path, second["path"].get<std::string>());
  EXPECT_EQ(fs::path(path).parent_path(), root / "clip" / "nested");
  EXPECT_TRUE(fs::path(path).filename().string().starts_with("clipboard-"));
  EXPECT_EQ(fs::path(path).extension(), ".bmp");
  EXPECT_EQ(testing::read_file(path), *bmp_from_dib(*desktop.bitmap));
  // The saved image is granted, so authorizing it does not throw.
  EXPECT_NO_THROW(broker.authorize_existing(path));

  desktop.bitmap = std::string(39, '\0');  // not a bitmap: ignored
  EXPECT_EQ(read_clipboard_content(broker, desktop, root / "clip"), Json({{"kind", "text"}, {"text", "text too"}}));
  // Text is cut at its first NUL, so text that starts with NUL counts as empty.
  desktop.text = std::string("cut\0here", 8);
  EXPECT_EQ(read_clipboard_content(broker, desktop, root / "clip")["text"], "cut");
  desktop.text = std::string("\0rest", 5);
  EXPECT_EQ(read_clipboard_content(broker, desktop, root / "clip"), Json({{"kind", "empty"}}));

  write_file(root / "blocker", "");  // the image folder cannot be made
  desktop.bitmap = dib_from_pixels(1, 1, 3, 3, pixel);
  // The image folder's path runs through a regular file, so creating it fails with ENOTDIR text.
  EXPECT_EQ(failure_of([&] { read_clipboard_content(broker, desktop, root / "blocker" / "clip"); }),
            "Not a directory");
}

TEST_F(ExternalCommandsTest, SiblingImagesInNaturalOrder) {
  for (const char* name : {"A10.png", "a2.jpg", "notes.md", "img02.gif", "img2.webp"}) write_file(root / "pics" / name, "x");
  fs::create_directories(root / "pics" / "dir.png");
  fs::create_symlink(root / "pics" / "a2.jpg", root / "pics" / "same.jpg");  // resolves to a2.jpg again
  fs::create_symlink(root / "pics" / "missing.png", root / "pics" / "dangling.png");
  const fs::path pics = root / "pics";
  std::vector<std::string> expected;
  for (const char* name : {"a.png", "a2.jpg", "A10.png", "img2.webp", "img02.gif", "secret.png"})
    expected.push_back((pics / name).string());
  // The folder's images come in natural order regardless of case: a2 sorts before A10, and img2
  // before img02. Folders, non-images, dangling links and links to an already listed file or out
  // of the folder are left out.
  EXPECT_EQ(list_sibling_images(broker, image), expected);
  // Every listed image is granted, which includes secret.png.
  for (const std::string& path : expected) EXPECT_TRUE(broker.is_granted(path)) << path;
  EXPECT_FALSE(broker.is_granted((root / "outside.png").string()));
  EXPECT_FALSE(broker.is_granted((pics / "notes.md").string()));

  const std::pair<std::string, std::string> refused[] = {
      {(root / "outside.png").string(), kNotAuthorized},
      {(pics / "sub" / ".." / ".." / "outside.png").string(), kNotAuthorized},
      {pics.string(), "path is not a file"},
      {image + std::string("\0x", 2), "Invalid argument"},
      {"data:image/png;base64,AAAA", "No such file or directory"},
  };
  // A broker with no grants refuses even the folder of a.png.
  PathBroker fresh;
  for (const auto& [path, message] : refused)
    EXPECT_EQ(failure_of([&] { list_sibling_images(fresh, path); }), message) << path;
}

TEST_F(ExternalCommandsTest, SystemFontsAreTheDesktopsFamilies) {
  desktop.fonts = {"Nimbus Roman Bold", "Nimbus Roman", "DejaVu Sans Mono", "Caf\xE9 Sans"};
  // The results are family names, sorted and without duplicates, so "Nimbus Roman Bold" does not
  // appear separately, and an invalid byte becomes U+FFFD.
  EXPECT_EQ(list_system_fonts(desktop),
            (std::vector<std::string>{"Caf\xEF\xBF\xBD Sans", "DejaVu Sans Mono", "Nimbus Roman"}));
}

}  // namespace
}  // namespace paperlark
