// The run's read-ahead: it opens nothing but regular files, never blocks, writes nothing, and
// ends with the run, whatever ends it. (That a run's results do not depend on it is shown by
// CTest running the run tests once more without it, as "WithoutReadAhead.*".)

#include "engine/directory_run.h"
#include "engine/io_error.h"
#include "engine/platform/filesystem.h"
#include "failing_filesystem.h"
#include "fixture.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrano::test {
namespace {

namespace fs = std::filesystem;

// Whether anything opened path while act ran, as inotify saw it.
template <typename Act> bool openedDuring(const std::string& path, Act act)
{
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);
    act();
    char events[4096];
    const ssize_t got = ::read(watch, events, sizeof events);
    ::close(watch);
    return got > 0;
}

std::size_t entriesIn(const char* directory)
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory))
        ++count;
    return count;
}

TEST(ReadAhead, WarmsRegularFilesOnlyAndNeverBlocks)
{
    TempDir dir;
    writeMp3(dir.file("song.mp3"), 200);
    ASSERT_EQ(::mkfifo(dir.file("pipe.mp3").c_str(), 0600), 0);
    fs::create_symlink(dir.file("pipe.mp3"), dir.file("link to pipe.mp3"));
    fs::create_symlink(dir.file("song.mp3"), dir.file("link to song.mp3"));
    FileSystem& os = osFileSystem();

    static const struct {
        const char* name;
        const char* watched; // what a warm of name may open
        bool followLink;
        bool opens;
    } cases[] = {
        {"song.mp3", "song.mp3", false, true},
        {"pipe.mp3", "pipe.mp3", true, false},
        {"link to pipe.mp3", "pipe.mp3", true, false},
        {"link to song.mp3", "song.mp3", true, true},
        {"link to song.mp3", "song.mp3", false, false}, // a link not followed is not opened
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.followLink ? ", following links" : ""));
        // A FIFO opened without O_NONBLOCK would block here for good; CTest's timeout says so.
        EXPECT_EQ(
            openedDuring(dir.file(c.watched), [&] { os.warmFile(dir.file(c.name), c.followLink); }),
            c.opens);
    }
}

// The read-ahead reads only what the run itself reads: no file of a directory the run does
// not enter, and no file behind a link the run does not follow.
TEST(ReadAhead, OpensNothingTheRunLeavesAlone)
{
    EngineStateGuard state;
    WorkingDirectoryGuard workingDirectory;
    Settings.Separator = '-';
    TempDir dir;
    TempDir outside;
    fs::create_directories(dir.file("sub"));
    fs::create_directories(dir.file(".hidden"));
    // Enough files before them that the read-ahead's threads are under way while the run goes.
    for (int f = 0; f < 500; ++f)
        writeMp3(dir.file("A-" + std::to_string(f) + ".mp3"), 200);
    writeMp3(dir.file("sub/A-two.mp3"), 200);
    writeMp3(dir.file(".hidden/A-three.mp3"), 200);
    writeMp3(outside.file("A-target.mp3"), 200);
    fs::create_directories(dir.file("links"));
    fs::create_symlink(outside.file("A-target.mp3"), dir.file("links/A-link.mp3"));

    static const struct {
        const char* what;
        bool tagToName;
        bool recurse;
        const char* watched;
    } cases[] = {
        {"a subdirectory of a run that does not recurse", false, false, "sub/A-two.mp3"},
        {"a directory whose name starts with a dot", true, true, ".hidden/A-three.mp3"},
        {"the file behind a link that name to tag does not follow", false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir copy;
        fs::copy(dir.path(), copy.path(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const std::string watched = c.watched ? copy.file(c.watched) : outside.file("A-target.mp3");
        RunSettings settings = settingsFor({c.tagToName, c.recurse});
        settings.readAhead = true;
        RecordingDisplay display;
        EXPECT_FALSE(
            openedDuring(watched, [&] { ProcessDirectory(copy.path(), settings, display); }));
    }
}

// A run that an error ends takes its read-ahead with it: no thread and no file is left, and
// the read-ahead wrote nothing the fault double could see.
TEST(ReadAhead, EndsWithTheRunAndWritesNothing)
{
    EngineStateGuard state;
    WorkingDirectoryGuard workingDirectory;
    Settings.Separator = '-';
    for (const bool ends : {false, true}) {
        SCOPED_TRACE(ends ? "a run an error ends" : "a run to its end");
        TempDir dir;
        for (int d = 0; d < 4; ++d) {
            fs::create_directory(dir.file("d" + std::to_string(d)));
            for (int f = 0; f < 40; ++f)
                writeMp3(dir.file("d" + std::to_string(d) + "/A-T" + std::to_string(f) + ".mp3"),
                         200);
        }
        if (ends)
            writeBytes(dir.file("d2/A-short.mp3"), toBytes("short")); // ends the run there

        const std::size_t threads = entriesIn("/proc/self/task");
        const std::size_t files = entriesIn("/proc/self/fd");
        std::vector<int> writes;
        for (const bool readAhead : {false, true}) {
            TempDir copy;
            fs::copy(dir.path(), copy.path(), fs::copy_options::recursive);
            FailingFileSystem counting;
            RunSettings settings = settingsFor({false, true});
            settings.readAhead = readAhead;
            RecordingDisplay display;
            try {
                ScopedFileSystem scope(counting);
                ProcessDirectory(copy.path(), settings, display);
                EXPECT_FALSE(ends);
            } catch (const IoError&) {
                EXPECT_TRUE(ends);
            }
            writes.push_back(counting.calls(CallKind::Write));
            EXPECT_EQ(entriesIn("/proc/self/task"), threads) << "a thread was left";
            EXPECT_EQ(entriesIn("/proc/self/fd"), files) << "a file was left open";
        }
        EXPECT_EQ(writes[0], writes[1]);
    }
}

} // namespace
} // namespace veltrano::test
