// veltrano-cli.exe where Windows differs: names it refuses, directories whose names end in a
// space or a dot, its error texts, names that differ only in case, and its encoding names.

#include "cli/output.h"
#include "cli_program.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/windows/win32.h"
#include "tree_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace veltrano::test {
namespace {

// A preview, a plain run and a journaled run of one command.
const std::vector<std::vector<std::string>> kEveryKindOfRun = {
    {"--dry-run"}, {}, {"--journal", "run.journal"}};

std::string kindOf(const std::vector<std::string>& extra)
{
    return extra.empty() ? "plain" : extra[0];
}

bool hasLine(const std::string& text, const std::string& line)
{
    for (const std::string& each : linesOf(text))
        if (each == line)
            return true;
    return false;
}

// Made through the file-system layer: the standard library's calls would take a trailing dot
// or space off a name, as Win32 does for a path not in the "\\?\" form.
void putFile(const std::string& path, const Bytes& bytes)
{
    const auto file = osFileSystem().createNew(path);
    file->writeAt(0, bytes.data(), bytes.size());
    file->close();
}

// Gives the directories at paths names the standard library can remove, when it goes.
class RenamedAway {
public:
    explicit RenamedAway(std::vector<std::string> paths) : m_paths(std::move(paths)) {}
    ~RenamedAway()
    {
        for (std::size_t i = 0; i < m_paths.size(); ++i)
            osFileSystem().renameNoReplace(m_paths[i], m_paths[i] + "-" + std::to_string(i) + "x");
    }

private:
    std::vector<std::string> m_paths;
};

std::uint64_t sizeOf(const std::string& path)
{
    const auto identity = osFileSystem().identityAt(path, false);
    return identity ? identity->size : 0;
}

// The preview says what the run does: a name that Windows would refuse is refused as it is
// decided, with the rule it breaks, and never tried.
TEST(WindowsCli, NamesWindowsRefusesAreSkippedWithTheirRuleInThePreviewAsInTheRun)
{
    const CliProgram program;
    const struct {
        const char* file;
        const char* title;
        std::string line; // after "skip '<path>' "
    } refused[] = {
        {"one.mp3", "CON",
         "[the tag gives the name 'CON.mp3': a file name on Windows cannot be a device's name "
         "(CON); keeps its name]"},
        {"two.mp3", "lpt1",
         "[the tag gives the name 'lpt1.mp3': a file name on Windows cannot be a device's name "
         "(LPT1); keeps its name]"},
        {"three.mp3", "What?",
         "[the tag gives the name 'What?.mp3': a file name on Windows cannot hold '?'; keeps its "
         "name]"},
        {"four.mp3", "A \"B\"",
         "[the tag gives the name 'A \"B\".mp3': a file name on Windows cannot hold '\"'; keeps "
         "its name]"},
        {"five.mp3", "a\x01z",
         "[the tag gives the name 'a\\x01z.mp3': a file name on Windows cannot hold the control "
         "character U+0001; keeps its name]"},
    };
    for (const auto& extra : kEveryKindOfRun) {
        SCOPED_TRACE(kindOf(extra));
        const TempDir dir;
        TreeBuilder music(dir.file("music"));
        for (const auto& c : refused)
            music.mp3(c.file, kAudioSize, makeBlock(c.title, ""));
        music.mp3("six.mp3", kAudioSize, makeBlock("Fine", ""));

        const CliResult result = program.run(
            joined({"tag-to-name", "--no-artist", "--title", "--no-spaces-to-underscores"},
                   joined(extra, {"music"})),
            dir.path());

        EXPECT_EQ(result.status, 0) << result.err;
        for (const auto& c : refused) {
            EXPECT_TRUE(
                hasLine(result.out, "skip " + cli::quotedText(music.path(c.file)) + " " + c.line))
                << result.out;
        }
        const bool dryRun = extra == kEveryKindOfRun[0];
        EXPECT_NE(result.err.find(dryRun ? "would rename 1," : "renamed 1,"), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("errors 0, names refused 5"), std::string::npos) << result.err;
        std::vector<std::string> names = {"one.mp3",  "two.mp3",  "three.mp3",
                                          "four.mp3", "five.mp3", dryRun ? "six.mp3" : "Fine.mp3"};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(namesIn(music.root()), names);
    }
}

// Win32 takes a trailing dot or space off the last name of a path; the "\\?\" form keeps them,
// so such a directory is entered, and its files written, by every kind of run.
TEST(WindowsCli, DirectoriesWhoseNamesEndInASpaceOrADotAreEnteredByEveryKindOfRun)
{
    const CliProgram program;
    for (const auto& extra : kEveryKindOfRun) {
        for (const bool keepGoing : {false, true}) {
            SCOPED_TRACE(kindOf(extra) + (keepGoing ? ", keep going" : ""));
            const TempDir dir;
            const std::vector<std::string> files = {dir.file("music/dir /Band-Song.mp3"),
                                                    dir.file("music/dir./Band-Song.mp3")};
            const RenamedAway cleanUp({directoryOf(files[0]), directoryOf(files[1])});
            for (const std::string& file : files) {
                osFileSystem().createDirectories(directoryOf(file));
                putFile(file, makeMp3(kAudioSize));
            }
            std::vector<std::string> args = {"name-to-tag", "--separator", "-", "--recurse"};
            if (keepGoing)
                args.push_back("-k");

            const CliResult result =
                program.run(joined(args, joined(extra, {"music"})), dir.path());

            EXPECT_EQ(result.status, 0) << result.err;
            const bool dryRun = extra == kEveryKindOfRun[0];
            for (const std::string& file : files) {
                EXPECT_TRUE(hasLine(result.out, "tag " + cli::quotedText(file) +
                                                    ": no tag -> artist 'Band' title 'Song' "
                                                    "(appended)"))
                    << result.out;
                EXPECT_EQ(sizeOf(file), dryRun ? kAudioSize : kAppendedSize) << file;
            }
        }
    }
}

TEST(WindowsCli, ErrorsShowWindowsOwnTextAndNumber)
{
    const CliProgram program;
    // Beyond the 260 characters of a plain path, too.
    std::string deep = "music";
    while (deep.size() < 300)
        deep += "/a directory of forty characters, no more";
    for (const std::string& where : {std::string("music"), deep}) {
        SCOPED_TRACE(where.size());
        const TempDir dir;
        const std::string file = dir.file(where + "/Band-Song.mp3");
        osFileSystem().createDirectories(directoryOf(file));
        putFile(file, makeMp3(kAudioSize));
        ASSERT_TRUE(::SetFileAttributesW(win32::widePath(file).c_str(), FILE_ATTRIBUTE_READONLY));
        const std::string shown = cli::quotedText(file);
        const std::vector<std::string> args = {"name-to-tag", "--separator", "-", "--recurse"};

        const CliResult preview = program.run(joined(args, {"--dry-run", "music"}), dir.path());
        const CliResult run = program.run(joined(args, {"music"}), dir.path());

        EXPECT_EQ(preview.status, 1) << preview.err; // the error it finds, as the run's
        EXPECT_NE(
            preview.out.find("skip " + shown + " [would stop the run: cannot open for writing: "),
            std::string::npos)
            << preview.out;
        EXPECT_NE(preview.out.find(". (Windows error 5)]"), std::string::npos) << preview.out;
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("open " + shown + ": "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(". (Windows error 5)"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Permission denied"), std::string::npos) << run.err;
        ::SetFileAttributesW(win32::widePath(file).c_str(), FILE_ATTRIBUTE_NORMAL);
        osFileSystem().removeFile(file); // the standard library cannot reach it to remove it
    }
}

// The help says what this machine takes: the code pages by the names Windows knows them by,
// and the default from the system's code page, not from a locale.
TEST(WindowsCli, HelpSaysWhichEncodingNamesWindowsTakesAndWhereTheDefaultComesFrom)
{
    const CliProgram program;
    const TempDir dir;
    const CliResult help = program.run({"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    // The help breaks its lines at 80 columns; its words are looked for across the breaks.
    const std::string words = std::regex_replace(help.out, std::regex("\\s+"), " ");
    EXPECT_NE(words.find("code page Windows knows (cp1251,"), std::string::npos) << help.out;
    EXPECT_TRUE(std::regex_search(words, std::regex("default here: cp[0-9]+ \\(the system's "
                                                    "code page\\)")))
        << help.out;
    EXPECT_EQ(words.find("iconv"), std::string::npos) << help.out;
    EXPECT_EQ(words.find("locale"), std::string::npos) << help.out;

    const TempDir music;
    for (const char* name : {"latin2", "iso-8859-2", "windows-1250", "cp1251", "koi8-r"}) {
        SCOPED_TRACE(name);
        const CliResult run = program.run(
            {"tag-to-name", "--dry-run", "--tag-encoding", name, music.path()}, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
    }
}

// NTFS takes "band-song.mp3" and "Band-Song.mp3" for one name: a tag that differs from the
// file's name only in case changes the case of its name, and undo changes it back. Another
// file's name in another case stays a collision.
TEST(WindowsCli, TagDifferingFromTheNameOnlyInCaseRenamesTheFileAndUndoPutsItBack)
{
    const CliProgram program;
    const TempDir dir;
    TreeBuilder music(dir.file("music"));
    music.mp3("band-song.mp3", kAudioSize, makeBlock("Song", "Band"))
        .mp3("other.mp3", kAudioSize, makeBlock("One", "Group"))
        .mp3("group-one.mp3", kAudioSize);
    const Bytes song = readBytes(music.path("band-song.mp3"));
    const std::vector<std::string> before = namesIn(music.root());
    const std::vector<std::string> tagToName = {"tag-to-name", "--artist", "--title"};

    const CliResult preview = program.run(joined(tagToName, {"--dry-run", "music"}), dir.path());
    const CliResult run =
        program.run(joined(tagToName, {"--journal", "run.journal", "music"}), dir.path());

    for (const CliResult* result : {&preview, &run}) {
        EXPECT_EQ(result->status, 0) << result->err;
        EXPECT_TRUE(hasLine(result->out, "rename " + cli::quotedText(music.path("band-song.mp3")) +
                                             " -> 'Band-Song.mp3'"))
            << result->out;
        EXPECT_TRUE(
            hasLine(result->out, "rename " + cli::quotedText(music.path("other.mp3")) +
                                     " -> 'Group-One.mp3' [collision: a file of that name exists; "
                                     "keeps its name]"))
            << result->out;
    }
    EXPECT_NE(preview.err.find("would rename 1,"), std::string::npos) << preview.err;
    EXPECT_EQ(namesIn(music.root()),
              (std::vector<std::string>{"Band-Song.mp3", "group-one.mp3", "other.mp3"}));
    EXPECT_EQ(readBytes(music.path("Band-Song.mp3")), song);

    const CliResult undoPreview = program.run({"undo", "--dry-run", "run.journal"}, dir.path());
    EXPECT_EQ(undoPreview.status, 0) << undoPreview.err;
    EXPECT_NE(undoPreview.err.find("would undo 1, not needed 0, refused 0, errors 0"),
              std::string::npos)
        << undoPreview.err;
    const CliResult undo = program.run({"undo", "run.journal"}, dir.path());
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_NE(undo.err.find("undone 1, not needed 0, refused 0, errors 0"), std::string::npos)
        << undo.err;
    EXPECT_EQ(namesIn(music.root()), before);
    EXPECT_EQ(readBytes(music.path("band-song.mp3")), song);
    const CliResult again = program.run({"undo", "run.journal"}, dir.path());
    EXPECT_NE(again.err.find("undone 0, not needed 1"), std::string::npos) << again.err;
    EXPECT_EQ(namesIn(music.root()), before);
}

} // namespace
} // namespace veltrano::test
