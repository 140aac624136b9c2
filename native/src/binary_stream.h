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

namespace paperlark {

struct StreamRequest {
  std::string method;
  // The path of the request address (without query); the token with
  // leading "/" characters.
  std::string path;
  // Request headers as received; names compare without regard to ASCII case.
  std::vector<std::pair<std::string, std::string>> headers;
};

// Bytes read for one response. Allocated uninitialised and handed on whole,
// so large bodies are neither zero-filled nor copied.
class StreamBody {
 public:
  StreamBody() = default;
  explicit StreamBody(std::size_t size);
  std::size_t size() const { return size_; }
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  // Gives up ownership; free the result with delete[].
  char* release();
  std::string str() const { return std::string(data_.get(), size_); }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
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
// empty body. The file is opened and read anew for each request.
StreamResponse handle_stream_request(const StreamRequest& request, const StreamSource& source);

}  // namespace paperlark
