// The paperlark-stream scheme: serves the bytes of binary documents (PDF,
// Word documents, images) named by a live stream token, whole or as one
// byte range. Read-only; a pure function from request to response, so the
// desktop layer only carries requests and responses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "contract/format_table.h"
#include "core/files/unique_fd.h"

namespace paperlark {

struct StreamRequest {
  std::string method;
  // The path of the request address (without query); the token with
  // leading "/" characters.
  std::string path;
  // Request headers as received; names compare without regard to ASCII case.
  std::vector<std::pair<std::string, std::string>> headers;
};

// The bytes of one response: a region of the file the request opened,
// read from that descriptor only when the engine asks for them, in pieces
// of the size it asks for. However many requests are open, the memory they
// hold is one piece each, not their files. Movable, not copyable; the
// descriptor closes with the body.
class StreamBody {
 public:
  StreamBody() = default;
  StreamBody(UniqueFd file, std::uint64_t offset, std::uint64_t length);

  // The body's length in bytes (0 for a response without one).
  std::uint64_t size() const { return length_; }
  // Bytes not yet handed out by read_some.
  std::uint64_t remaining() const { return length_ - done_; }

  // Reads the next bytes of the body, at most `capacity`, into `buffer`:
  // the count read, 0 once the whole body has been read. Throws
  // std::system_error with the system's text when reading fails, or
  // std::runtime_error when the file ends before the body does (it shrank
  // since the response's headers were made).
  std::size_t read_some(char* buffer, std::size_t capacity);

  // The whole body, read from its start; for small bodies and tests.
  std::string str() const;

 private:
  UniqueFd file_;
  std::uint64_t offset_ = 0;
  std::uint64_t length_ = 0;
  std::uint64_t done_ = 0;
};

struct StreamResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  StreamBody body;

  // The value of a header (exact name), or nullopt.
  std::optional<std::string> header(const std::string& name) const;
};

// What the handler needs from the rest of the host.
struct StreamSource {
  // The canonical path a live token names; nullopt for an unknown or
  // revoked token or when the lookup itself fails.
  std::function<std::optional<std::filesystem::path>(const std::string& token)> resolve;
  // The display form of a canonical path.
  std::function<std::string(const std::filesystem::path& canonical)> display_path;
  // The document format of a display path ("pdf", "docx", "image", ...).
  std::function<std::string(const std::string& display_path)> classify;
  // The image type of a display path by extension ("image/png"), or nullopt.
  std::function<std::optional<std::string>(const std::string& display_path)> image_type;
};

// The stream limits of the format table.
inline constexpr std::uint64_t kStreamDocumentLimit =
    *contract::formats::find_format(contract::formats::kPdf)->stream_limit;
inline constexpr std::uint64_t kStreamImageLimit =
    *contract::formats::find_format(contract::formats::kImage)->stream_limit;

// One inclusive byte range.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// Parses a Range header value against a file of `size` bytes. nullopt when
// the value is malformed or not satisfiable (several ranges, an empty file,
// a start at or past the end, numbers that do not fit 64 bits).
std::optional<ByteRange> parse_byte_range(const std::string& value, std::uint64_t size);

// The token named by a request path: leading "/" removed, surrounding white
// space trimmed, not percent-decoded.
std::string stream_token_from_path(const std::string& path);

class PathBroker;

// The running host's source: live stream tokens of `broker` (none when it is
// null), the document format classification and the image type table.
StreamSource broker_stream_source(PathBroker* broker);

// Answers one request. Never throws; every failure is a status with an
// empty body. The file is opened anew for each request; the response's
// body reads from that descriptor as it is consumed.
StreamResponse handle_stream_request(const StreamRequest& request, const StreamSource& source);

}  // namespace paperlark
