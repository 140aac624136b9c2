#include "commands/document_commands.h"

#include <exception>
#include <system_error>

#include "commands/broker_commands.h"
#include "core/app_state.h"
#include "core/files/bounded_read.h"
#include "core/files/document_format.h"
#include "core/files/file_replace.h"
#include "core/files/path_broker.h"
#include "core/store/library_store.h"
#include "core/text/base64.h"
#include "core/text/text_encoding.h"

namespace paperlark {

namespace {

// A failure of read_document: the {code, message} error object.
[[noreturn]] void fail_read(const std::string& code, const std::string& message) {
  throw CommandError{Json{{"code", code}, {"message", message}}};
}

// A failure before the file is read: "document_too_large" for the size
// limits, "io" for everything else.
struct ReadFailure {
  std::string message;
};

// A text document's bytes, decoded; they are scanned for decoding piece
// by piece during the read.
DecodedText read_text(const std::string& path, std::uint64_t size_hint) {
  const char* too_large = "text document is too large to open safely";
  DocumentScan scan;
  std::string bytes =
      read_bounded(path, size_hint, kTextReadLimit, too_large, [&](std::string_view filled) { scan.advance(filled); });
  return scan.decode(std::move(bytes));
}

// The saved view of a document; none on any database failure.
ViewState saved_view(AppState& state, const std::string& display) {
  if (!state.db) return {};
  try {
    return saved_view_state(*state.db, display);
  } catch (const std::exception&) {
    return {};
  }
}

Json json_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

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
    fail_read("other", e.what());
  }
  const std::string format = document_format(display);
  if (format == "unknown") fail_read("unsupported_format", "unsupported file type; Paperlark does not open this format");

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
    if (format == "image") {
      if (fingerprint.size > kImageReadLimit) throw ReadFailure{"image is too large to open through this build"};
      std::optional<std::string> mime = image_mime_type(display);
      if (!mime) throw ReadFailure{"unsupported image format"};
      std::string bytes =
          read_bounded(display, fingerprint.size, kImageReadLimit, "image is too large to open through this build");
      content = "data:" + *mime + ";base64," + base64_encode(bytes);
      encoding = "binary";
    } else if (format == "docx") {
      if (fingerprint.size > kWordReadLimit) throw ReadFailure{"Word document is too large to open through this build"};
    } else if (format != "pdf") {
      if (fingerprint.size > kTextReadLimit) throw ReadFailure{"text document is too large to open safely"};
      DecodedText text = read_text(display, fingerprint.size);
      content = std::move(text.text);
      encoding = std::move(text.encoding);
      lossy = text.lossy;
    }
  } catch (const ReadFailure& failure) {
    bool too_large = failure.message.find("too large") != std::string::npos;
    fail_read(too_large ? "document_too_large" : "io", failure.message);
  } catch (const ReadError& e) {
    fail_read(e.too_large() ? "document_too_large" : "io", e.what());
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
                      std::string display = broker_of(context).authorize_existing(args.str("path"));
                      FileFingerprint fingerprint = file_fingerprint_of(display);
                      return Json{{"mtime_ms", fingerprint.mtime_ms}, {"size", fingerprint.size}};
                    } catch (const CommandError&) {
                      throw;
                    } catch (const std::exception& e) {
                      fail(e.what());
                    }
                  }});
}

}  // namespace paperlark
