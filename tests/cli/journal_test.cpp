// The undo journal: undo after a whole run and after a run cut short, entries whose file has
// changed since, and journals that were torn or damaged.

#include "cli/output.h"
#include "cli_program.h"
#include "engine/platform/filesystem.h"
#include "platform/test_system.h"
#include "tree_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace veltrano::test {
namespace {

void makeTagTree(const TempDir& dir)
{
    TreeBuilder(dir.file("music"))
        .directory("sub")
        .mp3("one.mp3", 200, makeBlock("Song", "Band"))
        .mp3("two.mp3", 300, makeBlock("Song", "Band"))
        .mp3("x.mp3", 200, makeBlock("Other", "Band"))
        .mp3("Band-Other.mp3", 150)
        // A name freed by one rename may be taken by a later one; undo must go newest first.
        .mp3("A-B.mp3", 210, makeBlock("D", "C"))
        .mp3("e.mp3", 220, makeBlock("B", "A"))
        .mp3("sub/deep.MP3", 200, makeBlock("Deep", "Band"));
}

void makeNameTree(const TempDir& dir)
{
    TreeBuilder(dir.file("music"))
        .directory("sub")
        .mp3("Artist-Title.mp3", 200)
        .mp3("Old-Tagged.mp3", 200, makeBlock("t", "a", "Album", "1999", "c", 7))
        .mp3("sub/Deep-Down.MP3", 200);
}

// A directory below a TempDir, addressed like one.
struct Place {
    std::string root;
    const std::string& path() const { return root; }
    std::string file(const std::string& relative) const
    {
        return root + kPathSeparator + nativeSeparators(relative);
    }
};

struct RunCase {
    const char* name;
    std::function<void(const TempDir&)> makeTree;
    std::vector<std::string> options;
};

const std::vector<RunCase> kRunCases = {
    {"tag-to-name", makeTagTree, {"tag-to-name", "--recurse", "--artist", "--title"}},
    {"name-to-tag",
     makeNameTree,
     {"name-to-tag", "--recurse", "--separator", "-", "--overwrite-tag"}},
};

TEST(CliJournal, UndoAfterAWholeRunGivesBackTheTreeByteForByte)
{
    const CliProgram program;
    for (const RunCase& c : kRunCases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        c.makeTree(dir);
        const Tree before = snapshot(dir.file("music"));
        const std::string journal = dir.file("run.journal");

        const CliResult run =
            program.run(joined(c.options, {"--journal", journal, "music"}), dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const Tree after = snapshot(dir.file("music"));
        ASSERT_NE(after, before);

        const CliResult preview = program.run({"undo", "--dry-run", journal}, dir.path());
        EXPECT_EQ(preview.status, 0) << preview.err;
        EXPECT_EQ(snapshot(dir.file("music")), after);
        EXPECT_EQ(linesOf(preview.out).size(),
                  linesOf(run.out).size() - countOf(run.out, "[collision"));

        const CliResult undo = program.run({"undo", journal}, dir.path());
        EXPECT_EQ(undo.status, 0) << undo.err;
        EXPECT_EQ(undo.out, preview.out);
        EXPECT_EQ(snapshot(dir.file("music")), before);

        // A second undo finds everything as before and changes nothing.
        const CliResult again = program.run({"undo", journal}, dir.path());
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.out, "");
        EXPECT_EQ(snapshot(dir.file("music")), before);
    }
}

TEST(CliJournal, UndoAfterARunCutShortByAnErrorGivesBackTheTree)
{
    const CliProgram program;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::function<void(TreeBuilder& tree)> makeTree; // writes below a and b
        std::string failingFile;
    };
    const std::vector<Case> cases = {
        {"name-to-tag, read-only file",
         {"name-to-tag", "--separator", "-"},
         [](TreeBuilder& tree) {
             tree.mp3("a/A-One.mp3", 200)
                 .mp3("a/A-Two.mp3", 200, makeBlock("x", "y"))
                 .mp3("b/B-Fine.mp3", 200)
                 .mp3("b/B-Locked.mp3", 200);
             makeReadOnly(tree.path("b/B-Locked.mp3"));
         },
         "b/B-Locked.mp3"},
        {"tag-to-name, file too short for a tag",
         {"tag-to-name", "--artist", "--title"},
         [](TreeBuilder& tree) {
             tree.mp3("a/one.mp3", 200, makeBlock("One", "A"))
                 .mp3("b/two.mp3", 200, makeBlock("Two", "B"))
                 .file("b/short.mp3", Bytes(20, 7));
         },
         "b/short.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string tree = dir.file("tree");
        TreeBuilder builder(tree);
        builder.directory("a").directory("b");
        c.makeTree(builder);
        const Tree before = snapshot(tree);
        const std::string journal = dir.file("run.journal");

        const CliResult run =
            program.run(joined(c.options, {"--journal", journal, "a", "b"}), tree);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(
            run.err.find(cli::quotedText(tree + kPathSeparator + nativeSeparators(c.failingFile))),
            std::string::npos)
            << run.err;
        ASSERT_NE(snapshot(tree), before) << "the first directory was done";

        const CliResult undo = program.run({"undo", journal}, tree);
        EXPECT_EQ(undo.status, 0) << undo.err;
        EXPECT_EQ(snapshot(tree), before);
    }
}

TEST(CliJournal, EntryWhoseFileChangedSinceIsRefusedAndTheOthersAreUndone)
{
    const CliProgram program;
    const TempDir top;
    const std::string tagJournal = top.file("tags.j");
    const std::string nameJournal = top.file("names.j");
    const Place dir{top.file("tree")}; // the journals stay outside the tree
    TreeBuilder(dir.path())
        .directory("tags")
        .directory("names")
        .mp3("tags/A-Changed.mp3", 200)
        .mp3("tags/B-Kept.mp3", 200)
        .mp3("tags/C-Rewritten.mp3", 200, makeBlock("old", "old"))
        .mp3("names/back.mp3", 200, makeBlock("Back", "Name"))
        .mp3("names/gone.mp3", 200, makeBlock("Gone", "Name"))
        .mp3("names/fine.mp3", 200, makeBlock("Fine", "Name"))
        .mp3("names/other.mp3", 200, makeBlock("Other", "Name"));
    const Tree before = snapshot(dir.path());

    const CliResult tagRun = program.run(
        {"name-to-tag", "--separator", "-", "--overwrite-tag", "--journal", tagJournal, "tags"},
        dir.path());
    ASSERT_EQ(tagRun.status, 0) << tagRun.err;
    const CliResult nameRun = program.run(
        {"tag-to-name", "--artist", "--title", "--journal", nameJournal, "names"}, dir.path());
    ASSERT_EQ(nameRun.status, 0) << nameRun.err;

    // Another program changes things after the runs.
    writeMp3(dir.file("tags/A-Changed.mp3"), 200, makeBlock("edited", "elsewhere"));
    const Bytes changed = readBytes(dir.file("tags/A-Changed.mp3"));
    Bytes rewritten = readBytes(dir.file("tags/C-Rewritten.mp3"));
    // A byte in the block's title.
    rewritten[rewritten.size() - id3v1::kBlockSize + id3v1::kTitleOffset + 2] ^= 0xFF;
    writeBytes(dir.file("tags/C-Rewritten.mp3"), rewritten);
    writeMp3(dir.file("names/back.mp3"), 50); // the old name is taken again
    std::filesystem::remove(dir.file("names/Name-Gone.mp3"));
    // Same bytes, another file: made before the old one goes, so it cannot get its inode.
    writeMp3(dir.file("names/other.new"), 200, makeBlock("Other", "Name"));
    std::filesystem::remove(dir.file("names/Name-Other.mp3"));
    std::filesystem::rename(dir.file("names/other.new"), dir.file("names/Name-Other.mp3"));

    const CliResult tagUndo = program.run({"undo", tagJournal}, dir.path());
    EXPECT_EQ(tagUndo.status, 1);
    EXPECT_EQ(countOf(tagUndo.err, "refused: '"), 2u) << tagUndo.err;
    EXPECT_NE(tagUndo.err.find(cli::quotedText(dir.file("tags/A-Changed.mp3"))), std::string::npos)
        << tagUndo.err;
    EXPECT_NE(tagUndo.err.find(cli::quotedText(dir.file("tags/C-Rewritten.mp3"))),
              std::string::npos)
        << tagUndo.err;
    EXPECT_EQ(readBytes(dir.file("tags/A-Changed.mp3")), changed);
    EXPECT_EQ(readBytes(dir.file("tags/C-Rewritten.mp3")), rewritten);
    EXPECT_EQ(readBytes(dir.file("tags/B-Kept.mp3")), before.at("tags/B-Kept.mp3").bytes);

    const CliResult nameUndo = program.run({"undo", nameJournal}, dir.path());
    EXPECT_EQ(nameUndo.status, 1);
    EXPECT_NE(nameUndo.err.find(cli::quotedText(dir.file("names/back.mp3")) + " exists again"),
              std::string::npos)
        << nameUndo.err;
    EXPECT_NE(nameUndo.err.find(cli::quotedText(dir.file("names/Name-Gone.mp3")) + " is gone"),
              std::string::npos)
        << nameUndo.err;
    EXPECT_NE(
        nameUndo.err.find(cli::quotedText(dir.file("names/Name-Other.mp3")) + " is another file"),
        std::string::npos)
        << nameUndo.err;
    EXPECT_EQ(
        namesIn(dir.file("names")),
        (std::vector<std::string>{"Name-Back.mp3", "Name-Other.mp3", "back.mp3", "fine.mp3"}));
    EXPECT_EQ(readBytes(dir.file("names/Name-Back.mp3")), before.at("names/back.mp3").bytes);
}

TEST(CliJournal, TornLastBatchIsIgnoredAndDamageBeforeItIsRefused)
{
    const CliProgram program;
    const TempDir dir;
    TreeBuilder(dir.file("music")).mp3("A-B.mp3", 200).mp3("C-D.mp3", 200);
    const Tree before = snapshot(dir.file("music"));
    const std::string journal = dir.file("run.journal");
    const CliResult run =
        program.run({"name-to-tag", "--separator", "-", "--journal", journal, "music"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Tree after = snapshot(dir.file("music"));
    const std::string whole = textOf(journal);
    ASSERT_EQ(countOf(whole, "\ncommit "), 1u) << whole;

    // Damaged inside a batch that a later batch follows: not a torn end, refused as a whole.
    std::string damaged = whole;
    damaged[damaged.find("\ntag ") + 6] ^= 1;
    damaged += "batch 2\ncommit 2 0 0000000000000000\n";
    writeBytes(dir.file("damaged.journal"), toBytes(damaged));
    const CliResult refused = program.run({"undo", "damaged.journal"}, dir.path());
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("is damaged"), std::string::npos) << refused.err;
    EXPECT_EQ(snapshot(dir.file("music")), after);

    // A last batch whose commit line is whole was written whole: a checksum that does not match
    // is damage too.
    writeBytes(dir.file("damaged.journal"),
               toBytes(whole + "batch 2\nrename 2f 61 62\ncommit 2 1 0000000000000000\n"));
    const CliResult damagedEnd = program.run({"undo", "damaged.journal"}, dir.path());
    EXPECT_EQ(damagedEnd.status, 2);
    EXPECT_NE(damagedEnd.err.find("is damaged"), std::string::npos) << damagedEnd.err;
    EXPECT_EQ(snapshot(dir.file("music")), after);

    // A run killed while writing its next batch: the torn batch is left out, the rest undone.
    const std::vector<std::string> tornTails = {
        "batch 2\ntag 2f6d7573",
        "batch 2\nrename 2f 61 62\ncommit 2 1 00000000",
        std::string(40, '\0'),
    };
    for (const std::string& tail : tornTails) {
        SCOPED_TRACE(tail);
        writeBytes(journal, toBytes(whole + tail));
        const CliResult undo = program.run({"undo", "--dry-run", "run.journal"}, dir.path());
        EXPECT_EQ(undo.status, 0) << undo.err;
        EXPECT_NE(undo.err.find("last batch is incomplete"), std::string::npos) << undo.err;
        EXPECT_EQ(linesOf(undo.out).size(), 2u) << undo.out;
    }
    const CliResult undo = program.run({"undo", "run.journal"}, dir.path());
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(snapshot(dir.file("music")), before);
}

// A waiting tag write holds its file (and its directory) open, and the batch being synced and
// the one being decided together hold no more than a quarter of the files the process may
// open, so a directory with many more files than that is journaled in batches of at most 4
// files and directories under a limit of 32, and undone whole.
TEST(CliJournal, BigDirectoryIsJournaledInBatchesUnderASmallOpenFileLimitAndUndoneWhole)
{
    VELTRANO_SKIP_UNLESS_POSIX("a small limit on open files (RLIMIT_NOFILE; Windows has none)");
    const CliProgram program;
    const TempDir dir;
    TreeBuilder tree(dir.file("music"));
    for (int i = 0; i < 600; ++i)
        tree.mp3("Artist-Song " + std::to_string(i) + ".mp3", 130);
    const Tree before = snapshot(dir.file("music"));
    const std::string journal = dir.file("run.journal");
    const CliResult run = program.run(
        {"name-to-tag", "--separator", "-", "--journal", journal, "music"}, dir.path(), 32);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_GE(countOf(textOf(journal), "\ncommit "), 600u / 4);
    EXPECT_EQ(linesOf(run.out).size(), 600u);
    const CliResult undo = program.run({"undo", journal}, dir.path());
    EXPECT_EQ(undo.status, 0) << undo.err;
    EXPECT_EQ(snapshot(dir.file("music")), before);
}

// A cold cache: every open takes a while, so that the read-ahead is under way all through the run
// and holds as many files as it may, in flight or waiting for the run.
class ColdCache final : public ForwardingFileSystem {
public:
    ColdCache() : ForwardingFileSystem(osFileSystem()) {}
    std::unique_ptr<File> tryOpen(const std::string& path, const OpenOptions& options,
                                  OpenFailure* failure) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        return target().tryOpen(path, options, failure);
    }
};

// Under a small open-file limit (16 for a process that holds its three standard streams), a run
// on a cold cache completes in either direction, plain and journaled: the read-ahead takes only
// what the process has left after what it holds, the journal's batches and the run's own files,
// and no file is ever passed over or failed for want of a descriptor.
TEST(CliJournal, RunsCompleteUnderASmallOpenFileLimitOnAColdCache)
{
    const auto openNow = processOpenFileCount();
    if (!openNow)
        GTEST_SKIP() << "how many files this process holds cannot be told here";
    ColdCache cold;
    static const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"tag to name", {"tag-to-name", "--artist", "--title", "--no-spaces-to-underscores"}},
        {"tag to name, journaled",
         {"tag-to-name", "--artist", "--title", "--no-spaces-to-underscores", "--journal",
          "run.journal"}},
        {"name to tag", {"name-to-tag", "--separator", "-"}},
        {"name to tag, journaled", {"name-to-tag", "--separator", "-", "--journal", "run.journal"}},
    };
    constexpr int kFiles = 400;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const bool tagToName = c.args[0] == "tag-to-name";
        TreeBuilder tree(dir.file("music"));
        for (int i = 0; i < kFiles; ++i) {
            const std::string n = std::to_string(i);
            if (tagToName)
                tree.mp3("track " + n + ".mp3", 130, makeBlock("Song " + n, "Artist"));
            else
                tree.mp3("Artist-Song " + n + ".mp3", 130);
        }
        std::vector<std::string> args = c.args;
        for (std::string& arg : args)
            if (arg == "run.journal")
                arg = dir.file("run.journal");
        args.push_back(dir.file("music"));

        CliResult result;
        {
            const ScopedOpenFileLimit limit(*openNow + 13);
            if (limit.whyNot())
                GTEST_SKIP() << *limit.whyNot();
            result = runInProcess(args, cold);
        }

        EXPECT_EQ(result.status, 0) << result.out << result.err;
        EXPECT_EQ(countOf(result.out + result.err, "Too many open files"), 0u) << result.out;
        EXPECT_EQ(linesOf(result.out).size(), static_cast<std::size_t>(kFiles)) << result.out;
        for (int i = 0; i < kFiles; ++i) {
            const std::string n = std::to_string(i);
            if (tagToName)
                EXPECT_TRUE(std::filesystem::exists(dir.file("music/Artist-Song " + n + ".mp3")))
                    << n;
            else
                EXPECT_EQ(std::filesystem::file_size(dir.file("music/Artist-Song " + n + ".mp3")),
                          130u + 128u)
                    << n;
        }
    }
}

} // namespace
} // namespace veltrano::test
