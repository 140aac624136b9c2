/*
 * Runs the dialog commands through a CommandHost whose context points at a scripted FileDialogs,
 * so each command completes on the test thread and the test decides what the person picks or
 * whether the dialog throws. The tests check the filters built for open and save dialogs. They
 * check that a chosen path comes back canonical and is granted for later document commands, and
 * that empty, directory and missing choices are refused. They also check that startup paths that
 * can be granted are handed out one per call.
 */
#include "commands/dialogs/dialog_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "command_host.h"
#include "test_support.h"

namespace paperlark {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::CommandHost;
using testing::TempDir;
using testing::write_file;

// Stands in for the person at the dialog: answers with a prepared choice
// and remembers what it was shown.
class ScriptedDialogs : public FileDialogs {
 public:
  // The path the next dialog returns; when unset, the dialog answers as if the person cancelled.
  std::optional<std::string> choice;
  // When set, the dialog throws a runtime_error with this text instead of answering.
  std::optional<std::string> error;
  FileFilter shown_filter;
  std::optional<std::string> shown_name;
  int shown = 0;

  std::optional<std::string> choose_file_to_open(const FileFilter& filter) override {
    return answer(filter, std::nullopt);
  }
  std::optional<std::string> choose_file_to_save(const FileFilter& filter,
                                                 const std::optional<std::string>& default_name) override {
    return answer(filter, default_name);
  }

 private:
  // Used by both dialogs: it records the filter and default name (nullopt for open dialogs) before
  // throwing or answering, so a test can see what was shown even when the dialog fails.
  std::optional<std::string> answer(const FileFilter& filter, const std::optional<std::string>& name) {
    ++shown;
    shown_filter = filter;
    shown_name = name;
    if (error) throw std::runtime_error(*error);
    return choice;
  }
};

// The constructor points the host's context at the scripted dialogs, so every dialog command in
// these tests goes to person.
struct Dialogs : ::testing::Test {
  TempDir dir;
  CommandHost host;
  ScriptedDialogs person;
  Dialogs() { host.context.dialogs = &person; }
};

// Pins the open filter: 79 extensions, beginning with the Markdown and text kinds, with "makefile"
// at index 65, and ending with the 13 PDF, HTML, Word and image kinds.
TEST(DialogFilters, DocumentsAndSaveFilters) {
  FileFilter documents = open_dialog_filter();
  EXPECT_EQ(documents.name, "Documents");
  ASSERT_EQ(documents.extensions.size(), 79u);
  EXPECT_EQ(std::vector<std::string>(documents.extensions.begin(), documents.extensions.begin() + 4),
            (std::vector<std::string>{"md", "mdx", "markdown", "txt"}));
  EXPECT_EQ(documents.extensions[65], "makefile");
  EXPECT_EQ(std::vector<std::string>(documents.extensions.end() - 13, documents.extensions.end()),
            (std::vector<std::string>{"pdf", "html", "htm", "docx", "png", "jpg", "jpeg", "webp", "gif", "bmp", "svg",
                                      "ico", "avif"}));

  // Format lookup is case-sensitive: "MD" gets the generic 63-extension "Text and code" filter,
  // just like an absent format, and so does "pdf".
  struct Case {
    std::optional<std::string> format;
    const char* name;
    std::size_t count;
  } cases[] = {
      {"md", "Markdown", 3},     {"mdx", "Markdown", 3}, {"MD", "Text and code", 63},
      {"html", "HTML", 2},       {"docx", "Word", 1},    {"image", "Image", 4},
      {std::nullopt, "Text and code", 63}, {"pdf", "Text and code", 63},
  };
  for (const auto& c : cases) {
    FileFilter filter = save_dialog_filter(c.format);
    EXPECT_EQ(filter.name, c.name) << c.format.value_or("(none)");
    EXPECT_EQ(filter.extensions.size(), c.count) << c.format.value_or("(none)");
  }
  // The image save filter offers only four kinds, a subset of the image extensions the open filter
  // accepts.
  EXPECT_EQ(save_dialog_filter("image").extensions, (std::vector<std::string>{"png", "jpg", "jpeg", "webp"}));
}

TEST_F(Dialogs, OpenDialogGrantsTheChosenFile) {
  write_file(dir / "a.md", "# a");
  person.choice = (dir / "a.md").string();
  Answer answer = host.call("open_file_dialog");
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  // The answer is the canonical path, and the grant it carries is what lets read_document open the
  // file afterwards.
  EXPECT_EQ(answer.value, fs::canonical(dir / "a.md").string());
  EXPECT_EQ(person.shown_filter.name, "Documents");
  EXPECT_TRUE(host.call("read_document", {{"path", answer.value}}).ok);

  // Cancelling is a successful answer of null, not a failure.
  person.choice.reset();
  answer = host.call("open_file_dialog");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, nullptr);

  // A directory picked in the open dialog is refused with the broker's message.
  person.choice = dir.path().string();
  answer = host.call("open_file_dialog");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value, "path is not a file");

  // The dialog's own exception text is passed through unchanged as the failure value.
  person.error = "the chosen item is not a local file";
  answer = host.call("open_file_dialog");
  EXPECT_EQ(answer.value, "the chosen item is not a local file");
}

// The save target is built from the canonical directory plus the name, because fs::canonical
// throws for a file that does not exist yet.
TEST_F(Dialogs, SaveDialogGrantsATargetBeforeItExists) {
  person.choice = (dir / "draft.mdx").string();
  Answer answer = host.call("save_file_dialog", {{"defaultName", "Untitled.mdx"}, {"format", "mdx"}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  const std::string target = fs::canonical(dir.path()).string() + "/draft.mdx";
  EXPECT_EQ(answer.value, target);
  EXPECT_EQ(person.shown_filter.name, "Markdown");
  EXPECT_EQ(person.shown_name, "Untitled.mdx");
  EXPECT_FALSE(fs::exists(target));

  // Not readable until written; another new file there is not writable.
  EXPECT_EQ(host.call("read_document", {{"path", target}}).value["code"], "other");
  // A sibling file the person never chose has no grant, so writing it is refused.
  EXPECT_FALSE(host.call("write_document", {{"path", (dir / "other.mdx").string()}, {"content", "x"}}).ok);
  EXPECT_TRUE(host.call("write_document", {{"path", target}, {"content", "# hi"}}).ok);
  EXPECT_EQ(host.call("read_document", {{"path", target}}).value["content"], "# hi");

  // A null defaultName counts as absent, and with no format the generic filter is shown.
  answer = host.call("save_file_dialog", {{"defaultName", nullptr}});
  EXPECT_EQ(person.shown_filter.name, "Text and code");
  EXPECT_EQ(person.shown_name, std::nullopt);

  // Choices the save dialog cannot grant: an empty path, a directory, and a file under a missing
  // folder, the last failing with the system's error text.
  struct Case {
    std::string choice;
    const char* message;
  } cases[] = {
      {"", "empty path"},
      {dir.path().string(), "path is a directory"},
      {(dir / "missing" / "a.md").string(), "No such file or directory"},
  };
  for (const auto& c : cases) {
    person.choice = c.choice;
    EXPECT_EQ(host.call("save_file_dialog").value, c.message) << c.choice;
  }

  person.choice.reset();
  EXPECT_EQ(host.call("save_file_dialog").value, nullptr);
}

// The startup list holds a missing file, a directory and an empty string before the two real
// files. Those three are skipped, each real file is answered once in list order and granted, then
// null comes back and nothing is left pending.
TEST(InitialOpenPath, HandsOutEachGrantableStartupPathOnce) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  write_file(dir / "b.md", "b");
  write_file(dir / "c.md", "c");
  CommandHost host({(dir / "missing.md").string(), (dir / "folder").string(), "", (dir / "b.md").string(),
                    (dir / "c.md").string()});
  EXPECT_EQ(host.call("initial_open_path").value, fs::canonical(dir / "b.md").string());
  EXPECT_TRUE(host.call("read_document", {{"path", (dir / "b.md").string()}}).ok);
  EXPECT_EQ(host.call("initial_open_path").value, fs::canonical(dir / "c.md").string());
  EXPECT_EQ(host.call("initial_open_path").value, nullptr);
  EXPECT_EQ(host.state.pending.size(), 0u);
}

}  // namespace
}  // namespace paperlark
