// --jobs: a run that works on several directories at once reports line for line what a run that
// takes one after another reports, and leaves the same tree, in a preview, a plain and a
// journaled run; an error that ends the run still ends it, after every change before it.

#include "cli_program.h"
#include "fixture.h"
#include "id3v2_fixture.h"
#include "tree_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace veltrano::test {
namespace {

namespace fs = std::filesystem;

// Enough directories that eight workers take them in every order.
constexpr int kDirectories = 12;

std::string numbered(const char* prefix, int n)
{
    return prefix + std::to_string(n);
}

// In each directory: two files whose tags give one name (the second is taken in the run), a
// tag that gives a name already there, a tag whose name cannot be given ('/'), a file without
// a tag, one named artist-title, and a subdirectory with more of them, listed before some of
// its parent's files; one file has names in three directories (hard links), the first of them
// in the last directory made.
void makeCollisionsAndLinks(const std::string& root)
{
    TreeBuilder tree(root);
    for (int n = 0; n < kDirectories; ++n) {
        const std::string d = numbered("d", n) + "/";
        const std::string song = numbered("Song", n);
        tree.mp3(d + "a.mp3", 200, makeBlock(song, "Band"))
            .directory(d + "sub")
            .mp3(d + "sub/deep.MP3", 210, makeBlock("Deep", numbered("Band", n)))
            .mp3(d + "sub/Over-There.mp3", 220)
            .mp3(d + "b.mp3", 230, makeBlock(song, "Band"))
            .mp3(d + "Taken-Name.mp3", 240, makeBlock("Name", "Taken"))
            .mp3(d + "c.mp3", 250, makeBlock("Name", "Taken"))
            .mp3(d + "slash.mp3", 260, makeBlock("A/B", "AC"))
            .mp3(d + "Plain-Name.mp3", 270)
            .mp3(d + "Old-Tag.mp3", 280, makeBlock("t", "a", "Album", "1999", "c", 7));
    }
    tree.mp3("d11/Shared-First.mp3", 300)
        .hardLink("d11/Shared-First.mp3", "d2/Shared-Second.mp3")
        .hardLink("d11/Shared-First.mp3", "d7/sub/Shared-Third.mp3");
}

// Directories reached twice: through a link to a directory of the tree, through a link to a
// directory above it (a loop), and given twice on the command line; a link named like music, to
// a file of its own directory (one in another directory may be renamed by another job before or
// after the link is decided: the README says so).
void makeDirectoryLinks(const std::string& root)
{
    makeCollisionsAndLinks(root);
    TreeBuilder(root)
        .directorySymlink("../d9", "d1/to-d9")
        .directorySymlink("..", "d4/sub/loop")
        .symlink("a.mp3", "d5/Link-Named.mp3");
}

// Entries that end a run without --keep-going, among files that convert: a file too short for
// a block, a directory named like music, a read-only file; and a FIFO named like music.
void makeFailures(const std::string& root)
{
    makeCollisionsAndLinks(root);
    TreeBuilder tree(root);
    tree.file("d3/Short-File.mp3", toBytes("too short"))
        .directory("d6/Folder-Named.mp3")
        .mp3("d6/Folder-Named.mp3/In-Side.mp3", 200)
        .mp3("d8/sub/Read-Only.mp3", 200);
    makeReadOnly(tree.path("d8/sub/Read-Only.mp3"));
}

// Tags in CP1251 (Cyrillic) and, where the OS takes one, a name whose bytes are no UTF-8.
void makeEncodings(const std::string& root)
{
    TreeBuilder tree(root);
    const bool bytesInNames = !posixOnly("a file name that is not UTF-8");
    const std::string kino = "\xCA\xE8\xED\xEE";           // "Кино" in CP1251
    const std::string zvezda = "\xC7\xE2\xE5\xE7\xE4\xE0"; // "Звезда"
    for (int n = 0; n < kDirectories; ++n) {
        const std::string d = numbered("e", n) + "/";
        tree.mp3(d + "one.mp3", 200, makeBlock(zvezda + std::to_string(n), kino))
            .mp3(
                d + "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE-\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F.mp3",
                210)                                            // "Кино-Песня"
            .mp3(d + "two.mp3", 230, makeBlock("\x98", "Bad")); // 0x98 is no text in CP1251
        if (bytesInNames)
            tree.mp3(d + "bad\xFF-name.mp3", 220);
    }
}

// Files with an ID3v2 tag that a run of the ID3v1 block alone leaves as it is: each has its
// line and is counted in the summary, whichever job saw it.
void makeId3v2Tags(const std::string& root)
{
    TreeBuilder tree(root);
    for (int n = 0; n < kDirectories; ++n) {
        const std::string d = numbered("v", n) + "/";
        tree.file(d + "Band-Song.mp3",
                  makeId3v2Mp3(3, "Old Band", "Old Song", 64, 200, makeBlock("Song", "Band")))
            .file(d + "Only-Two.mp3", makeId3v2Mp3(4, "Two Band", "Two Song", 64, 210));
    }
}

struct TreeCase {
    const char* name;
    std::function<void(const std::string&)> make;
    std::vector<std::string> options; // beside the direction
    std::vector<std::string> directories = {"music"};
    bool needsLinks = false;
};

const TreeCase kTrees[] = {
    {"collisions and hard links", makeCollisionsAndLinks, {}},
    {"links to directories, a directory given twice",
     makeDirectoryLinks,
     {},
     {"music/d3", "music", "music/d3"},
     true},
    {"errors, kept going", makeFailures, {"-k"}},
    {"encodings", makeEncodings, {"--tag-encoding", "cp1251"}},
    {"ID3v2 tags left as they are", makeId3v2Tags, {}},
};

struct RunKind {
    const char* name;
    std::vector<std::string> options;
};

const RunKind kDirections[] = {
    {"tag-to-name", {"tag-to-name", "--artist", "--title"}},
    {"name-to-tag", {"name-to-tag", "--separator", "-"}},
    {"name-to-tag, overwriting", {"name-to-tag", "--separator", "-", "--overwrite-tag"}},
};

const RunKind kModes[] = {
    {"preview", {"--dry-run"}},
    {"plain", {}},
    {"journaled", {"--journal", "run.journal"}},
};

// The result with the run's own directory taken out of it, so that two trees' runs compare.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
    Tree tree;
};

std::string withoutRoot(std::string text, const std::string& root)
{
    // As it stands, and as the report quotes it (a backslash written twice: Windows).
    std::string quoted;
    for (const char c : root)
        quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
    for (const std::string& form : {quoted, root})
        for (auto at = text.find(form); at != std::string::npos; at = text.find(form, at))
            text.replace(at, form.size(), "<root>");
    return text;
}

Outcome runOnFreshTree(const CliProgram& program, const TreeCase& tree,
                       const std::vector<std::string>& args)
{
    const TempDir dir;
    tree.make(dir.file("music"));
    const CliResult result = program.run(joined(args, tree.directories), dir.path());
    // The real path, as the run shows it.
    const std::string root = fs::canonical(dir.path()).string();
    return {result.status, withoutRoot(result.out, root), withoutRoot(result.err, root),
            snapshot(dir.file("music"))};
}

TEST(CliJobs, EightJobsReportAndLeaveWhatOneJobDoes)
{
    const CliProgram program;
    writeSettings(program.settingsPath(), {.recurse = true});
    for (const TreeCase& tree : kTrees) {
        SCOPED_TRACE(tree.name);
        if (tree.needsLinks && noSymbolicLinks())
            continue;
        for (const RunKind& direction : kDirections) {
            SCOPED_TRACE(direction.name);
            for (const RunKind& mode : kModes) {
                SCOPED_TRACE(mode.name);
                const auto args = [&](const char* jobs) {
                    return joined(joined(direction.options, tree.options),
                                  joined(mode.options, {"--jobs", jobs}));
                };
                const Outcome one = runOnFreshTree(program, tree, args("1"));
                const Outcome eight = runOnFreshTree(program, tree, args("8"));
                EXPECT_EQ(eight.status, one.status) << eight.err;
                EXPECT_EQ(eight.out, one.out);
                EXPECT_EQ(eight.err, one.err);
                EXPECT_EQ(eight.tree, one.tree) << differences(one.tree, eight.tree);
                EXPECT_NE(one.out, "") << "the run reported nothing";
            }
        }
    }
}

// Without --keep-going the first failure in the run's order ends the run: with eight jobs every
// line a run with one job writes comes first, in its order, with the same error and status; the
// workers stop between two changes, the changes they had made by then (of directories after the
// failure) have their lines after those, and undo gives back the tree.
TEST(CliJobs, ErrorThatEndsTheRunEndsItAfterEveryChangeBeforeIt)
{
    const CliProgram program;
    writeSettings(program.settingsPath(), {.recurse = true});
    const TreeCase tree{"errors", makeFailures, {}};
    for (const RunKind& direction : kDirections) {
        SCOPED_TRACE(direction.name);
        const auto args = [&](const char* jobs) {
            return joined(direction.options, {"--journal", "run.journal", "--jobs", jobs});
        };
        const Outcome one = runOnFreshTree(program, tree, args("1"));
        const TempDir dir;
        tree.make(dir.file("music"));
        const Tree before = snapshot(dir.file("music"));
        const CliResult eight = program.run(joined(args("8"), tree.directories), dir.path());
        const std::string root = fs::canonical(dir.path()).string();

        EXPECT_EQ(eight.status, one.status) << eight.err;
        const std::vector<std::string> lines = linesOf(withoutRoot(eight.out, root));
        const std::vector<std::string> sequential = linesOf(one.out);
        ASSERT_GE(lines.size(), sequential.size()) << eight.out;
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + sequential.size()),
                  sequential);
        // The error that ended it, the one a sequential run meets.
        const std::vector<std::string> errors = linesOf(withoutRoot(eight.err, root));
        const std::vector<std::string> sequentialErrors = linesOf(one.err);
        ASSERT_FALSE(errors.empty());
        ASSERT_FALSE(sequentialErrors.empty());
        EXPECT_EQ(errors.front(), sequentialErrors.front());

        const CliResult undo = program.run({"undo", "run.journal"}, dir.path());
        EXPECT_EQ(undo.status, 0) << undo.err;
        EXPECT_EQ(snapshot(dir.file("music")), before)
            << differences(before, snapshot(dir.file("music")));
    }
}

// The OS file system, but opening a file below a directory named "slow" takes a while: as on a
// share, the run's thread writes that directory's lines as fast as its job makes them.
class SlowBelow final : public ForwardingFileSystem {
public:
    SlowBelow() : ForwardingFileSystem(osFileSystem()) {}
    std::unique_ptr<File> tryOpen(const std::string& path, const OpenOptions& options,
                                  OpenFailure* failure) override
    {
        if (path.find(std::string(1, kPathSeparator) + "slow" + kPathSeparator) !=
            std::string::npos)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return ForwardingFileSystem::tryOpen(path, options, failure);
    }
};

// The lines of a directory are written as its job makes them, and its job waits while it is far
// ahead of them; a directory whose subdirectory's lines are being written must not wait so. With
// two jobs, one on a directory and one on its subdirectory "slow", both past their own
// subdirectory's place, would each wait for lines that the third directory, which neither can
// take, comes before. Each directory holds more files than a job runs ahead of its lines.
TEST(CliJobs, DirectoryWhoseSubdirectoryIsWrittenFirstDoesNotHoldTheRunBack)
{
    const TempDir dir;
    TreeBuilder tree(dir.file("music"));
    for (const char* level : {"", "slow/", "slow/last/"})
        for (int n = 0; n < 1000; ++n)
            tree.mp3(level + numbered("Artist-Title", n) + ".mp3", kAudioSize);
    SlowBelow slow;
    const CliResult result = runInProcess({"name-to-tag", "--dry-run", "--recurse", "--separator",
                                           "-", "--jobs", "2", dir.file("music")},
                                          slow);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(linesOf(result.out).size(), 3000u);
}

} // namespace
} // namespace veltrano::test
