// A journaled run that ends early, by a failing file-system call or by being killed, is undone
// to the tree it started from, byte for byte and name for name.

#include "cli/command_line.h"
#include "cli_program.h"
#include "engine/io_error.h"
#include "failing_filesystem.h"
#include "fixture.h"
#include "id3v2_fixture.h"
#include "power_cut_filesystem.h"
#include "settings_image.h"
#include "tree_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

namespace veltrano::test {
namespace {

struct Direction {
    const char* name;
    std::function<void(const std::string& root, std::size_t copies)> makeTree;
    std::vector<std::string> options;
};

// Files that the run renames, one it leaves alone, and one whose name is taken by another
// file's rename earlier in the run; copies of the same set in numbered subdirectories.
void makeTagTree(const std::string& root, std::size_t copies)
{
    TreeBuilder tree(root);
    for (std::size_t n = 0; n < copies; ++n) {
        const std::string dir = "d" + std::to_string(n);
        const std::string song = "Song" + std::to_string(n);
        tree.directory(dir + kPathSeparator + "sub")
            .mp3(dir + kPathSeparator + "one.mp3", 200, makeBlock(song, "Band"))
            .mp3(dir + kPathSeparator + "two.mp3", 300, makeBlock(song, "Band"))
            .mp3(dir + kPathSeparator + "A-B.mp3", 210, makeBlock("D", "C"))
            .mp3(dir + kPathSeparator + "e.mp3", 220, makeBlock("B", "A"))
            .mp3(dir + kPathSeparator + "sub/deep.MP3", 200, makeBlock("Deep", "Band"))
            .mp3(dir + kPathSeparator + "untagged.mp3", 300);
    }
}

// Files that get a block appended, one whose block is rewritten, and one without a separator.
void makeNameTree(const std::string& root, std::size_t copies)
{
    TreeBuilder tree(root);
    for (std::size_t n = 0; n < copies; ++n) {
        const std::string dir = "d" + std::to_string(n);
        tree.directory(dir + kPathSeparator + "sub")
            .mp3(dir + kPathSeparator + "Artist-Title.mp3", 200)
            .mp3(dir + kPathSeparator + "Old-Tagged.mp3", 200,
                 makeBlock("t", "a", "Album", "1999", "c", 7))
            .mp3(dir + kPathSeparator + "sub/Deep-Down.MP3", 200)
            .mp3(dir + kPathSeparator + "noseparator.mp3", 150);
    }
}

// Files with an ID3v2 tag at their start: with room for the new text and no block, with a
// block, with a tag of version 2.4 in a subdirectory; one without an ID3v2 tag, and, with
// grows, one whose tag has no room for the new text (the file written anew beside it).
void makeId3v2Files(const std::string& root, std::size_t copies, bool grows)
{
    TreeBuilder tree(root);
    for (std::size_t n = 0; n < copies; ++n) {
        const std::string dir = "d" + std::to_string(n) + "/";
        tree.directory(dir + "sub")
            .file(dir + "Artist-Title.mp3", makeId3v2Mp3(3, "Old", "Song", 64, 200))
            .file(dir + "Old-Tagged.mp3",
                  makeId3v2Mp3(4, "a", "t", 100, 200, makeBlock("t", "a", "Album", "1999", "c", 7)))
            .file(dir + "sub/Deep-Down.MP3", makeId3v2Mp3(4, "Deep", "x", 40, 150))
            .mp3(dir + "Plain-Song.mp3", 200);
        if (grows)
            tree.file(dir + "Long artist name-Long title.mp3", makeId3v2Mp3(3, "A", "T", 0, 150));
    }
}

void makeId3v2Tree(const std::string& root, std::size_t copies)
{
    makeId3v2Files(root, copies, true);
}

// One directory after another, so that the calls of a run come in the same order each time it
// is made (withJobs makes it several at once).
const std::vector<Direction> kDirections = {
    {"tag-to-name", makeTagTree, {"tag-to-name", "--artist", "--title", "--jobs", "1"}},
    {"name-to-tag",
     makeNameTree,
     {"name-to-tag", "--separator", "-", "--overwrite-tag", "--jobs", "1"}},
    {"name-to-tag, both tags",
     makeId3v2Tree,
     {"name-to-tag", "--separator", "-", "--overwrite-tag", "--tags", "v2,v1", "--jobs", "1"}},
};

// options with jobs directories worked on at once.
std::vector<std::string> withJobs(std::vector<std::string> options, const std::string& jobs)
{
    const auto at = std::find(options.begin(), options.end(), "--jobs");
    *(at + 1) = jobs;
    return options;
}

// The command line's status in this process on fs, its standard error into *err when given.
int runStatus(const std::vector<std::string>& args, std::string* err = nullptr,
              FileSystem& fs = osFileSystem())
{
    const CliResult result = runInProcess(args, fs);
    if (err)
        *err = result.err;
    return result.status;
}

// The calls of each kind that a journaled run of direction's tree (copies of it) makes when
// nothing fails, counted by the failing file system.
std::array<int, kAllCallKinds.size()>
callsOfACleanRun(const Direction& direction, std::size_t copies, const std::string& jobs = "1")
{
    std::array<int, kAllCallKinds.size()> calls{};
    const TempDir dir;
    direction.makeTree(dir.file("music"), copies);
    FailingFileSystem counting;
    std::string err;
    EXPECT_EQ(
        runStatus(joined(withJobs(direction.options, jobs),
                         {"--recurse", "--journal", dir.file("run.journal"), dir.file("music")}),
                  &err, counting),
        cli::kExitFinished)
        << err;
    for (CallKind kind : kAllCallKinds)
        calls[static_cast<std::size_t>(kind)] = counting.calls(kind);
    return calls;
}

class CliReliability : public ::testing::Test {
protected:
    EngineStateGuard m_state; // the in-process runs set Settings
    WorkingDirectoryGuard m_workingDirectory;
};

TEST_F(CliReliability, JournaledRunWithAFaultAtEveryCallIsUndoneToTheTreeItStartedFrom)
{
    for (const Direction& direction : kDirections) {
        SCOPED_TRACE(direction.name);
        // The clean run tells how many calls of each kind there are to fail.
        std::array<int, kAllCallKinds.size()> cleanCalls{};
        cleanCalls = callsOfACleanRun(direction, 1);
        ASSERT_FALSE(HasFailure()) << "the clean run failed";

        int faultedRuns = 0;
        for (const Injection& injection : kInjections) {
            for (int index = 1; index <= cleanCalls[static_cast<std::size_t>(injection.kind)];
                 ++index) {
                const Fault fault{injection.kind, index, injection.error, injection.shortWrite};
                SCOPED_TRACE(describe(fault));
                const TempDir dir;
                direction.makeTree(dir.file("music"), 1);
                const Tree before = snapshot(dir.file("music"));
                const std::string journal = dir.file("run.journal");
                int status = 0;
                {
                    FailingFileSystem failing;
                    failing.inject(fault);
                    status = runStatus(joined(direction.options, {"--recurse", "--journal", journal,
                                                                  dir.file("music")}),
                                       nullptr, failing);
                }
                ++faultedRuns;
                if (status == cli::kExitUsage) {
                    // The journal could not be made: the run never started.
                    EXPECT_FALSE(std::filesystem::exists(journal));
                    EXPECT_EQ(snapshot(dir.file("music")), before);
                    continue;
                }
                EXPECT_TRUE(status == cli::kExitFinished || status == cli::kExitError) << status;
                std::string err;
                EXPECT_EQ(runStatus({"undo", journal}, &err), cli::kExitFinished) << err;
                EXPECT_EQ(snapshot(dir.file("music")), before);
            }
        }
        EXPECT_GT(faultedRuns, 20);
    }
}

// The journal's own appends and syncs fail in turn. One that fails while the journal is made
// (its creation, the sync of its directory entry, its first line) ends the run before anything
// is changed, and leaves no journal; one that fails on a batch ends the run before the changes
// that batch describes, and undo gives back the tree.
TEST_F(CliReliability, JournaledRunWhoseJournalFailsStopsBeforeTheChangesItWouldDescribe)
{
    // By kDirections.
    const CallKind changeOf[] = {CallKind::Rename, CallKind::Write, CallKind::Write};
    for (std::size_t d = 0; d < std::size(kDirections); ++d) {
        Direction direction = kDirections[d];
        // The appends and syncs counted here are the journal's alone: no file is written anew
        // beside its name (its writes and syncs would count among them).
        if (d == 2)
            direction.makeTree = [](const std::string& root, std::size_t copies) {
                makeId3v2Files(root, copies, false);
            };
        SCOPED_TRACE(direction.name);
        std::array<int, kAllCallKinds.size()> cleanCalls{};
        cleanCalls = callsOfACleanRun(direction, 2);
        ASSERT_FALSE(HasFailure()) << "the clean run failed";
        const int appends = cleanCalls[static_cast<std::size_t>(CallKind::Append)];
        const int syncs = cleanCalls[static_cast<std::size_t>(CallKind::Sync)];
        ASSERT_GE(appends, 2) << "the journal's first line and a batch are appended";
        // The directory entry once, then every append on its own.
        ASSERT_EQ(syncs, appends + 1);

        struct Case {
            Fault fault;
            bool whileMade;      // the journal is being made
            const char* subject; // what the error message names
        };
        std::vector<Case> cases = {
            {{CallKind::Open, 1, EACCES}, true, "create journal"},
            {{CallKind::Sync, 1, EIO}, true, "sync directory"},
            {{CallKind::Append, 1, ENOSPC, true}, true, "write journal"},
            {{CallKind::Sync, 2, EIO}, true, "sync journal"},
        };
        for (int index = 2; index <= appends; ++index) {
            cases.push_back({{CallKind::Append, index, EIO}, false, "write journal"});
            cases.push_back({{CallKind::Append, index, ENOSPC, true}, false, "write journal"});
            cases.push_back({{CallKind::Sync, index + 1, EIO}, false, "sync journal"});
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(describe(c.fault));
            const TempDir dir;
            direction.makeTree(dir.file("music"), 2);
            const Tree before = snapshot(dir.file("music"));
            const std::string journal = dir.file("run.journal");
            int status = 0;
            std::string err;
            {
                FailingFileSystem failing;
                failing.inject(c.fault);
                status = runStatus(joined(direction.options,
                                          {"--recurse", "--journal", journal, dir.file("music")}),
                                   &err, failing);
                ASSERT_EQ(failing.fired(), 1);
                EXPECT_EQ(failing.callsSinceFired(changeOf[d]), 0) << "a change after the failure";
            }
            EXPECT_NE(err.find(c.subject), std::string::npos) << err;
            EXPECT_NE(err.find(osErrorText(c.fault.error)), std::string::npos) << err;
            if (c.whileMade) {
                EXPECT_EQ(status, cli::kExitUsage);
                EXPECT_FALSE(std::filesystem::exists(journal));
                EXPECT_EQ(snapshot(dir.file("music")), before);
                continue;
            }
            EXPECT_EQ(status, cli::kExitError);
            EXPECT_EQ(runStatus({"undo", journal}, &err), cli::kExitFinished) << err;
            EXPECT_EQ(snapshot(dir.file("music")), before)
                << differences(before, snapshot(dir.file("music")));
        }
    }
}

// A settings file or a journal whose open or read fails ends the run before it starts: the
// error is named and nothing is changed.
TEST_F(CliReliability, SettingsFileOrJournalThatCannotBeReadEndsTheRunWithNothingChanged)
{
    const TempDir dir;
    makeTagTree(dir.file("music"), 1);
    const std::string settings = dir.file("options.cfg");
    writeSettings(settings, {.addArtist = true, .addTitle = true});
    const std::string journal = dir.file("run.journal");
    std::string err;
    ASSERT_EQ(runStatus({"tag-to-name", "--artist", "--title", "--recurse", "--journal", journal,
                         dir.file("music")},
                        &err),
              cli::kExitFinished)
        << err;
    const Tree before = snapshot(dir.file("music"));

    const std::vector<std::string> run = {"tag-to-name", "--settings", settings, "--recurse",
                                          dir.file("music")};
    const std::vector<std::string> undo = {"undo", journal};
    const struct {
        const char* name;
        const std::vector<std::string>& args;
        Fault fault;
        const char* message;
    } cases[] = {
        {"settings file cannot be opened",
         run,
         {CallKind::Open, 1, EACCES},
         "cannot read the settings file"},
        {"settings file cannot be read",
         run,
         {CallKind::Read, 1, EIO},
         "cannot read the settings file"},
        {"journal cannot be opened", undo, {CallKind::Open, 1, EACCES}, "cannot read the journal"},
        {"journal cannot be read", undo, {CallKind::Read, 1, EIO}, "cannot read the journal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FailingFileSystem failing;
        failing.inject(c.fault);
        EXPECT_EQ(runStatus(c.args, &err, failing), cli::kExitUsage) << err;
        EXPECT_EQ(failing.fired(), 1);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find(osErrorText(c.fault.error)), std::string::npos) << err;
        EXPECT_EQ(snapshot(dir.file("music")), before);
    }
}

// On a file system that cannot rename without replacing, a rename cut short leaves a second name
// of the file or an empty placeholder under the new name; undo removes it. A remove that fails
// there is an error of undo for that entry: the file keeps its names and every byte, and an undo
// made again gives back the tree.
TEST_F(CliReliability, UndoWhoseRemoveFailsKeepsTheFileAndCanBeMadeAgain)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    const Fault noAtomicRename{CallKind::Rename, 1, EINVAL};
    const Fault noLinks{CallKind::Link, 1, EPERM};
    const struct {
        const char* name;
        std::vector<Fault> kill; // the run dies after the first step of its first rename
    } cases[] = {
        {"killed after the second name", {noAtomicRename, {CallKind::Link, 1, 0, false, true}}},
        {"killed after the placeholder",
         {noAtomicRename, noLinks, {CallKind::Create, 1, 0, false, true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string music = dir.file("music");
        TreeBuilder(music)
            .mp3("song.mp3", 300, makeBlock("Song", "Band"))
            .mp3("tune.mp3", 400, makeBlock("Tune", "Group"));
        const Tree before = snapshot(music);
        const std::string journal = dir.file("run.journal");
        {
            FailingFileSystem failing;
            for (const Fault& fault : c.kill)
                failing.inject(fault);
            EXPECT_THROW(
                runStatus({"tag-to-name", "--artist", "--title", "--journal", journal, music},
                          nullptr, failing),
                ProcessKilled);
            ASSERT_EQ(failing.fired(), static_cast<int>(c.kill.size()));
        }
        const Tree cutShort = snapshot(music);
        ASSERT_EQ(cutShort.size(), 3u) << differences(before, cutShort);

        std::string err;
        int status = 0;
        {
            FailingFileSystem failing;
            failing.inject({CallKind::Remove, 1, EIO});
            status = runStatus({"undo", journal}, &err, failing);
            EXPECT_EQ(failing.fired(), 1) << "undo removed nothing";
            EXPECT_EQ(failing.callsSinceFired(CallKind::Rename), 0);
        }
        EXPECT_EQ(status, cli::kExitError) << err;
        // The new name, which undo was to remove.
        EXPECT_NE(err.find("'" + music + kPathSeparator + "Band-Song.mp3'"), std::string::npos)
            << err;
        EXPECT_NE(err.find(osErrorText(EIO)), std::string::npos) << err;
        EXPECT_NE(err.find("errors 1"), std::string::npos) << err;
        EXPECT_EQ(snapshot(music), cutShort) << "a failed undo changed the tree";

        EXPECT_EQ(runStatus({"undo", journal}, &err), cli::kExitFinished) << err;
        EXPECT_EQ(snapshot(music), before) << differences(before, snapshot(music));
    }
}

// A file system that refuses renameat2's no-replace flag (NFS, many FUSE file systems) is asked
// for it once in a run; every other rename goes straight to a second name and the old name's
// removal, a network round trip less each, and makes the same tree.
TEST_F(CliReliability, FileSystemThatRefusesTheNoReplaceFlagIsAskedOnceARun)
{
    for (const bool journaled : {false, true}) {
        SCOPED_TRACE(journaled ? "journaled" : "plain");
        const TempDir dir;
        const std::string music = dir.file("music");
        makeTagTree(music, 2);
        auto args = joined(kDirections[0].options, {"--recurse"});
        if (journaled)
            args = joined(args, {"--journal", dir.file("run.journal")});
        const TempDir reference;
        makeTagTree(reference.file("music"), 2);
        std::string err;
        ASSERT_EQ(
            runStatus(joined(kDirections[0].options, {"--recurse", reference.file("music")}), &err),
            cli::kExitFinished)
            << err;

        FailingFileSystem failing;
        for (int index = 1; index <= 20; ++index)
            failing.inject({CallKind::Rename, index, EINVAL});
        EXPECT_EQ(runStatus(joined(args, {music}), &err, failing), cli::kExitFinished) << err;
        EXPECT_EQ(failing.calls(CallKind::Rename), 1);
        // one.mp3, A-B.mp3, e.mp3 and sub/deep.MP3 of each copy.
        EXPECT_EQ(failing.calls(CallKind::Link), 8);
        EXPECT_EQ(snapshot(music), snapshot(reference.file("music")))
            << differences(snapshot(reference.file("music")), snapshot(music));
    }
}

// The process dies right after its Nth change (a rename for tag to name, a tag write for name
// to tag), for every N of a small run: undo gives back the tree it started from.
TEST_F(CliReliability, JournaledRunKilledAfterEachChangeIsUndoneToTheTreeItStartedFrom)
{
    // By kDirections.
    const CallKind changeOf[] = {CallKind::Rename, CallKind::Write, CallKind::Write};
    // One directory after another, and several at once: then the kill comes on a worker's
    // thread, whatever the others are doing.
    for (const std::string jobs : {"1", "8"}) {
        SCOPED_TRACE("--jobs " + jobs);
        for (std::size_t d = 0; d < std::size(kDirections); ++d) {
            const Direction& direction = kDirections[d];
            const CallKind change = changeOf[d];
            SCOPED_TRACE(direction.name);
            std::array<int, kAllCallKinds.size()> cleanCalls{};
            cleanCalls = callsOfACleanRun(direction, 4, jobs);
            ASSERT_FALSE(HasFailure()) << "the clean run failed";
            const int changes = cleanCalls[static_cast<std::size_t>(change)];
            ASSERT_GE(changes, 4) << "the run makes too few changes to be killed among them";
            for (int index = 1; index <= changes; ++index) {
                const Fault kill{change, index, 0, false, true};
                SCOPED_TRACE(describe(kill));
                const TempDir dir;
                direction.makeTree(dir.file("music"), 4);
                const Tree before = snapshot(dir.file("music"));
                const std::string journal = dir.file("run.journal");
                {
                    FailingFileSystem failing;
                    failing.inject(kill);
                    EXPECT_THROW(
                        runStatus(joined(withJobs(direction.options, jobs),
                                         {"--recurse", "--journal", journal, dir.file("music")}),
                                  nullptr, failing),
                        ProcessKilled);
                    EXPECT_EQ(failing.fired(), 1);
                }
                EXPECT_NE(snapshot(dir.file("music")), before) << "the kill came after a change";
                std::string err;
                EXPECT_EQ(runStatus({"undo", journal}, &err), cli::kExitFinished) << err;
                EXPECT_EQ(snapshot(dir.file("music")), before)
                    << differences(before, snapshot(dir.file("music")));
            }
        }
    }
}

// What can have reached the disk when the power went, as a file system may have it after the
// next mount: nothing that was not synced; everything but the journal's unsynced bytes and
// entries (the disk wrote the music's changes back, not the journal's tail); every directory
// entry but none of the unsynced bytes.
struct PowerLoss {
    const char* name;
    std::function<PowerCutFileSystem::Loss(const std::string& music)> loss;
};
const PowerLoss kPowerLosses[] = {
    {"all that was not synced is lost",
     [](const std::string&) {
         return PowerCutFileSystem::Loss{[](const std::string&) { return true; },
                                         [](const std::string&) { return true; }};
     }},
    {"the music's changes reached the disk, the journal's unsynced part did not",
     [](const std::string& music) {
         const auto outside = [music](const std::string& path) {
             return path.rfind(music + kPathSeparator, 0) != 0;
         };
         return PowerCutFileSystem::Loss{outside, outside};
     }},
    {"every directory entry reached the disk, no unsynced byte did",
     [](const std::string&) {
         return PowerCutFileSystem::Loss{[](const std::string&) { return true; },
                                         [](const std::string&) { return false; }};
     }},
};

// The machine loses power right after each call of a journaled run that changes or syncs
// something, in turn; what had not reached the disk is lost as each of kPowerLosses says. Undo
// on what is left gives back the tree the run started from.
TEST_F(CliReliability, JournaledRunCutOffByAPowerLossAtAnyPointIsUndoneToTheTreeItStartedFrom)
{
    for (const Direction& direction : kDirections) {
        SCOPED_TRACE(direction.name);
        const auto args = [&](const TempDir& dir) {
            return joined(direction.options,
                          {"--recurse", "--journal", dir.file("run.journal"), dir.file("music")});
        };
        int changes = 0;
        {
            const TempDir dir;
            direction.makeTree(dir.file("music"), 2);
            std::filesystem::create_directory(dir.file("stash"));
            PowerCutFileSystem power(dir.file("stash"));
            std::string err;
            ASSERT_EQ(runStatus(args(dir), &err, power), cli::kExitFinished) << err;
            changes = power.changes();
        }
        ASSERT_GE(changes, 10) << "too few calls to cut the power after";
        for (const PowerLoss& powerLoss : kPowerLosses) {
            SCOPED_TRACE(powerLoss.name);
            for (int cut = 1; cut <= changes; ++cut) {
                SCOPED_TRACE("the power goes after change " + std::to_string(cut) + " of " +
                             std::to_string(changes));
                const TempDir dir;
                direction.makeTree(dir.file("music"), 2);
                std::filesystem::create_directory(dir.file("stash"));
                const Tree before = snapshot(dir.file("music"));
                {
                    PowerCutFileSystem power(dir.file("stash"));
                    power.cutAfter(cut);
                    {
                        try {
                            // The run ends with the death, or with an error from the calls
                            // after it (a journal's sync on a thread of its own goes first).
                            runStatus(args(dir), nullptr, power);
                        } catch (const ProcessKilled&) {
                        }
                    }
                    EXPECT_TRUE(power.powerIsOff());
                    power.cut(dir.path(), powerLoss.loss(dir.file("music")));
                }
                if (!std::filesystem::exists(dir.file("run.journal"))) {
                    // The journal never reached the disk: nor did any change.
                    EXPECT_EQ(snapshot(dir.file("music")), before);
                    continue;
                }
                std::string err;
                EXPECT_EQ(runStatus({"undo", dir.file("run.journal")}, &err), cli::kExitFinished)
                    << err;
                EXPECT_EQ(snapshot(dir.file("music")), before)
                    << differences(before, snapshot(dir.file("music")));
            }
        }
    }
}

TEST_F(CliReliability, JournaledRunKilledAtAnyMomentIsUndoneToTheTreeItStartedFrom)
{
    const CliProgram program;
    constexpr std::size_t kCopies = 150; // some hundreds of files: a run of some milliseconds
    for (const Direction& direction : kDirections) {
        SCOPED_TRACE(direction.name);
        std::chrono::microseconds whole{};
        {
            const TempDir dir;
            direction.makeTree(dir.file("music"), kCopies);
            const auto start = std::chrono::steady_clock::now();
            const CliResult run = program.run(
                joined(direction.options, {"--recurse", "--journal", "run.journal", "music"}),
                dir.path());
            whole = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - start);
            ASSERT_EQ(run.status, 0) << run.err;
        }
        // Killed at moments spread over a whole run and a little past it: before it starts,
        // while it plans, while it writes the journal, while it makes the changes, and after it
        // has ended. A limit of 40 open files makes batches of 20 tag writes, so that a kill
        // also falls between batches. Goes on until a few kills fell among the changes.
        std::mt19937 random(12345);
        std::uniform_int_distribution<long long> moment(1, whole.count() * 13 / 10);
        int killed = 0;
        int killedMidway = 0; // killed with some of its changes made
        for (int attempt = 0; attempt < 80 && killedMidway < 4; ++attempt) {
            const std::chrono::microseconds after(moment(random));
            SCOPED_TRACE("killed after " + std::to_string(after.count()) + " us of a " +
                         std::to_string(whole.count()) + " us run");
            const TempDir dir;
            direction.makeTree(dir.file("music"), kCopies);
            const Tree before = snapshot(dir.file("music"));
            const CliResult run = program.run(
                joined(direction.options, {"--recurse", "--journal", "run.journal", "music"}),
                dir.path(), 40, after);
            if (run.status == -1)
                ++killed;
            if (!std::filesystem::exists(dir.file("run.journal"))) {
                // Killed before the journal was made: nothing may have changed.
                EXPECT_EQ(snapshot(dir.file("music")), before);
                continue;
            }
            if (run.status == -1 && snapshot(dir.file("music")) != before)
                ++killedMidway;
            const CliResult undo = program.run({"undo", "run.journal"}, dir.path());
            EXPECT_EQ(undo.status, 0) << undo.err;
            EXPECT_EQ(snapshot(dir.file("music")), before);
        }
        // Where the kills fell depends on the machine's speed, so only what holds at any moment is
        // asserted above; the test before this one kills after every change for certain.
        RecordProperty(std::string(direction.name) + " killed", killed);
        RecordProperty(std::string(direction.name) + " killed midway", killedMidway);
    }
}

} // namespace
} // namespace veltrano::test
