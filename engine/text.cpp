/*
 * Byte-level helpers for UTF-8 and ASCII text that keep no state between calls. UTF-8 is read in
 * two ways: cutUtf8 looks back from the cut with a loose test of lead and continuation bytes,
 * while firstInvalidUtf8 walks forward through utf8CharacterLength, which applies the strict
 * ranges. What cutUtf8 returns is a view into the caller's text, so that text must outlive it.
 */
#include "engine/text.h"

#include <algorithm>

namespace veltrano {

namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Length of the UTF-8 sequence a lead byte starts, or 0 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

} // namespace

std::string_view cutUtf8(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text;
    // Find the start of the character that the cut falls into, at most three bytes back.
    std::size_t start = limit;
    // text[limit] exists here because the text is longer than limit. For "a" followed by E2 82 AC
    // and limit 3, start goes from 3 back to 1, the three-byte character would end at 4, and only
    // "a" is kept.
    while (start > 0 && limit - start < 3 &&
           isContinuation(static_cast<unsigned char>(text[start])))
        --start;
    if (start == limit)
        return text.substr(0, limit); // the cut lies between characters
    const std::size_t length = sequenceLength(static_cast<unsigned char>(text[start]));
    if (length == 0 || start + length <= limit || start + length > text.size())
        return text.substr(0, limit);
    for (std::size_t i = start + 1; i < start + length; ++i)
        if (!isContinuation(static_cast<unsigned char>(text[i])))
            return text.substr(0, limit); // not a well-formed character: bytes as they stand
    return text.substr(0, start);
}

std::size_t utf8CharacterLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The second byte's range carries the rules against overlong forms, surrogates and code
    // points beyond U+10FFFF; the later ones are plain continuation bytes.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0xC2 || lead >= 0xF5)
        return 0;
    if (lead < 0xE0) {
        length = 2;
    } else if (lead < 0xF0) {
        length = 3;
        // E0 9F BF would spell U+07FF, which fits in two bytes, and ED A0 80 the surrogate U+D800.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else {
        length = 4;
        // F0 8F BF BF would spell U+FFFF, which fits in three bytes, and F4 90 80 80 would be
        // U+110000.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    // Must come before the reads below, which go up to text[at + length - 1].
    if (text.size() - at < length)
        return 0;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    if (second < low || second > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80)
            return 0;
    return length;
}

std::size_t firstInvalidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8CharacterLength(text, i);
        if (length == 0)
            return i;
        i += length;
    }
    return std::string_view::npos;
}

std::string withoutTrailingSpaces(std::string text)
{
    const auto last = text.find_last_not_of(' ');
    // Empty or all-space text gives npos and is erased from 0, leaving nothing.
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::string withReplaced(std::string text, char from, char to)
{
    std::replace(text.begin(), text.end(), from, to);
    return text;
}

std::string asciiLowered(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void appendHex(std::string& out, std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const std::size_t start = out.size();
    out.resize(start + bytes.size() * 2);
    // Taken after the resize, which may move the buffer; for the same reason bytes must not point
    // into out.
    char* hex = out.data() + start;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        *hex++ = kDigits[byte >> 4];
        *hex++ = kDigits[byte & 0xF];
    }
}

std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash)
{
    // The product wraps modulo 2^64. Hashing "a" and passing the result on with "b" equals hashing
    // "ab", and empty bytes return hash unchanged.
    for (const char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * kFnv1aPrime;
    return hash;
}

} // namespace veltrano
