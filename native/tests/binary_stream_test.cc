/*
 * Tests handle_stream_request, which answers token-addressed GET, HEAD and OPTIONS requests with
 * file bytes, byte ranges, content types and CORS headers. The Files fixture maps tokens to real
 * files in a temporary folder and builds a StreamSource whose resolve, display_path, classify and
 * image_type lambdas the handler calls back into. The tests check range parsing case by case,
 * whole-file and HEAD headers, bodies streamed lazily from the opened file, failure statuses,
 * tokens from a live PathBroker, and random input.
 */
#include "core/stream/binary_stream.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/files/path_broker.h"
#include "test_support.h"

namespace paperlark {
namespace {

using testing::TempDir;
using testing::write_file;

// Tokens backed by real files in a temporary folder.
struct Files {
  TempDir dir;
  // Token to file path. Tests also insert entries directly to point at removed files or folders.
  std::map<std::string, std::filesystem::path> tokens;

  // Writes the file, then registers the token. Reusing a token overwrites its path.
  void add(const std::string& token, const std::string& name, const std::string& bytes) {
    write_file(dir / name, bytes);
    tokens[token] = dir / name;
  }

  // The lambdas capture `this`, so the returned source must not outlive the Files object. Copies
  // of the source still read this object's map.
  StreamSource source() {
    StreamSource s;
    s.resolve = [this](const std::string& token) -> std::optional<std::filesystem::path> {
      auto it = tokens.find(token);
      if (it == tokens.end()) return std::nullopt;
      return it->second;
    };
    s.display_path = [](const std::filesystem::path& p) { return p.string(); };
    // Extensions are compared case-sensitively. ".xcf" counts as an image, but image_type gives it
    // no MIME type, which FailureStatuses expects to be answered with 415.
    s.classify = [](const std::string& path) -> std::string {
      std::string ext = std::filesystem::path(path).extension().string();
      if (ext == ".pdf") return "pdf";
      if (ext == ".docx") return "docx";
      if (ext == ".png" || ext == ".jpg" || ext == ".xcf") return "image";
      if (ext == ".md") return "md";
      return "unknown";
    };
    s.image_type = [](const std::string& path) -> std::optional<std::string> {
      std::string ext = std::filesystem::path(path).extension().string();
      if (ext == ".png") return "image/png";
      if (ext == ".jpg") return "image/jpeg";
      return std::nullopt;
    };
    return s;
  }
};

// Sends no headers at all unless a Range value is given.
StreamResponse get(StreamSource& source, const std::string& path, std::optional<std::string> range = {},
                   const std::string& method = "GET") {
  StreamRequest request{method, path, {}};
  if (range) request.headers.emplace_back("Range", *range);
  return handle_stream_request(request, source);
}

TEST(BinaryStream, RangeCases) {
  Files files;
  files.add("stream-ten", "ten.pdf", "0123456789");
  files.add("stream-empty", "empty.pdf", "");
  // Non-ASCII bytes come back unchanged.
  files.add("stream-bytes", "bytes.pdf", std::string("\xff\xfe\x00\x80\xc3\xa9", 6));
  StreamSource source = files.source();

  struct Case {
    const char* token;
    const char* range;
    int status;
    const char* content_range;  // nullptr: no such header
    std::string body;
  };
  const Case cases[] = {
      {"stream-ten", "bytes=0-0", 206, "bytes 0-0/10", "0"},
      {"stream-ten", "bytes=5-", 206, "bytes 5-9/10", "56789"},
      {"stream-ten", "bytes=-3", 206, "bytes 7-9/10", "789"},
      {"stream-ten", "bytes=-30", 206, "bytes 0-9/10", "0123456789"},
      {"stream-ten", "bytes=-10", 206, "bytes 0-9/10", "0123456789"},
      {"stream-ten", "bytes=0-99999", 206, "bytes 0-9/10", "0123456789"},
      {"stream-ten", "bytes=9-9", 206, "bytes 9-9/10", "9"},
      {"stream-ten", "bytes=+2-+4", 206, "bytes 2-4/10", "234"},
      {"stream-ten", "bytes=-+2", 206, "bytes 8-9/10", "89"},
      {"stream-ten", "bytes=0-18446744073709551615", 206, "bytes 0-9/10", "0123456789"},
      {"stream-ten", "bytes=10-20", 416, "bytes */10", ""},
      {"stream-ten", "bytes=4-3", 416, "bytes */10", ""},
      {"stream-ten", "bytes=0-1,4-5", 416, "bytes */10", ""},
      {"stream-ten", "Bytes=0-1", 416, "bytes */10", ""},
      {"stream-ten", "bytes =0-1", 416, "bytes */10", ""},
      {"stream-ten", "bytes= 0-1", 416, "bytes */10", ""},
      {"stream-ten", "bytes=-", 416, "bytes */10", ""},
      {"stream-ten", "bytes=-0", 416, "bytes */10", ""},
      {"stream-ten", "bytes=", 416, "bytes */10", ""},
      {"stream-ten", "bytes=5", 416, "bytes */10", ""},
      {"stream-ten", "bytes=+-5", 416, "bytes */10", ""},
      {"stream-ten", "bytes=++1-2", 416, "bytes */10", ""},
      {"stream-ten", "bytes=--5", 416, "bytes */10", ""},
      {"stream-ten", "bytes=1-2-3", 416, "bytes */10", ""},
      {"stream-ten", "bytes=0x1-2", 416, "bytes */10", ""},
      {"stream-ten", "bytes=18446744073709551616-", 416, "bytes */10", ""},
      {"stream-ten", "bytes=0-18446744073709551616", 416, "bytes */10", ""},
      {"stream-ten", "bytes=-99999999999999999999999", 416, "bytes */10", ""},
      // Not header text at all: status-only answer without Content-Range.
      {"stream-ten", "bytes=0-1\x80", 416, nullptr, ""},
      {"stream-ten", "bytes=0-1\n", 416, nullptr, ""},
      {"stream-empty", "bytes=0-0", 416, "bytes */0", ""},
      {"stream-empty", "bytes=-1", 416, "bytes */0", ""},
      {"stream-bytes", "bytes=1-4", 206, "bytes 1-4/6", std::string("\xfe\x00\x80\xc3", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.token) + " " + c.range);
    StreamResponse r = get(source, std::string("/") + c.token, std::string(c.range));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.header("Content-Range"), c.content_range ? std::optional<std::string>(c.content_range)
                                                          : std::nullopt);
    EXPECT_EQ(r.body.str(), c.body);
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "*");
    // Successful ranges carry the full content headers. A 416 with Content-Range has no
    // Content-Length. A 416 without one, from a value that is not header text, gets the general
    // failure header set instead.
    if (c.status == 206) {
      EXPECT_EQ(r.header("Content-Length"), std::to_string(c.body.size()));
      // The pdf classification maps to application/pdf.
      EXPECT_EQ(r.header("Content-Type"), "application/pdf");
      EXPECT_EQ(r.header("Accept-Ranges"), "bytes");
      EXPECT_EQ(r.header("Cache-Control"), "no-store");
    } else if (c.content_range == nullptr) {
      EXPECT_EQ(r.header("Access-Control-Allow-Methods"), "GET, HEAD, OPTIONS");
    } else {
      EXPECT_EQ(r.header("Content-Length"), std::nullopt);
      EXPECT_EQ(r.header("Access-Control-Expose-Headers"), "Accept-Ranges, Content-Length, Content-Range");
    }
  }
}

TEST(BinaryStream, WholeFilesHeadAndHeaders) {
  Files files;
  files.add("stream-pdf", "doc.pdf", "%PDF-1.7 body");
  files.add("stream-empty", "empty.pdf", "");
  files.add("stream-png", "pic.png", std::string("\x89PNG\r\n\x1a\n", 8));
  files.add("stream-docx", "letter.docx", "PK..");
  StreamSource source = files.source();

  StreamResponse whole = get(source, "/stream-pdf");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body.str(), "%PDF-1.7 body");
  // Compared as a vector, so the header order is checked too. Content-Length 13 is the length of
  // "%PDF-1.7 body" (8 + 1 + 4).
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Content-Type", "application/pdf"},
      {"Accept-Ranges", "bytes"},
      {"Content-Length", "13"},
      {"Cache-Control", "no-store"},
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Expose-Headers", "Accept-Ranges, Content-Length, Content-Range"}};
  EXPECT_EQ(whole.headers, expected);

  // HEAD reports the same headers, including the full length, but sends no body.
  StreamResponse head = get(source, "/stream-pdf", std::nullopt, "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers, expected);
  EXPECT_EQ(head.body.size(), 0u);

  // Range 2-5 is inclusive, so 5-2+1 = 4 bytes.
  StreamResponse head_range = get(source, "/stream-pdf", "bytes=2-5", "HEAD");
  EXPECT_EQ(head_range.status, 206);
  EXPECT_EQ(head_range.header("Content-Length"), "4");
  EXPECT_EQ(head_range.header("Content-Range"), "bytes 2-5/13");
  EXPECT_EQ(head_range.body.size(), 0u);

  StreamResponse empty = get(source, "/stream-empty");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.header("Content-Length"), "0");

  EXPECT_EQ(get(source, "/stream-png").header("Content-Type"), "image/png");
  EXPECT_EQ(get(source, "/stream-docx").header("Content-Type"),
            "application/vnd.openxmlformats-officedocument.wordprocessingml.document");

  // The token is the path without its leading slashes and white space; the
  // header name is matched without regard to case.
  StreamRequest odd{"GET", "///  stream-pdf \t", {{"rAnGe", "bytes=0-3"}}};
  // "///  stream-pdf \t" resolves to token "stream-pdf". "bytes=0-3" returns four bytes.
  StreamResponse r = handle_stream_request(odd, source);
  EXPECT_EQ(r.status, 206);
  EXPECT_EQ(r.body.str(), "%PDF");

  // Every request reads the file anew.
  write_file(files.dir / "doc.pdf", "changed");
  // The rewrite shows that no earlier read is cached.
  EXPECT_EQ(get(source, "/stream-pdf").body.str(), "changed");
}

// Bodies are read from the opened file as they are consumed, in pieces no
// larger than the reader asks for, never gathered whole.
TEST(BinaryStream, BodiesAreReadFromTheOpenedFileAsConsumed) {
  Files files;
  // 1 MiB of random bytes with a fixed seed, so a failure reproduces.
  std::string bytes(1 << 20, '\0');
  std::mt19937 rng(5);
  for (char& c : bytes) c = static_cast<char>(rng());
  files.add("stream-big", "big.pdf", bytes);
  StreamSource source = files.source();

  // The buffer has 16 bytes of slack past the requested size. The loop stops when read_some
  // returns 0.
  auto drain = [](StreamBody& body, std::size_t piece) {
    std::string out;
    std::vector<char> buffer(piece + 16);
    while (std::size_t n = body.read_some(buffer.data(), piece)) {
      EXPECT_LE(n, piece);
      out.append(buffer.data(), n);
    }
    return out;
  };
  StreamResponse whole = get(source, "/stream-big");
  ASSERT_EQ(whole.status, 200);
  // size() gives the full length before any byte is read.
  EXPECT_EQ(whole.body.size(), bytes.size());
  EXPECT_EQ(drain(whole.body, 8192), bytes);
  EXPECT_EQ(whole.body.remaining(), 0u);

  // Range 1000-70999 covers 70000 bytes, matching substr(1000, 70000).
  StreamResponse range = get(source, "/stream-big", "bytes=1000-70999");
  ASSERT_EQ(range.status, 206);
  // The name now leads to other bytes: the response keeps reading the file
  // it opened and checked.
  write_file(files.dir / "big.pdf.new", "replacement");
  // rename swaps the directory entry only. The response reads the file it already opened, not the
  // new one under that name.
  std::filesystem::rename(files.dir / "big.pdf.new", files.dir / "big.pdf");
  EXPECT_EQ(drain(range.body, 777), bytes.substr(1000, 70000));

  // A file that shrinks under a response fails the read instead of ending
  // the body early as if it were whole.
  files.add("stream-shrinks", "shrinks.pdf", bytes);
  StreamResponse shrinking = get(source, "/stream-shrinks");
  ASSERT_EQ(shrinking.status, 200);
  char buffer[4096];
  ASSERT_EQ(shrinking.body.read_some(buffer, sizeof buffer), sizeof buffer);
  // After 4096 bytes have been read, the file is cut to 10000 bytes, fewer than the length the
  // body promised. The drain must throw rather than return a short body.
  std::filesystem::resize_file(files.dir / "shrinks.pdf", 10000);
  EXPECT_THROW(drain(shrinking.body, sizeof buffer), std::runtime_error);
}

TEST(BinaryStream, FailureStatuses) {
  Files files;
  files.add("stream-pdf", "doc.pdf", "%PDF");
  files.add("stream-md", "notes.md", "# hi");
  files.add("stream-xcf", "layers.xcf", "gimp");
  files.add("stream-gone", "gone.pdf", "x");
  // The token stays in the map after its file is removed, which the table expects as 404.
  std::filesystem::remove(files.dir / "gone.pdf");
  std::filesystem::create_directory(files.dir / "folder.pdf");
  files.tokens["stream-folder"] = files.dir / "folder.pdf";
  // One byte over the limit, as a sparse file.
  std::filesystem::path big = files.dir / "big.pdf";
  write_file(big, "");
  // Documents and images have separate size limits. Each file is one byte over its own limit, so
  // both give 413.
  std::filesystem::resize_file(big, kStreamDocumentLimit + 1);
  files.tokens["stream-big"] = big;
  std::filesystem::path big_png = files.dir / "big.png";
  write_file(big_png, "");
  std::filesystem::resize_file(big_png, kStreamImageLimit + 1);
  files.tokens["stream-bigpng"] = big_png;
  StreamSource source = files.source();

  struct Case {
    const char* method;
    const char* path;
    int status;
  };
  // OPTIONS answers 204 for any path, even an empty one. Method names are matched
  // case-sensitively, so "get" gives 405. An empty token gives 400. A trailing slash stays in the
  // token, making it unknown, so it gives 403. Unsupported kinds give 415.
  const Case cases[] = {
      {"OPTIONS", "/anything-at-all", 204},
      {"OPTIONS", "", 204},
      {"POST", "/stream-pdf", 405},
      {"PUT", "/stream-pdf", 405},
      {"get", "/stream-pdf", 405},
      {"GET", "/", 400},
      {"GET", "", 400},
      {"GET", "/  ", 400},
      {"GET", "/stream-unknown", 403},
      {"GET", "/stream-pdf/", 403},
      {"HEAD", "/stream-unknown", 403},
      {"GET", "/stream-md", 415},
      {"GET", "/stream-xcf", 415},
      {"GET", "/stream-gone", 404},
      {"HEAD", "/stream-gone", 404},
      {"GET", "/stream-folder", 413},
      {"GET", "/stream-big", 413},
      {"GET", "/stream-bigpng", 413},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    StreamResponse r = get(source, c.path, std::nullopt, c.method);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.body.size(), 0u);
    // Every case here returns these same four CORS headers, in this order, with an empty body.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Access-Control-Allow-Origin", "*"},
        {"Access-Control-Allow-Methods", "GET, HEAD, OPTIONS"},
        {"Access-Control-Allow-Headers", "Range"},
        {"Access-Control-Expose-Headers", "Accept-Ranges, Content-Length, Content-Range"}};
    EXPECT_EQ(r.headers, expected);
  }

  // A lookup that throws (a failed lock) is answered like an unknown token.
  StreamSource failing = source;
  failing.resolve = [](const std::string&) -> std::optional<std::filesystem::path> {
    throw std::runtime_error("path broker lock poisoned");
  };
  EXPECT_EQ(get(failing, "/stream-pdf").status, 403);
}

TEST(BinaryStream, TokensOfTheRunningBroker) {
  TempDir dir;
  write_file(dir / "doc.pdf", "%PDF-1.7");
  write_file(dir / "pic.PNG", "png bytes");
  write_file(dir / "notes.md", "# notes");
  PathBroker broker;
  // Each file is granted before a token is minted for it.
  for (const char* name : {"doc.pdf", "pic.PNG", "notes.md"}) broker.grant_existing((dir / name).string());
  StreamSource source = broker_stream_source(&broker);

  std::string first = broker.mint_stream_token((dir / "doc.pdf").string());
  EXPECT_EQ(get(source, "/" + first).body.str(), "%PDF-1.7");
  // Reading the file again replaces its token; revoking ends the new one.
  std::string second = broker.mint_stream_token((dir / "doc.pdf").string());
  EXPECT_EQ(get(source, "/" + first).status, 403);
  EXPECT_EQ(get(source, "/" + second, "bytes=1-3").body.str(), "PDF");
  // Revocation is keyed by the display form of the canonical path.
  broker.revoke(PathBroker::display_path(std::filesystem::canonical(dir / "doc.pdf").string()));
  EXPECT_EQ(get(source, "/" + second).status, 403);

  // The upper-case ".PNG" still maps to image/png through the broker's source.
  StreamResponse image = get(source, "/" + broker.mint_stream_token((dir / "pic.PNG").string()));
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(image.header("Content-Type"), "image/png");
  EXPECT_EQ(get(source, "/" + broker.mint_stream_token((dir / "notes.md").string())).status, 415);

  // With no broker, every token is answered 403.
  StreamSource none = broker_stream_source(nullptr);
  EXPECT_EQ(get(none, "/" + second).status, 403);
}

TEST(BinaryStream, RandomRequestsNeverCrash) {
  Files files;
  files.add("stream-pdf", "doc.pdf", "0123456789abcdef");
  StreamSource source = files.source();
  // The complete set of statuses any request may produce.
  const std::set<int> statuses = {200, 204, 206, 400, 403, 404, 405, 413, 415, 416};
  std::mt19937_64 rng(20261215);
  // Lengths run from 0 to max_len. An empty alphabet means any byte value.
  auto random_bytes = [&](std::size_t max_len, const std::string& alphabet) {
    std::string s(rng() % (max_len + 1), '\0');
    for (char& c : s) c = alphabet.empty() ? static_cast<char>(rng() & 0xff) : alphabet[rng() % alphabet.size()];
    return s;
  };
  const std::string range_alphabet = "bytes=-+,0123456789 \t";
  const char* methods[] = {"GET", "HEAD", "OPTIONS", "DELETE", ""};
  for (int i = 0; i < 20000; ++i) {
    StreamRequest request;
    request.method = methods[rng() % 5];
    // Every third request uses the valid path. The rest are random, drawn from arbitrary bytes
    // when i is odd and path-like characters when i is even.
    request.path = (i % 3 == 0) ? "/stream-pdf" : random_bytes(48, i % 2 ? "" : "/stream-pdf \t");
    // Every fourth Range value is raw random bytes. The others start with "bytes=" followed by
    // range-like characters.
    std::string range = (i % 4 == 0) ? random_bytes(40, "") : "bytes=" + random_bytes(30, range_alphabet);
    request.headers.emplace_back("Range", range);
    StreamResponse r = handle_stream_request(request, source);
    ASSERT_TRUE(statuses.count(r.status)) << r.status;
    if (r.status == 206 && request.method == "GET") {
      ASSERT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));
      // The parsed end is inclusive, so the expected body is end - start + 1 bytes from the
      // 16-byte file.
      std::optional<ByteRange> parsed = parse_byte_range(range, 16);
      ASSERT_TRUE(parsed);
      ASSERT_EQ(r.body.str(), std::string("0123456789abcdef").substr(parsed->start, parsed->end - parsed->start + 1));
    }
  }
}

}  // namespace
}  // namespace paperlark
