#pragma once

// Which of two readings of a tag field's bytes is the text: the user's code page, or UTF-8.
//
// ID3v1 text carries no mark of its encoding. Windows programs write it in the ANSI code page;
// Linux programs (and earlier builds of ours) in UTF-8. Bytes that are not valid UTF-8 can only
// be the code page's. Bytes that are valid UTF-8 and also text in the code page are read both
// ways, and the reading with fewer oddities wins; where both have as many, the code page wins,
// as ID3v1 text is the code page's: a lone UTF-8 letter then reads as two letters of the code
// page (UTF-8 "é" as cp1252 "Ã©"), which is accepted.
//
// Why these oddities. Letters of a code page that are UTF-8 lead bytes (cp1250 Ó Ę Ć Ń, cp1251
// Т Н) followed by letters that are continuation bytes (Ł Ż, І) form valid UTF-8 in hundreds of
// pairs, so validity alone misreads real words: 'PÓŁNOC' as 'PӣNOC', 'MĘŻCZYZNA' as
// 'MʯCZYZNA', 'ТІНІ' as 'ҲͲ'. Such a UTF-8 reading mixes scripts inside a word, or breaks the
// word's letter case, or holds a control; the code page's reading of its own words does not.
// The other way round, UTF-8 text read in a code page gives what is known as mojibake: 'Кино'
// in cp1251 'РљРёРЅРѕ' (the case changes at every letter), 'Motörhead' in cp1252 'MotÃ¶rhead'
// (a symbol between letters), '東京' in cp932 '譚ｱ莠ｬ' (half-width kana inside a word of Han
// characters), '中文' in cp936 Han characters that titles hardly ever use. Each of these is an
// oddity:
// - a control, a format character, private use or an unassigned code point;
// - a combining mark that follows no letter;
// - a character outside the core sets of the East Asian code pages (RareLetter);
// - a symbol or punctuation beyond ASCII between two letters (the apostrophe ’ and the middle
//   dot · of Catalan excepted), or next to a letter beyond ASCII ('â˜…', '★' misread);
// - a word whose letters belong to more than one script (Han, kana and Hangul count as one);
// - a word whose letter case is none of lower, UPPER, Capitalised, one inner capital after
//   lower case letters (McCartney, iPhone, YouTube) or capitals with a plural's one or two
//   lower case letters (CDs).
// A word is a run of letters, with the combining marks and the apostrophes between them.
// Measured on the README's code pages: every capital word of the tests' tables and every pair
// of capitals that forms valid UTF-8 reads as the code page, and the tests' UTF-8 words read as
// UTF-8 under every locale.

#include <cstddef>
#include <string_view>

namespace veltrano {

// The oddities of text (UTF-8), as counted above; text that is not valid UTF-8 is not looked
// at past its first invalid byte.
std::size_t oddities(std::string_view text);

// True when asUtf8 (the field's bytes as they stand, valid UTF-8) is plainly the better reading
// of a field that asCodePage (the same bytes read in the code page, as UTF-8) also reads.
bool readsBetterAsUtf8(std::string_view asUtf8, std::string_view asCodePage);

} // namespace veltrano
