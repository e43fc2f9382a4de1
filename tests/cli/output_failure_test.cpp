// Standard output that fails (a reader that goes away, a full disk) ends the run between two
// changes with a message and status 1, and the summary counts only what happened.

#include "cli_program.h"
#include "engine/io_error.h"
#include "tree_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <regex>

namespace veltrano::test {
namespace {

// A directory of files that tag-to-name renames, enough of them that their lines fill any pipe
// and the program's own buffer many times over.
void makeManyRenames(const std::string& root, int count)
{
    TreeBuilder tree(root);
    for (int n = 0; n < count; ++n)
        tree.mp3("track" + std::to_string(n) + ".mp3", 10,
                 makeBlock("Song" + std::to_string(n), "Band"));
}

std::size_t renamedOnDisk(const std::string& root)
{
    std::size_t count = 0;
    for (const std::string& name : namesIn(root))
        count += name.rfind("Band-", 0) == 0 ? 1 : 0;
    return count;
}

// The number after label in the summary on standard error, or -1.
long long summaryCount(const std::string& err, const std::string& label)
{
    std::smatch match;
    if (!std::regex_search(err, match, std::regex(label + " ([0-9]+)")))
        return -1;
    return std::stoll(match[1]);
}

TEST(CliOutputFailure, ClosedPipeEndsTheRunBetweenTwoChangesAndAJournaledOneUndoesWhole)
{
    constexpr int kFiles = 3000;
    const CliProgram program;
    for (const bool journaled : {false, true}) {
        SCOPED_TRACE(journaled ? "journaled" : "plain");
        const TempDir dir;
        makeManyRenames(dir.file("music"), kFiles);
        const Tree before = snapshot(dir.file("music"));
        std::vector<std::string> args = {"tag-to-name", "--artist", "--title", "music"};
        if (journaled)
            args = joined({"--journal", "run.journal"}, args);

        const CliResult run = program.runWithOutputClosedAfterOneLine(args, dir.path());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.out.rfind("rename '", 0), 0u) << run.out;
        EXPECT_NE(run.err.find("veltrano-cli: cannot write the output: " + osErrorText(EPIPE)),
                  std::string::npos)
            << run.err;
        // The summary still comes, and no rename was made after the one whose line failed.
        const long long reported = summaryCount(run.err, "renamed");
        EXPECT_EQ(static_cast<long long>(renamedOnDisk(dir.file("music"))), reported) << run.err;
        EXPECT_GT(reported, 0);
        EXPECT_LT(reported, kFiles);
        EXPECT_EQ(summaryCount(run.err, "errors"), 1) << run.err;

        if (journaled) {
            const CliResult undo = program.run({"undo", "run.journal"}, dir.path());
            EXPECT_EQ(undo.status, 0) << undo.err;
            EXPECT_EQ(snapshot(dir.file("music")), before);
        }
    }
}

TEST(CliOutputFailure, FullDiskUnderTheOutputGivesStatusOneAndSaysSo)
{
    const CliProgram program;
    const struct {
        const char* name;
        std::vector<std::string> args;
        int files;
    } cases[] = {
        {"text, all in the last flush", {"tag-to-name", "--artist", "--title", "music"}, 2},
        {"json, all in the last flush",
         {"--json", "tag-to-name", "--artist", "--title", "music"},
         2},
        {"text, many lines", {"tag-to-name", "--artist", "--title", "music"}, 1000},
        {"json, many lines", {"--json", "tag-to-name", "--artist", "--title", "music"}, 1000},
        {"undo", {"undo", "run.journal"}, 2},
        {"undo, many lines", {"undo", "run.journal"}, 1000},
        {"undo, json", {"--json", "undo", "run.journal"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        makeManyRenames(dir.file("music"), c.files);
        const bool undo = std::find(c.args.begin(), c.args.end(), "undo") != c.args.end();
        if (undo) {
            const CliResult journaled = program.run(
                {"--journal", "run.journal", "tag-to-name", "--artist", "--title", "music"},
                dir.path());
            ASSERT_EQ(journaled.status, 0) << journaled.err;
        }
        const CliResult run = program.runWithOutputTo("/dev/full", c.args, dir.path());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(countOf(run.err, "veltrano-cli: cannot write the output: " + osErrorText(ENOSPC)),
                  1u)
            << run.err;
        // The summary is not lost with the output: it comes on standard error, once, in text.
        EXPECT_EQ(countOf(run.err, undo ? "veltrano-cli: undone " : "veltrano-cli: renamed "), 1u)
            << run.err;
    }
}

TEST(CliOutputFailure, ErrorThatEndsTheRunIsCountedAsAnErrorOnly)
{
    // The first directory is done whole: one file tagged, one left as it is. The run ends at
    // the file of the second that cannot be opened for writing, which is left as it is too.
    const CliProgram program;
    const TempDir dir;
    TreeBuilder(dir.path())
        .directory("a")
        .directory("b")
        .mp3("a/A-One.mp3", 200)
        .mp3("a/B-Two.mp3", 200, makeBlock("Two", "B"))
        .mp3("b/C-Locked.mp3", 200);
    makeReadOnly(dir.file("b/C-Locked.mp3"));
    for (const char* journal : {"", "--journal=run.journal"}) {
        SCOPED_TRACE(journal);
        std::filesystem::remove(dir.file("run.journal"));
        std::vector<std::string> args = {"name-to-tag", "--separator", "-", "a", "b"};
        if (*journal)
            args.insert(args.begin(), journal);
        const CliResult run = program.run(args, dir.path());
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("unchanged 2, collisions 0, errors 1"), std::string::npos)
            << run.err;
        // Back to the start for the next run.
        writeMp3(dir.file("a/A-One.mp3"), 200);
    }

    // A file whose text the encoding cannot hold is still one error and not unchanged.
    const TempDir other;
    TreeBuilder(other.file("m")).mp3("Группа-Песня.mp3", 200).mp3("Plain-Name.mp3", 200);
    const CliResult encoding = program.run(
        {"name-to-tag", "--separator", "-", "--tag-encoding", "latin1", "m"}, other.path());
    EXPECT_EQ(encoding.status, 1) << "the status follows the summary: " << encoding.err;
    EXPECT_NE(encoding.err.find("tagged 1, unchanged 0, collisions 0, errors 1"), std::string::npos)
        << encoding.err;
}

} // namespace
} // namespace veltrano::test
