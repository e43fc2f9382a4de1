// Directories as the command line is given them: resolved by the OS, each directory entered and
// each file changed once over several DIRs (repeated, nested, reached through links, hard
// links), and dry, plain and journaled runs giving one and the same account of a tree.

#include "cli/output.h"
#include "cli_program.h"
#include "id3v2_fixture.h"
#include "tree_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace veltrano::test {
namespace {

namespace fs = std::filesystem;

std::size_t linesStartingWith(const std::string& text, const std::string& prefix)
{
    std::size_t count = 0;
    for (const std::string& line : linesOf(text))
        if (line.rfind(prefix, 0) == 0)
            ++count;
    return count;
}

// The summary of a dry run worded as the real run words it.
std::string asRealRun(std::string text)
{
    for (const auto& [dry, real] : {std::pair<std::string, std::string>{
                                        "dry run, nothing changed: would rename ", "renamed "},
                                    {", would tag ", ", tagged "}}) {
        for (auto at = text.find(dry); at != std::string::npos; at = text.find(dry, at))
            text.replace(at, dry.size(), real);
    }
    return text;
}

TEST(CliDirectories, DirectoryIsTakenAsTheOsResolvesItNotAsItsTextReads)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    const CliProgram program;
    static const struct {
        const char* name;
        std::vector<std::string> args;
        std::function<void(const TempDir&)> check;
    } cases[] = {
        {"tag-to-name",
         {"tag-to-name", "--artist", "--title", "link/.."},
         [](const TempDir& dir) {
             EXPECT_TRUE(fs::exists(dir.file("far/Band-Deep.mp3")));
             EXPECT_FALSE(fs::exists(dir.file("far/Cc-Dd.mp3")));
         }},
        {"name-to-tag",
         {"name-to-tag", "--separator", "-", "--overwrite-tag", "link/.."},
         [](const TempDir& dir) {
             EXPECT_EQ(tagField(dir.file("far/Cc-Dd.mp3"), id3v1::kTitleOffset), "Dd");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        TreeBuilder(dir.path())
            .directory("work")
            .directory("far/target")
            .mp3("work/Aa-Bb.mp3", 200, makeBlock("Song", "Band"))
            .mp3("far/Cc-Dd.mp3", 200, makeBlock("Deep", "Band"))
            .directorySymlink("../far/target", "work/link");
        const Tree workBefore = snapshot(dir.file("work"));

        const CliResult result = program.run(c.args, dir.file("work"));
        ASSERT_EQ(result.status, 0) << result.err;
        c.check(dir);
        EXPECT_EQ(differences(workBefore, snapshot(dir.file("work"))), "") << result.out;
        // The report names the directory by its real path.
        const std::string far = fs::canonical(dir.file("far")).string();
        EXPECT_NE(result.out.find(cli::quotedText(far + kPathSeparator + "Cc-Dd.mp3")),
                  std::string::npos)
            << result.out;
    }
}

TEST(CliDirectories, EachDirectoryIsEnteredAndEachFileChangedOnceOverSeveralDirs)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    const CliProgram program;
    static const struct {
        const char* name;
        std::vector<std::string> args;
        const char* linePrefix;
        std::size_t lines;
    } cases[] = {
        {"journaled, a DIR inside another and repeated",
         {"tag-to-name", "--recurse", "--artist", "--title", "--journal", "../run.journal", "nd",
          "nd/sub", "nd"},
         "rename ",
         2},
        {"dry run, the inner DIR first",
         {"--dry-run", "tag-to-name", "--recurse", "--artist", "--title", "nd/sub", "nd"},
         "rename ",
         2},
        {"dry run, one DIR twice",
         {"--dry-run", "name-to-tag", "--separator", "-", "--overwrite-tag", "nd", "nd"},
         "tag ",
         1},
        {"plain run, the DIR and a link to it",
         {"name-to-tag", "--recurse", "--separator", "-", "--overwrite-tag", "nd", "ln"},
         "tag ",
         2},
        {"journaled, the inner DIR first",
         {"name-to-tag", "--recurse", "--separator", "-", "--overwrite-tag", "--journal",
          "../run.journal", "nd/sub", "nd"},
         "tag ",
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        TreeBuilder(dir.file("cwd"))
            .directory("nd/sub")
            .mp3("nd/Aa-Bb.mp3", 200, makeBlock("Song", "Band"))
            .mp3("nd/sub/Cc-Dd.mp3", 200, makeBlock("Deep", "Band"))
            .directorySymlink("nd", "ln");

        const CliResult result = program.run(c.args, dir.file("cwd"));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(linesStartingWith(result.out, c.linePrefix), c.lines) << result.out;
        EXPECT_EQ(result.out.find("No such file"), std::string::npos) << result.out;
        EXPECT_EQ(result.err.find("No such file"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("errors 0"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("unchanged 0"), std::string::npos) << result.err;
    }
}

// One tree with everything that could make the three kinds of run part ways: nested and
// repeated DIRs, two names of one file in one directory and in two, a link to a directory of
// the tree (where the OS lets the tests make one), both kinds of collision, a name that differs
// from the tag's only in case and a name Windows refuses. Built the same way (same names, same
// order) each time.
void makeMixedTree(const std::string& root)
{
    TreeBuilder tree(root);
    tree.directory("sub")
        .directory("other")
        .mp3("a.mp3", 200, makeBlock("Song", "Band"))
        .mp3("b.mp3", 210, makeBlock("Song", "Band"))  // taken in the run
        .mp3("x.mp3", 220, makeBlock("Other", "Band")) // target exists
        .mp3("Band-Other.mp3", 150)
        .mp3("Old-Tagged.mp3", 230, makeBlock("t", "a", "Album", "1999", "c", 7))
        .mp3("Two-Names.mp3", 160)
        .hardLink("Two-Names.mp3", "Second-Name.mp3")
        .mp3("h1.mp3", 170, makeBlock("Linked", "Band"))
        .hardLink("h1.mp3", "h2.mp3")
        .mp3("sub/Deep-Down.mp3", 180)
        .mp3("sub/Cross-One.mp3", 190, makeBlock("Across", "Band"))
        .hardLink("sub/Cross-One.mp3", "other/Cross-Two.mp3")
        .mp3("other/Far-Away.mp3", 140)
        .mp3("band-case.mp3", 240, makeBlock("Case", "Band"))
        .mp3("device.mp3", 250, makeBlock("CON", ""))
        .file("Id3v2-Tagged.mp3", makeId3v2Mp3(3, "Old", "Song", 64, 200))
        .hardLink("Id3v2-Tagged.mp3", "Id3v2-Second.mp3");
    if (!noSymbolicLinks())
        tree.directorySymlink("sub", "ln");
}

TEST(CliDirectories, DryPlainAndJournaledRunsGiveTheSameChangesAndTheSameReport)
{
    const CliProgram program;
    // The last DIR reaches sub again: through the link, or (without links) under another
    // spelling.
    const std::vector<std::string> dirs = {"t/sub", "t", "t/other", "t",
                                           noSymbolicLinks() ? "t/other/../sub/" : "t/ln"};
    static const struct {
        const char* name;
        std::vector<std::string> options;
    } cases[] = {
        {"tag-to-name", {"tag-to-name", "--recurse", "--artist", "--title"}},
        {"name-to-tag", {"name-to-tag", "--recurse", "--separator", "-", "--no-overwrite-tag"}},
        {"name-to-tag, overwrite",
         {"name-to-tag", "--recurse", "--separator", "-", "--overwrite-tag"}},
        {"name-to-tag, both tags, overwrite",
         {"name-to-tag", "--recurse", "--separator", "-", "--overwrite-tag", "--tags", "v2,v1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string root = dir.file("t");
        const std::string journal = dir.file("run.journal");
        const auto args = joined(c.options, dirs);

        // Each run on a fresh tree at the same place, so that the paths in the reports agree.
        makeMixedTree(root);
        const Tree before = snapshot(root);
        const CliResult dry = program.run(joined({"--dry-run"}, args), dir.path());
        ASSERT_EQ(dry.status, 0) << dry.err;
        EXPECT_EQ(differences(before, snapshot(root)), "");
        fs::remove_all(root);

        makeMixedTree(root);
        const CliResult plain = program.run(args, dir.path());
        ASSERT_EQ(plain.status, 0) << plain.err;
        const Tree plainTree = snapshot(root);
        fs::remove_all(root);

        makeMixedTree(root);
        const CliResult journaled = program.run(joined({"--journal", journal}, args), dir.path());
        ASSERT_EQ(journaled.status, 0) << journaled.err;
        const Tree journaledTree = snapshot(root);

        EXPECT_FALSE(plain.out.empty());
        EXPECT_EQ(plain.out.find("failed"), std::string::npos) << plain.out;
        EXPECT_EQ(dry.out, plain.out);
        EXPECT_EQ(journaled.out, plain.out);
        EXPECT_EQ(asRealRun(dry.err), plain.err);
        EXPECT_EQ(journaled.err, plain.err);
        EXPECT_EQ(differences(plainTree, journaledTree), "");
        if (c.options.front() == "name-to-tag") {
            // Two names, one file: it gains one block.
            EXPECT_EQ(fs::file_size(root + kPathSeparator + "Second-Name.mp3"),
                      160u + id3v1::kBlockSize);
            EXPECT_EQ(fs::file_size(root + kPathSeparator + "other/Cross-Two.mp3"),
                      190u + id3v1::kBlockSize);
        }

        const CliResult undone = program.run({"undo", journal}, dir.path());
        EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
        EXPECT_EQ(differences(before, snapshot(root)), "");
    }
}

} // namespace
} // namespace veltrano::test
