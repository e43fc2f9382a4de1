// Files that others put in front of the command line's runs: links named like music, files that
// cannot be opened for writing, files another program writes to while a run waits to change
// them; and what a dry run opens.

#include "cli/command_line.h"
#include "cli/journal.h"
#include "cli/output.h"
#include "cli/run_report.h"
#include "cli/sinks.h"
#include "cli_program.h"
#include "engine/id3v1_block.h"
#include "failing_filesystem.h"
#include "platform/test_system.h"
#include "tree_builder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

namespace veltrano::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool hasLine(const std::string& text, const std::string& part)
{
    for (const std::string& line : linesOf(text))
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// The JSON objects on out with "change" equal to change.
std::vector<json> changes(const std::string& out, const std::string& change)
{
    std::vector<json> found;
    for (const std::string& line : linesOf(out)) {
        const json object = json::parse(line);
        if (object.value("change", "") == change)
            found.push_back(object);
    }
    return found;
}

TEST(CliOddFiles, LinkNamedLikeMusicIsReportedAndNeverWrittenThrough)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    const CliProgram program;
    const std::vector<std::vector<std::string>> runs = {
        {}, {"--dry-run"}, {"--journal", "run.journal"}, {"--json"}};
    for (const auto& extra : runs) {
        const TempDir dir;
        SCOPED_TRACE(extra.empty() ? "plain" : extra[0]);
        const Bytes rc = toBytes("export PATH=/usr/bin\n" + std::string(200, '#') + "\n");
        TreeBuilder(dir.path())
            .directory("music")
            .file("rc", rc)
            .symlink(dir.file("rc"), "music/Band-Song.mp3")
            .mp3("music/Next-One.mp3", kAudioSize);

        const CliResult result = program.run(
            joined({"name-to-tag", "--separator", "-"}, joined(extra, {"music"})), dir.path());

        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readBytes(dir.file("rc")), rc);
        EXPECT_TRUE(fs::is_symlink(dir.file("music/Band-Song.mp3")));
        const bool dryRun = !extra.empty() && extra[0] == "--dry-run";
        EXPECT_EQ(fs::file_size(dir.file("music/Next-One.mp3")),
                  dryRun ? kAudioSize : kAppendedSize);
        if (!extra.empty() && extra[0] == "--json") {
            const auto skips = changes(result.out, "skip");
            ASSERT_EQ(skips.size(), 1u) << result.out;
            EXPECT_EQ(skips[0]["path"], dir.file("music/Band-Song.mp3"));
            EXPECT_EQ(skips[0]["reason"], "symbolic-link");
        } else {
            EXPECT_TRUE(hasLine(result.out, "skip '" + dir.file("music/Band-Song.mp3") +
                                                "' [a symbolic link, not written]"))
                << result.out;
        }
        EXPECT_FALSE(hasLine(result.err, "errors 1")) << result.err;
    }
}

// A file that cannot be opened for writing: the dry run says on its line what the real run
// does with it, and goes on.
TEST(CliOddFiles, FileThatCannotBeOpenedForWritingIsReportedOnItsLine)
{
    const CliProgram program;
    static const struct {
        const char* name;
        std::vector<std::string> args;
        const char* line;   // the read-only file's line, after "skip '<path>' "
        const char* reason; // in the JSON object
    } cases[] = {
        {"name to tag, dry run",
         {"name-to-tag", "--separator", "-", "--overwrite-tag", "--dry-run"},
         "[would stop the run: cannot open for writing: Permission denied]",
         "would-stop-run"},
        {"tag to name, dry run",
         {"tag-to-name", "--artist", "--title", "--dry-run"},
         "[cannot be opened: Permission denied; keeps its name]",
         "cannot-open"},
        {"tag to name",
         {"tag-to-name", "--artist", "--title"},
         "[cannot be opened: Permission denied; keeps its name]",
         "cannot-open"},
    };
    for (const auto& c : cases) {
        for (const bool asJson : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (asJson ? ", json" : ""));
            const TempDir dir;
            TreeBuilder music(dir.file("music"));
            const std::string locked = music.path("Band-Song.mp3");
            music.mp3("Band-Song.mp3", 200, makeBlock("Tune", "Group"));
            makeReadOnly(locked);
            music.mp3("Other-Two.mp3", 200, makeBlock("Three", "Other"));
            const Bytes lockedBefore = readBytes(locked);
            auto args = c.args;
            if (asJson)
                args.push_back("--json");
            args.push_back("music");

            const CliResult result = program.run(args, dir.path());

            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(readBytes(locked), lockedBefore);
            if (asJson) {
                const auto skips = changes(result.out, "skip");
                ASSERT_EQ(skips.size(), 1u) << result.out;
                EXPECT_EQ(skips[0]["path"], locked);
                EXPECT_EQ(skips[0]["reason"], c.reason);
                EXPECT_EQ(skips[0]["error"], "Permission denied");
            } else {
                EXPECT_TRUE(hasLine(result.out, "skip " + cli::quotedText(locked) + " " + c.line))
                    << result.out;
                EXPECT_TRUE(hasLine(result.out, "Other-Two.mp3")) << "the run went on";
            }
        }
    }
}

// A FIFO named like music, and a link named like music to one, are never opened (a writer
// waiting on the FIFO stays waiting), in either direction, plain, previewed, journaled and with
// --keep-going; each gets a skip line saying what it is, and the run goes on.
TEST(CliOddFiles, FifoNamedLikeMusicIsNeverOpenedAndSkipped)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    const CliProgram program;
    const std::vector<std::vector<std::string>> directions = {
        {"tag-to-name", "--artist", "--title"},
        {"name-to-tag", "--separator", "-", "--overwrite-tag"}};
    const std::vector<std::vector<std::string>> runs = {
        {}, {"--dry-run"}, {"--journal", "run.journal"}, {"-k"}, {"--dry-run", "-k"}};
    for (const auto& direction : directions) {
        for (const auto& extra : runs) {
            const TempDir dir;
            SCOPED_TRACE(direction[0] + (extra.empty() ? "" : " " + extra[0]) +
                         (extra.size() > 1 ? " " + extra.back() : ""));
            TreeBuilder music(dir.file("music"));
            const std::string fifo = music.path("Band-Song.mp3");
            const std::string pipe = dir.file("pipe");
            if (std::string whyNot; !makeFifo(fifo, &whyNot) || !makeFifo(pipe, &whyNot))
                GTEST_SKIP() << whyNot;
            music.symlink(pipe, "Link-Pipe.mp3")
                .mp3("Other-Two.mp3", 200, makeBlock("Three", "Other"));

            CliResult result;
            std::string whyNot;
            const auto pipeOpened = openedDuring(
                pipe,
                [&] {
                    const auto fifoOpened = openedDuring(
                        fifo,
                        [&] {
                            result = program.run(joined(direction, joined(extra, {"music"})),
                                                 dir.path());
                        },
                        &whyNot);
                    EXPECT_NE(fifoOpened, std::optional<bool>(true)) << "the FIFO was opened";
                },
                &whyNot);
            EXPECT_NE(pipeOpened, std::optional<bool>(true))
                << "the FIFO a link points to was opened";

            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_TRUE(hasLine(result.out, "skip " + cli::quotedText(fifo) +
                                                " [a FIFO, not a regular file; not opened]"))
                << result.out;
            if (direction[0] == "tag-to-name") {
                EXPECT_TRUE(hasLine(result.out, "skip " +
                                                    cli::quotedText(music.path("Link-Pipe.mp3")) +
                                                    " [a FIFO, not a regular file; not opened]"))
                    << result.out;
            }
            EXPECT_TRUE(hasLine(result.out, "Other-Two.mp3")) << "the run went on";
        }
    }
}

// Music-library watchers see every open for writing: a dry run makes none, in either direction.
TEST(CliOddFiles, DryRunNeverOpensAFileForWriting)
{
    const TempDir programDirectory;
    static const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"name to tag", {"name-to-tag", "--separator", "-", "--recurse", "--overwrite-tag"}},
        {"tag to name", {"tag-to-name", "--artist", "--title", "--recurse"}},
    };
    for (const auto& c : cases) {
        for (const bool dryRun : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (dryRun ? ", dry run" : ", real run"));
            EngineStateGuard state;
            const TempDir dir;
            TreeBuilder(dir.path())
                .directory("sub")
                .mp3("Band-Song.mp3", 200)
                .mp3("sub/A-B.mp3", 200, makeBlock("T", "X"));
            ProgramInDirectory program(programDirectory.path());
            FailingFileSystem counting(program);
            ScopedFileSystem scope(counting);
            auto args = c.args;
            if (dryRun)
                args.push_back("--dry-run");
            args.push_back(dir.path());
            const CliResult run = runInProcess(args);
            EXPECT_EQ(run.status, 0) << run.err;

            EXPECT_EQ(counting.calls(CallKind::Open), 2) << "each file is opened once";
            EXPECT_EQ(counting.opensForWriting(), dryRun ? 0 : 2) << run.out;
        }
    }
}

// Another program appends to a file while a journaled run holds its tag write in a batch: the
// file keeps every byte it was given and is reported; the batch's other files are written.
TEST(CliOddFiles, JournaledTagWriteLeavesAFileChangedSincePlanning)
{
    const WorkingDirectoryGuard workingDirectory; // the run moves into the directory it walks
    EngineStateGuard state;
    Settings.Separator = '-';
    const TempDir dir;
    TreeBuilder tree(dir.file("music"));
    for (const char* name : {"A-One.mp3", "B-Two.mp3", "C-Three.mp3"})
        tree.mp3(name, kAudioSize);
    const std::string changed = dir.file("music/B-Two.mp3");

    std::ostringstream out;
    std::ostringstream err;
    cli::Output output(out, err, false);
    cli::RunReport report(output);
    cli::JournalWriter journal(dir.file("run.journal"));
    const RunSettings settings = settingsFor({});
    cli::JournalingSink sink(journal, report, 1000);
    RecordingDisplay display;
    ProcessDirectory(dir.file("music"), settings, display, sink);
    // The plans are made and wait for the batch's commit; another program writes meanwhile.
    Bytes grown = readBytes(changed);
    const Bytes appended = toBytes("bytes another program appended");
    grown.insert(grown.end(), appended.begin(), appended.end());
    writeBytes(changed, grown);
    sink.flush();

    EXPECT_EQ(readBytes(changed), grown);
    EXPECT_EQ(fs::file_size(dir.file("music/A-One.mp3")), kAppendedSize);
    EXPECT_EQ(fs::file_size(dir.file("music/C-Three.mp3")), kAppendedSize);
    EXPECT_EQ(report.counts().tagged, 2u);
    EXPECT_EQ(report.counts().errors, 1u);
    EXPECT_TRUE(hasLine(err.str(), cli::quotedText(changed) + ": changed since it was planned"))
        << err.str();
    EXPECT_FALSE(hasLine(out.str(), "B-Two.mp3")) << "no change is reported for it";
}

} // namespace
} // namespace veltrano::test
