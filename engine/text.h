#pragma once

// Byte-string helpers shared by the conversions and the windows. Text is 8-bit and never
// converted between encodings; where a cut must respect characters, UTF-8 is assumed, as file
// names here are UTF-8, and bytes that are not valid UTF-8 are cut as they stand.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace veltrano {

// The longest prefix of text of at most limit bytes that does not end inside a well-formed
// UTF-8 character.
std::string_view cutUtf8(std::string_view text, std::size_t limit);

// The length (1 to 4) of the well-formed UTF-8 character that starts at text[at], or 0 when the
// bytes there are not one: a stray continuation byte, an overlong form, a surrogate, a code
// point beyond U+10FFFF, or a character cut off. at must be less than text.size().
std::size_t utf8CharacterLength(std::string_view text, std::size_t at);
// The offset of the first byte of text that is not part of a well-formed UTF-8 character, or
// std::string_view::npos when text is UTF-8 throughout.
std::size_t firstInvalidUtf8(std::string_view text);

// text without trailing spaces (byte 0x20 only).
std::string withoutTrailingSpaces(std::string text);

// text with every byte from replaced by to.
std::string withReplaced(std::string text, char from, char to);

// text with the ASCII capitals A to Z made small; every other byte as it stands, whatever the
// locale.
std::string asciiLowered(std::string text);

// Appends each byte of bytes as two lowercase hex digits.
void appendHex(std::string& out, std::string_view bytes);

// FNV-1a (64 bits) over bytes, going on from hash: a fingerprint that stays the same in every
// version of the program.
inline constexpr std::uint64_t kFnv1aBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnv1aPrime = 0x100000001b3ull;
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = kFnv1aBasis);

} // namespace veltrano
