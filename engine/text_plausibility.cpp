#include "engine/text_plausibility.h"

#include "engine/text.h"
#include "engine/unicode_classes.h"

#include <algorithm>
#include <vector>

namespace veltrano {

namespace {

using unicode::CharacterClass;
using unicode::Group;
using unicode::Kind;

struct Character {
    char32_t code = 0;
    CharacterClass cls;
};

std::vector<Character> charactersOf(std::string_view text)
{
    std::vector<Character> result;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8CharacterLength(text, at);
        if (length == 0)
            break;
        auto code = static_cast<char32_t>(static_cast<unsigned char>(text[at]));
        if (length > 1) {
            code &= 0x3Fu >> (length - 1);
            for (std::size_t k = 1; k < length; ++k)
                code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3Fu);
        }
        result.push_back({code, unicode::classOf(code)});
        at += length;
    }
    return result;
}

bool isLetter(const Character& c)
{
    return c.cls.kind == Kind::Upper || c.cls.kind == Kind::Lower || c.cls.kind == Kind::Letter ||
           c.cls.kind == Kind::RareLetter;
}

// Joins the letters on either side into one word, as in "Don’t" and "l·l".
bool isInnerPunctuation(char32_t c)
{
    return c == U'\'' || c == U'\u2019' || c == U'\u02BC' || c == U'\u00B7';
}

// Quotes, dashes and the ellipsis, which stand next to the letters of words in any language.
bool isWordBoundaryPunctuation(char32_t c)
{
    return c == U'\u00AB' || c == U'\u00BB' || (c >= U'\u2013' && c <= U'\u2014') ||
           (c >= U'\u2018' && c <= U'\u201F') || c == U'\u2026' || c == U'\u2039' || c == U'\u203A';
}

struct CaseOf {
    bool upper = false;
    bool ascii = false;
};

// Lower, UPPER, Capitalised, one inner capital of ASCII after lower case (McCartney, iPhone), or
// ASCII capitals and a plural's one or two lower case letters (CDs).
bool isWordCase(const std::vector<CaseOf>& letters)
{
    const std::size_t n = letters.size();
    std::size_t leadingUpper = 0;
    while (leadingUpper < n && letters[leadingUpper].upper)
        ++leadingUpper;
    if (leadingUpper == n)
        return true;         // UPPER, or no cased letter
    std::size_t changes = 0; // lower case followed by a capital
    for (std::size_t k = leadingUpper + 1; k < n; ++k)
        if (letters[k].upper && !letters[k - 1].upper) {
            if (!letters[k].ascii)
                return false;
            ++changes;
        }
    if (changes == 0) // the rest is lower case
        return leadingUpper <= 1 ||
               (n - leadingUpper <= 2 &&
                std::all_of(letters.begin(), letters.end(), [](CaseOf c) { return c.ascii; }));
    // One inner capital, each capital run one letter long and the word ending in lower case.
    if (changes > 1 || leadingUpper > 1 || letters[n - 1].upper)
        return false;
    for (std::size_t k = 1; k < n; ++k)
        if (letters[k].upper && letters[k - 1].upper)
            return false;
    return true;
}

std::size_t odditiesOf(const std::vector<Character>& chars)
{
    std::size_t count = 0;
    const auto letterAt = [&](std::size_t k) { return k < chars.size() && isLetter(chars[k]); };
    const auto wideLetterAt = [&](std::size_t k) { return letterAt(k) && chars[k].code >= 0x80; };
    const auto wideSymbolAt = [&](std::size_t k) {
        return k < chars.size() && chars[k].cls.kind == Kind::Symbol && chars[k].code >= 0x80;
    };
    // An apostrophe between two letters of the alphabets that write one (Don’t, l’été, м’ята):
    // after an ASCII letter in Latin words.
    const auto alphabetLetterAt = [&](std::size_t k) {
        return letterAt(k) &&
               (chars[k].cls.group == Group::Latin || chars[k].cls.group == Group::Cyrillic);
    };
    const auto joinsWord = [&](std::size_t k) {
        return isInnerPunctuation(chars[k].code) && k > 0 && alphabetLetterAt(k - 1) &&
               alphabetLetterAt(k + 1) &&
               (chars[k - 1].code < 0x80 || chars[k - 1].cls.group == Group::Cyrillic);
    };
    for (std::size_t k = 0; k < chars.size(); ++k) {
        const Character& c = chars[k];
        switch (c.cls.kind) {
        case Kind::Odd:
        case Kind::RareLetter:
            ++count;
            break;
        case Kind::Mark: {
            // A mark of a script (Hebrew points, Thai vowels) belongs to a letter of that script.
            std::size_t base = k;
            while (base > 0 && chars[base - 1].cls.kind == Kind::Mark)
                --base;
            if (base == 0 || !isLetter(chars[base - 1]) ||
                (c.cls.group != Group::Common && chars[base - 1].cls.group != c.cls.group))
                ++count;
            break;
        }
        case Kind::Symbol:
            if (c.code < 0x80 || joinsWord(k))
                break;
            if ((k > 0 && letterAt(k - 1) && letterAt(k + 1)) ||
                (!isWordBoundaryPunctuation(c.code) &&
                 ((k > 0 && wideLetterAt(k - 1)) || wideLetterAt(k + 1))) ||
                (wideSymbolAt(k + 1) && chars[k + 1].code != c.code))
                ++count;
            break;
        default:
            break;
        }
    }
    // Words: runs of letters with their marks and inner punctuation.
    for (std::size_t k = 0; k < chars.size();) {
        if (!isLetter(chars[k])) {
            ++k;
            continue;
        }
        Group script = Group::Common;
        bool mixed = false;
        std::vector<CaseOf> cased;
        for (; k < chars.size(); ++k) {
            const Character& c = chars[k];
            if (c.cls.kind == Kind::Mark)
                continue;
            if (joinsWord(k))
                continue;
            if (!isLetter(c))
                break;
            if (c.cls.group != Group::Common) {
                if (script == Group::Common)
                    script = c.cls.group;
                else if (c.cls.group != script)
                    mixed = true;
            }
            if (c.cls.kind == Kind::Upper || c.cls.kind == Kind::Lower)
                cased.push_back({c.cls.kind == Kind::Upper, c.code < 0x80});
        }
        if (mixed)
            ++count;
        if (!isWordCase(cased))
            ++count;
    }
    return count;
}

// A word of three or more letters beyond ASCII of one alphabet with case.
bool hasWordBeyondAscii(const std::vector<Character>& chars)
{
    std::size_t run = 0;
    Group script = Group::Common;
    for (const Character& c : chars) {
        if (c.cls.kind == Kind::Mark)
            continue;
        const bool cased = c.cls.kind == Kind::Upper || c.cls.kind == Kind::Lower;
        const bool alphabet = c.cls.group == Group::Latin || c.cls.group == Group::Greek ||
                              c.cls.group == Group::Cyrillic || c.cls.group == Group::Armenian;
        const bool counts = cased && alphabet && c.code >= 0x80;
        run = counts ? (run > 0 && c.cls.group == script ? run + 1 : 1) : 0;
        script = c.cls.group;
        if (run >= 3)
            return true;
    }
    return false;
}

// Latin words that begin with a capital and a lower-case letter both beyond ASCII: real in
// Polish ('Łódź'), but such bytes are never valid UTF-8 (Ł, ó are continuation bytes in cp1250);
// a code page's reading of valid UTF-8 has them from the lead bytes Â Ã Ä Å ('Ãœber', UTF-8
// 'Über' in cp1252).
std::size_t misreadWordStarts(const std::vector<Character>& chars)
{
    std::size_t count = 0;
    for (std::size_t k = 0; k + 1 < chars.size(); ++k) {
        const Character& first = chars[k];
        const Character& second = chars[k + 1];
        if ((k == 0 || !isLetter(chars[k - 1])) && first.cls.kind == Kind::Upper &&
            second.cls.kind == Kind::Lower && first.code >= 0x80 && second.code >= 0x80 &&
            first.cls.group == Group::Latin && second.cls.group == Group::Latin)
            ++count;
    }
    return count;
}

} // namespace

std::size_t oddities(std::string_view text)
{
    return odditiesOf(charactersOf(text));
}

bool readsBetterAsUtf8(std::string_view asUtf8, std::string_view asCodePage)
{
    const std::vector<Character> utf8 = charactersOf(asUtf8);
    const std::vector<Character> codePage = charactersOf(asCodePage);
    const std::size_t utf8Oddities = odditiesOf(utf8);
    const std::size_t codePageOddities = odditiesOf(codePage) + misreadWordStarts(codePage);
    if (utf8Oddities != codePageOddities)
        return utf8Oddities < codePageOddities;
    return hasWordBeyondAscii(utf8) && !hasWordBeyondAscii(codePage);
}

} // namespace veltrano
