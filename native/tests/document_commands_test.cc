/*
 * Exercises the document commands through a command host. It covers reading granted files with
 * their saved view state, either whole or as a first part plus rest pieces, and classifying
 * formats by extension. It also covers size limits, writing text in a chosen encoding or from
 * base64, fingerprints, and replacing files through helper files. The Documents fixture pairs a
 * temporary folder with a host whose broker must grant a path before these commands read or write
 * it, and the tests pass the string the broker returns. A failure comes back as an Answer with ok
 * false, holding either a bare message or a code/message object.
 */
#include "commands/document_commands.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "core/text/base64.h"
#include "command_host.h"
#include "core/files/document_format.h"
#include "core/files/file_replace.h"
#include "core/text/text_rests.h"
#include "test_support.h"

namespace paperlark {
namespace {

namespace fs = std::filesystem;
using testing::Answer;
using testing::CommandHost;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The refusal text that read_document and file_fingerprint give for a path the broker never
// granted.
constexpr const char* kNotGranted = "path is not authorized; open it through Paperlark first";

struct Documents : ::testing::Test {
  TempDir dir;
  // The host owns the state, and the tests reach into its broker and database directly.
  CommandHost host;

  // Creates a file and grants it; returns its display path.
  std::string granted(const std::string& name, const std::string& bytes) {
    write_file(dir / name, bytes);
    // The broker's returned string is the path the tests hand to every later command.
    return host.state.broker.grant_existing((dir / name).string());
  }
  // A sparse file of exactly `size` bytes, granted.
  std::string granted_sparse(const std::string& name, std::uint64_t size) {
    write_file(dir / name, "");
    // resize_file grows the empty file without writing its bytes, so the limit cases can use sizes
    // in the hundreds of megabytes without filling the disk.
    fs::resize_file(dir / name, size);
    return host.state.broker.grant_existing((dir / name).string());
  }
  std::string save_target(const std::string& name) {
    // A write grant needs no existing file: cafe.txt, big.txt and fresh.md are created by their
    // first write.
    return host.state.broker.grant_for_write((dir / name).string());
  }
  // The {code, message} of a failed read_document.
  std::pair<std::string, std::string> read_failure(const std::string& path) {
    Answer answer = host.call("read_document", {{"path", path}});
    // If the read succeeds or its value is not an object, the pair holds an empty code and the
    // dumped value, so the comparison fails readably instead of throwing on missing keys.
    EXPECT_FALSE(answer.ok) << answer.value.dump();
    if (answer.ok || !answer.value.is_object()) return {"", answer.value.dump()};
    // The failure object carries exactly code and message, nothing more.
    EXPECT_EQ(answer.value.size(), 2u);
    return {answer.value["code"], answer.value["message"]};
  }
  std::vector<std::string> helper_files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      std::string name = entry.path().filename().string();
      // Helper files are recognized by the .pk- marker, which the backup name checked below
      // contains; an empty result means a replacement left nothing behind.
      if (name.find(".pk-") != std::string::npos) names.push_back(name);
    }
    return names;
  }
};

// The format follows only the last extension, ignoring case. Extensionless names and dotfiles
// count as text, a trailing dot or unlisted extension is unknown, and a dot in a folder name does
// not count.
TEST(DocumentFormat, ClassifiesByExtensionOnly) {
  struct Case {
    const char* path;
    const char* format;
  } cases[] = {
      {"/d/notes.md", "md"},        {"/d/report.MD", "md"},          {"/d/a.markdown", "md"},
      {"/d/post.mdx", "mdx"},       {"/d/Dockerfile", "txt"},        {"/d/LICENSE", "txt"},
      {"/d/.env", "txt"},           {"/d/.gitignore", "txt"},        {"/d/x.gitignore", "txt"},
      {"/d/build.Makefile", "txt"}, {"/d/a.PS1", "txt"},             {"/d/a.r", "txt"},
      {"/d/archive.tar.gz", "unknown"}, {"/d/notes.xyz", "unknown"}, {"/d/trailing.", "unknown"},
      {"/d/page.HTM", "html"},      {"/d/page.html", "html"},        {"/d/paper.pdf", "pdf"},
      {"/d/letter.docx", "docx"},   {"/d/letter.doc", "unknown"},    {"/d/icon.ico", "image"},
      {"/d/photo.JPEG", "image"},   {"/d/v.avif", "image"},          {"/d.md/file", "txt"},
      {"/d/bad.\xFF", "txt"},
  };
  // For example, in /d.md/file the .md belongs to the folder and file has no extension, so the
  // result is txt.
  for (const auto& c : cases) EXPECT_EQ(document_format(c.path), c.format) << c.path;

  const auto& text = text_extensions();
  // The text list is pinned by its count and both ends, so adding or reordering an extension must
  // update these checks.
  ASSERT_EQ(text.size(), 63u);
  EXPECT_EQ(text.front(), "txt");
  EXPECT_EQ(text.back(), "makefile");
  for (const auto& extension : text) EXPECT_EQ(document_format("a." + extension), "txt") << extension;

  // The MIME type comes from the extension regardless of case, and a non-image extension gives
  // nullopt.
  EXPECT_EQ(image_mime_type("a.svg"), "image/svg+xml");
  EXPECT_EQ(image_mime_type("a.JPG"), "image/jpeg");
  EXPECT_EQ(image_mime_type("a.ico"), "image/x-icon");
  EXPECT_EQ(image_mime_type("a.md"), std::nullopt);
}

TEST_F(Documents, ReadsTextWithItsViewState) {
  // The byte-order mark is kept in content, so size is 3 mark bytes plus the 8 bytes of "#
  // Notes\n", which gives 11.
  std::string path = granted("notes.md", "\xEF\xBB\xBF# Notes\n");
  {
    // View state lives in recent_files keyed by path, so a row written here is what read_document
    // reports back.
    auto conn = host.state.db->lock();
    auto insert = conn->prepare(
        "INSERT INTO recent_files (path, display_name, format, opened_at, last_view, view_meta) "
        "VALUES (?1, 'notes.md', 'md', 1, 'source', '{\"scroll\":3}')");
    // The row must hold the exact granted path for the lookup to match it.
    insert.bind(1, path).run();
  }
  Answer answer = host.call("read_document", {{"path", path}});
  ASSERT_TRUE(answer.ok) << answer.value.dump();
  const Json& record = answer.value;
  EXPECT_EQ(record["path"], path);
  EXPECT_EQ(record["content"], "\xEF\xBB\xBF# Notes\n");
  EXPECT_EQ(record["encoding"], "UTF-8");
  EXPECT_EQ(record["lossy"], false);
  EXPECT_EQ(record["last_view"], "source");
  EXPECT_EQ(record["view_meta"], "{\"scroll\":3}");
  EXPECT_EQ(record["size"], 11);
  EXPECT_EQ(record["stream_token"], nullptr);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // mtime_ms is the modification time in whole milliseconds, with the nanoseconds truncated.
  EXPECT_EQ(record["mtime_ms"], static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);

  // No saved view: both null.
  Answer plain = host.call("read_document", {{"path", granted("plain.txt", "caf\xE9 cr\xE8" "me br\xFB" "l\xE9" "e")}});
  ASSERT_TRUE(plain.ok);
  EXPECT_EQ(plain.value["last_view"], nullptr);
  EXPECT_EQ(plain.value["view_meta"], nullptr);
  // The lone high bytes are not valid UTF-8, so a legacy encoding is detected and content comes
  // back as UTF-8 text.
  EXPECT_EQ(plain.value["content"], "café crème brûlée");
}

// A large text asked for by its first part: whole first lines, then the
// decoded rest in pieces that add up to exactly the text read whole.
TEST_F(Documents, LargeTextComesAsFirstLinesAndRest) {
  std::string bytes;
  // Every line carries single high bytes and a CRLF, so the file is not UTF-8; lines are added
  // until the text passes 3 MiB.
  for (int i = 0; bytes.size() < (3u << 20); ++i) bytes += "ligne " + std::to_string(i) + " : caf\xE9 \x80\r\n";
  std::string path = granted("big.txt", bytes);
  Answer whole = host.call("read_document", {{"path", path}});
  ASSERT_TRUE(whole.ok) << whole.value.dump();
  // Without firstPart, the whole text arrives at once and no rest token is made.
  EXPECT_EQ(whole.value["rest_token"], nullptr);
  EXPECT_NE(whole.value["encoding"], "UTF-8");
  const std::string text = whole.value["content"];

  Answer first = host.call("read_document", {{"path", path}, {"firstPart", 1000}});
  ASSERT_TRUE(first.ok) << first.value.dump();
  std::string joined = first.value["content"];
  // The first part stays within firstPart bytes and is cut after a whole line, so it ends in CRLF.
  ASSERT_LE(joined.size(), 1000u);
  EXPECT_EQ(joined.substr(joined.size() - 2), "\r\n");
  const std::string token = first.value["rest_token"];
  // A null offset asks for the first piece; each answer's next is passed back, and a null next
  // marks the last piece.
  Json offset = nullptr;
  int pieces = 0;
  for (;; ++pieces) {
    Answer piece = host.call("read_document_rest", {{"token", token}, {"offset", offset}});
    ASSERT_TRUE(piece.ok) << piece.value.dump();
    joined += piece.value["text"].get<std::string>();
    offset = piece.value["next"];
    if (offset.is_null()) break;
  }
  EXPECT_GE(pieces, 3);
  // The first part plus the pieces equals the text read whole, so no byte is lost or repeated at
  // any cut.
  EXPECT_EQ(joined, text);
  // The rest is dropped once taken; an unknown token is refused alike.
  for (const Json& args : {Json{{"token", token}}, Json{{"token", "text-nothing"}}}) {
    Answer gone = host.call("read_document_rest", args);
    EXPECT_FALSE(gone.ok);
    EXPECT_EQ(gone.value, "the rest of this document is no longer available");
  }
  // A text within the first part comes whole.
  Answer small = host.call("read_document", {{"path", granted("small.txt", "one\ntwo\n")}, {"firstPart", 1000}});
  // Text that fits within firstPart comes whole with no rest token.
  EXPECT_EQ(small.value["content"], "one\ntwo\n");
  EXPECT_EQ(small.value["rest_token"], nullptr);
}

TEST(TextRests, PiecesEndAtLinesOrCharacters) {
  struct Case {
    std::string text;
    std::size_t from, max, end;
  } cases[] = {
      {"ab\ncd\nef", 0, 7, 6},                   // after the last line break in range
      {"ab\ncd\nef", 0, 20, 8},                  // the whole rest
      {"abcdef", 1, 3, 4},                         // no break: at the limit
      {"a\xC3\xA9\xC3\xA9" "b", 0, 2, 1},         // not inside a character
      {"abc\r\ndef", 0, 4, 3},                    // not between CR and LF
      {"\xE2\x82\xAC\xE2\x82\xAC", 0, 1, 3},    // less than a character: the whole one
  };
  // piece_end(text, from, max) gives where a piece of at most max bytes from from should end. For
  // "abc\r\ndef" with max 4, the end would fall between CR and LF, so it steps back to 3. When max
  // is shorter than one character, the whole character is taken so each piece makes progress.
  for (const Case& c : cases) EXPECT_EQ(piece_end(c.text, c.from, c.max), c.end) << c.text;

  // TextRests holds at most kKept rests; keeping one more drops the oldest, so the count stays at
  // kKept and the first token stops answering.
  TextRests rests;
  std::string first = rests.keep("one");
  for (std::size_t i = 0; i < TextRests::kKept; ++i) rests.keep("more");
  EXPECT_EQ(rests.kept(), TextRests::kKept);
  EXPECT_FALSE(rests.piece(first, 0, 10));  // the oldest went
}

TEST_F(Documents, BinaryDocumentsGetStreamTokens) {
  std::string pdf = granted("paper.pdf", "%PDF-1.7");
  Answer first = host.call("read_document", {{"path", pdf}});
  Answer second = host.call("read_document", {{"path", pdf}});
  ASSERT_TRUE(first.ok && second.ok);
  // A PDF's bytes are not inlined: content is empty and the file is reached through its stream
  // token.
  EXPECT_EQ(first.value["content"], "");
  EXPECT_EQ(first.value["encoding"], "UTF-8");
  std::string old_token = first.value["stream_token"];
  std::string new_token = second.value["stream_token"];
  // Each read issues a new token and the broker forgets the earlier one, so only the latest
  // resolves.
  EXPECT_NE(old_token, new_token);
  EXPECT_EQ(host.state.broker.resolve_stream_token(old_token), std::nullopt);
  EXPECT_EQ(host.state.broker.resolve_stream_token(new_token), pdf);

  Answer image = host.call("read_document", {{"path", granted("dot.png", std::string("\x89PNG\r\n\x1a\n", 8))}});
  ASSERT_TRUE(image.ok);
  // Images come inline as a base64 data URI, with encoding "binary", and they get a stream token
  // as well.
  EXPECT_EQ(image.value["content"], "data:image/png;base64,iVBORw0KGgo=");
  EXPECT_EQ(image.value["encoding"], "binary");
  EXPECT_TRUE(image.value["stream_token"].is_string());

  Answer word = host.call("read_document", {{"path", granted("letter.docx", "PK")}});
  ASSERT_TRUE(word.ok);
  EXPECT_EQ(word.value["content"], "");
  // Word files come with empty content, but size still reports the file's 2 bytes.
  EXPECT_EQ(word.value["size"], 2);
}

TEST_F(Documents, ReadFailuresCarryTheirCodes) {
  write_file(dir / "secret.md", "x");
  // Both an ungranted existing file and an absent file fail with the code "other".
  EXPECT_EQ(read_failure((dir / "secret.md").string()), std::make_pair(std::string("other"), std::string(kNotGranted)));
  EXPECT_EQ(read_failure((dir / "missing.md").string()).first, "other");

  // A granted file that is then removed fails in the broker too.
  std::string gone = granted("gone.md", "x");
  fs::remove(gone);
  // Once the granted file is removed, the message is the system's error text.
  EXPECT_EQ(read_failure(gone), std::make_pair(std::string("other"), std::string("No such file or directory")));

  std::string odd = granted("notes.xyz", "x");
  fs::permissions(odd, fs::perms::none);  // not even readable: classified first
  EXPECT_EQ(read_failure(odd), std::make_pair(std::string("unsupported_format"),
                                              std::string("unsupported file type; Paperlark does not open this format")));
}

// Each limit admits a file of exactly its size and refuses one byte more with document_too_large;
// huge.pdf shows PDFs are not held to the Word limit.
TEST_F(Documents, SizeLimitsAreInclusive) {
  struct Case {
    const char* name;
    std::uint64_t size;
    const char* message;  // nullptr: opens
  } cases[] = {
      {"at.txt", kTextReadLimit, nullptr},
      {"over.txt", kTextReadLimit + 1, "text document is too large to open safely"},
      {"at.docx", kWordReadLimit, nullptr},
      {"over.docx", kWordReadLimit + 1, "Word document is too large to open through this build"},
      {"over.bmp", kImageReadLimit + 1, "image is too large to open through this build"},
      {"huge.pdf", kWordReadLimit + 1, nullptr},
  };
  for (const auto& c : cases) {
    std::string path = granted_sparse(c.name, c.size);
    if (c.message == nullptr) {
      Answer answer = host.call("read_document", {{"path", path}});
      EXPECT_TRUE(answer.ok) << c.name;
      EXPECT_EQ(answer.value["size"], c.size) << c.name;
    } else {
      EXPECT_EQ(read_failure(path), std::make_pair(std::string("document_too_large"), std::string(c.message)));
    }
    // Removing each sparse file keeps the cases from piling up on disk.
    fs::remove(path);
  }
  // The limits are pinned to their byte values, so a change to any constant surfaces here.
  EXPECT_EQ(kTextReadLimit, 20971520u);
  EXPECT_EQ(kImageReadLimit, 52428800u);
  EXPECT_EQ(kWordReadLimit, 157286400u);

  // Text written: measured after encoding.
  std::string target = save_target("big.txt");
  // Exactly kTextWriteLimit ASCII bytes still saves.
  Answer at = host.call("write_document", {{"path", target}, {"content", std::string(kTextWriteLimit, 'a')}});
  EXPECT_TRUE(at.ok) << at.value.dump();
  EXPECT_EQ(fs::file_size(target), kTextWriteLimit);
  // In UTF-16LE each of the kTextWriteLimit/2 'a's takes two bytes, which already reaches the
  // limit, and é adds two more. So the encoded text is over the limit although the UTF-8 input is
  // about half of it.
  Answer over = host.call("write_document",
                          {{"path", target}, {"content", std::string(kTextWriteLimit / 2, 'a') + "\xC3\xA9"},
                           {"encoding", "UTF-16LE"}});
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.value, "text document is too large to save safely");
  // The refused save leaves the previous file intact.
  EXPECT_EQ(fs::file_size(target), kTextWriteLimit);
}

TEST_F(Documents, WritesInTheRequestedEncoding) {
  std::string target = save_target("cafe.txt");
  Answer answer = host.call("write_document", {{"path", target}, {"content", "café"}, {"encoding", "windows-1252"}});
  ASSERT_TRUE(answer.ok);
  // The answer is the encoding actually used.
  EXPECT_EQ(answer.value, "windows-1252");
  EXPECT_EQ(read_file(target), "caf\xE9");

  answer = host.call("write_document", {{"path", target}, {"content", "日本"}, {"encoding", "windows-1252"}});
  // windows-1252 cannot hold these characters, so the text is saved as UTF-8 and the answer says
  // so.
  EXPECT_EQ(answer.value, "UTF-8");
  EXPECT_EQ(read_file(target), "日本");

  answer = host.call("write_document", {{"path", target}, {"content", "x"}, {"encoding", " no-such-thing "}});
  EXPECT_FALSE(answer.ok);
  // The name is trimmed before lookup, as the message shows, and an unknown name fails without
  // touching the file.
  EXPECT_EQ(answer.value, "unknown text encoding: no-such-thing");
  EXPECT_EQ(read_file(target), "日本");

  // Opened and saved unchanged: the same bytes.
  const std::string utf16 = std::string("\xFF\xFE" "h\0i\0\r\0\n\0", 10);
  std::string path = granted("wide.txt", utf16);
  Answer read = host.call("read_document", {{"path", path}});
  ASSERT_TRUE(read.ok);
  EXPECT_EQ(read.value["encoding"], "UTF-16LE");
  EXPECT_EQ(read.value["content"], "hi\r\n");
  Answer saved = host.call("write_document", {{"path", path}, {"content", read.value["content"]},
                                              {"encoding", read.value["encoding"]}});
  EXPECT_EQ(saved.value, "UTF-16LE");
  EXPECT_EQ(read_file(path), utf16);

  // Nothing outside a granted save target is written.
  Answer denied = host.call("write_document", {{"path", (dir / "other.txt").string()}, {"content", "x"}});
  // A file granted by grant_existing, such as wide.txt, is writable too, but an ungranted path is
  // refused with a message different from read's, and nothing is created.
  EXPECT_FALSE(denied.ok);
  EXPECT_EQ(denied.value, "path is not authorized; choose it through Paperlark first");
  EXPECT_FALSE(fs::exists(dir / "other.txt"));
}

TEST_F(Documents, WritesBase64) {
  std::string target = save_target("image.png");
  // Empty base64 is valid and creates an empty file.
  EXPECT_TRUE(host.call("write_document_base64", {{"path", target}, {"contentBase64", ""}}).ok);
  EXPECT_TRUE(fs::exists(target));
  EXPECT_EQ(fs::file_size(target), 0u);

  std::string bytes("\x89PNG\r\n\x1a\n\0\xFF", 10);
  Answer answer = host.call("write_document_base64", {{"path", target}, {"contentBase64", base64_encode(bytes)}});
  EXPECT_TRUE(answer.ok);
  // Success carries a null value.
  EXPECT_EQ(answer.value, nullptr);
  EXPECT_EQ(read_file(target), bytes);

  // Bad length, padding in the middle, repeated padding groups and a character outside the
  // alphabet must all be refused, each with a string message.
  for (const char* malformed : {"abc", "ab=c", "a*cd", "ab==cd==", "YR=="}) {
    Answer bad = host.call("write_document_base64", {{"path", target}, {"contentBase64", malformed}});
    EXPECT_FALSE(bad.ok) << malformed;
    EXPECT_TRUE(bad.value.is_string());
  }
  // Refused decodes write nothing, so the file keeps the last good bytes.
  EXPECT_EQ(read_file(target), bytes);
}

TEST_F(Documents, FingerprintOfGrantedFilesOnly) {
  std::string path = granted("a.md", "12345");
  Answer answer = host.call("file_fingerprint", {{"path", path}});
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(answer.value["size"], 5);
  EXPECT_GT(answer.value["mtime_ms"].get<std::int64_t>(), 1'600'000'000'000);

  // A file dated before 1970 reports 0.
  struct timespec times[2] = {{-86400, 0}, {-86400, 0}};
  // Both access and modification times are set to a point before the epoch.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(host.call("file_fingerprint", {{"path", path}}).value["mtime_ms"], 0);

  write_file(dir / "b.md", "x");
  Answer denied = host.call("file_fingerprint", {{"path", (dir / "b.md").string()}});
  EXPECT_FALSE(denied.ok);
  // file_fingerprint refuses ungranted paths with the same text as read_document.
  EXPECT_EQ(denied.value, kNotGranted);
}

TEST_F(Documents, ReplacementLeavesNoHelpersAndKeepsPermissions) {
  struct Case {
    const char* name;
    fs::perms mode;
  } cases[] = {{"private.md", fs::perms(0600)}, {"run.sh", fs::perms(0755)}};
  for (const auto& c : cases) {
    std::string path = granted(c.name, "old");
    // The mode is changed after granting, so the write has to carry it over to the replaced file.
    fs::permissions(path, c.mode);
    ASSERT_TRUE(host.call("write_document", {{"path", path}, {"content", "new"}}).ok);
    EXPECT_EQ(read_file(path), "new");
    // The replaced file keeps 0600 or 0755 instead of a new file's default mode.
    EXPECT_EQ(fs::status(path).permissions(), c.mode) << c.name;
  }
  // A new file is created with the usual permissions.
  std::string fresh = save_target("fresh.md");
  ASSERT_TRUE(host.call("write_document", {{"path", fresh}, {"content", "x"}}).ok);
  // umask can only be read by setting it, so it is set to 0 and restored at once; a new file then
  // has 0666 less the mask, for example 0644 under 022.
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(static_cast<mode_t>(fs::status(fresh).permissions()), 0666 & ~mask);
  // No temporary or backup file remains after any of the writes.
  EXPECT_EQ(helper_files(), std::vector<std::string>{});
  // The backup is a hidden sibling made of a dot, the name, .pk-bak- and the process id, for
  // example .fresh.md.pk-bak-1234 in the same folder.
  EXPECT_EQ(backup_path_for(fresh), (dir.path() / (".fresh.md.pk-bak-" + std::to_string(::getpid()))).string());
}

TEST_F(Documents, FailedReplacementKeepsTheOldContent) {
  std::string path = granted("notes.md", "old content");

  // The disk fills up while the new content is written (the file size limit
  // makes the write fail the same way).
  auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  // Lowering RLIMIT_FSIZE to 64 KiB makes the 256 KiB write fail with EFBIG. SIGXFSZ is ignored
  // first because by default it would end the test process.
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  rlimit small = previous;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The limit and the handler are restored before any expectation runs.
  Answer full = host.call("write_document", {{"path", path}, {"content", std::string(256 * 1024, 'x')}});
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);
  EXPECT_FALSE(full.ok);
  // The message is the system error text, while the old content stays and no helper is left.
  EXPECT_EQ(full.value, "File too large");
  EXPECT_EQ(read_file(path), "old content");
  EXPECT_EQ(helper_files(), std::vector<std::string>{});

  // The temporary name is taken by a folder.
  fs::create_directory(temporary_path_for(path));
  // With a folder at the temporary name, the write fails with EISDIR text and the target is
  // unchanged.
  Answer blocked = host.call("write_document", {{"path", path}, {"content", "new"}});
  EXPECT_EQ(blocked.value, "Is a directory");
  EXPECT_EQ(read_file(path), "old content");
  // The folder is removed so the next case starts with the name free.
  fs::remove(temporary_path_for(path));

  // A link planted under the temporary name is removed, never followed.
  write_file(dir / "elsewhere.txt", "untouched");
  fs::create_symlink(dir / "elsewhere.txt", temporary_path_for(path));
  Answer planted = host.call("write_document", {{"path", path}, {"content", "new"}});
  EXPECT_TRUE(planted.ok) << planted.value.dump();
  // The link's target is untouched, yet the write still succeeds through a fresh temporary file.
  EXPECT_EQ(read_file(dir / "elsewhere.txt"), "untouched");
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(helper_files(), std::vector<std::string>{});

  // A folder the user may not write to (permissions bind only non-root users).
  if (::geteuid() != 0) {
    fs::create_directory(dir / "locked");
    write_file(dir / "locked" / "a.md", "old");
    // The file is granted while its folder is still writable, and then mode 0555 stops anything
    // from being created beside a.md.
    std::string locked = host.state.broker.grant_existing((dir / "locked" / "a.md").string());
    fs::permissions(dir / "locked", fs::perms(0555));
    Answer denied = host.call("write_document", {{"path", locked}, {"content", "new"}});
    // The write fails with EACCES text, and a.md keeps its old content.
    EXPECT_EQ(denied.value, "Permission denied");
    EXPECT_EQ(read_file(locked), "old");
  }
}

}  // namespace
}  // namespace paperlark
