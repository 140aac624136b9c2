/*
 * Writes a nlohmann::json value as compact JSON text by walking it recursively: objects, arrays
 * and strings are written here, every other value by the library's own dump. Each string, keys
 * included, goes through append_json_string when it is long and well-formed UTF-8, otherwise
 * through the library, which replaces bad sequences.
 */
#include "core/text/json_text.h"

#include <array>
#include <cstdint>

#include "core/text/utf8_validate.h"

namespace paperlark {

namespace {

using Json = nlohmann::json;

// Strings shorter than this go through the library: the vector check only
// pays for itself on long text.
constexpr std::size_t kFastPathMin = 256;

// For each byte: 0 copied as it is, otherwise the character after the
// backslash ('u' for the \u00XX form).
constexpr std::array<char, 256> escape_table() {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}
constexpr std::array<char, 256> kEscape = escape_table();

void append_string(std::string& out, const std::string& text) {
  // Both paths write the quotes; the library call has ensure_ascii off, so non-ASCII bytes stay as
  // they are there too.
  if (text.size() >= kFastPathMin && utf8_valid(text)) append_json_string(out, text);
  else out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void append_value(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        append_string(out, key);
        out.push_back(':');
        append_value(out, item);
      }
      out.push_back('}');
      return;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& item : value) {
        if (!first) out.push_back(',');
        first = false;
        append_value(out, item);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::string:
      append_string(out, value.get_ref<const std::string&>());
      return;
    default:
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + bytes.size() + 2);
  out.push_back('"');
  const char* data = bytes.data();
  // run marks where the stretch not yet copied begins; each escaped byte first flushes that
  // stretch, and the tail is flushed after the loop.
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char kind = kEscape[static_cast<std::uint8_t>(data[i])];
    if (kind == 0) continue;
    out.append(data + run, i - run);
    out.push_back('\\');
    out.push_back(kind);
    if (kind == 'u') {
      const auto c = static_cast<std::uint8_t>(data[i]);
      out += "00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
    run = i + 1;
  }
  out.append(data + run, bytes.size() - run);
  out.push_back('"');
}

std::string json_text(const Json& value) {
  std::string out;
  append_value(out, value);
  return out;
}

}  // namespace paperlark
