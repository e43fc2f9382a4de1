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
#include "engine/io_error.h"
#include "failing_filesystem.h"
#include "platform/test_system.h"
#include "tree_builder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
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
    const std::string denied = osErrorText(EACCES);
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string line;   // the read-only file's line, after "skip '<path>' "
        const char* reason; // in the JSON object
        int status;         // the error a preview counts is status 1, as the real run's
    } cases[] = {
        {"name to tag, dry run",
         {"name-to-tag", "--separator", "-", "--overwrite-tag", "--dry-run"},
         "[would stop the run: cannot open for writing: " + denied + "]",
         "would-stop-run",
         1},
        {"tag to name, dry run",
         {"tag-to-name", "--artist", "--title", "--dry-run"},
         "[cannot be opened: " + denied + "; keeps its name]",
         "cannot-open",
         0},
        {"tag to name",
         {"tag-to-name", "--artist", "--title"},
         "[cannot be opened: " + denied + "; keeps its name]",
         "cannot-open",
         0},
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

            EXPECT_EQ(result.status, c.status) << result.err;
            EXPECT_EQ(readBytes(locked), lockedBefore);
            if (asJson) {
                const auto skips = changes(result.out, "skip");
                ASSERT_EQ(skips.size(), 1u) << result.out;
                EXPECT_EQ(skips[0]["path"], locked);
                EXPECT_EQ(skips[0]["reason"], c.reason);
                EXPECT_EQ(skips[0]["error"], denied);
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

// Another program appends to every music file of a directory just after a journaled run has
// planned the first of them (when the run opens the directory to hold the write): that file is
// left alone and counted as an error, and the status says so, as the summary does.
class AppendsWhenTheDirectoryIsHeld final : public ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::unique_ptr<Directory> openDirectory(const std::string& path) override
    {
        if (!m_appended) {
            m_appended = true;
            for (const auto& entry : fs::directory_iterator(path))
                if (entry.path().extension() == ".mp3") {
                    Bytes bytes = readBytes(entry.path().string());
                    bytes.push_back('x');
                    writeBytes(entry.path().string(), bytes);
                }
        }
        return ForwardingFileSystem::openDirectory(path);
    }

private:
    bool m_appended = false;
};

TEST(CliOddFiles, FileChangedSincePlanningMakesTheStatusOne)
{
    VELTRANO_SKIP_UNLESS_POSIX("another program rewriting a file the run holds open");
    EngineStateGuard state;
    const TempDir dir;
    TreeBuilder(dir.file("music")).mp3("A-One.mp3", 200).mp3("B-Two.mp3", 200);
    AppendsWhenTheDirectoryIsHeld appending(fileSystem());

    const CliResult run = runInProcess({"--journal", dir.file("run.journal"), "name-to-tag",
                                        "--separator", "-", dir.file("music")},
                                       appending);

    EXPECT_EQ(countOf(run.err, ": changed since it was planned"), 1u) << run.err;
    EXPECT_NE(run.err.find("tagged 1, unchanged 0, collisions 0, errors 1"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.status, 1) << run.err;
}

// Tags that give a name the run will not give a file: the file keeps its name, and its line
// says which name and which rule, the same in a preview, a plain and a journaled run; the
// summary counts them apart from the files left unchanged.
TEST(CliOddFiles, NameTheRunWillNotBuildGetsASkipLineSayingWhy)
{
    const CliProgram program;
    const struct {
        const char* file;
        const char* artist;
        const char* title;
        const char* line; // after "skip '<path>' "
    } refused[] = {
        {"acdc.mp3", "AC/DC", "TNT",
         "[the tag gives the name 'AC/DC-TNT.mp3': a file name cannot hold '/'; keeps its name]"},
        {"noon.mp3", "Band", "12:00",
         "[the tag gives the name 'Band-12:00.mp3': a file name cannot hold ':'; keeps its name]"},
        {"hidden.mp3", ".Band", "Song",
         "[the tag gives the name '.Band-Song.mp3': a file name beginning with '.' would hide the "
         "file; keeps its name]"},
    };
    for (const char* mode : {"--dry-run", "", "--journal=run.journal"}) {
        for (const bool asJson : {false, true}) {
            SCOPED_TRACE(std::string(mode) + (asJson ? " --json" : ""));
            const TempDir dir;
            TreeBuilder music(dir.file("music"));
            for (const auto& r : refused)
                music.mp3(r.file, 200, makeBlock(r.title, r.artist));
            music.mp3("plain.mp3", 200, makeBlock("Song", "Band"));
            music.mp3("Band-Other.mp3", 200, makeBlock("Other", "Band")); // named already
            std::vector<std::string> args = {"tag-to-name", "--artist", "--title",
                                             "--no-spaces-to-underscores"};
            if (*mode)
                args.push_back(mode);
            if (asJson)
                args.push_back("--json");
            args.push_back("music");

            const CliResult result = program.run(args, dir.path());

            EXPECT_EQ(result.status, 0) << result.err;
            if (asJson) {
                const auto skips = changes(result.out, "skip");
                ASSERT_EQ(skips.size(), std::size(refused)) << result.out;
                for (const json& skip : skips) {
                    EXPECT_EQ(skip["reason"], "name-refused");
                    EXPECT_TRUE(skip.contains("name") && skip.contains("rule")) << skip;
                }
                const json summary = json::parse(linesOf(result.out).back())["summary"];
                EXPECT_EQ(summary["names_refused"], 3);
                EXPECT_EQ(summary["unchanged"], 1);
                EXPECT_EQ(summary["renamed"], 1);
            } else {
                for (const auto& r : refused)
                    EXPECT_TRUE(
                        hasLine(result.out, "skip " + cli::quotedText(dir.file("music/") + r.file) +
                                                " " + r.line))
                        << result.out;
                EXPECT_NE(result.err.find("unchanged 1, collisions 0, errors 0, names refused 3"),
                          std::string::npos)
                    << result.err;
            }
            for (const auto& r : refused)
                EXPECT_TRUE(fs::exists(dir.file("music/") + r.file)) << r.file;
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
            auto args = c.args;
            if (dryRun)
                args.push_back("--dry-run");
            args.push_back(dir.path());
            const CliResult run = runInProcess(args, counting);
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
    cli::JournalWriter journal(dir.file("run.journal"), fileSystem());
    const RunSettings settings = settingsFor({});
    cli::JournalingSink sink(journal, fileSystem(), settings, 1000);
    ProcessDirectories({dir.file("music")}, settings, fileSystem(), report, sink);
    // The plans are made and wait for the batch's commit; another program writes meanwhile.
    Bytes grown = readBytes(changed);
    const Bytes appended = toBytes("bytes another program appended");
    grown.insert(grown.end(), appended.begin(), appended.end());
    writeBytes(changed, grown);
    sink.flush(report);

    EXPECT_EQ(readBytes(changed), grown);
    EXPECT_EQ(fs::file_size(dir.file("music/A-One.mp3")), kAppendedSize);
    EXPECT_EQ(fs::file_size(dir.file("music/C-Three.mp3")), kAppendedSize);
    EXPECT_EQ(report.counts().tagged, 2u);
    EXPECT_EQ(report.counts().errors, 1u);
    EXPECT_TRUE(hasLine(err.str(), cli::quotedText(changed) + ": changed since it was planned"))
        << err.str();
    EXPECT_FALSE(hasLine(out.str(), "B-Two.mp3")) << "no change is reported for it";
}

// While a journaled tag-to-name holds its renames in a batch, another program puts a file of its
// own under a name (a tagger writes a copy and renames it over the file), or moves the directory
// away and puts a link to another one in its place. The file put there is never renamed after
// the tag of the one read, nor is a file of the other directory: the renames are made in the
// directory the run read, and only of the files recorded.
TEST(CliOddFiles, JournaledRenameLeavesANameReplacedSincePlanningAndFollowsNoDirectorySwapped)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    const WorkingDirectoryGuard workingDirectory; // the run moves into the directory it walks
    EngineStateGuard state;
    Settings.AddArtist = 1;
    Settings.AddTitle = 1;
    Settings.Separator = '-';
    for (const bool swapDirectory : {false, true}) {
        SCOPED_TRACE(swapDirectory ? "directory swapped for a link" : "file replaced");
        const TempDir dir;
        TreeBuilder(dir.path())
            .mp3("music/a.mp3", kAudioSize, makeBlock("One", "A"))
            .mp3("music/b.mp3", kAudioSize, makeBlock("Two", "B"))
            .mp3("other/a.mp3", kAudioSize + 1, makeBlock("Theirs", "Other"))
            .mp3("other/b.mp3", kAudioSize + 2, makeBlock("Theirs", "Other"));
        const Bytes replacement = makeMp3(kAudioSize + 3);

        std::ostringstream out;
        std::ostringstream err;
        cli::Output output(out, err, false);
        cli::RunReport report(output);
        cli::JournalWriter journal(dir.file("run.journal"), fileSystem());
        const RunSettings settings = settingsFor({true, false});
        cli::JournalingSink sink(journal, fileSystem(), settings, 1000);
        ProcessDirectories({dir.file("music")}, settings, fileSystem(), report, sink);
        // The plans wait for the batch's commit; another program changes the tree meanwhile.
        if (swapDirectory) {
            fs::rename(dir.file("music"), dir.file("music.old"));
            fs::create_directory_symlink(dir.file("other"), dir.file("music"));
        } else {
            writeBytes(dir.file("music/.a.mp3.tmp"), replacement);
            fs::rename(dir.file("music/.a.mp3.tmp"), dir.file("music/a.mp3"));
        }
        sink.flush(report);

        const std::string read = dir.file(swapDirectory ? "music.old" : "music");
        EXPECT_EQ(namesIn(dir.file("other")), (std::vector<std::string>{"a.mp3", "b.mp3"}));
        if (swapDirectory) {
            EXPECT_EQ(namesIn(read), (std::vector<std::string>{"A-One.mp3", "B-Two.mp3"}));
        } else {
            EXPECT_EQ(namesIn(read), (std::vector<std::string>{"B-Two.mp3", "a.mp3"}));
            EXPECT_EQ(readBytes(dir.file("music/a.mp3")), replacement);
            EXPECT_EQ(report.counts().errors, 1u);
            EXPECT_TRUE(hasLine(err.str(), cli::quotedText(dir.file("music/a.mp3")) +
                                               ": changed since it was planned"))
                << err.str();
        }
    }
}

} // namespace
} // namespace veltrano::test
