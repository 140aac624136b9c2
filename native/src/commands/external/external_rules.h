// The decisions behind the desktop-integration commands, kept free of any
// desktop call so they can be checked on their own: which links may leave
// the program, the order of file names, font family names, clipboard
// bitmaps and the search for an image editor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace paperlark {

inline constexpr const char* kExternalLinkBlocked = "blocked: only http(s)/mailto links open externally";

// The address to hand to the desktop (leading white space removed, letter
// case kept) when it is an http, https or mailto link; nullopt otherwise.
std::optional<std::string> external_link_target(std::string_view url);

// Natural order: runs of digits compare as numbers (img2 before img10; on
// equal value the run with fewer leading zeros first), other bytes compare
// after ASCII lower-casing, and a prefix comes first. Negative, zero or
// positive like strcmp.
int natural_compare(std::string_view a, std::string_view b);

// Sorts in natural order (texts that compare equal keep a fixed byte
// order among themselves) and drops exact duplicates.
void sort_natural_unique(std::vector<std::string>& texts);

// A family name from one installed font name: any parenthesised note and
// leading "@" removed, then style suffixes (" Bold Italic", " Regular", ...)
// stripped repeatedly while at least two bytes remain. May be empty.
std::string font_family_name(std::string_view font_name);

// Family names of the installed fonts: each name through font_family_name,
// empty ones skipped, one name per lower-cased key (the first seen wins),
// ordered by that key.
std::vector<std::string> font_families(const std::vector<std::string>& font_names);

// A device-independent bitmap (header, optional colour masks, palette,
// pixels) completed into a BMP file by prefixing the 14-byte file header;
// nullopt when the header does not describe data of this length.
std::optional<std::string> bmp_from_dib(std::string_view dib);

// A 32-bit bottom-up device-independent bitmap from top-down 8-bit RGB or
// RGBA rows (`channels` is 3 or 4, `stride` bytes per row).
std::string dib_from_pixels(int width, int height, int channels, int stride, const unsigned char* pixels);

// The first of `programs` found as an executable file in the folders of
// `search_path` (a PATH value); nullopt when none is.
std::optional<std::string> find_program(const std::vector<std::string>& programs, std::string_view search_path);

}  // namespace paperlark
