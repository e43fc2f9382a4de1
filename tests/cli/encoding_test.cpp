// --tag-encoding: tag text converted to and from the UTF-8 of file names, and text that the
// encoding cannot hold reported per file instead of being written as something else.

#include "cli/output.h"
#include "cli_program.h"
#include "tree_builder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace veltrano::test {
namespace {

// Runs the command-line program on small temporary trees and compares exit status, messages, file
// names and raw tag bytes under several --tag-encoding values. A table row pairs the bytes of a
// tag with the file name they must give, and one test takes each row from tag to name and back.
// The other tests cover text longer than a tag field, text the encoding cannot hold, and names
// that are not UTF-8. Each tree lives in its own TempDir, and the program gets that directory
// beside relative paths such as "music".
struct EncodingCase {
    const char* encoding;
    std::string artist; // bytes in the tag
    std::string title;
    std::string name; // the UTF-8 file name built from them
};

// No artist or title here may contain '-', because the way back splits the name at that separator.
// The "raw" row expects the tag's bytes unchanged in the name, which is then not valid UTF-8. The
// literal for "Spädes" is split after \xE4 because 'd' and 'e' are hex digits and would otherwise
// be read as part of the escape.
const std::vector<EncodingCase> kRoundTrips = {
    {"cp1251", "\xC3\xF0\xF3\xEF\xEF\xE0", "\xCF\xE5\xF1\xED\xFF", "Группа-Песня.mp3"},
    {"latin1", "Mot\xF6rhead",
     "Ace of Sp\xE4"
     "des",
     "Motörhead-Ace of Spädes.mp3"},
    {"utf-8", "Кино", "Звезда", "Кино-Звезда.mp3"},
    {"raw", "\xC3\xF0\xF3", "\xCF\xE5", "\xC3\xF0\xF3-\xCF\xE5.mp3"},
};

TEST(CliEncoding, TagTextRoundTripsThroughFileNames)
{
    VELTRANO_SKIP_UNLESS_POSIX("file names of bytes that are no UTF-8 (Windows names are UTF-16)");
    const CliProgram program;
    for (const EncodingCase& c : kRoundTrips) {
        SCOPED_TRACE(c.encoding);
        const TempDir dir;
        std::filesystem::create_directories(dir.file("music"));
        // makeBlock takes the title before the artist, the reverse of their order in the file
        // name.
        writeMp3(dir.file("music/track.mp3"), 200, makeBlock(c.title, c.artist, "Album", "2001"));

        // Without --no-spaces-to-underscores the spaces of "Ace of Spädes" would not survive into
        // the name the table expects.
        const CliResult toName =
            program.run({"tag-to-name", "--artist", "--title", "--no-spaces-to-underscores",
                         "--tag-encoding", c.encoding, "music"},
                        dir.path());
        ASSERT_EQ(toName.status, 0) << toName.err;
        // This must stop the test on a mismatch, since the next step writes to the file under
        // c.name.
        ASSERT_EQ(namesIn(dir.file("music")), std::vector<std::string>{c.name}) << toName.out;

        // Back into the tag: the same bytes as before.
        writeBytes(dir.file("music/" + c.name), makeMp3(200, makeBlock("x", "y", "Album", "2001")));
        // The tag now holds title "x" and artist "y", so the checks below pass only if this run
        // writes the converted bytes itself. Replacing those values is what needs --overwrite-tag.
        const CliResult toTag =
            program.run({"name-to-tag", "--separator", "-", "--overwrite-tag",
                         "--no-underscores-to-spaces", "--tag-encoding", c.encoding, "music"},
                        dir.path());
        ASSERT_EQ(toTag.status, 0) << toTag.err;
        EXPECT_EQ(tagField(dir.file("music/" + c.name), id3v1::kArtistOffset), c.artist);
        EXPECT_EQ(tagField(dir.file("music/" + c.name), id3v1::kTitleOffset), c.title);
    }
}

TEST(CliEncoding, FieldsAreCutAtThirtyBytesBetweenCharacters)
{
    const CliProgram program;
    // Forty letters are 80 bytes in UTF-8 and 40 in cp1251, so the title is too long for a 30-byte
    // field in either encoding.
    std::string cyrillic; // 40 letters "Ж"
    for (int i = 0; i < 40; ++i)
        cyrillic += "Ж";
    struct Case {
        const char* encoding;
        std::string title;
    };
    // Both rows fill the 30 bytes exactly, but with a different share of the same title: 30 / 1 =
    // 30 letters in cp1251 and 30 / 2 = 15 letters in UTF-8.
    const std::vector<Case> cases = {
        {"cp1251", std::string(30, '\xC6')}, // one byte a letter: 30 letters
        {"utf-8", cyrillic.substr(0, 30)},   // two bytes a letter: 15 letters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const TempDir dir;
        std::filesystem::create_directories(dir.file("music"));
        writeMp3(dir.file("music/A-" + cyrillic + ".mp3"), 200);
        const CliResult result = program.run(
            {"name-to-tag", "--separator", "-", "--tag-encoding", c.encoding, "music"}, dir.path());
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(tagField(dir.file("music/A-" + cyrillic + ".mp3"), id3v1::kTitleOffset), c.title);
    }
}

TEST(CliEncoding, TextTheEncodingCannotHoldIsReportedPerFileAndNothingIsWritten)
{
    const CliProgram program;
    const TempDir dir;
    // Byte 0x98 has no character in cp1251, so bad1251.mp3 cannot be decoded, while the bytes CF
    // E5 of good.mp3 are "Пе". Each directory pairs a file that fails with one that works, to show
    // that an error does not stop the run.
    TreeBuilder(dir.path())
        .directory("names")
        .directory("tags")
        .mp3("names/Группа-Песня.mp3", 200)
        .mp3("names/Plain-Name.mp3", 200)
        .mp3("tags/bad1251.mp3", 200, makeBlock("Ok", "Bad\x98"))
        .mp3("tags/good.mp3", 200, makeBlock("\xCF\xE5", "A"));
    const Bytes cyrillicBefore = readBytes(dir.file("names/Группа-Песня.mp3"));

    const CliResult encode = program.run(
        {"name-to-tag", "--separator", "-", "--tag-encoding", "latin1", "names"}, dir.path());
    EXPECT_EQ(encode.status, 1) << "an error was counted: " << encode.err;
    EXPECT_NE(encode.err.find(cli::quotedText(dir.file("names/Группа-Песня.mp3"))),
              std::string::npos)
        << encode.err;
    // The message names the first character that latin1 lacks, here the first letter of the
    // artist.
    EXPECT_NE(encode.err.find("'Г'"), std::string::npos) << encode.err;
    EXPECT_NE(encode.err.find("cannot be written in latin1"), std::string::npos) << encode.err;
    EXPECT_NE(encode.err.find("errors 1"), std::string::npos) << encode.err;
    EXPECT_EQ(readBytes(dir.file("names/Группа-Песня.mp3")), cyrillicBefore);
    // The second file is tagged although the run ends with status 1.
    EXPECT_EQ(tagField(dir.file("names/Plain-Name.mp3"), id3v1::kArtistOffset), "Plain");

    const CliResult decode = program.run(
        {"--json", "tag-to-name", "--artist", "--title", "--tag-encoding", "cp1251", "tags"},
        dir.path());
    EXPECT_EQ(decode.status, 1) << decode.err;
    EXPECT_EQ(namesIn(dir.file("tags")), (std::vector<std::string>{"A-Пе.mp3", "bad1251.mp3"}));
    // Without this flag the loop would also pass when no line of the output has a "problem" key.
    bool reported = false;
    for (const std::string& line : linesOf(decode.out)) {
        const auto object = nlohmann::json::parse(line);
        if (object.contains("problem")) {
            EXPECT_EQ(object["problem"], "encoding");
            EXPECT_EQ(object["path"], dir.file("tags/bad1251.mp3"));
            reported = true;
        }
    }
    EXPECT_TRUE(reported) << decode.out;

    // After the previous run both files hold tag text that is invalid as UTF-8: CF must be
    // followed by a continuation byte and E5 is none, and 98 is a continuation byte with no lead.
    // Neither file may therefore be renamed.
    const CliResult invalid = program.run(
        {"tag-to-name", "--artist", "--title", "--tag-encoding", "utf-8", "tags"}, dir.path());
    EXPECT_NE(invalid.err.find("is not utf-8 text"), std::string::npos) << invalid.err;
    EXPECT_EQ(namesIn(dir.file("tags")), (std::vector<std::string>{"A-Пе.mp3", "bad1251.mp3"}));
}

TEST(CliEncoding, NameThatIsNotUtf8IsReportedAsSuchAndNothingIsWritten)
{
    VELTRANO_SKIP_UNLESS_POSIX("file names of bytes that are no UTF-8 (Windows names are UTF-16)");
    const CliProgram program;
    // "raw" is left out because it carries name bytes over without decoding them, as the
    // round-trip table shows.
    for (const char* encoding : {"cp1251", "latin1", "utf-8"}) {
        SCOPED_TRACE(encoding);
        const TempDir dir;
        std::filesystem::create_directories(dir.file("music"));
        const std::string bad = dir.file("music/Gr\xFFup-Song.mp3");
        writeMp3(bad, 200);
        const Bytes before = readBytes(bad);
        const CliResult run = program.run(
            {"name-to-tag", "--separator", "-", "--tag-encoding", encoding, "music"}, dir.path());
        EXPECT_EQ(run.status, 1) << run.err;
        // The offset counts from zero within the artist part: 'G' is byte 0, 'r' is byte 1 and FF
        // is byte 2.
        EXPECT_NE(run.err.find("the name is not valid UTF-8 (at byte 2 of 'Gr\\xffup')"),
                  std::string::npos)
            << run.err;
        // A name that cannot be decoded must not be blamed on the tag encoding, which has its own
        // message.
        EXPECT_EQ(run.err.find("cannot be written in"), std::string::npos) << run.err;
        EXPECT_EQ(readBytes(bad), before);
    }
}

} // namespace
} // namespace veltrano::test
