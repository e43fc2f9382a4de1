#include "engine/unicode_classes.h"

#include <algorithm>
#include <iterator>

namespace veltrano::unicode {

namespace {

using G = Group;

// Kind, and one more for a range whose letters alternate upper and lower case one by one.
enum class K : std::uint8_t {
    Upper,
    Lower,
    Letter,
    Mark,
    Digit,
    Symbol,
    Space,
    Odd,
    UpperLower,
};

struct Range {
    char32_t first;
    Group group;
    K kind;
};

#include "engine/unicode_classes_table.inc"

bool inBitmap(const std::uint64_t* words, char32_t offset)
{
    return (words[offset / 64] >> (offset % 64)) & 1u;
}

Kind kindOf(K kind, char32_t offset)
{
    switch (kind) {
    case K::Upper:
        return Kind::Upper;
    case K::Lower:
        return Kind::Lower;
    case K::Letter:
        return Kind::Letter;
    case K::Mark:
        return Kind::Mark;
    case K::Digit:
        return Kind::Digit;
    case K::Symbol:
        return Kind::Symbol;
    case K::Space:
        return Kind::Space;
    case K::UpperLower:
        return offset % 2 == 0 ? Kind::Upper : Kind::Lower;
    case K::Odd:
        break;
    }
    return Kind::Odd;
}

} // namespace

CharacterClass classOf(char32_t c)
{
    if (c > 0x10FFFF)
        return {};
    const Range* range = std::prev(
        std::upper_bound(std::begin(kRanges), std::end(kRanges), c,
                         [](char32_t value, const Range& entry) { return value < entry.first; }));
    CharacterClass result{range->group, kindOf(range->kind, c - range->first)};
    if (result.kind == Kind::Letter && result.group == Group::Cjk) {
        if (c >= 0x4E00 && c <= 0x9FFF) {
            if (!inBitmap(kCoreHan, c - 0x4E00))
                result.kind = Kind::RareLetter;
        } else if (c >= 0xAC00 && c <= 0xD7A3) {
            if (!inBitmap(kCoreHangul, c - 0xAC00))
                result.kind = Kind::RareLetter;
        } else if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) || c >= 0x20000) {
            result.kind = Kind::RareLetter; // the extensions and compatibility forms
        }
    }
    return result;
}

} // namespace veltrano::unicode
