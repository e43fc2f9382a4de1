/*
 * Classifies a code point by finding its entry in a table of ranges, then correcting the kind
 * where one entry cannot say enough. Pairs of upper and lower case share a range, and bitmaps
 * split Han and Hangul into common and rare letters.
 */
#include "engine/unicode_classes.h"

#include <algorithm>
#include <iterator>

namespace veltrano::unicode {

namespace {

using G = Group;
using K = Kind;

struct Range {
    char32_t first;
    Group group;
    Kind kind;
    bool alternating = false; // upper case at first, lower case after it, and so on
};

#include "engine/unicode_classes_table.inc"

bool inBitmap(const std::uint64_t* words, char32_t offset)
{
    return (words[offset / 64] >> (offset % 64)) & 1u;
}

} // namespace

CharacterClass classOf(char32_t c)
{
    if (c > 0x10FFFF)
        return {};
    // The entry before the first one that starts after c is the one holding c, so kRanges must be
    // sorted by first and begin at zero.
    const Range* range = std::prev(
        std::upper_bound(std::begin(kRanges), std::end(kRanges), c,
                         [](char32_t value, const Range& entry) { return value < entry.first; }));
    CharacterClass result{range->group, range->kind};
    // In an alternating range from 0x100, 0x101 lies at odd offset 1 and becomes Lower.
    if (range->alternating && (c - range->first) % 2 == 1)
        result.kind = Kind::Lower;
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
