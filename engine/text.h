#pragma once

// Byte-string helpers shared by the conversions and the windows. Text is 8-bit and never
// converted between encodings; where a cut must respect characters, UTF-8 is assumed, as file
// names here are UTF-8, and bytes that are not valid UTF-8 are cut as they stand.

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrano {

// The longest prefix of text of at most limit bytes that does not end inside a well-formed
// UTF-8 character.
std::string_view cutUtf8(std::string_view text, std::size_t limit);

// text without trailing spaces (byte 0x20 only).
std::string withoutTrailingSpaces(std::string text);

// text with every byte from replaced by to.
std::string withReplaced(std::string text, char from, char to);

} // namespace veltrano
