// --keep-going: an error that ends a run without it becomes an error of its entry, reported on
// that entry's line and counted, and the run goes on; plain, journaled and dry runs report the
// same lines.

#include "cli_program.h"
#include "fixture.h"
#include "tree_builder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

namespace veltrano::test {
namespace {

namespace fs = std::filesystem;

// A directory name of 250 bytes: 17 of them in a row make a path longer than the OS takes.
const std::string kLongName(250, 'd');
constexpr int kLongLevels = 17;

// A chain of directories whose deepest one is too far down to be entered by its path (the
// failure that a directory without access gives, which root does not get). Made and removed
// one level at a time from inside, as no whole path of it can be used.
class TooDeepChain {
public:
    explicit TooDeepChain(std::string top) : m_top(std::move(top))
    {
        const fs::path saved = fs::current_path();
        fs::current_path(m_top);
        for (int level = 0; level < kLongLevels; ++level) {
            fs::create_directory(kLongName);
            fs::current_path(kLongName);
        }
        // Below the directory that cannot be entered: must stay as it is.
        writeMp3("Below-Reach.mp3", kAudioSize);
        fs::current_path(saved);
    }
    ~TooDeepChain()
    {
        const fs::path saved = fs::current_path();
        fs::current_path(m_top);
        for (int level = 0; level < kLongLevels; ++level)
            fs::current_path(kLongName);
        fs::remove("Below-Reach.mp3");
        for (int level = 0; level < kLongLevels; ++level) {
            fs::current_path("..");
            fs::remove(kLongName);
        }
        fs::current_path(saved);
    }
    TooDeepChain(const TooDeepChain&) = delete;
    TooDeepChain& operator=(const TooDeepChain&) = delete;

private:
    std::string m_top;
};

// Every kind of entry that ends a run without --keep-going, between files that convert: a file
// too short for a block, a read-only file, a directory named like music (with a file inside,
// which a recursive run reaches), and a directory that cannot be entered.
void makeFailingTree(const std::string& root)
{
    TreeBuilder(root)
        .directory("a")
        .directory("a/Folder-Named.mp3")
        .directory("z")
        .directory("deep")
        .mp3("a/a1-one.mp3", kAudioSize, makeBlock("One", "A"))
        .file("a/Short-File.mp3", toBytes("too short"))
        .mp3("a/B-Locked.mp3", kAudioSize, makeBlock("Locked", "B"))
        .mp3("a/Folder-Named.mp3/c3-inside.mp3", kAudioSize, makeBlock("Inside", "C"))
        .mp3("z/z9-last.mp3", kAudioSize, makeBlock("Last", "Z"));
    makeReadOnly(root + "/a/B-Locked.mp3");
}

std::vector<std::string> sortedLines(const std::string& text)
{
    std::vector<std::string> lines = linesOf(text);
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string summaryOf(const std::string& err)
{
    const auto lines = linesOf(err);
    return lines.empty() ? std::string() : lines.back();
}

TEST(CliKeepGoing, EveryFailureIsReportedOnItsLineAndTheRunGoesOnInEveryMode)
{
    VELTRANO_SKIP_UNDER_WINE(
        "reach a directory beyond Linux's PATH_MAX, or remove a read-only file between modes");
    const CliProgram program;
    static const struct {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::string> failing; // entries, relative to the tree, that are errors
    } cases[] = {
        {"name-to-tag",
         {"name-to-tag", "--recurse", "--separator", "-", "--overwrite-tag", "--keep-going"},
         {"a/Short-File.mp3", "a/B-Locked.mp3", "a/Folder-Named.mp3", "deep"}},
        // Tag to name passes over a file it cannot open and a directory named like music, as
        // without the option; the short file and the directory it cannot enter are errors.
        {"tag-to-name",
         {"tag-to-name", "--recurse", "--artist", "--title", "-k"},
         {"a/Short-File.mp3", "deep"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string root = dir.file("t");
        const std::string journal = dir.file("run.journal");
        const auto args = joined(c.options, {"t"});
        std::string deepest = root + "/deep";
        for (int level = 0; level < kLongLevels; ++level)
            deepest += "/" + kLongName;

        struct Outcome {
            CliResult result;
            Tree tree;
        };
        // Each run on a fresh tree at the same place, so that the paths in the reports agree.
        const auto runOnFreshTree = [&](const std::vector<std::string>& runArgs,
                                        const std::function<void()>& afterRun = {}) {
            makeFailingTree(root);
            Outcome outcome;
            {
                const TooDeepChain chain(root + "/deep");
                outcome.result = program.run(runArgs, dir.path());
            }
            outcome.tree = snapshot(root);
            if (afterRun)
                afterRun();
            fs::remove_all(root);
            return outcome;
        };
        makeFailingTree(root);
        const Tree before = snapshot(root);
        fs::remove_all(root);

        const Outcome dry = runOnFreshTree(joined({"--dry-run"}, args));
        const Outcome plain = runOnFreshTree(args);
        const Outcome journaled = runOnFreshTree(joined({"--journal", journal}, args), [&] {
            const CliResult undone = program.run({"undo", journal}, dir.path());
            EXPECT_EQ(undone.status, 0) << undone.out << undone.err;
            EXPECT_EQ(differences(before, snapshot(root)), "");
        });

        for (const Outcome* outcome : {&dry, &plain, &journaled}) {
            const CliResult& result = outcome->result;
            EXPECT_EQ(result.status, 1) << result.err;
            EXPECT_EQ(countOf(result.out, "error '"), c.failing.size());
            EXPECT_NE(summaryOf(result.err).find(", errors " + std::to_string(c.failing.size())),
                      std::string::npos)
                << result.err;
            EXPECT_EQ(summaryOf(result.err).find("cut short"), std::string::npos) << result.err;
            // Each failure on the line of its entry, with the OS's reason.
            for (const std::string& entry : c.failing) {
                const std::string path = entry == "deep" ? deepest : root + "/" + entry;
                EXPECT_EQ(countOf(result.out, "error '" + path + "' ["), 1u) << entry;
            }
            EXPECT_EQ(countOf(result.out, "File name too long"), 1u) << result.out;
            EXPECT_EQ(countOf(result.out, "Below-Reach"), 0u) << "nothing below it is visited";
        }
        EXPECT_EQ(countOf(plain.result.out, "the 128 bytes of an ID3v1 block"), 1u)
            << plain.result.out;
        // The three agree line for line, and the dry run changes nothing.
        EXPECT_EQ(sortedLines(dry.result.out), sortedLines(plain.result.out));
        EXPECT_EQ(sortedLines(journaled.result.out), sortedLines(plain.result.out));
        EXPECT_EQ(differences(before, dry.tree), "");
        EXPECT_EQ(differences(plain.tree, journaled.tree), "");

        // The run went on past every failure: the files after them, below the directory named
        // like music and in the last directory were converted.
        if (c.options.front() == "name-to-tag") {
            for (const char* converted :
                 {"t/a/a1-one.mp3", "t/a/Folder-Named.mp3/c3-inside.mp3", "t/z/z9-last.mp3"})
                EXPECT_EQ(countOf(plain.result.out, "tag '" + dir.file(converted) + "'"), 1u)
                    << converted;
            EXPECT_EQ(differences(before, plain.tree).find("B-Locked"), std::string::npos);
        } else {
            for (const char* renamed : {"a/a1-one.mp3' -> 'A-One.mp3",
                                        "a/Folder-Named.mp3/c3-inside.mp3' -> 'C-Inside.mp3",
                                        "z/z9-last.mp3' -> 'Z-Last.mp3"})
                EXPECT_EQ(countOf(plain.result.out, "rename '" + root + "/" + renamed + "'"), 1u)
                    << renamed;
            EXPECT_NE(plain.result.out.find("skip '" + root + "/a/B-Locked.mp3' [cannot be opened"),
                      std::string::npos);
        }
    }
}

// A file too short for a block before one that converts.
void makeShortAndOne(const std::string& root)
{
    TreeBuilder(root).file("Short-File.mp3", toBytes("too short")).mp3("A-One.mp3", kAudioSize);
}

TEST(CliKeepGoing, WithoutTheOptionTheFirstFailureStillEndsTheRun)
{
    const CliProgram program;
    const TempDir dir;
    makeShortAndOne(dir.file("t"));
    const CliResult result =
        program.run({"name-to-tag", "--separator", "-", "t", "--keep-going"}, dir.path());
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(readBytes(dir.file("t/A-One.mp3")).size(), kAppendedSize) << "went on past it";

    const CliResult stopped = program.run({"name-to-tag", "--separator", "-", "t"}, dir.path());
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(countOf(stopped.out, "error '"), 0u) << stopped.out;
    EXPECT_NE(stopped.err.find("cut short"), std::string::npos) << stopped.err;
}

// A directory that can be entered but not listed (mode 0311) is no empty directory to the
// command line: as an ordinary user meets it, it ends the run with the error naming it, or with
// --keep-going it is an error of its own line and the status is 1; in every mode.
TEST(CliKeepGoing, ADirectoryThatCanBeEnteredButNotListedIsAnError)
{
    const CliProgram program;
    const std::vector<std::vector<std::string>> modes = {
        {}, {"--dry-run"}, {"--journal", "run.journal"}, {"--json"}};
    for (const auto& mode : modes) {
        for (const bool keepGoing : {false, true}) {
            SCOPED_TRACE((mode.empty() ? std::string("plain") : mode[0]) +
                         (keepGoing ? ", keep going" : ""));
            const TempDir dir;
            TreeBuilder(dir.file("music"))
                .mp3("a-One.mp3", kAudioSize, makeBlock("One", "A"))
                .directory("locked")
                .mp3("locked/Hidden-Song.mp3", kAudioSize, makeBlock("Song", "Hidden"));
            const std::string locked = dir.file("music/locked");
            fs::permissions(locked, fs::perms::owner_write | fs::perms::owner_exec |
                                        fs::perms::group_exec | fs::perms::others_exec);
            std::vector<std::string> args = {"tag-to-name", "--recurse", "--artist", "--title"};
            args = joined(args, mode);
            if (keepGoing)
                args.push_back("-k");
            args.push_back("music");

            std::string whyNot;
            const auto result = program.runAsOrdinaryUser(args, dir.path(), &whyNot);
            fs::permissions(locked, fs::perms::owner_all);
            if (!result)
                GTEST_SKIP() << whyNot;

            EXPECT_EQ(result->status, 1) << result->out << result->err;
            const std::string error = "open directory '" + locked + "/': Permission denied";
            const bool json = !mode.empty() && mode[0] == "--json";
            if (!keepGoing) {
                EXPECT_NE(result->err.find(error), std::string::npos) << result->err;
            } else if (json) {
                EXPECT_NE(result->out.find("\"problem\":\"error\""), std::string::npos)
                    << result->out;
                EXPECT_NE(result->out.find(error), std::string::npos) << result->out;
            } else {
                EXPECT_NE(
                    result->out.find("error '" + locked + "' [" + error + "; the run goes on]"),
                    std::string::npos)
                    << result->out;
            }
            const bool dryRun = !mode.empty() && mode[0] == "--dry-run";
            if (keepGoing && !dryRun) {
                EXPECT_TRUE(fs::exists(dir.file("music/A-One.mp3"))) << "the run went on";
            }
            EXPECT_TRUE(fs::exists(dir.file("music/locked/Hidden-Song.mp3")));
        }
    }
}

TEST(CliKeepGoing, JsonGivesEachFailureAsAnObjectAndAFinishedRunWithoutOneExitsZero)
{
    const CliProgram program;
    const TempDir dir;
    makeShortAndOne(dir.file("t"));
    const CliResult result = program.run(
        {"--json", "--dry-run", "name-to-tag", "--separator", "-", "-k", "t"}, dir.path());
    EXPECT_EQ(result.status, 1) << result.err;
    int failures = 0;
    for (const std::string& line : linesOf(result.out)) {
        const auto object = nlohmann::json::parse(line);
        if (object.value("problem", "") == "error") {
            ++failures;
            EXPECT_EQ(object["path"], dir.file("t/Short-File.mp3"));
            EXPECT_NE(object["message"].get<std::string>().find("shorter than the 128 bytes"),
                      std::string::npos);
        }
    }
    EXPECT_EQ(failures, 1) << result.out;

    fs::remove(dir.file("t/Short-File.mp3"));
    const CliResult clean = program.run({"name-to-tag", "--separator", "-", "-k", "t"}, dir.path());
    EXPECT_EQ(clean.status, 0) << clean.err;
}

} // namespace
} // namespace veltrano::test
