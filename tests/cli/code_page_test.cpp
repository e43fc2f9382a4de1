// Without --tag-encoding the command line reads and writes tags in the user's code page, as the
// window does: which one the locale (or VELTRANO_TAG_ENCODING) gives, UTF-8 names from 8-bit
// tags and back, UTF-8 tags kept, nothing of a name lost, and the separator as one character.

#include "cli_program.h"
#include "tree_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace veltrano::test {
namespace {

// Why the case of the locale's own choice skips on Windows.
constexpr const char* kLocaleTellsTheCodePage =
    "the locale variables tell the code page (Windows: GetACP, fixed for the session)";

// The locale a test runs the program in, with no override of the tag encoding.
struct Locale {
    explicit Locale(const std::string& locale, std::optional<std::string> encoding = std::nullopt)
        : lcAll("LC_ALL", locale), lcCtype("LC_CTYPE", std::nullopt), lang("LANG", std::nullopt),
          chosen("VELTRANO_TAG_ENCODING", std::move(encoding))
    {
    }
    ScopedEnvironment lcAll, lcCtype, lang, chosen;
};

// The user's code page as the test chooses it: by the locale on POSIX systems; on Windows,
// whose code page the session fixes (GetACP), by VELTRANO_TAG_ENCODING, so that the same cases
// run there through Windows' own conversions.
struct UserCodePage {
    UserCodePage(const std::string& name, const char* codePage)
        : locale(name, posixOnly("") ? std::optional<std::string>(codePage) : std::nullopt)
    {
    }
    Locale locale;
};

const std::string kKino1251 = "\xCA\xE8\xED\xEE";           // Кино
const std::string kZvezda1251 = "\xC7\xE2\xE5\xE7\xE4\xE0"; // Звезда

TEST(CliUserCodePage, Cp1251TagsBecomeCyrillicNamesAndGoBackByteForByte)
{
    const UserCodePage russian("ru_RU.UTF-8", "cp1251");
    const CliProgram program;
    const TempDir dir;
    TreeBuilder(dir.path())
        .directory("music")
        .mp3("music/a.mp3", 200, makeBlock(kZvezda1251, kKino1251, "Album", "1989"))
        .mp3("music/b.mp3", 200, makeBlock("Романс", "Сплин")); // written by a Linux program

    const CliResult preview =
        program.run({"tag-to-name", "--dry-run", "--artist", "--title", "music"}, dir.path());
    ASSERT_EQ(preview.status, 0) << preview.err;
    EXPECT_NE(preview.out.find("'Кино-Звезда.mp3'"), std::string::npos) << preview.out;
    EXPECT_NE(preview.out.find("'Сплин-Романс.mp3'"), std::string::npos) << preview.out;

    const CliResult toName =
        program.run({"tag-to-name", "--artist", "--title", "music"}, dir.path());
    ASSERT_EQ(toName.status, 0) << toName.err;
    EXPECT_EQ(namesIn(dir.file("music")),
              (std::vector<std::string>{"Кино-Звезда.mp3", "Сплин-Романс.mp3"}));

    const std::string renamed = dir.file("music/Кино-Звезда.mp3");
    writeBytes(renamed, makeMp3(200, makeBlock("x", "y", "Album", "1989")));
    const CliResult toTag =
        program.run({"name-to-tag", "--separator", "-", "--overwrite-tag", "music"}, dir.path());
    ASSERT_EQ(toTag.status, 0) << toTag.err;
    EXPECT_EQ(tagField(renamed, id3v1::kArtistOffset), kKino1251);
    EXPECT_EQ(tagField(renamed, id3v1::kTitleOffset), kZvezda1251);
}

TEST(CliUserCodePage, TextTheCodePageCannotHoldIsWrittenInUtf8AndReportedOnItsLine)
{
    const UserCodePage russian("ru_RU.UTF-8", "cp1251");
    const CliProgram program;
    const TempDir dir;
    TreeBuilder(dir.path()).directory("music").mp3("music/ハイ-ファイ.mp3", 200);

    const CliResult toTag = program.run({"name-to-tag", "--separator", "-", "music"}, dir.path());
    ASSERT_EQ(toTag.status, 0) << toTag.err;
    const std::vector<std::string> lines = linesOf(toTag.out);
    ASSERT_EQ(lines.size(), 1u) << toTag.out;
    EXPECT_NE(lines[0].find("[cp1251 cannot hold"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("written in UTF-8]"), std::string::npos) << lines[0];
    EXPECT_NE(toTag.err.find("tagged 1, unchanged 0, collisions 0, errors 0"), std::string::npos)
        << toTag.err;
    const std::string file = dir.file("music/ハイ-ファイ.mp3");
    EXPECT_EQ(tagField(file, id3v1::kArtistOffset), "ハイ");
    EXPECT_EQ(tagField(file, id3v1::kTitleOffset), "ファイ");

    // Read back as it was written.
    std::filesystem::rename(nativePath(file), nativePath(dir.file("music/other.mp3")));
    const CliResult toName =
        program.run({"tag-to-name", "--artist", "--title", "music"}, dir.path());
    ASSERT_EQ(toName.status, 0) << toName.err;
    EXPECT_EQ(namesIn(dir.file("music")), std::vector<std::string>{"ハイ-ファイ.mp3"});
}

// cp932 writes '〜' and '¥' as the bytes of '～' and '\\': such a name goes into the tag in
// UTF-8, noted, and comes back unchanged; named exactly, the file is left alone.
TEST(CliUserCodePage, ACharacterThatWouldComeBackAsAnotherIsNotWrittenInTheCodePage)
{
    VELTRANO_SKIP_UNLESS_POSIX(kLocaleTellsTheCodePage);
    const Locale japanese("ja_JP.UTF-8");
    const CliProgram program;
    const TempDir dir;
    TreeBuilder(dir.path()).directory("music").mp3("music/夢〜Live-¥500.mp3", 200);
    const std::string file = dir.file("music/夢〜Live-¥500.mp3");
    const Bytes before = readBytes(file);

    const CliResult exact = program.run(
        {"name-to-tag", "--separator", "-", "--tag-encoding", "cp932", "music"}, dir.path());
    EXPECT_EQ(exact.status, 1) << "an error was counted: " << exact.err;
    EXPECT_NE(exact.err.find("the character '〜' of '夢〜Live' cannot be written in cp932"),
              std::string::npos)
        << exact.err;
    EXPECT_EQ(readBytes(file), before);

    const CliResult toTag = program.run({"name-to-tag", "--separator", "-", "music"}, dir.path());
    ASSERT_EQ(toTag.status, 0) << toTag.err;
    EXPECT_NE(toTag.out.find("cp932 cannot hold '〜' of '夢〜Live': written in UTF-8"),
              std::string::npos)
        << toTag.out;
    EXPECT_NE(toTag.out.find("cp932 cannot hold '¥' of '¥500': written in UTF-8"),
              std::string::npos)
        << toTag.out;
    std::filesystem::rename(file, dir.file("music/other.mp3"));
    const CliResult toName =
        program.run({"tag-to-name", "--artist", "--title", "music"}, dir.path());
    ASSERT_EQ(toName.status, 0) << toName.err;
    EXPECT_EQ(namesIn(dir.file("music")), std::vector<std::string>{"夢〜Live-¥500.mp3"});
}

// Where the UTF-8 of a name would not fit in the field, the code page's form without the
// character it lacks keeps more: written, and the line says what is left out.
TEST(CliUserCodePage, TheFallbackThatKeepsMoreOfTheNameIsWrittenAndWhatIsLostIsSaid)
{
    VELTRANO_SKIP_UNLESS_POSIX(kLocaleTellsTheCodePage);
    const Locale russian("ru_RU.UTF-8");
    const CliProgram program;
    const TempDir dir;
    TreeBuilder(dir.path()).directory("music").mp3("music/Кино-Звезда по имени Солнце ★.mp3", 200);
    const CliResult toTag = program.run({"name-to-tag", "--separator", "-", "music"}, dir.path());
    ASSERT_EQ(toTag.status, 0) << toTag.err;
    EXPECT_NE(toTag.out.find("cp1251 cannot hold '★' of 'Звезда по имени Солнце ★': written "
                             "in cp1251, '★' left out"),
              std::string::npos)
        << toTag.out;
    EXPECT_EQ(tagField(dir.file("music/Кино-Звезда по имени Солнце ★.mp3"), id3v1::kTitleOffset),
              "\xC7\xE2\xE5\xE7\xE4\xE0 \xEF\xEE \xE8\xEC\xE5\xED\xE8 "
              "\xD1\xEE\xEB\xED\xF6\xE5 ");
}

TEST(CliUserCodePage, HelpShowsTheCodePageOfThisMachine)
{
    VELTRANO_SKIP_UNLESS_POSIX(kLocaleTellsTheCodePage);
    struct Case {
        const char* locale;
        std::optional<std::string> encoding;
        const char* shown;
    };
    const Case cases[] = {
        {"ru_RU.UTF-8", std::nullopt, "default here: cp1251 (from the locale)"},
        {"C", std::nullopt, "default here: cp1252 (from the locale)"},
        {"ja_JP.UTF-8", std::nullopt, "default here: cp932 (from the locale)"},
        {"C", "KOI8-R", "default here: koi8-r (VELTRANO_TAG_ENCODING)"},
    };
    const CliProgram program;
    const TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const Locale locale(c.locale, c.encoding);
        const CliResult help = program.run({"--help"}, dir.path());
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find(c.shown), std::string::npos) << help.out;
    }
}

TEST(CliUserCodePage, TheVariableChoosesTheEncodingAndAnUnknownOneIsBadInput)
{
    const CliProgram program;
    const TempDir dir;
    TreeBuilder(dir.path())
        .directory("music")
        .mp3("music/a.mp3", 200, makeBlock("\xDA\xD7\xC5\xDA\xC4\xC1", "\xEB\xC9\xCE\xCF"));
    {
        const Locale unknown("ru_RU.UTF-8", "no-such-code");
        const CliResult run =
            program.run({"tag-to-name", "--artist", "--title", "music"}, dir.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("VELTRANO_TAG_ENCODING names no tag encoding this system "
                               "converts (raw, utf-8 or a single- or double-byte code page): "
                               "'no-such-code'"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(namesIn(dir.file("music")), std::vector<std::string>{"a.mp3"});
    }
    {
        // Over the locale; the command line's --tag-encoding would in turn override it.
        const Locale koi8("de_DE.UTF-8", "koi8-r");
        const CliResult run =
            program.run({"tag-to-name", "--artist", "--title", "music"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(namesIn(dir.file("music")), std::vector<std::string>{"Кино-звезда.mp3"});
    }
}

TEST(CliUserCodePage, ASeparatorIsOneCharacterOfTheCodePageMatchedInUtf8Names)
{
    const UserCodePage english("en_GB.UTF-8", "cp1252");
    const CliProgram program;
    const TempDir dir;
    TreeBuilder(dir.path()).directory("music").mp3("music/Édith Piaf–La Foule.mp3", 200);
    const CliResult run = program.run({"name-to-tag", "--separator", "–", "music"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string file = dir.file("music/Édith Piaf–La Foule.mp3");
    EXPECT_EQ(tagField(file, id3v1::kArtistOffset), "\xC9"
                                                    "dith Piaf");
    EXPECT_EQ(tagField(file, id3v1::kTitleOffset), "La Foule");

    const UserCodePage russian("ru_RU.UTF-8", "cp1251");
    const CliResult refused = program.run({"name-to-tag", "--separator", "é", "music"}, dir.path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--separator takes one character that cp1251 holds in one byte"),
              std::string::npos)
        << refused.err;
}

// A separator byte of the settings file that is no character of the code page (0x90 in cp1252)
// would cut 'АББА' (D0 90 ...) after its first byte: refused before anything is touched,
// as --separator refuses it; one given on the command line takes its place.
TEST(CliUserCodePage, ASettingsSeparatorThatIsNoCharacterOfTheCodePageIsRefused)
{
    VELTRANO_SKIP_UNLESS_POSIX(kLocaleTellsTheCodePage);
    const Locale english("en_GB.UTF-8");
    const CliProgram program;
    const TempDir dir;
    TreeBuilder(dir.path()).directory("music").mp3("music/АББА-Song.mp3", 200);
    const std::string file = dir.file("music/АББА-Song.mp3");
    const Bytes before = readBytes(file);
    const std::string settings = dir.file("options.cfg");
    writeSettings(settings, {.separator = static_cast<char>(0x90)});

    for (const char* command : {"name-to-tag", "tag-to-name"}) {
        const CliResult refused =
            program.run({command, "--settings", settings, "music"}, dir.path());
        EXPECT_EQ(refused.status, 2) << command;
        EXPECT_NE(refused.err.find("the settings file's separator, the byte 0x90, is no "
                                   "character of cp1252; give one with --separator"),
                  std::string::npos)
            << refused.err;
        EXPECT_EQ(readBytes(file), before);
    }
    const CliResult given = program.run(
        {"name-to-tag", "--settings", settings, "--separator", "-", "music"}, dir.path());
    ASSERT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(tagField(file, id3v1::kArtistOffset), "АББА"); // written in UTF-8: cp1252 lacks А
    EXPECT_EQ(tagField(file, id3v1::kTitleOffset), "Song");
}

} // namespace
} // namespace veltrano::test
