#pragma once

// Which of two readings of a tag field's bytes is the text: the user's code page, or UTF-8.
//
// ID3v1 text carries no mark of its encoding. Windows programs write it in the ANSI code page;
// Linux programs (and earlier builds of ours) in UTF-8. Bytes that are not valid UTF-8 can only
// be the code page's. Bytes that are valid UTF-8 and also text in the code page are read both
// ways, and the reading with fewer oddities wins; where both have as many, the code page wins
// (ID3v1 text is the code page's), unless only the UTF-8 reading holds a word of three or more
// letters beyond ASCII of an alphabet with case. So a lone UTF-8 letter reads as two letters of
// the code page (UTF-8 "é" as cp1252 "Ã©"), which is accepted.
//
// Why these oddities. Letters of a code page that are UTF-8 lead bytes (cp1250 Ó Ę Ć Ń, cp1251
// Т Н) followed by letters that are continuation bytes (Ł Ż, І) form valid UTF-8 in hundreds of
// pairs, so validity alone misreads real words: 'PÓŁNOC' as 'PӣNOC', 'MĘŻCZYZNA' as
// 'MʯCZYZNA', 'ТІНІ' as 'ҲͲ'. Such a UTF-8 reading mixes scripts inside a word, or breaks the
// word's letter case, or holds a control; the code page's reading of its own words does not.
// The other way round, UTF-8 text read in a code page is mojibake: 'Кино' in cp1251 is
// 'РљРёРЅРѕ' (the case changes at every letter), 'Motörhead' in cp1252 'MotÃ¶rhead' (a symbol
// between letters), '東京' in cp932 half-width kana inside a word of Han characters, '中文' in
// cp936 Han characters that titles hardly ever use, 'Жабешки' in cp936 common Han characters
// but no word of an alphabet. Each of these is an oddity:
// - a control, a format character, private use or an unassigned code point;
// - a combining mark that follows no letter, or a letter of another script (Hebrew points);
// - a Han character beyond the first levels of GB 2312, JIS X 0208 and Big5, a Hangul syllable
//   beyond KS X 1001 (unicode::Kind::RareLetter);
// - a symbol or punctuation beyond ASCII between two letters (the apostrophe between Latin or
//   Cyrillic letters and the middle dot of Catalan excepted), next to a letter beyond ASCII
//   (quotes, dashes and the ellipsis excepted), or next to another such symbol ('׀‘' in cp1255);
// - a word whose letters belong to more than one script (Han, kana and Hangul count as one);
// - a word whose letter case is none of lower, UPPER, Capitalised, one inner ASCII capital
//   after lower case letters (McCartney, iPhone) or ASCII capitals with a plural's one or two
//   lower case letters (CDs);
// - in the code page's reading only, a Latin word that begins with a capital and a lower case
//   letter both beyond ASCII ('Ãœber', UTF-8 'Über' in cp1252; its own words with such a start,
//   as Polish 'Łódź', are never valid UTF-8).
// A word is a run of letters, with the combining marks and the apostrophes between them.
//
// Measured with Debian's word lists (every word in lower case, Capitalised and in capitals):
// all 36,920 Polish forms that are valid UTF-8 in cp1250 and all 138 Ukrainian ones in cp1251
// read as the code page; of 359,314 forms in lower or mixed case of the Polish, Ukrainian,
// Bulgarian, French and German lists, written in UTF-8, at most 7 read as the code page under
// any code page of the README's table. Words in capitals whose UTF-8 letters are pairs of the
// code page's capitals ('ARRÊTE' is cp1252 'ARRÃŠTE') read as the code page by the rule above.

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
