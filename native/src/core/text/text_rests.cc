/*
 * Keeps up to kKept decoded rests under random tokens in a mutex-guarded deque, oldest first, and
 * serves them in pieces cut by piece_end. A caller keeps a rest once, then asks for the piece at
 * offset 0 and at each next offset the previous piece gave; taking the last piece removes the
 * entry.
 */
#include "core/text/text_rests.h"

#include <algorithm>

#include "core/random_token.h"

namespace paperlark {

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::size_t piece_end(std::string_view text, std::size_t from, std::size_t max) {
  if (from >= text.size()) return text.size();
  if (text.size() - from <= max) return text.size();
  // A max of zero counts as one, so a piece is never empty; end is below the size here because
  // more than max bytes remain.
  std::size_t end = from + std::max<std::size_t>(max, 1);
  std::size_t newline = text.rfind('\n', end - 1);
  // A line break found before from belongs to an earlier piece. Example: from 0 and max 4 over ab
  // LF cd LF ef give end 4 and the LF at 2, so the piece ends at 3.
  if (newline != std::string_view::npos && newline >= from) return newline + 1;
  // One long line: cut between characters, and never between CR and LF.
  std::size_t cut = end;
  while (cut > from && is_continuation(text[cut])) --cut;
  if (cut > from && text[cut] == '\n' && text[cut - 1] == '\r') --cut;
  if (cut > from) return cut;
  // Fewer bytes than one character (or CR LF) allow: take the whole character.
  cut = end;
  while (cut < text.size() && is_continuation(text[cut])) ++cut;
  if (cut < text.size() && text[cut] == '\n' && text[cut - 1] == '\r') ++cut;
  return cut;
}

std::string TextRests::keep(std::string rest) {
  std::string token = "text-" + random_hex(16);
  auto text = std::make_shared<const std::string>(std::move(rest));
  std::lock_guard<std::mutex> lock(mu_);
  rests_.emplace_back(token, std::move(text));
  while (rests_.size() > kKept) rests_.pop_front();
  return token;
}

std::optional<TextPiece> TextRests::piece(const std::string& token, std::uint64_t offset, std::size_t max) {
  std::shared_ptr<const std::string> text;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto found = std::find_if(rests_.begin(), rests_.end(), [&](const auto& r) { return r.first == token; });
    if (found == rests_.end()) return std::nullopt;
    // Copying the pointer lets the slice be taken after unlocking, and it keeps the text alive if
    // keep drops the entry meanwhile.
    text = found->second;
  }
  // An offset equal to the size yields an empty last piece and drops the rest.
  if (offset > text->size()) return std::nullopt;
  const auto from = static_cast<std::size_t>(offset);
  std::size_t end = piece_end(*text, from, max);
  TextPiece piece{text->substr(from, end - from), std::nullopt};
  if (end < text->size()) {
    piece.next = end;
  } else {
    std::lock_guard<std::mutex> lock(mu_);
    rests_.erase(std::remove_if(rests_.begin(), rests_.end(), [&](const auto& r) { return r.first == token; }),
                 rests_.end());
  }
  return piece;
}

std::size_t TextRests::kept() const {
  std::lock_guard<std::mutex> lock(mu_);
  return rests_.size();
}

}  // namespace paperlark
