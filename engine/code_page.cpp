/*
 * Maps a locale string to an encoding name in one pass without keeping state: the string is cut
 * into language, territory and modifier, the cases that language alone cannot settle are decided
 * first, and a table scan by language settles the rest. A language found in neither place falls
 * through to a default, so the lookup has no failure result.
 */
#include "engine/code_page.h"

#include "engine/text.h"

#include <algorithm>
#include <cctype>

namespace veltrano {

namespace {

// One table row; the language must be in lower case, because it is compared exactly with a lowered
// string.
struct LanguageCodePage {
    std::string_view language;
    std::string_view codePage;
};

// Languages by their ISO 639 code, as Windows assigns them their ANSI code page.
constexpr LanguageCodePage kLanguages[] = {
    // Cyrillic
    {"ru", "cp1251"},
    {"uk", "cp1251"},
    {"be", "cp1251"},
    {"bg", "cp1251"},
    {"sr", "cp1251"},
    {"mk", "cp1251"},
    {"kk", "cp1251"},
    {"ky", "cp1251"},
    {"tt", "cp1251"},
    {"ba", "cp1251"},
    {"cv", "cp1251"},
    {"mn", "cp1251"},
    {"tg", "cp1251"},
    {"sah", "cp1251"},
    {"os", "cp1251"},
    {"ce", "cp1251"},
    {"mhr", "cp1251"},
    {"ab", "cp1251"},
    // Central European
    {"cs", "cp1250"},
    {"pl", "cp1250"},
    {"hu", "cp1250"},
    {"sk", "cp1250"},
    {"sl", "cp1250"},
    {"hr", "cp1250"},
    {"bs", "cp1250"},
    {"ro", "cp1250"},
    {"sq", "cp1250"},
    {"hsb", "cp1250"},
    {"dsb", "cp1250"},
    {"szl", "cp1250"},
    {"el", "cp1253"},
    {"tr", "cp1254"},
    {"az", "cp1254"},
    {"uz", "cp1254"},
    {"tk", "cp1250"},
    {"he", "cp1255"},
    {"iw", "cp1255"},
    {"yi", "cp1255"},
    {"ar", "cp1256"},
    {"fa", "cp1256"},
    {"ur", "cp1256"},
    {"ps", "cp1256"},
    {"ug", "cp1256"},
    {"sd", "cp1256"},
    {"ckb", "cp1256"},
    {"et", "cp1257"},
    {"lv", "cp1257"},
    {"lt", "cp1257"},
    {"ltg", "cp1257"},
    {"vi", "cp1258"},
    {"th", "cp874"},
    {"ja", "cp932"},
    {"ko", "cp949"},
};

} // namespace

std::string codePageForLocale(std::string_view locale)
{
    // Without a delimiter this is npos, and substr then takes the whole string as the language.
    const std::size_t languageEnd = locale.find_first_of("_.@");
    const std::string language = asciiLowered(std::string(locale.substr(0, languageEnd)));
    std::string territory;
    // Only an underscore directly after the language starts a territory: "zh_TW.Big5" has
    // languageEnd 2 and end 5, so two characters from position 3 give "tw".
    if (languageEnd != std::string_view::npos && locale[languageEnd] == '_') {
        const std::size_t end = locale.find_first_of(".@", languageEnd);
        territory = asciiLowered(std::string(
            locale.substr(languageEnd + 1, end == std::string_view::npos ? std::string_view::npos
                                                                         : end - languageEnd - 1)));
    }
    std::string modifier;
    if (const std::size_t at = locale.find('@'); at != std::string_view::npos)
        modifier = asciiLowered(std::string(locale.substr(at + 1)));

    // Chinese has no table row, so it must be settled here; a bare "zh" has an empty territory and
    // gives cp936.
    if (language == "zh")
        return territory == "tw" || territory == "hk" || territory == "mo" ? "cp950" : "cp936";
    // Serbian is written in both scripts; Windows gives its Latin form the Central European
    // code page. Uzbek and Azeri in Cyrillic letters take the Cyrillic one.
    if (language == "sr" && modifier == "latin")
        return "cp1250";
    // Must come before the table scan, whose rows for both languages give cp1254.
    if ((language == "uz" || language == "az") && modifier == "cyrillic")
        return "cp1251";
    for (const LanguageCodePage& entry : kLanguages)
        if (entry.language == language)
            return std::string(entry.codePage);
    // Reached by "C" too, which is lowered to "c" and matches no row.
    return "cp1252";
}

} // namespace veltrano
