/*
 * Checks that json_text writes byte-for-byte what the JSON library writes for the same value. It
 * uses fixed edge-case strings, each plain and padded past 300 bytes, and then 2000 random trees
 * from a seeded generator.
 */
#include "core/text/json_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace paperlark {
namespace {

using Json = nlohmann::json;

// Compact output with no indent, non-ASCII left unescaped, and invalid UTF-8 replaced rather than
// thrown on.
std::string library_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Long enough for the fast path: the text is put between 300 plain bytes.
std::string padded(const std::string& middle) { return std::string(150, 'a') + middle + std::string(150, 'z'); }

TEST(JsonText, WritesWhatTheLibraryWrites) {
  // The cases cover escapes, control bytes, an embedded NUL (kept by the explicit length 14),
  // multi-byte text, and cut-short, stray, overlong and surrogate byte sequences.
  const std::string cases[] = {
      "",
      "plain",
      "quote \" backslash \\ slash /",
      "controls \b\f\n\r\t and \x01\x1f and DEL \x7f",
      std::string("a NUL \0 inside", 14),
      "caf\xc3\xa9, \xe6\x97\xa5\xe6\x9c\xac, \xf0\x9f\x98\x80, U+2028 \xe2\x80\xa8",
      "stray continuation \x80 here",
      "cut short \xe6\x97",
      "overlong \xc0\xaf and surrogate \xed\xa0\x80",
  };
  for (const std::string& text : cases) {
    for (const std::string& s : {text, padded(text)}) {
      SCOPED_TRACE(s.size());
      EXPECT_EQ(json_text(Json(s)), library_text(Json(s)));
      // The same text is used as a key, as a value and inside an array, so every place a string is
      // written is compared.
      Json tree = {{"content", s}, {"list", {s, 1, 2.5, nullptr, true}}, {s, {{"inner", s}}}};
      EXPECT_EQ(json_text(tree), library_text(tree));
    }
  }
}

TEST(JsonText, RandomTreesOfRandomBytes) {
  // A fixed seed makes any failure repeat on every run.
  std::mt19937 random(7);
  auto text = [&random] {
    std::string s;
    const int length = std::uniform_int_distribution<int>(0, 600)(random);
    // Mostly text with escapes and multi-byte characters, now and then any byte at all.
    const bool any = random() % 4 == 0;
    const char* pieces[] = {"a", "b c", "\"", "\\", "\n", "\x02", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\x7f"};
    while (static_cast<int>(s.size()) < length) {
      if (any && random() % 8 == 0) s.push_back(static_cast<char>(random() & 0xff));
      else s += pieces[random() % 10];
    }
    return s;
  };
  std::function<Json(int)> tree = [&](int depth) -> Json {
    // Past depth 3 only leaves (cases 0 to 2) are drawn, so the recursion ends.
    switch (depth > 3 ? random() % 3 : random() % 5) {
      case 0: return text();
      case 1: return static_cast<double>(random() % 1000) / 7;
      case 2: return random() % 2 == 0 ? Json(nullptr) : Json(static_cast<int>(random() % 100) - 50);
      case 3: {
        Json array = Json::array();
        for (int i = random() % 4; i > 0; --i) array.push_back(tree(depth + 1));
        return array;
      }
      default: {
        Json object = Json::object();
        for (int i = random() % 4; i > 0; --i) object[text()] = tree(depth + 1);
        return object;
      }
    }
  };
  for (int i = 0; i < 2000; ++i) {
    Json value = tree(0);
    // ASSERT stops at the first mismatch and prints its iteration number.
    ASSERT_EQ(json_text(value), library_text(value)) << i;
  }
}

}  // namespace
}  // namespace paperlark
