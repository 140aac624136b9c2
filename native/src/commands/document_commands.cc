#include "commands/document_commands.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

#include "core/app_state.h"
#include "core/text/base64.h"
#include "commands/broker_commands.h"
#include "core/files/document_format.h"
#include "core/files/file_replace.h"
#include "core/files/granted_file.h"
#include "core/files/path_broker.h"
#include "core/text/text_encoding.h"

namespace paperlark {

namespace {

// A failure of read_document: the {code, message} error object.
[[noreturn]] void fail_read(const std::string& code, const std::string& message) {
  throw CommandError{Json{{"code", code}, {"message", message}}};
}

// A failure while reading the file: "document_too_large" for the size
// limits, "io" for everything else.
struct ReadFailure {
  std::string message;
};

// The size of each read. Each piece is zero-filled just before the read
// fills it (a string cannot grow without initialising its bytes), which
// costs little while the piece is in the processor's cache, and looked at
// by `on_read` right after, while it still is.
constexpr std::size_t kReadPiece = 256 * 1024;

// Reads the whole file open at `fd` (`size_hint` bytes expected) straight
// into the string that is returned, calling `on_read` with the bytes so far
// after each read. A file that has grown past `limit` since its size was
// checked is refused with `too_large` all the same.
template <typename OnRead>
std::string read_bounded(int fd, std::uint64_t size_hint, std::uint64_t limit, const char* too_large,
                         OnRead&& on_read) {
  std::string bytes;
  // One byte more than expected: the read that finds the end of the file
  // needs room, and a file that grew shows up as filling it.
  bytes.reserve(static_cast<std::size_t>(std::min(size_hint, limit) + 1));
  while (true) {
    const std::size_t filled = bytes.size();
    if (filled == bytes.capacity()) {
      if (filled > limit) break;
      bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(filled * 2, limit + 1)));
    }
    const std::size_t piece = std::min(kReadPiece, bytes.capacity() - filled);
    bytes.resize(filled + piece);
    ssize_t got = ::read(fd, bytes.data() + filled, piece);
    bytes.resize(filled + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw ReadFailure{std::strerror(errno)};
    }
    if (got == 0) break;
    on_read(std::string_view(bytes));
  }
  if (bytes.size() > limit) throw ReadFailure{too_large};
  return bytes;
}

// A text document's bytes, decoded; they are scanned for decoding piece
// by piece during the read.
DecodedText read_text(int fd, std::uint64_t size_hint) {
  const char* too_large = "text document is too large to open safely";
  DocumentScan scan;
  std::string bytes =
      read_bounded(fd, size_hint, kTextReadLimit, too_large, [&](std::string_view filled) { scan.advance(filled); });
  return scan.decode(std::move(bytes));
}

struct ViewState {
  Json last_view = nullptr;
  Json view_meta = nullptr;
};

// The saved view of a document; none on any database failure.
ViewState saved_view_state(AppState& state, const std::string& display) {
  ViewState view;
  if (!state.db) return view;
  try {
    auto conn = state.db->lock();
    auto statement = conn->prepare("SELECT last_view, view_meta FROM recent_files WHERE path = ?1");
    statement.bind(1, display);
    if (statement.step()) {
      if (auto text = statement.column_optional_text(0)) view.last_view = *text;
      if (auto text = statement.column_optional_text(1)) view.view_meta = *text;
    }
  } catch (const std::exception&) {
    return ViewState{};
  }
  return view;
}

// The granted save target's canonical path: the bytes to write to.
std::string authorize_write(CommandContext& context, const std::string& path) {
  try {
    return authorize_save_target(broker_of(context), path).canonical;
  } catch (const CommandError&) {
    throw;
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

void replace_or_fail(const std::string& target, std::string_view bytes) {
  try {
    replace_file(target, bytes);
  } catch (const std::exception& e) {
    fail(e.what());
  }
}

}  // namespace

Json read_document(AppState& state, const std::string& path) {
  GrantedPath granted;
  try {
    granted = authorize_existing_file(state.broker, path);
  } catch (const std::exception& e) {
    fail_read("other", e.what());
  }
  const std::string& display = granted.display;
  const std::string format = document_format(display);
  if (format == "unknown") fail_read("unsupported_format", "unsupported file type; Paperlark does not open this format");

  Json content = "";
  std::string encoding = "UTF-8";
  bool lossy = false;
  FileFingerprint fingerprint;
  try {
    // Opened once, without following links; the checks and the reads below
    // all go through this descriptor.
    OpenedFile file;
    try {
      file = open_granted_file(granted);
    } catch (const BrokerError& e) {
      fail_read("other", e.what());
    } catch (const std::system_error& e) {
      throw ReadFailure{e.what()};
    }
    fingerprint = file_fingerprint_of(file.info);
    if (format == "image") {
      if (fingerprint.size > kImageReadLimit) throw ReadFailure{"image is too large to open through this build"};
      std::optional<std::string> mime = image_mime_type(display);
      if (!mime) throw ReadFailure{"unsupported image format"};
      std::string bytes = read_bounded(file.fd.get(), fingerprint.size, kImageReadLimit,
                                       "image is too large to open through this build", [](std::string_view) {});
      content = "data:" + *mime + ";base64," + base64_encode(bytes);
      encoding = "binary";
    } else if (format == "docx") {
      if (fingerprint.size > kWordReadLimit) throw ReadFailure{"Word document is too large to open through this build"};
    } else if (format != "pdf") {
      if (fingerprint.size > kTextReadLimit) throw ReadFailure{"text document is too large to open safely"};
      DecodedText text = read_text(file.fd.get(), fingerprint.size);
      content = std::move(text.text);
      encoding = std::move(text.encoding);
      lossy = text.lossy;
    }
  } catch (const ReadFailure& failure) {
    bool too_large = failure.message.find("too large") != std::string::npos;
    fail_read(too_large ? "document_too_large" : "io", failure.message);
  } catch (const std::exception& e) {
    fail_read("io", e.what());
  }

  Json stream_token = nullptr;
  if (format == "pdf" || format == "docx" || format == "image") {
    try {
      stream_token = state.broker.mint_stream_token(display);
    } catch (const std::exception& e) {
      fail_read("other", e.what());
    }
  }

  ViewState view = saved_view_state(state, display);
  Json record = Json::object();
  record["path"] = display;
  record["content"] = std::move(content);
  record["last_view"] = std::move(view.last_view);
  record["view_meta"] = std::move(view.view_meta);
  record["lossy"] = lossy;
  record["encoding"] = encoding;
  record["mtime_ms"] = fingerprint.mtime_ms;
  record["size"] = fingerprint.size;
  record["stream_token"] = std::move(stream_token);
  return record;
}

void register_document_commands(Dispatcher& dispatcher) {
  dispatcher.add({"read_document", {{"path", ArgType::String}}, [](const Args& args, CommandContext& context) {
                    if (context.state == nullptr) fail_read("other", "the path broker is not available");
                    return read_document(*context.state, args.str("path"));
                  }});

  dispatcher.add({"write_document",
                  {{"path", ArgType::String}, {"content", ArgType::String}, {"encoding", ArgType::OptionalString}},
                  [](const Args& args, CommandContext& context) -> Json {
                    std::string target = authorize_write(context, args.str("path"));
                    EncodedText encoded;
                    try {
                      encoded = encode_for_save(args.str("content"), args.optional_str("encoding"));
                    } catch (const std::exception& e) {
                      fail(e.what());
                    }
                    if (encoded.bytes.size() > kTextWriteLimit) fail("text document is too large to save safely");
                    replace_or_fail(target, encoded.bytes);
                    return encoded.encoding;
                  }});

  dispatcher.add({"write_document_base64",
                  {{"path", ArgType::String}, {"contentBase64", ArgType::String}},
                  [](const Args& args, CommandContext& context) -> Json {
                    std::string target = authorize_write(context, args.str("path"));
                    const std::string& text = args.str("contentBase64");
                    const char* too_large = "binary document is too large to save through this build";
                    if (text.size() > kBase64TextLimit) fail(too_large);
                    std::string bytes;
                    try {
                      bytes = base64_decode(text);
                    } catch (const std::exception& e) {
                      fail(e.what());
                    }
                    if (bytes.size() > kBinaryWriteLimit) fail(too_large);
                    replace_or_fail(target, bytes);
                    return nullptr;
                  }});

  dispatcher.add({"file_fingerprint", {{"path", ArgType::String}}, [](const Args& args, CommandContext& context) {
                    try {
                      OpenedFile file = open_granted_file(authorize_existing_file(broker_of(context), args.str("path")));
                      FileFingerprint fingerprint = file_fingerprint_of(file.info);
                      return Json{{"mtime_ms", fingerprint.mtime_ms}, {"size", fingerprint.size}};
                    } catch (const CommandError&) {
                      throw;
                    } catch (const std::exception& e) {
                      fail(e.what());
                    }
                  }});
}

}  // namespace paperlark
