#include "commands/document_commands.h"

#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <system_error>

#include "commands/broker_commands.h"
#include "contract/host_contract.h"
#include "core/app_state.h"
#include "core/files/bounded_read.h"
#include "core/files/document_format.h"
#include "core/files/file_replace.h"
#include "core/files/granted_file.h"
#include "core/files/path_broker.h"
#include "core/store/library_store.h"
#include "core/text/base64.h"
#include "core/text/text_encoding.h"
#include "core/text/text_rests.h"

namespace paperlark {

namespace {

namespace errors = contract::errors;
namespace formats = contract::formats;

constexpr std::chrono::milliseconds kViewLookupWait{500};

// The size of each piece of a kept rest: small enough that encoding,
// copying and parsing it never holds up the page for a frame, large enough
// that a 20 MiB text arrives in a few dozen calls.
constexpr std::size_t kRestPiece = 1 << 20;

// A failure before the file is read: "document_too_large" for the size
// limits, "io" for everything else.
struct ReadFailure {
  std::string message;
};

// A text document's bytes, read from the open descriptor and decoded; they
// are scanned for decoding piece by piece during the read.
DecodedText read_text(int fd, std::uint64_t size_hint, const formats::Format& format) {
  DocumentScan scan;
  std::string bytes = read_bounded(fd, size_hint, *format.read_limit, std::string(format.too_large),
                                   [&](std::string_view filled) { scan.advance(filled); });
  return scan.decode(std::move(bytes));
}

// Text and images are read whole, so the table must bound them.
static_assert([] {
  for (const auto& format : formats::kFormats)
    if ((format.text_like || format.name == formats::kImage) && !format.read_limit) return false;
  return true;
}());

// The saved view of a document; none on any database failure, and none
// when the database thread does not answer within kViewLookupWait (another
// program holding the database locked, writes queued before the lookup
// waiting for it): the document opens without its saved view rather than
// waiting with it. The lookup is queued behind the writes already sent, so
// a view saved just before is found.
ViewState saved_view(AppState& state, const std::string& display) {
  if (!state.db) return {};
  auto lookup = [&db = *state.db, display]() -> ViewState {
    try {
      return saved_view_state(db, display);
    } catch (const std::exception&) {
      return {};
    }
  };
  if (state.database_thread.on_pool_thread()) return lookup();
  auto answer = std::make_shared<std::promise<ViewState>>();
  std::future<ViewState> result = answer->get_future();
  state.database_thread.submit([lookup, answer]() { answer->set_value(lookup()); });
  if (result.wait_for(kViewLookupWait) != std::future_status::ready) return {};
  return result.get();
}

Json json_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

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

Json read_document(AppState& state, const std::string& path, std::optional<std::uint64_t> first_part) {
  GrantedPath granted;
  try {
    granted = authorize_existing_file(state.broker, path);
  } catch (const std::exception& e) {
    fail(errors::kOther, e.what());
  }
  const std::string& display = granted.display;
  const std::string format = document_format(display);
  const formats::Format* info = formats::find_format(format);
  if (info == nullptr) fail(errors::kUnsupportedFormat, "unsupported file type; Paperlark does not open this format");

  Json content = "";
  Json rest_token = nullptr;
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
      fail(errors::kOther, e.what());
    } catch (const std::system_error& e) {
      throw ReadFailure{e.what()};
    }
    fingerprint = file_fingerprint_of(file.info);
    // Every limit is checked before anything is read; PDF has none here
    // (its bytes are streamed, and the stream scheme has its own).
    if (info->read_limit && fingerprint.size > *info->read_limit) throw ReadFailure{std::string(info->too_large)};
    if (format == formats::kImage) {
      std::optional<std::string> mime = image_mime_type(display);
      if (!mime) throw ReadFailure{"unsupported image format"};
      std::string bytes =
          read_bounded(file.fd.get(), fingerprint.size, *info->read_limit, std::string(info->too_large));
      content = "data:" + *mime + ";base64," + base64_encode(bytes);
      encoding = "binary";
    } else if (info->text_like) {
      DecodedText text = read_text(file.fd.get(), fingerprint.size, *info);
      // A text longer than the first part the page asked for: its first
      // lines now, the rest kept for read_document_rest.
      if (first_part && text.text.size() > *first_part) {
        std::size_t cut = piece_end(text.text, 0, static_cast<std::size_t>(*first_part));
        rest_token = state.text_rests.keep(text.text.substr(cut));
        text.text.resize(cut);
      }
      content = std::move(text.text);
      encoding = std::move(text.encoding);
      lossy = text.lossy;
    }
  } catch (const ReadFailure& failure) {
    bool too_large = failure.message.find("too large") != std::string::npos;
    fail(too_large ? errors::kDocumentTooLarge : errors::kIo, failure.message);
  } catch (const ReadError& e) {
    fail(e.too_large() ? errors::kDocumentTooLarge : errors::kIo, e.what());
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

  ViewState view = saved_view(state, display);
  Json record = Json::object();
  record["path"] = display;
  record["content"] = std::move(content);
  record["last_view"] = json_or_null(view.last_view);
  record["view_meta"] = json_or_null(view.view_meta);
  record["lossy"] = lossy;
  record["encoding"] = encoding;
  record["mtime_ms"] = fingerprint.mtime_ms;
  record["size"] = fingerprint.size;
  record["stream_token"] = std::move(stream_token);
  record["rest_token"] = std::move(rest_token);
  return record;
}

void register_document_commands(Dispatcher& dispatcher) {
  namespace read_doc = contract::read_document;
  dispatcher.add(read_doc::command([](const Args& args, CommandContext& context) -> Json {
    if (context.state == nullptr) fail(errors::kOther, "the path broker is not available");
    return read_document(*context.state, args[read_doc::kPath], args[read_doc::kFirstPart]);
  }));

  namespace rest = contract::read_document_rest;
  dispatcher.add(rest::command([](const Args& args, CommandContext& context) -> Json {
    if (context.state == nullptr) fail("the rest of this document is no longer available");
    std::optional<TextPiece> piece =
        context.state->text_rests.piece(args[rest::kToken], args[rest::kOffset].value_or(0), kRestPiece);
    if (!piece) fail("the rest of this document is no longer available");
    return Json{{"text", std::move(piece->text)}, {"next", piece->next ? Json(*piece->next) : Json(nullptr)}};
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
      OpenedFile file = open_granted_file(authorize_existing_file(broker_of(context), args[fingerprint::kPath]));
      FileFingerprint facts = file_fingerprint_of(file.info);
      return Json{{"mtime_ms", facts.mtime_ms}, {"size", facts.size}};
    } catch (const CommandError&) {
      throw;
    } catch (const std::exception& e) {
      fail(e.what());
    }
  }));
}

}  // namespace paperlark
