// The run's read-ahead: it opens nothing but regular files, never blocks, writes nothing, and
// ends with the run, whatever ends it. (That a run's results do not depend on it is shown by
// CTest running the run tests once more without it, as "WithoutReadAhead.*".)

#include "engine/directory_run.h"
#include "engine/io_error.h"
#include "engine/platform/filesystem.h"
#include "failing_filesystem.h"
#include "fixture.h"
#include "platform/test_system.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace veltrano::test {
namespace {

namespace fs = std::filesystem;

// What the read-ahead opens ahead of the run, it opens as the run's decision does.
TEST(ReadAhead, OpensRegularFilesOnlyAndNeverBlocks)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    TempDir dir;
    writeMp3(dir.file("song.mp3"), 200);
    if (std::string whyNot; !makeFifo(dir.file("pipe.mp3"), &whyNot))
        GTEST_SKIP() << whyNot;
    fs::create_symlink(dir.file("pipe.mp3"), dir.file("link to pipe.mp3"));
    fs::create_symlink(dir.file("song.mp3"), dir.file("link to song.mp3"));
    FileSystem& os = osFileSystem();

    static const struct {
        const char* name;
        const char* watched; // what an open of name may open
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
        std::string whyNot;
        const auto opened = openedDuring(
            dir.file(c.watched),
            [&] {
                const OpenedMusic music = openMusicFile(os, dir.file(c.name), RunSettings{},
                                                        FileKind::Unknown, c.followLink);
                if (music.file)
                    warmFileEnd(*music.file);
            },
            &whyNot);
        if (!opened)
            GTEST_SKIP() << whyNot;
        EXPECT_EQ(*opened, c.opens);
    }
}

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
    writeMp3(dir.file("sub/outside the format.mp3"), 200);
    writeMp3(outside.file("A-target.mp3"), 200);
    const bool links = !noSymbolicLinks();
    if (links) {
        fs::create_directories(dir.file("links"));
        fs::create_symlink(outside.file("A-target.mp3"), dir.file("links/A-link.mp3"));
    }

    static const struct {
        const char* what;
        bool tagToName;
        bool recurse;
        const char* watched;
        const char* format = nullptr;
    } cases[] = {
        {"a subdirectory of a run that does not recurse", false, false, "sub/A-two.mp3"},
        {"a directory whose name starts with a dot", true, true, ".hidden/A-three.mp3"},
        {"the file behind a link that name to tag does not follow", false, true, nullptr},
        {"a name outside the name format", false, true, "sub/outside the format.mp3",
         "{artist}-{title}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.watched && !links)
            continue;
        TempDir copy;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            fs::copy(entry.path(), copy.path() / entry.path().filename(),
                     fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const std::string watched = c.watched ? copy.file(c.watched) : outside.file("A-target.mp3");
        RunSettings settings = settingsFor({c.tagToName, c.recurse});
        settings.readAhead = true;
        const std::optional<NameFormat> format =
            c.format ? std::optional<NameFormat>(NameFormat(c.format)) : std::nullopt;
        if (format)
            settings.format = &*format;
        RecordingDisplay display;
        std::string whyNot;
        const auto opened = openedDuring(
            watched, [&] { ProcessDirectory(copy.path(), settings, fileSystem(), display); },
            &whyNot);
        if (!opened)
            GTEST_SKIP() << whyNot;
        EXPECT_FALSE(*opened);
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
                writeMp3(dir.file("d" + std::to_string(d) + kPathSeparator + "A-T" +
                                  std::to_string(f) + ".mp3"),
                         200);
        }
        if (ends)
            writeBytes(dir.file("d2/A-short.mp3"), toBytes("short")); // ends the run there

        const auto threads = processThreadCount();
        const auto files = processOpenFileCount();
        // The writes the run makes through the file system, and all the changes the OS saw in
        // the tree, which include those made beside the file system (the read-ahead's own
        // opens and reads go to the OS directly).
        std::vector<int> writes;
        std::vector<std::optional<std::size_t>> changes;
        std::string whyNot;
        for (const bool readAhead : {false, true}) {
            TempDir copy;
            // Entry by entry: MinGW's std::filesystem refuses to copy into an existing directory.
            for (const auto& entry : fs::directory_iterator(dir.path()))
                fs::copy(entry.path(), copy.path() / entry.path().filename(),
                         fs::copy_options::recursive);
            FailingFileSystem counting;
            RunSettings settings = settingsFor({false, true});
            settings.readAhead = readAhead;
            RecordingDisplay display;
            const auto run = [&] {
                try {
                    ScopedFileSystem scope(counting);
                    ProcessDirectory(copy.path(), settings, fileSystem(), display);
                    EXPECT_FALSE(ends);
                } catch (const IoError&) {
                    EXPECT_TRUE(ends);
                }
            };
            changes.push_back(changesDuring(copy.path(), run, &whyNot));
            writes.push_back(counting.calls(CallKind::Write));
            if (threads) {
                EXPECT_EQ(processThreadCount(), threads) << "a thread was left";
            }
            if (files) {
                EXPECT_EQ(processOpenFileCount(), files) << "a file was left open";
            }
        }
        EXPECT_EQ(writes[0], writes[1]);
        if (changes[0]) {
            if (!ends) {
                EXPECT_GT(*changes[0], 0u) << "the run wrote no tags";
            }
            EXPECT_EQ(changes[0], changes[1]) << "the read-ahead changed the tree";
        } else {
            std::cout << "not counted: " << whyNot << "\n";
        }
    }
}

} // namespace
} // namespace veltrano::test
