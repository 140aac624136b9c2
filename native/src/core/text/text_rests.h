// The rest of a large text document, kept after its first part was sent.
//
// Opening a text of many mebibytes used to send all of it over the bridge
// before anything was shown: encoding it as JSON here, copying it to the
// web process and parsing it there took longer than the rest of opening
// the tab. read_document can instead answer with the first lines and keep
// the decoded rest here, which the page fetches in pieces of whole lines
// while those lines are already on screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace paperlark {

// Where a piece of `text` that starts at `from` and holds at most `max`
// bytes ends: after its last line break when it has one, else at a
// character boundary that does not part CR from LF. The whole rest when it
// is no longer than `max`. At least one character is taken.
std::size_t piece_end(std::string_view text, std::size_t from, std::size_t max);

struct TextPiece {
  std::string text;
  std::optional<std::uint64_t> next;  // where the next piece starts; none after the last
};

class TextRests {
 public:
  // How many rests are kept at once; keeping another drops the oldest.
  static constexpr std::size_t kKept = 4;

  // Keeps `rest` (UTF-8) and returns the token that names it.
  std::string keep(std::string rest);

  // The piece of the rest named by `token` that starts at byte `offset`
  // (a value a previous piece gave) and holds about `max` bytes. The rest
  // is dropped once its last piece has been taken. None for an unknown
  // token or an offset past the end.
  std::optional<TextPiece> piece(const std::string& token, std::uint64_t offset, std::size_t max);

  std::size_t kept() const;

 private:
  mutable std::mutex mu_;
  std::deque<std::pair<std::string, std::shared_ptr<const std::string>>> rests_;
};

}  // namespace paperlark
