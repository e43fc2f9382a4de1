// Tag text in the user's code page: which code page a locale gives, how tag bytes become names
// and names tag bytes, and how the separator byte is matched in UTF-8 names.

#include "engine/code_page.h"
#include "engine/conversions.h"
#include "engine/platform/system_text.h"
#include "engine/platform/text_converter.h"
#include "engine/tag_codec.h"
#include "engine/text.h"
#include "engine/text_plausibility.h"
#include "engine/unicode_classes.h"
#include "fixture.h"
#include "real_titles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace veltrano::test {
namespace {

TEST(CodePageForLocale, LanguageTerritoryAndModifierChooseTheWindowsCodePage)
{
    struct Case {
        const char* locale;
        const char* codePage;
    };
    const Case cases[] = {
        // Cyrillic, with and without territory, codeset and modifier
        {"ru", "cp1251"},
        {"ru_RU", "cp1251"},
        {"ru_RU.UTF-8", "cp1251"},
        {"ru_RU.UTF-8@euro", "cp1251"},
        {"uk_UA.KOI8-U", "cp1251"},
        {"be_BY@latin", "cp1251"},
        {"bg_BG.CP1251", "cp1251"},
        {"sr_RS", "cp1251"},
        {"mk_MK.UTF-8", "cp1251"},
        {"kk_KZ", "cp1251"},
        {"ky_KG", "cp1251"},
        {"tt_RU@iqtelif", "cp1251"},
        // Serbian in Latin letters follows its script
        {"sr_RS@latin", "cp1250"},
        {"sr@latin", "cp1250"},
        {"uz_UZ@cyrillic", "cp1251"},
        // Central European
        {"cs_CZ.UTF-8", "cp1250"},
        {"pl", "cp1250"},
        {"hu_HU", "cp1250"},
        {"sk_SK", "cp1250"},
        {"sl_SI", "cp1250"},
        {"hr_HR", "cp1250"},
        {"bs_BA", "cp1250"},
        {"ro_RO", "cp1250"},
        {"sq_AL", "cp1250"},
        {"el_GR.UTF-8", "cp1253"},
        {"tr_TR", "cp1254"},
        {"az_AZ", "cp1254"},
        {"he_IL", "cp1255"},
        {"ar_EG.UTF-8", "cp1256"},
        {"fa_IR", "cp1256"},
        {"ur_PK", "cp1256"},
        {"et_EE", "cp1257"},
        {"lv_LV", "cp1257"},
        {"lt_LT.UTF-8", "cp1257"},
        {"vi_VN", "cp1258"},
        {"th_TH.UTF-8", "cp874"},
        {"ja_JP.eucJP", "cp932"},
        {"ko_KR.UTF-8", "cp949"},
        // Chinese by territory
        {"zh_CN.UTF-8", "cp936"},
        {"zh_SG", "cp936"},
        {"zh", "cp936"},
        {"zh_TW.Big5", "cp950"},
        {"zh_HK.UTF-8", "cp950"},
        // Western and the fallbacks
        {"en_US.UTF-8", "cp1252"},
        {"de_DE@euro", "cp1252"},
        {"fr_FR", "cp1252"},
        {"sv_SE.ISO-8859-1", "cp1252"},
        {"C", "cp1252"},
        {"C.UTF-8", "cp1252"},
        {"POSIX", "cp1252"},
        {"", "cp1252"},
        {"xx_YY", "cp1252"},
        // Case does not matter; a prefix of a language is not that language
        {"RU_ru.utf8", "cp1251"},
        {"rup_RO", "cp1252"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codePageForLocale(c.locale), c.codePage) << "'" << c.locale << "'";
}

TEST(SystemTagEncoding, TheFirstNonEmptyOfLcAllLcCtypeAndLangDecidesAndTheVariableOverrides)
{
    VELTRANO_SKIP_UNLESS_POSIX("the locale variables tell the code page (Windows: GetACP)");
    struct Case {
        std::optional<std::string> lcAll, lcCtype, lang, override;
        const char* system;
        const char* chosen;
    };
    const Case cases[] = {
        {"ru_RU.UTF-8", "de_DE", "el_GR", std::nullopt, "cp1251", "cp1251"},
        {"", "pl_PL.UTF-8", "ru_RU", std::nullopt, "cp1250", "cp1250"},
        {std::nullopt, std::nullopt, "uk_UA", std::nullopt, "cp1251", "cp1251"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, "cp1252", "cp1252"},
        {"ru_RU", std::nullopt, std::nullopt, "KOI8-R", "cp1251", "koi8-r"},
        {"ru_RU", std::nullopt, std::nullopt, "raw", "cp1251", "raw"},
        {"ru_RU", std::nullopt, std::nullopt, "", "cp1251", "cp1251"},
    };
    for (const Case& c : cases) {
        const ScopedEnvironment lcAll("LC_ALL", c.lcAll);
        const ScopedEnvironment lcCtype("LC_CTYPE", c.lcCtype);
        const ScopedEnvironment lang("LANG", c.lang);
        const ScopedEnvironment chosen("VELTRANO_TAG_ENCODING", c.override);
        EXPECT_EQ(systemTagEncoding(), c.system);
        EXPECT_EQ(defaultTagEncoding(), c.chosen);
    }
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The UTF-8 form of a code point.
std::string utf8Of(char32_t c)
{
    std::string text;
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    return text;
}

// The code point of the first UTF-8 character of text.
char32_t codePointOf(const std::string& text)
{
    const std::size_t length = utf8CharacterLength(text, 0);
    auto code = static_cast<char32_t>(static_cast<unsigned char>(text[0]));
    if (length > 1) {
        code &= 0x3Fu >> (length - 1);
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[k]) & 0x3Fu);
    }
    return code;
}

TEST(TagEncodingNames, RawUtf8AndTheSingleAndDoubleByteCodePagesAreTagEncodings)
{
    for (const char* name : {"raw",    "utf-8",  "utf8",   "cp1250", "cp1251", "cp1252", "cp1253",
                             "cp1254", "cp1255", "cp1256", "cp1257", "cp1258", "cp874",  "cp932",
                             "cp936",  "cp949",  "cp950",  "latin1", "koi8-r", "ibm866"})
        EXPECT_TRUE(isKnownTagEncoding(name)) << name;
    EXPECT_FALSE(isKnownTagEncoding("no-such-code"));
    EXPECT_FALSE(isKnownTagEncoding(""));
    EXPECT_EQ(makeTagCodec("raw", TagTextMode::UserCodePage), nullptr);
    EXPECT_THROW(CodePageCodec("no-such-code", TagTextMode::Exact), std::runtime_error);
}

TEST(TagEncodingNames, UnicodeFormsStatefulEncodingsAndSuffixesAreRefused)
{
    VELTRANO_SKIP_UNLESS_POSIX("names that only iconv knows");
    // UTF-7 decodes "+AAA-" to a zero byte; UTF-16 and UTF-32 write zero bytes for ASCII;
    // ISO-2022 shifts between character sets with escapes; a suffix writes look-alikes ("?").
    for (const char* name : {"utf-7", "utf7", "utf-16", "utf-16le", "utf-32be", "ucs-2", "ucs-4",
                             "iso-2022-jp", "iso-2022-kr", "ibm930", "gb18030", "cp1251//translit",
                             "cp1251//ignore", "utf-8//translit", "cp1252/"})
        EXPECT_FALSE(isKnownTagEncoding(name)) << name;
    for (const char* name : {"big5", "euc-kr", "shift_jis", "iso-8859-5", "ibm037", "mac"})
        EXPECT_TRUE(isKnownTagEncoding(name)) << name;
}

// Every name of iconv's list: the Unicode forms and the stateful families are refused, the code
// pages' families accepted, and every name accepted writes a wide sample of characters in one
// or two bytes without a zero byte, each read back as one character where it reads back at all.
TEST(TagEncodingNames, TheRuleHoldsOverIconvsWholeList)
{
    VELTRANO_SKIP_UNLESS_POSIX("iconv's list of names");
    const TempDir dir;
    const std::string listing = dir.file("iconv-names");
    ASSERT_EQ(std::system(("iconv -l > '" + listing + "'").c_str()), 0);
    std::vector<std::string> names;
    std::string name;
    for (const char c : readText(listing)) {
        if (c == ',' || c == ' ' || c == '\n') {
            while (!name.empty() && name.back() == '/')
                name.pop_back();
            if (!name.empty())
                names.push_back(name);
            name.clear();
        } else {
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    ASSERT_GT(names.size(), 1000u);
    const std::regex unicodeOrStateful("utf-?(7|16|32)|ucs-?[24]|unicode|2022|gb18030");
    const std::regex codePage("(cp|windows-)(125[0-8]|874|932|936|949|950)|iso-?8859-[0-9]+|"
                              "koi8-[ru]|(cp|ibm)(437|85[0-9]|86[0-9])|big5|euc-kr|shift_jis");
    std::size_t accepted = 0;
    for (const std::string& n : names) {
        const bool known = isKnownTagEncoding(n);
        if (std::regex_search(n, unicodeOrStateful)) {
            EXPECT_FALSE(known) << n;
        }
        if (std::regex_match(n, codePage)) {
            EXPECT_TRUE(known) << n;
        }
        if (!known || n == "utf-8" || n == "utf8")
            continue;
        ++accepted;
        const TextConverter encoder(n.c_str(), "UTF-8");
        const TextConverter decoder("UTF-8", n.c_str());
        for (char32_t c = 0x20; c < 0x30000; c += c < 0x3000 ? 7 : 211) {
            if (c >= 0xD800 && c < 0xE000)
                continue;
            const std::string character = utf8Of(c);
            const auto bytes = encoder.convert(character, nullptr);
            if (!bytes)
                continue;
            ASSERT_TRUE(!bytes->empty() && bytes->size() <= 2 &&
                        bytes->find('\0') == std::string::npos)
                << n << " U+" << std::hex << static_cast<std::uint32_t>(c);
            // Bytes that read back as nothing (IBM932 writes "¬" as 0xFD) are a character
            // that does not come back, which the codec refuses; any others are one character.
            const auto back = decoder.convert(*bytes, nullptr);
            ASSERT_TRUE(!back || utf8CharacterLength(*back, 0) == back->size())
                << n << " U+" << std::hex << static_cast<std::uint32_t>(c);
        }
    }
    EXPECT_GT(accepted, 900u);
}

// The last character of a field, which glibc's cp1255 and cp1258 hold back in case a combining
// mark follows, is there both ways.
TEST(CodePageCodec, TheLastCharacterOfAFieldSurvivesInEveryCodePage)
{
    struct Case {
        const char* encoding;
        std::string text;
    };
    const Case cases[] = {
        {"cp1250", "Łódź"},  {"cp1251", "Ёж"},    {"cp1252", "Café"},
        {"cp1253", "Αθήνα"}, {"cp1254", "Güneş"}, {"cp1255", "אריק איינשטיין"},
        {"cp1256", "سلام"},  {"cp1257", "Sėkmė"}, {"cp1258", "Hà Nam"},
        {"cp874", "สวัสดี"},   {"cp932", "東京"},   {"cp936", "北京"},
        {"cp949", "서울"},   {"cp950", "臺北"},
    };
    for (const Case& c : cases) {
        const CodePageCodec codec(c.encoding, TagTextMode::Exact);
        const auto bytes = codec.toTag(c.text, 30, "a.mp3");
        ASSERT_TRUE(bytes) << c.encoding << " " << c.text;
        EXPECT_EQ(codec.fromTag(*bytes, "a.mp3"), c.text) << c.encoding;
    }
    // The tag bytes another tagger wrote.
    const CodePageCodec hebrew("cp1255", TagTextMode::UserCodePage);
    EXPECT_EQ(hebrew.fromTag("\xE0\xF8\xE9\xF7 \xE0\xE9\xE9\xF0\xF9\xE8\xE9\xE9\xEF", "a.mp3"),
              "אריק איינשטיין");
    const CodePageCodec vietnamese("cp1258", TagTextMode::UserCodePage);
    EXPECT_EQ(vietnamese.fromTag("H\xE0 N\xF4i m\xF9"
                                 "a thu",
                                 "a.mp3"),
              "Hà Nôi mùa thu");
}

// The user's code page codec with every problem it reports recorded.
struct RecordedCodec {
    explicit RecordedCodec(const char* encoding, TagTextMode mode = TagTextMode::UserCodePage)
        : codec(encoding, mode, [this](const std::string& path, const TagTextProblem& problem) {
              problems.push_back({path, problem.kind});
          })
    {
    }
    struct Seen {
        std::string path;
        TagTextProblem::Kind kind;
    };
    std::vector<Seen> problems;
    CodePageCodec codec;
};

TEST(UserCodePageCodec, Cp1251TagBytesBecomeCyrillicAndGoBackByteForByte)
{
    RecordedCodec c("cp1251");
    const std::string tag = "\xCA\xE8\xED\xEE \xB8\xEB\xEA\xE0 \xA8\xB3\xBF"; // Кино ёлка Ёії
    const auto name = c.codec.fromTag(tag, "a.mp3");
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "Кино ёлка Ёії");
    EXPECT_EQ(c.codec.toTag(*name, 30, "a.mp3"), tag);
    EXPECT_TRUE(c.problems.empty());
}

// ASCII text passes the code pages of tags unconverted; an encoding named explicitly that does
// not keep ASCII as it stands (EBCDIC) still converts it.
TEST(ExactCodec, AsciiIsConvertedWhereTheEncodingDoesNotKeepIt)
{
    const auto ebcdic = makeTagCodec("ibm037", TagTextMode::Exact);
    ASSERT_TRUE(ebcdic);
    EXPECT_EQ(ebcdic->toTag("AB", 30, "a.mp3"), std::string("\xC1\xC2"));
    EXPECT_EQ(ebcdic->fromTag("\xC1\xC2", "a.mp3"), std::string("AB"));
    const auto cp1251 = makeTagCodec("cp1251", TagTextMode::Exact);
    ASSERT_TRUE(cp1251);
    EXPECT_EQ(cp1251->toTag("Plain ASCII, cut at thirty bytes exactly", 30, "a.mp3"),
              std::string("Plain ASCII, cut at thirty byt"));
}

TEST(UserCodePageCodec, Utf8TagsWithALetterBeyondAsciiAreKeptAsTheyStand)
{
    struct Case {
        const char* encoding;
        std::string tag;
        std::string name;
    };
    const Case cases[] = {
        {"cp1251", "Кино", "Кино"},
        {"cp1252", "Motörhead", "Motörhead"},
        {"cp1252", "plain ascii", "plain ascii"},
        // Not UTF-8: the code page's
        {"cp1252", "Mot\xF6rhead", "Motörhead"},
        {"cp1251", "\xD0\xE0\xE4\xE8\xEE", "Радио"},
        // Explicit UTF-8 only checks
        {"utf-8", "Звезда", "Звезда"},
    };
    for (const Case& c : cases) {
        RecordedCodec r(c.encoding);
        EXPECT_EQ(r.codec.fromTag(c.tag, "a.mp3"), c.name) << c.encoding << " " << c.name;
    }
    // Named exactly, cp1251 reads UTF-8 bytes as cp1251 text: what the user asked for.
    RecordedCodec exact("cp1251", TagTextMode::Exact);
    EXPECT_EQ(exact.codec.fromTag("\xD0\x9A", "a.mp3"), "Рљ");
}

TEST(UserCodePageCodec, BytesThatAreNoTextInTheCodePageGiveNoNameAndAreReported)
{
    struct Case {
        const char* encoding;
        std::string tag;
    };
    const Case cases[] = {
        {"cp1251", "Bad\x98"}, {"cp1252", "x\x81"}, {"cp1252", "\x8D"}, {"cp1252", "\x8F\x90"},
        {"cp1252", "\x9D"},    {"cp932", "\x82"},   {"utf-8", "\xC3"},
    };
    for (const Case& c : cases) {
        RecordedCodec r(c.encoding);
        EXPECT_EQ(r.codec.fromTag(c.tag, "a.mp3"), std::nullopt) << c.encoding;
        ASSERT_EQ(r.problems.size(), 1u);
        EXPECT_EQ(r.problems[0].kind, TagTextProblem::Kind::TagNotText);
    }
}

std::string repeated(const std::string& part, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += part;
    return result;
}

TEST(UserCodePageCodec, FieldsAreCutToThirtyBytesBetweenCharacters)
{
    struct Case {
        const char* encoding;
        std::string text;
        std::string field;
    };
    const Case cases[] = {
        // one byte a letter: exactly the first 30 letters, the 30th included
        {"cp1251", repeated("Ж", 40), std::string(30, '\xC6')},
        {"cp1252", repeated("é", 31), std::string(30, '\xE9')},
        // two bytes a letter in cp932: 15 letters, no lead byte left at the end
        {"cp932", "a" + repeated("あ", 20), "a" + repeated("\x82\xA0", 14)},
        // what cp1251 cannot hold goes in UTF-8, cut between its characters
        {"cp1251", repeated("あ", 12), repeated("あ", 10)},
        {"cp1251", "ab" + repeated("あ", 12), "ab" + repeated("あ", 9)},
    };
    for (const Case& c : cases) {
        RecordedCodec r(c.encoding);
        const auto field = r.codec.toTag(c.text, 30, "a.mp3");
        ASSERT_TRUE(field) << c.encoding;
        EXPECT_EQ(*field, c.field) << c.encoding << " " << c.text;
        EXPECT_LE(field->size(), 30u);
    }
}

TEST(UserCodePageCodec, ANameTheCodePageCannotHoldIsWrittenInUtf8AndReadBackUnchanged)
{
    RecordedCodec r("cp1251");
    for (const std::string name : {"ハイ・ファイ", "Björk", "Кино & Ζ"}) {
        r.problems.clear();
        const auto field = r.codec.toTag(name, 30, "a.mp3");
        ASSERT_TRUE(field);
        EXPECT_EQ(*field, name);
        ASSERT_EQ(r.problems.size(), 1u) << name;
        EXPECT_EQ(r.problems[0].kind, TagTextProblem::Kind::WrittenInUtf8);
        EXPECT_EQ(r.codec.fromTag(*field, "a.mp3"), name);
    }
    // Named exactly, the file is left alone instead.
    RecordedCodec exact("cp1251", TagTextMode::Exact);
    EXPECT_EQ(exact.codec.toTag("ハイ", 30, "a.mp3"), std::nullopt);
    ASSERT_EQ(exact.problems.size(), 1u);
    EXPECT_EQ(exact.problems[0].kind, TagTextProblem::Kind::CannotHold);
}

TEST(UserCodePageCodec, ANameThatIsNotUtf8IsTakenAsTheCodePagesBytes)
{
    RecordedCodec r("cp1251");
    const std::string old = "\xCA\xE8\xED\xEE"; // Кино, as an old disk held it
    EXPECT_EQ(r.codec.toTag(old, 30, "a.mp3"), old);
    EXPECT_EQ(r.codec.toTag(std::string(35, '\xC6'), 30, "a.mp3"), std::string(30, '\xC6'));
    EXPECT_TRUE(r.problems.empty());
    RecordedCodec exact("cp1251", TagTextMode::Exact);
    EXPECT_EQ(exact.codec.toTag(old, 30, "a.mp3"), std::nullopt);
    ASSERT_EQ(exact.problems.size(), 1u);
    EXPECT_EQ(exact.problems[0].kind, TagTextProblem::Kind::NameNotUtf8);
}

TEST(UserCodePageCodec, SeparatorIsOneCharacterOfTheCodePage)
{
    struct Case {
        const char* encoding;
        std::string text;
        std::optional<std::uint8_t> byte;
    };
    const Case cases[] = {
        {"cp1252", "-", '-'},         {"cp1252", "–", 0x96},         {"cp1251", "–", 0x96},
        {"cp1251", "Ж", 0xC6},        {"cp1252", "Ж", std::nullopt}, {"cp1252", "ab", std::nullopt},
        {"utf-8", "–", std::nullopt}, {"utf-8", "~", '~'},           {"cp932", "あ", std::nullopt},
        {"cp1252", "\x96", 0x96},
    };
    for (const Case& c : cases) {
        const CodePageCodec codec(c.encoding, TagTextMode::UserCodePage);
        EXPECT_EQ(codec.singleByte(c.text), c.byte) << c.encoding << " " << c.text;
    }
    EXPECT_EQ(CodePageCodec("cp1252", TagTextMode::UserCodePage).nameTextOf(0x96), "–");
    EXPECT_EQ(CodePageCodec("cp1252", TagTextMode::UserCodePage).nameTextOf(0x81), "\x81");
}

TEST(SplitFileName, AnEnDashSeparatorIsMatchedAsItsCharacterInUtf8Names)
{
    const CodePageCodec codec("cp1252", TagTextMode::UserCodePage);
    RunSettings settings;
    settings.separator = 0x96;
    settings.codec = &codec;
    struct Case {
        std::string name;
        std::string artist;
        std::string title;
    };
    const Case cases[] = {
        {"Édith Piaf–La Foule.mp3", "Édith Piaf", "La Foule"},
        {"No dash here.mp3", "", "No dash here"},
        // a name from an old disk: the byte itself
        {"Abba\x96Waterloo.mp3", "Abba", "Waterloo"},
        // the dash's UTF-8 bytes must not match in part: "—" (E2 80 94) is no en dash (E2 80 93)
        {"A—B.mp3", "", "A—B"},
    };
    for (const Case& c : cases) {
        const NameParts parts = splitFileName(c.name, settings);
        EXPECT_EQ(parts.artist, c.artist) << c.name;
        EXPECT_EQ(parts.title, c.title) << c.name;
    }
    // Without a codec, the byte as it stands, as before.
    settings.codec = nullptr;
    EXPECT_EQ(splitFileName("Édith Piaf–La Foule.mp3", settings).artist, "");
}

// The code pages of the README's table.
constexpr const char* kTableCodePages[] = {"cp1250", "cp1251", "cp1252", "cp1253", "cp1254",
                                           "cp1255", "cp1256", "cp1257", "cp1258", "cp874",
                                           "cp932",  "cp936",  "cp949",  "cp950"};

// Real words of each code page's languages, in capitals and in mixed case, written in the code
// page by a Windows tagger: each reads back as itself, also where its bytes are valid UTF-8.
TEST(UserCodePageCodec, RealWordsOfEveryCodePageReadBackAsThemselves)
{
    struct Words {
        const char* encoding;
        std::vector<std::string> words;
    };
    const Words table[] = {
        {"cp1250",
         {"PÓŁNOC",
          "MĘŻCZYZNA",
          "ZESPÓŁ-STÓŁ",
          "STÓŁ",
          "KRÓL ŁUKASZ",
          "ŻÓŁW",
          "Północ",
          "Mężczyzna",
          "Łódź",
          "Zespół",
          "Źródło",
          "Český Krumlov",
          "PŘÍLIŠ ŽLUŤOUČKÝ KŮŇ",
          "Magyarország",
          "ŐSZI ÉJ",
          "Slovenské národné divadlo",
          "Ćevapčići",
          "Şarpele",
          "ĎAKUJEM",
          "Nétha ÖRÖM"}},
        {"cp1251",
         {"ТІНІ", "ТІНЬ", "ЇЖАК", "ЄВРОПА", "ҐАНОК", "Тіні забутих предків", "Кино", "ЗВЕЗДА",
          "ДДТ", "Ёлка", "ЉУБАВ", "Њујорк", "Ђорђе Балашевић", "ЏЕЗ", "БЕЛАРУСЬ Ў", "ЁЖ",
          "Жыве Беларусь", "Їжак", "Ґрунт"}},
        {"cp1252",
         {"MOTÖRHEAD", "Motörhead", "BJÖRK", "Sigur Rós", "ÉDITH PIAF", "Œuvre", "ÇA IRA", "Mañana",
          "SÃO PAULO", "JOÃO GILBERTO", "Ångström", "FÆRØERNE", "Über den Wolken", "ÜBER", "Señor",
          "Ÿ", "ŠKODA"}},
        {"cp1253", {"ΑΘΗΝΑ", "Αθήνα", "ΘΕΣΣΑΛΟΝΙΚΗ", "Ελλάδα", "ΆΣΜΑ", "Όμορφη", "ΈΡΩΤΑΣ"}},
        {"cp1254", {"İSTANBUL", "İstanbul", "ŞARKI", "Şarkı", "ĞÜNEŞ", "Güneş", "ÇIĞLIK"}},
        {"cp1255", {"אריק איינשטיין", "ירושלים", "שלום"}},
        {"cp1256", {"سلام", "أم كلثوم", "فيروز"}},
        {"cp1257", {"RĪGA", "Rīga", "ŠIAULIAI", "Klaipėda", "ĄŽUOLAS", "Pärnu", "ŽĀLE"}},
        {"cp1258", {"Hà Nội mùa thu", "HÀ NỘI", "Việt Nam", "ĐÀ LẠT", "Sài Gòn"}},
        {"cp874", {"สวัสดี", "ประเทศไทย", "เพลง"}},
        {"cp932", {"ﾏｲ", "ﾊｲ", "ﾐｶ", "ﾏｲｸﾛｿﾌﾄ", "東京", "夢", "カタカナ", "ＡＢＣ"}},
        {"cp936", {"学", "大学", "中国", "北京", "小", "小小"}},
        {"cp949", {"서울", "한국", "사랑"}},
        {"cp950", {"臺北", "台灣", "學"}},
    };
    for (const Words& page : table) {
        const CodePageCodec exact(page.encoding, TagTextMode::Exact);
        const CodePageCodec user(page.encoding, TagTextMode::UserCodePage);
        for (const std::string& word : page.words) {
            const auto bytes = exact.toTag(word, 1000, "a.mp3");
            if (!bytes) {
                // Windows writes no combining marks for Vietnamese: only glibc can.
                EXPECT_STREQ(page.encoding, "cp1258") << word;
                continue;
            }
            EXPECT_EQ(user.fromTag(*bytes, "a.mp3"), word) << page.encoding;
        }
    }
}

// The letters of a code page that a word in capitals is made of, beyond ASCII, one byte each:
// its capitals, or where its script has no case, its letters (Thai, half-width katakana).
std::vector<std::string> capitalBytesOf(const char* encoding)
{
    const CodePageCodec exact(encoding, TagTextMode::Exact);
    std::vector<std::string> capitals;
    std::vector<std::string> letters;
    for (int byte = 0x80; byte < 0x100; ++byte) {
        const std::string bytes(1, static_cast<char>(byte));
        const auto text = exact.decode(bytes);
        if (!text || text->empty())
            continue;
        const char32_t code = codePointOf(*text);
        const auto cls = unicode::classOf(code);
        if (cls.kind == unicode::Kind::Upper)
            capitals.push_back(bytes);
        else if (cls.kind == unicode::Kind::Letter)
            letters.push_back(bytes);
    }
    return capitals.empty() ? letters : capitals;
}

// Every pair of a code page's capitals whose bytes form valid UTF-8 ('ÓŁ' in cp1250, 'ТІ' in
// cp1251) reads as the code page, alone as a field and inside a word of that page's capitals.
TEST(UserCodePageCodec, EveryPairOfCapitalsThatFormsUtf8ReadsAsTheCodePage)
{
    for (const char* encoding : kTableCodePages) {
        SCOPED_TRACE(encoding);
        const CodePageCodec exact(encoding, TagTextMode::Exact);
        const CodePageCodec user(encoding, TagTextMode::UserCodePage);
        const std::vector<std::string> capitals = capitalBytesOf(encoding);
        std::vector<std::string> pairs;
        for (const std::string& first : capitals)
            for (const std::string& second : capitals)
                if (firstInvalidUtf8(first + second) == std::string::npos)
                    pairs.push_back(first + second);
        std::cout << encoding << ": " << capitals.size() << " capitals, " << pairs.size()
                  << " pairs that form UTF-8\n";
        if (pairs.empty())
            continue; // the double-byte pages: no single-byte capitals, half-width kana aside
        const std::string latin = exact.decode(capitals.front()).value_or("");
        for (const std::string& pair : pairs) {
            // Alone; between ASCII capitals where the page writes Latin words; beside another
            // such pair of its capitals.
            std::vector<std::string> fields = {pair, pair + pairs.front(), pairs.back() + pair};
            if (unicode::classOf(codePointOf(latin)).group == unicode::Group::Latin)
                fields.insert(fields.end(), {"P" + pair + "NOC", "KA" + pair, pair + "S"});
            for (const std::string& field : fields)
                EXPECT_EQ(user.fromTag(field, "a.mp3"), exact.fromTag(field, "a.mp3"))
                    << "UTF-8 would read " << field;
        }
    }
}

// Words and phrases that Linux taggers wrote in UTF-8 keep their text under every locale.
TEST(UserCodePageCodec, Utf8WordsOfOtherTaggersStillReadAsUtf8UnderEveryCodePage)
{
    const std::string words[] = {
        "Кино",
        "Звезда по имени Солнце",
        "Гражданская оборона",
        "Ой у лузі червона калина",
        "Motörhead",
        "Beyoncé",
        "Édith Piaf",
        "Über den Wolken",
        "Mañana",
        "Café del Mar",
        "Sigur Rós",
        "Ελλάδα",
        "Μίκης Θεοδωράκης",
        "東京事変",
        "椎名林檎",
        "中文歌曲",
        "周杰倫",
        "소녀시대",
        "방탄소년단",
        "Love 😀 Story",
        "Звезда ★",
        "★★★ Hits",
        "Łódź Kaliska",
        "Žluťoučký kůň",
        "Fête de la Musique",
        "Ünlü Şarkı",
    };
    for (const char* encoding : kTableCodePages) {
        const CodePageCodec user(encoding, TagTextMode::UserCodePage);
        for (const std::string& word : words)
            EXPECT_EQ(user.fromTag(word, "a.mp3"), word) << encoding;
    }
}

// Characters that a code page's converter writes but reads back as other characters, found
// over the whole BMP for every code page of the table (cp932: 〜 — − ‖ ¢ £ ¬ ‾ ¥ with glibc;
// Windows has others). Each is one the code page
// cannot hold: named exactly, the file is left alone; in the user's code page, it goes into
// the tag in UTF-8 and reads back as itself.
TEST(UserCodePageCodec, CharactersThatDoNotReadBackAsThemselvesAreNeverWrittenInTheCodePage)
{
    for (const char* encoding : kTableCodePages) {
        SCOPED_TRACE(encoding);
        const TextConverter encoder(encoding, "UTF-8");
        const TextConverter decoder("UTF-8", encoding);
        std::vector<std::string> oneWay;
        for (char32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c < 0xE000)
                continue;
            const std::string character = utf8Of(c);
            const auto bytes = encoder.convert(character, nullptr);
            if (bytes && decoder.convert(*bytes, nullptr) != character)
                oneWay.push_back(character);
        }
        std::cout << encoding << ": " << oneWay.size() << " characters do not read back\n";
        RecordedCodec exact(encoding, TagTextMode::Exact);
        RecordedCodec user(encoding);
        for (const std::string& character : oneWay) {
            const std::string name = "A" + character + "1";
            exact.problems.clear();
            EXPECT_EQ(exact.codec.toTag(name, 30, "a.mp3"), std::nullopt) << name;
            ASSERT_EQ(exact.problems.size(), 1u) << name;
            EXPECT_EQ(exact.problems[0].kind, TagTextProblem::Kind::CannotHold);
            user.problems.clear();
            const auto field = user.codec.toTag(name, 30, "a.mp3");
            ASSERT_TRUE(field) << name;
            ASSERT_EQ(user.problems.size(), 1u) << name;
            // In UTF-8; or, where that would read back as the code page's text, without it.
            EXPECT_EQ(user.codec.fromTag(*field, "a.mp3"),
                      user.problems[0].kind == TagTextProblem::Kind::WrittenInUtf8 ? name : "A1");
        }
        // glibc's nine; Windows converts them without best fit, so they are not among its own.
        if (std::string(encoding) == "cp932" && !posixOnly("glibc's cp932")) {
            for (const std::string character : {"〜", "—", "−", "‖", "¢", "£", "¬", "‾", "¥"}) {
                EXPECT_NE(std::find(oneWay.begin(), oneWay.end(), character), oneWay.end())
                    << character;
            }
        }
    }
    const CodePageCodec japanese("cp932", TagTextMode::UserCodePage);
    for (const std::string name : {"夢〜Live", "¥500"})
        EXPECT_EQ(japanese.fromTag(japanese.toTag(name, 30, "a.mp3").value_or(""), "a.mp3"), name);
}

// What a field written in the user's code page loses where the UTF-8 form would not fit: the
// form that keeps more of the name is written, and the problem says what is left out.
TEST(UserCodePageCodec, TheFallbackKeepsTheMostOfTheName)
{
    struct Case {
        const char* encoding;
        std::string name;
        std::string field; // as UTF-8
        TagTextProblem::Kind kind;
        std::vector<std::string> lost;
    };
    const Case cases[] = {
        // a lone letter's UTF-8 would read back as the code page's two letters 'ÓŁ'
        {"cp1250", "ӣ-Ó", "-Ó", TagTextProblem::Kind::WrittenWithout, {"ӣ"}},
        // UTF-8 keeps 16 characters, cp1251 without the star 23 ('Звезда по имени Солнце ')
        {"cp1251",
         "Звезда по имени Солнце ★",
         "Звезда по имени Солнце ",
         TagTextProblem::Kind::WrittenWithout,
         {"★"}},
        // what fits in UTF-8 loses nothing
        {"cp1251", "Кино ★", "Кино ★", TagTextProblem::Kind::WrittenInUtf8, {}},
        // nothing of it in the code page: UTF-8, cut
        {"cp1251",
         repeated("あ", 12),
         repeated("あ", 10),
         TagTextProblem::Kind::WrittenInUtf8,
         {"ああ"}},
        // cut in both forms: the code page keeps 30 letters, UTF-8 15
        {"cp1251",
         "Ж★" + repeated("Ж", 40),
         repeated("Ж", 30),
         TagTextProblem::Kind::WrittenWithout,
         {"★", repeated("Ж", 11)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TagTextProblem> problems;
        const CodePageCodec codec(c.encoding, TagTextMode::UserCodePage,
                                  [&](const std::string&, const TagTextProblem& problem) {
                                      problems.push_back(problem);
                                  });
        const auto field = codec.toTag(c.name, 30, "a.mp3");
        ASSERT_TRUE(field);
        EXPECT_LE(field->size(), 30u);
        EXPECT_EQ(codec.fromTag(*field, "a.mp3"), c.field);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].kind, c.kind);
        EXPECT_EQ(problems[0].lost, c.lost);
    }
}

TEST(UserCodePageCodec, ASeparatorByteMustBeOneCharacterOfTheCodePage)
{
    struct Case {
        const char* encoding;
        std::uint8_t byte;
        bool holds;
    };
    const Case cases[] = {
        {"cp1252", 0, true},     {"cp1252", '-', true},   {"cp1252", 0x96, true}, // en dash
        {"cp1252", 0x90, false}, {"cp1251", 0x98, false}, {"cp1251", 0x96, true},
        {"cp932", 0x82, false}, // a lead byte
        {"cp932", 0xB1, true},  // half-width katakana
        {"utf-8", '~', true},    {"utf-8", 0x96, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodePageCodec(c.encoding, TagTextMode::UserCodePage).holdsSeparator(c.byte),
                  c.holds)
            << c.encoding << " " << static_cast<int>(c.byte);
}

// A separator is found in a UTF-8 name only as a whole character: a byte that stands for none
// never cuts a character in two ('А' is D0 90), with a codec or without one (raw).
TEST(SplitFileName, ASeparatorByteThatIsNoCharacterNeverCutsAUtf8Character)
{
    const CodePageCodec codec("cp1252", TagTextMode::UserCodePage);
    RunSettings settings;
    settings.separator = 0x90;
    for (const TagTextCodec* used :
         {static_cast<const TagTextCodec*>(&codec), static_cast<const TagTextCodec*>(nullptr)}) {
        settings.codec = used;
        const NameParts parts = splitFileName("АББА-Song.mp3", settings);
        EXPECT_EQ(parts.artist, "");
        EXPECT_EQ(parts.title, "АББА-Song");
        // A name that is no UTF-8 is cut at the byte, as it stands.
        EXPECT_EQ(splitFileName("Abba\x90Waterloo.mp3", settings).artist, "Abba");
    }
}

TEST(UserCodePageCodec, RealTitlesInTheirCodePageAreNeverMistakenForUtf8)
{
    struct List {
        const char* encoding;
        const std::vector<std::string>* titles;
    };
    const List lists[] = {{"cp1251", &kCyrillicTitles}, {"cp1252", &kWesternTitles}};
    for (const List& list : lists) {
        const CodePageCodec exact(list.encoding, TagTextMode::Exact);
        const CodePageCodec user(list.encoding, TagTextMode::UserCodePage);
        for (const std::string& title : *list.titles) {
            const auto bytes = exact.toTag(title, 1000, "a.mp3");
            ASSERT_TRUE(bytes) << title;
            ASSERT_NE(*bytes, title) << "holds a letter beyond ASCII: " << title;
            EXPECT_EQ(user.fromTag(*bytes, "a.mp3"), title);
        }
    }
}

} // namespace
} // namespace veltrano::test
