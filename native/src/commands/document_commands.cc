#include "commands/document_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

#include "app_state.h"
#include "base64.h"
#include "commands/broker_commands.h"
#include "contract/host_contract.h"
#include "document_format.h"
#include "file_replace.h"
#include "path_broker.h"
#include "text_encoding.h"

namespace paperlark {

namespace {

namespace errors = contract::errors;
namespace formats = contract::formats;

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

// Reads the whole file (`size_hint` bytes expected) straight into the
// string that is returned, calling `on_read` with the bytes so far after
// each read. A file that has grown past `limit` since its size was
// checked is refused with `too_large` all the same.
template <typename OnRead>
std::string read_bounded(const std::string& path, std::uint64_t size_hint, std::uint64_t limit, const char* too_large,
                         OnRead&& on_read) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw ReadFailure{std::strerror(errno)};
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
      int error = errno;
      ::close(fd);
      throw ReadFailure{std::strerror(error)};
    }
    if (got == 0) break;
    on_read(std::string_view(bytes));
  }
  ::close(fd);
  if (bytes.size() > limit) throw ReadFailure{too_large};
  return bytes;
}

// A text document's bytes, decoded; they are scanned for decoding piece
// by piece during the read.
DecodedText read_text(const std::string& path, std::uint64_t size_hint, const formats::Format& format) {
  const std::string too_large(format.too_large);
  DocumentScan scan;
  std::string bytes = read_bounded(path, size_hint, *format.read_limit, too_large.c_str(),
                                   [&](std::string_view filled) { scan.advance(filled); });
  return scan.decode(std::move(bytes));
}

// Text and images are read whole, so the table must bound them.
static_assert([] {
  for (const auto& format : formats::kFormats)
    if ((format.text_like || format.name == formats::kImage) && !format.read_limit) return false;
  return true;
}());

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

std::string authorize_write(CommandContext& context, const std::string& path) {
  try {
    return broker_of(context).authorize_for_write(path);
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
  std::string display;
  try {
    display = state.broker.authorize_existing(path);
  } catch (const std::exception& e) {
    fail(errors::kOther, e.what());
  }
  const std::string format = document_format(display);
  const formats::Format* info = formats::find_format(format);
  if (info == nullptr) fail(errors::kUnsupportedFormat, "unsupported file type; Paperlark does not open this format");

  Json content = "";
  std::string encoding = "UTF-8";
  bool lossy = false;
  FileFingerprint fingerprint;
  try {
    try {
      fingerprint = file_fingerprint_of(display);
    } catch (const std::system_error& e) {
      throw ReadFailure{e.what()};
    }
    // Every limit is checked before anything is read; PDF has none here
    // (its bytes are streamed, and the stream scheme has its own).
    if (info->read_limit && fingerprint.size > *info->read_limit) throw ReadFailure{std::string(info->too_large)};
    if (format == formats::kImage) {
      std::optional<std::string> mime = image_mime_type(display);
      if (!mime) throw ReadFailure{"unsupported image format"};
      const std::string too_large(info->too_large);
      std::string bytes =
          read_bounded(display, fingerprint.size, *info->read_limit, too_large.c_str(), [](std::string_view) {});
      content = "data:" + *mime + ";base64," + base64_encode(bytes);
      encoding = "binary";
    } else if (info->text_like) {
      DecodedText text = read_text(display, fingerprint.size, *info);
      content = std::move(text.text);
      encoding = std::move(text.encoding);
      lossy = text.lossy;
    }
  } catch (const ReadFailure& failure) {
    bool too_large = failure.message.find("too large") != std::string::npos;
    fail(too_large ? errors::kDocumentTooLarge : errors::kIo, failure.message);
  } catch (const std::exception& e) {
    fail(errors::kIo, e.what());
  }

  // Streamed formats are fetched through the stream scheme by token.
  Json stream_token = nullptr;
  if (info->stream_limit) {
    try {
      stream_token = state.broker.mint_stream_token(display);
    } catch (const std::exception& e) {
      fail(errors::kOther, e.what());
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
  namespace read_doc = contract::read_document;
  dispatcher.add(read_doc::command([](const Args& args, CommandContext& context) -> Json {
    if (context.state == nullptr) fail(errors::kOther, "the path broker is not available");
    return read_document(*context.state, args[read_doc::kPath]);
  }));

  namespace write_text = contract::write_document;
  dispatcher.add(write_text::command([](const Args& args, CommandContext& context) -> Json {
    std::string target = authorize_write(context, args[write_text::kPath]);
    EncodedText encoded;
    try {
      encoded = encode_for_save(args[write_text::kContent], args[write_text::kEncoding]);
    } catch (const std::exception& e) {
      fail(e.what());
    }
    if (encoded.bytes.size() > kTextWriteLimit) fail("text document is too large to save safely");
    replace_or_fail(target, encoded.bytes);
    return encoded.encoding;
  }));

  namespace write_base64 = contract::write_document_base64;
  dispatcher.add(write_base64::command([](const Args& args, CommandContext& context) -> Json {
    std::string target = authorize_write(context, args[write_base64::kPath]);
    const std::string& text = args[write_base64::kContentBase64];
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
  }));

  namespace fingerprint = contract::file_fingerprint;
  dispatcher.add(fingerprint::command([](const Args& args, CommandContext& context) -> Json {
    try {
      std::string display = broker_of(context).authorize_existing(args[fingerprint::kPath]);
      FileFingerprint facts = file_fingerprint_of(display);
      return Json{{"mtime_ms", facts.mtime_ms}, {"size", facts.size}};
    } catch (const CommandError&) {
      throw;
    } catch (const std::exception& e) {
      fail(e.what());
    }
  }));
}

}  // namespace paperlark
