// How the command line quotes names in its text output: one event stays on one line whatever a
// name holds, and every byte can be read back from the line.

#include "cli/output.h"
#include "cli_program.h"
#include "tree_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace veltrano::cli {
namespace {

TEST(CliOutput, QuotedTextEscapesControlsBackslashesAndBytesThatAreNotUtf8)
{
    const struct {
        std::string text;
        std::string quoted;
    } cases[] = {
        {"", "''"},
        {"Band-Song.mp3", "'Band-Song.mp3'"},
        {"Li\nne", "'Li\\x0ane'"},
        {std::string("\0\x1f\x7f", 3), "'\\x00\\x1f\\x7f'"},
        {"AC\\DC", "'AC\\\\DC'"},
        {"\\", "'\\\\'"},
        {"it's", "'it's'"},                                  // quotes stay: no shell reads it
        {"\xD0\x97\xD0\xB2\xFF", "'\xD0\x97\xD0\xB2\\xff'"}, // UTF-8 stays, a stray byte not
        {"a\tb\\\x1b[0m", "'a\\x09b\\\\\\x1b[0m'"},          // runs between escapes kept whole
        // C1 controls, raw and as UTF-8 characters: a terminal acts on both.
        {"\x9b"
         "31m",
         "'\\x9b31m'"},
        {"a\x85"
         "b",
         "'a\\x85b'"},
        {"\xC2\x80\xC2\x9F", "'\\xc2\\x80\\xc2\\x9f'"},
        {"\xC2\xA0\xC3\xA9", "'\xC2\xA0\xC3\xA9'"}, // the first characters after them stay
        // Every byte of what is not UTF-8 is escaped, and UTF-8 after it is kept.
        {"\xC0\xAF", "'\\xc0\\xaf'"},                   // overlong "/"
        {"\xED\xA0\x80", "'\\xed\\xa0\\x80'"},          // a surrogate
        {"\xF4\x90\x80\x80", "'\\xf4\\x90\\x80\\x80'"}, // beyond U+10FFFF
        {"ab\xE2\x82", "'ab\\xe2\\x82'"},               // cut off at the end
        {"\xE2\x82"
         "a",
         "'\\xe2\\x82a'"}, // cut off before ASCII
        {"\xFF\xD0\x96", "'\\xff\xD0\x96'"},
        {"\xF0\x9F\x98\x80 \xE2\x82\xAC", "'\xF0\x9F\x98\x80 \xE2\x82\xAC'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quotedText(c.text), c.quoted) << c.quoted;
}

TEST(CliOutput, JsonTextCarriesTheBytesOfTextThatIsNotUtf8)
{
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"Band-Song.mp3", R"({"from":"Band-Song.mp3"})"},
        {"Группа", R"({"from":"Группа"})"},
        {"", R"({"from":""})"},
        {"a\xFF.mp3", "{\"from\":\"a\xEF\xBF\xBD.mp3\",\"from_bytes\":\"61ff2e6d7033\"}"},
        {"a\xFE.mp3", "{\"from\":\"a\xEF\xBF\xBD.mp3\",\"from_bytes\":\"61fe2e6d7033\"}"},
        {"\xC2\x80\xD0\x96", "{\"from\":\"\xC2\x80\xD0\x96\"}"}, // UTF-8, a C1 control too
    };
    for (const auto& c : cases) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        addJsonText(object, "from", c.text);
        EXPECT_EQ(object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace),
                  c.json);
    }
}

TEST(CliOutput, TwoNamesThatDifferInBytesThatAreNotUtf8PrintDifferently)
{
    VELTRANO_SKIP_UNLESS_POSIX("file names of bytes that are no UTF-8 (Windows names are UTF-16)");
    const test::CliProgram program;
    const test::TempDir dir;
    test::TreeBuilder(dir.file("music"))
        .mp3("\xFF.mp3", 200, test::makeBlock("One", "Band"))
        .mp3("\xFE.mp3", 200, test::makeBlock("Two", "Band"));
    const test::CliResult run = program.run(
        {"--json", "--dry-run", "tag-to-name", "--artist", "--title", "music"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::set<std::string> bytes;
    for (const std::string& line : test::linesOf(run.out)) {
        const auto object = nlohmann::json::parse(line);
        if (object.contains("change")) {
            EXPECT_FALSE(object.contains("to_bytes")) << line;
            EXPECT_FALSE(object.contains("directory_bytes")) << line;
            bytes.insert(object.value("from_bytes", ""));
        }
    }
    EXPECT_EQ(bytes, (std::set<std::string>{"fe2e6d7033", "ff2e6d7033"})) << run.out;

    // Undo tells the names it gives back the same way.
    const std::string journal = dir.file("run.journal");
    const test::CliResult renamed = program.run(
        {"tag-to-name", "--artist", "--title", "--journal", journal, "music"}, dir.path());
    ASSERT_EQ(renamed.status, 0) << renamed.err;
    const test::CliResult undo = program.run({"--json", "undo", journal}, dir.path());
    ASSERT_EQ(undo.status, 0) << undo.err;
    std::set<std::string> restored;
    for (const std::string& line : test::linesOf(undo.out)) {
        const auto object = nlohmann::json::parse(line);
        if (object.contains("undo"))
            restored.insert(object.value("restored_bytes", ""));
    }
    EXPECT_EQ(restored, (std::set<std::string>{"fe2e6d7033", "ff2e6d7033"})) << undo.out;
}

} // namespace
} // namespace veltrano::cli
