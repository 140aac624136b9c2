/*
 * Answers paperlark-stream requests. handle checks the method, takes the token from the path,
 * resolves it through the StreamSource, looks its format up in the format table, then opens and
 * stats the file once. It builds a 200 response, or a 206 when a Range header is present, whose
 * StreamBody keeps that descriptor. The response builders share one set of cross-origin headers.
 * handle_stream_request wraps handle so that any exception becomes a bare status, and StreamBody
 * later reads the chosen region with pread as it is consumed.
 */
#include "core/stream/binary_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "core/files/document_format.h"
#include "core/files/granted_file.h"
#include "core/files/path_broker.h"
#include "core/text/ascii.h"

namespace paperlark {

namespace {

// Listed so that page scripts may read these headers of a cross-origin response.
constexpr const char* kExposeHeaders = "Accept-Ranges, Content-Length, Content-Range";

// Returns the first header whose name matches ignoring ASCII case, or null; its value is not
// trimmed.
const std::string* find_header(const StreamRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.headers)
    if (ascii_iequal(key, name)) return &value;
  return nullptr;
}

// Visible ASCII, space and tab: anything else cannot be a header value we
// read as text.
bool is_header_text(const std::string& value) {
  // Bytes are checked as unsigned, so any UTF-8 lead or continuation byte (0x80 and up) fails, as
  // does DEL.
  for (unsigned char c : value)
    if (!(c == '\t' || (c >= 0x20 && c < 0x7f))) return false;
  return true;
}

// Unsigned decimal with an optional leading "+"; nullopt on anything else
// or on overflow.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // This guarantees value * 10 + digit stays within UINT64_MAX; for example, a 21-digit number
    // fails here instead of wrapping.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// A response with no body, used for preflight answers and for every refusal.
StreamResponse status_only(int status) {
  StreamResponse r;
  r.status = status;
  r.headers = {{"Access-Control-Allow-Origin", "*"},
               {"Access-Control-Allow-Methods", "GET, HEAD, OPTIONS"},
               {"Access-Control-Allow-Headers", "Range"},
               {"Access-Control-Expose-Headers", kExposeHeaders}};
  return r;
}

StreamResponse unsatisfiable(std::uint64_t size) {
  StreamResponse r;
  r.status = 416;
  r.headers = {{"Content-Range", "bytes */" + std::to_string(size)},
               {"Access-Control-Allow-Origin", "*"},
               {"Access-Control-Expose-Headers", kExposeHeaders}};
  return r;
}

// The headers common to 200 and 206 responses; length is the body's length, not the file's.
StreamResponse with_content(int status, const std::string& type, std::uint64_t length) {
  StreamResponse r;
  r.status = status;
  r.headers = {{"Content-Type", type},
               {"Accept-Ranges", "bytes"},
               {"Content-Length", std::to_string(length)},
               {"Cache-Control", "no-store"},
               {"Access-Control-Allow-Origin", "*"},
               {"Access-Control-Expose-Headers", kExposeHeaders}};
  return r;
}

StreamResponse handle(const StreamRequest& request, const StreamSource& source) {
  // A preflight is answered before the token is examined, so it needs no valid token.
  if (request.method == "OPTIONS") return status_only(204);
  bool head = request.method == "HEAD";
  if (!head && request.method != "GET") return status_only(405);

  // A path of only slashes or white space gives an empty token and a 400.
  std::string token = stream_token_from_path(request.path);
  if (token.empty()) return status_only(400);

  std::optional<std::filesystem::path> path = source.resolve(token);
  if (!path) return status_only(403);

  std::string display = source.display_path(*path);
  std::string format = source.classify(display);
  // Only formats the table streams are served, each with its own limit.
  const contract::formats::Format* streamed = contract::formats::find_format(format);
  if (streamed == nullptr || !streamed->stream_limit) return status_only(415);
  // For formats marked mime_by_extension, the type comes from the display path's extension; a
  // missing type refuses the request with 415.
  std::optional<std::string> media =
      streamed->mime_by_extension ? source.image_type(display) : std::string(streamed->mime);
  if (!media) return status_only(415);
  const std::string type = *media;
  const std::uint64_t limit = *streamed->stream_limit;

  // The token's file is opened once, without following links: a link put in
  // place of the file or of one of its folders since the grant is refused,
  // not followed. Non-blocking so that a FIFO put there cannot stall the
  // reader. The checks and the reads below all use this descriptor.
  UniqueFd fd(open_without_links(path->string(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (!fd) return status_only(404);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return status_only(404);
  // Anything but a regular file (a directory, a FIFO, a device) is refused with the same status as
  // an oversized file.
  if (!S_ISREG(info.st_mode)) return status_only(413);
  std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
  if (size > limit) return status_only(413);

  if (const std::string* range_value = find_header(request, "Range")) {
    // A value with control or non-ASCII bytes is refused without a Content-Range header, unlike a
    // parse failure.
    if (!is_header_text(*range_value)) return status_only(416);
    std::optional<ByteRange> range = parse_byte_range(*range_value, size);
    if (!range) return unsatisfiable(size);
    // The range is inclusive, so 0-499 gives a length of 500.
    std::uint64_t length = range->end - range->start + 1;
    StreamResponse r = with_content(206, type, length);
    r.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->start) + "-" +
                                                std::to_string(range->end) + "/" + std::to_string(size));
    // A HEAD request drops fd here, closing the file before any read.
    if (head) return r;
    r.body = StreamBody(std::move(fd), range->start, length);
    return r;
  }

  StreamResponse r = with_content(200, type, size);
  if (head) return r;
  r.body = StreamBody(std::move(fd), 0, size);
  return r;
}

}  // namespace

StreamBody::StreamBody(UniqueFd file, std::uint64_t offset, std::uint64_t length)
    : file_(std::move(file)), offset_(offset), length_(length) {}

std::size_t StreamBody::read_some(char* buffer, std::size_t capacity) {
  // The cast cannot truncate because the minimum is at most capacity.
  std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, remaining()));
  if (want == 0) return 0;
  while (true) {
    // Reads at an absolute offset without moving a shared file position; each call continues where
    // done_ left off.
    ssize_t n = ::pread(file_.get(), buffer, want, static_cast<off_t>(offset_ + done_));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category());
    // A zero-byte read while bytes remain means the file is now shorter than the size taken at
    // stat time.
    if (n == 0) throw std::runtime_error("the file became shorter while it was being read");
    done_ += static_cast<std::uint64_t>(n);
    return static_cast<std::size_t>(n);
  }
}

std::string StreamBody::str() const {
  // Ignores done_: always reads from the body's start, independent of read_some.
  std::string bytes(static_cast<std::size_t>(length_), '\0');
  std::uint64_t got = 0;
  while (got < length_) {
    ssize_t n = ::pread(file_.get(), bytes.data() + got, static_cast<std::size_t>(length_ - got),
                        static_cast<off_t>(offset_ + got));
    if (n < 0 && errno == EINTR) continue;
    // On an error or end of file the loop stops, and the string is cut to what was read.
    if (n <= 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

std::optional<std::string> StreamResponse::header(const std::string& name) const {
  for (const auto& [key, value] : headers)
    if (key == name) return value;
  return std::nullopt;
}

std::optional<ByteRange> parse_byte_range(const std::string& value, std::uint64_t size) {
  constexpr std::string_view kUnit = "bytes=";
  // The unit is matched case-sensitively and with no white space allowed before the range.
  if (value.compare(0, kUnit.size(), kUnit) != 0) return std::nullopt;
  std::string_view range_set = std::string_view(value).substr(kUnit.size());
  // A multi-range request is refused rather than answered in part; an empty file can satisfy no
  // range.
  if (range_set.find(',') != std::string_view::npos || size == 0) return std::nullopt;
  std::size_t dash = range_set.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  std::string_view first = range_set.substr(0, dash);
  std::string_view second = range_set.substr(dash + 1);

  if (first.empty()) {
    // A suffix: the last n bytes.
    std::optional<std::uint64_t> count = parse_number(second);
    if (!count || *count == 0) return std::nullopt;
    // For a 1000-byte file, "-200" gives 800..999 and "-5000" gives 0..999.
    return ByteRange{*count >= size ? 0 : size - *count, size - 1};
  }
  std::optional<std::uint64_t> start = parse_number(first);
  if (!start || *start >= size) return std::nullopt;
  std::uint64_t end = size - 1;
  if (!second.empty()) {
    std::optional<std::uint64_t> given = parse_number(second);
    if (!given) return std::nullopt;
    // An end past the file is clamped: for a 1000-byte file, "500-2000" gives 500..999.
    if (*given < end) end = *given;
  }
  if (end < *start) return std::nullopt;
  return ByteRange{*start, end};
}

std::string stream_token_from_path(const std::string& path) {
  // The leading slashes are skipped first; white space is trimmed only after them.
  std::size_t begin = path.find_first_not_of('/');
  if (begin == std::string::npos) return {};
  constexpr const char* kSpace = " \t\r\n\v\f";
  std::size_t first = path.find_first_not_of(kSpace, begin);
  if (first == std::string::npos) return {};
  std::size_t last = path.find_last_not_of(kSpace);
  return path.substr(first, last - first + 1);
}

StreamSource broker_stream_source(PathBroker* broker) {
  StreamSource s;
  s.resolve = [broker](const std::string& token) -> std::optional<std::filesystem::path> {
    // With no broker, every token is unknown and the request is answered with 403.
    if (broker == nullptr) return std::nullopt;
    std::optional<std::string> canonical = broker->resolve_stream_token(token);
    if (!canonical) return std::nullopt;
    return std::filesystem::path(*canonical);
  };
  s.display_path = [](const std::filesystem::path& p) { return PathBroker::display_path(p.string()); };
  s.classify = [](const std::string& path) { return document_format(path); };
  s.image_type = [](const std::string& path) { return image_mime_type(path); };
  return s;
}

StreamResponse handle_stream_request(const StreamRequest& request, const StreamSource& source) {
  try {
    return handle(request, source);
  } catch (const std::bad_alloc&) {
    // Running out of memory anywhere in handling is answered with 404, not with the 403 used for
    // other exceptions.
    return status_only(404);
  } catch (const std::exception&) {
    // A failing token lookup is answered like an unknown token.
    return status_only(403);
  }
}

}  // namespace paperlark
