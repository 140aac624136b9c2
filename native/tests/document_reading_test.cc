// read_document on text files larger than one read: the file is read in
// pieces of 256 KiB and each piece is checked for UTF-8 as it arrives.
#include <gtest/gtest.h>

#include <string>

#include "command_host.h"
#include "test_support.h"

namespace paperlark {
namespace {

using testing::Answer;
using testing::CommandHost;
using testing::TempDir;
using testing::write_file;

constexpr std::size_t kPiece = 256 * 1024;

struct DocumentReading : ::testing::Test {
  TempDir dir;
  CommandHost host;

  Answer read(const std::string& name, const std::string& bytes) {
    write_file(dir / name, bytes);
    std::string path = host.state.broker.grant_existing((dir / name).string());
    return host.call("read_document", {{"path", path}});
  }
};

// ASCII text of `size` bytes with `sequence` starting `before` bytes
// ahead of the end of each of the first three pieces.
std::string straddling(const std::string& sequence, std::size_t before, std::size_t size) {
  std::string text(size, 'x');
  for (std::size_t k = 1; k <= 3; ++k) text.replace(k * kPiece - before, sequence.size(), sequence);
  return text;
}

TEST_F(DocumentReading, SequencesAcrossReadsStayWhole) {
  const std::size_t size = 3 * kPiece + 1000;
  struct Case {
    std::string sequence;
    std::size_t before;
  } cases[] = {
      {"\xC3\xA9", 1}, {"\xE2\x82\xAC", 1}, {"\xE2\x82\xAC", 2}, {"\xF0\x9F\x98\x80", 1},
      {"\xF0\x9F\x98\x80", 2}, {"\xF0\x9F\x98\x80", 3}, {"\xF0\x9F\x98\x80", 4},
  };
  for (const auto& c : cases) {
    std::string text = straddling(c.sequence, c.before, size);
    Answer answer = read("notes.md", text);
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value["encoding"], "UTF-8") << c.before;
    EXPECT_EQ(answer.value["lossy"], false);
    EXPECT_TRUE(answer.value["content"] == text) << c.sequence.size() << " bytes, " << c.before << " before the edge";
  }

  // Malformed where a read ends: a lead byte whose continuation does not
  // come, a stray continuation byte, and a sequence cut off at the end of
  // the file. None may pass for clean UTF-8.
  const std::string broken[] = {
      straddling("\xE2\x82" "x", 1, size),
      straddling("x\x82", 1, size),
      straddling("\xC3\xA9", 1, size) + "\xF0\x9F\x98",
  };
  for (const auto& bytes : broken) {
    Answer answer = read("broken.md", bytes);
    ASSERT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_FALSE(answer.value["encoding"] == "UTF-8" && answer.value["lossy"] == false);
  }
}

// A legacy file whose first non-ASCII byte comes several reads in.
TEST_F(DocumentReading, LegacyTextAfterLongAsciiStretches) {
  std::string paragraph =
      "Le caf\xE9 de la gare ouvre \xE0 sept heures. Les habitu\xE9s y prennent un croissant \x96 et en \xE9t\xE9, "
      "la terrasse d\xE9" "borde jusqu'\xE0 la fontaine. Prix : 3 \x80.\n";
  std::string expected_paragraph =
      "Le café de la gare ouvre à sept heures. Les habitués y prennent un croissant – et en été, "
      "la terrasse déborde jusqu'à la fontaine. Prix : 3 €.\n";
  std::string ascii(2 * kPiece + 17, 'a');
  std::string bytes = ascii, expected = ascii;
  for (int k = 0; k < 3000; ++k) {
    bytes += paragraph;
    expected += expected_paragraph;
  }
  Answer answer = read("lettre.txt", bytes);
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  EXPECT_EQ(answer.value["encoding"], "windows-1252");
  EXPECT_EQ(answer.value["lossy"], false);
  EXPECT_TRUE(answer.value["content"] == expected);
  EXPECT_EQ(answer.value["size"], bytes.size());
}

}  // namespace
}  // namespace paperlark
