/*
 * Runs the directory conversion over small trees and checks what it leaves behind: the names,
 * bytes and sizes of the files, the events shown on a display, the changes handed to a sink and
 * the error that ends a run. Tests that need only a display go through run() and ProcessDirectory,
 * while those with an observer, a sink or several start directories call ProcessDirectories
 * themselves. Faults and races come from file system doubles that override a few calls and forward
 * the rest, put in force by a ScopedFileSystem. The double and the shared Settings must be in
 * place before the run starts, because fileSystem() and settingsFor() are evaluated in the call.
 * Listings come sorted by default, so that a file can be placed before or after the entry under
 * test by its name.
 */
#include "engine/directory_run.h"
#include "engine/io_error.h"
#include "fixture.h"
#include "tree_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

namespace veltrano {
namespace {

using namespace veltrano::test;
namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// The audio of the untagged files here, and their size once name to tag has appended a block.
constexpr std::size_t kUntagged = 150;
// With ID3v1's block of 128 bytes this is 150 + 128 = 278, so the size alone tells whether a file
// was left alone, tagged once, or given a second block by mistake.
constexpr std::size_t kTagged = kUntagged + id3v1::kBlockSize;

// A file of a few bytes whose tag holds this title (and artist).
void writeTagged(const std::string& path, const std::string& title, const std::string& artist = {},
                 std::size_t audioSize = 40)
{
    writeMp3(path, audioSize, makeBlock(title, artist));
}

// fs::file_size throws for a path that does not exist, so a file that was lost or renamed fails
// the test with an exception instead of comparing as some size.
std::size_t sizeOf(const std::string& path)
{
    return static_cast<std::size_t>(fs::file_size(path));
}

// Matches whole strings only: a caption that merely ends in the item or contains it does not
// count, so callers pass full paths.
bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Counts paths by their end because a file behind a link can be reached by more than one path, and
// the tests care how often it was visited, not by which route.
std::size_t countEndingIn(const std::vector<std::string>& list, const std::string& suffix)
{
    return static_cast<std::size_t>(std::count_if(list.begin(), list.end(), [&](const auto& s) {
        // The length test has to come first. For the caption "Start" and the suffix "/a.mp3" the
        // subtraction would be 5 - 6, which wraps to a huge position, and compare would throw
        // std::out_of_range.
        return s.size() >= suffix.size() &&
               s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
    }));
}

// GoogleTest builds a new fixture object for each test, so the temporary directory and the
// recorded display start out empty every time. Settings lives outside the fixture and is therefore
// assigned again in SetUp.
class DirectoryRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Names are built from the title alone unless a test says otherwise.
        Settings.AddTitle = 1;
    }

    // Looks up fileSystem() and builds the run settings at the time of the call, so a test that
    // declares a ScopedFileSystem of its own or changes Settings has to do so before calling this.
    void run(const std::string& directory, bool tagToName, bool recurse)
    {
        ProcessDirectory(directory, settingsFor({tagToName, recurse}), fileSystem(), display);
    }

    WorkingDirectoryGuard workingDirectory; // every run moves into the tree it walks
    TempDir dir;
    EngineStateGuard state;
    SortedListing sorted;
    // Must stay below sorted: members are built in the order of declaration and destroyed in
    // reverse, so the listing it puts in force is alive from its first use to its last.
    ScopedFileSystem scoped{sorted};
    RecordingDisplay display;
};

// Each title differs from its file's name, so a converted file shows by its new name. Without
// recursion sub/b.mp3 has to keep its name although its tag holds "two"; with recursion it becomes
// two.mp3.
TEST_F(DirectoryRunTest, SubdirectoriesAreEnteredOnlyWhenAsked)
{
    static const struct {
        const char* name;
        bool recurse;
        Names top;
        Names sub;
    } cases[] = {
        {"without recursion", false, {"one.mp3", "sub", "three.mp3"}, {"b.mp3"}},
        {"with recursion", true, {"one.mp3", "sub", "three.mp3"}, {"two.mp3"}},
    };
    for (const auto& c : cases) {
        // A new tree for each case, because the run renames the files and the next case could not
        // start from a.mp3 and z.mp3 again.
        TempDir root;
        fs::create_directory(root.file("sub"));
        // "sub" lies between the two files in the listing, so the file after it shows that the
        // run goes on where it left off.
        writeTagged(root.file("a.mp3"), "one");
        writeTagged(root.file("sub/b.mp3"), "two");
        writeTagged(root.file("z.mp3"), "three");
        run(root.path(), true, c.recurse);
        Names top = c.top;
        std::sort(top.begin(), top.end());
        EXPECT_EQ(namesIn(root.path()), top) << c.name;
        EXPECT_EQ(namesIn(root.file("sub")), c.sub) << c.name;
    }
}

// The same question as for renames, asked in the other direction. The files start at 150 bytes
// without a tag, and z.mp3, listed after sub, shows that the parent directory is taken up again
// once the subdirectory is done.
TEST_F(DirectoryRunTest, TagsAreWrittenInSubdirectoriesOnlyWhenAsked)
{
    for (bool recurse : {false, true}) {
        TempDir root;
        TreeBuilder(root.path())
            .directory("sub")
            .mp3("a.mp3", kUntagged)
            .mp3("sub/b.mp3", kUntagged)
            .mp3("z.mp3", kUntagged);
        run(root.path(), false, recurse);
        EXPECT_EQ(sizeOf(root.file("a.mp3")), kTagged) << recurse;
        // Without recursion this file must still have its 150 bytes of audio; with it, exactly one
        // block has been added.
        EXPECT_EQ(sizeOf(root.file("sub/b.mp3")), recurse ? kTagged : kUntagged) << recurse;
        EXPECT_EQ(sizeOf(root.file("z.mp3")), kTagged) << recurse;
    }
}

// The name "..data" is there because a check for just "." and ".." would let it through: the first
// character decides. The files inside carry a title that would rename them if the run got that
// far.
TEST_F(DirectoryRunTest, DirectoriesWhoseNamesBeginWithADotAreNeverEntered)
{
    for (const char* hidden : {".hidden", ".git", "..data"}) {
        fs::create_directory(dir.file(hidden));
        writeTagged(dir.file(std::string(hidden) + kPathSeparator + "x.mp3"), "renamed");
    }
    run(dir.path(), true, true);
    for (const char* hidden : {".hidden", ".git", "..data"}) {
        EXPECT_EQ(namesIn(dir.file(hidden)), Names{"x.mp3"}) << hidden;
        // The directory itself is still shown as an entry of its parent; it is the file inside
        // that must not appear in the captions.
        EXPECT_TRUE(contains(display.captions, dir.file(hidden))) << hidden;
        EXPECT_FALSE(
            contains(display.captions, dir.file(std::string(hidden) + kPathSeparator + "x.mp3")))
            << hidden;
    }
}

// Takes each extension through both directions, since a file passed over in one must be passed
// over in the other. The case "mp3" gives the name "songmp3", which ends in the right letters but
// has no dot.
TEST_F(DirectoryRunTest, OnlyExactLowerOrUpperCaseExtensionIsAnMp3File)
{
    static const struct {
        const char* extension;
        bool converted;
    } cases[] = {
        {".mp3", true},      {".MP3", true}, {".Mp3", false}, {".mP3", false},
        {".mp3.bak", false}, {"mp3", false}, {".mp4", false},
    };
    for (const auto& c : cases) {
        TempDir renaming;
        const std::string name = std::string("song") + c.extension;
        writeTagged(renaming.file(name), "renamed");
        run(renaming.path(), true, false);
        // The new name ends in lower case ".mp3" even when the old one ended in ".MP3": song.MP3
        // becomes renamed.mp3.
        EXPECT_EQ(namesIn(renaming.path()), Names{c.converted ? "renamed.mp3" : name})
            << c.extension << " (tag to name)";

        // A separate tree, because the first one now holds a tagged and perhaps renamed file, and
        // this direction needs an untagged one to show a change in size.
        TempDir tagging;
        writeMp3(tagging.file(name), kUntagged);
        run(tagging.path(), false, false);
        EXPECT_EQ(sizeOf(tagging.file(name)), c.converted ? kTagged : kUntagged)
            << c.extension << " (name to tag)";
    }
}

TEST_F(DirectoryRunTest, DirectoryNamedLikeAnMp3FileIsNotRenamedButEntered)
{
    fs::create_directory(dir.file("album.mp3"));
    writeTagged(dir.file("album.mp3/a.mp3"), "inner");
    run(dir.path(), true, true);
    EXPECT_EQ(namesIn(dir.path()), Names{"album.mp3"});
    EXPECT_EQ(namesIn(dir.file("album.mp3")), Names{"inner.mp3"});
}

// Compares the bytes of both files and not just the names, so that a resident overwritten in place
// would be noticed too.
TEST_F(DirectoryRunTest, ExistingTargetIsNeverReplaced)
{
    writeTagged(dir.file("a.mp3"), "taken");
    writeMp3(dir.file("taken.mp3"), 300);
    const Bytes mover = readBytes(dir.file("a.mp3"));
    const Bytes resident = readBytes(dir.file("taken.mp3"));
    run(dir.path(), true, false);
    EXPECT_EQ(namesIn(dir.path()), (Names{"a.mp3", "taken.mp3"}));
    EXPECT_EQ(readBytes(dir.file("a.mp3")), mover);
    EXPECT_EQ(readBytes(dir.file("taken.mp3")), resident);
}

// The audio sizes 40 and 60 make the two files differ although their tags are the same, so the
// bytes tell which of them got the name. The sorted listing brings a.mp3 first; b.mp3 then finds
// same.mp3 taken and stays.
TEST_F(DirectoryRunTest, OnlyTheFirstOfTwoFilesWantingOneNameGetsIt)
{
    writeTagged(dir.file("a.mp3"), "same", "", 40);
    writeTagged(dir.file("b.mp3"), "same", "", 60);
    const Bytes first = readBytes(dir.file("a.mp3"));
    const Bytes second = readBytes(dir.file("b.mp3"));
    run(dir.path(), true, false);
    EXPECT_EQ(namesIn(dir.path()), (Names{"b.mp3", "same.mp3"}));
    EXPECT_EQ(readBytes(dir.file("same.mp3")), first);
    EXPECT_EQ(readBytes(dir.file("b.mp3")), second);
}

TEST_F(DirectoryRunTest, NameFreedOrTakenEarlierInTheRunDecidesLaterRenames)
{
    // a wants b's name while b still holds it; b then moves on to c.
    writeTagged(dir.file("a.mp3"), "b");
    // In sorted order a.mp3 is decided first and finds b.mp3 taken, so it stays; b.mp3 then
    // becomes c.mp3. The name b.mp3 is free after that, but the run does not come back to a.mp3.
    writeTagged(dir.file("b.mp3"), "c");
    run(dir.path(), true, false);
    EXPECT_EQ(namesIn(dir.path()), (Names{"a.mp3", "c.mp3"}));
}

// Another program puts a file under the name the run is about to use, after the listing.
class TargetAppearsAfterListing : public SortedListing {
public:
    // Takes the full path of the file to plant, since it is written directly and not relative to
    // the directory being listed.
    explicit TargetAppearsAfterListing(std::string target) : m_target(std::move(target)) {}
    std::vector<DirEntry> listDirectory(const std::string& path) override
    {
        // The order of these two steps is the point: the entries are collected before the file is
        // written, so the list handed to the run lacks it and a check against the listing alone
        // cannot find the clash.
        auto entries = SortedListing::listDirectory(path);
        writeBytes(m_target, toBytes("intruder"));
        return entries;
    }

private:
    std::string m_target;
};

TEST_F(DirectoryRunTest, TargetCreatedAfterTheListingIsNotReplacedEither)
{
    writeTagged(dir.file("a.mp3"), "late");
    TargetAppearsAfterListing racing(dir.file("late.mp3"));
    // Takes the place of the fixture's sorted listing until the end of this test. It is declared
    // after the double it refers to, so it is destroyed first.
    ScopedFileSystem racingScope(racing);
    run(dir.path(), true, false);
    EXPECT_EQ(namesIn(dir.path()), (Names{"a.mp3", "late.mp3"}));
    // The content shows that the planted file survived; a rename that replaces its target would
    // have left the bytes of a.mp3 here.
    EXPECT_EQ(readBytes(dir.file("late.mp3")), toBytes("intruder"));
}

// Renames on a file system that refuses renameat2's no-replace flag (EINVAL, as NFS does): asked
// once in the run, then each rename is a second name and a removal, which replaces nothing
// either.
class NoAtomicRename : public SortedListing {
public:
    // Reports the refusal as an error number in the return value and touches nothing on disk, so
    // the run has to find another way to move the file.
    int renameAtomicNoReplace(const std::string&, const std::string&) override
    {
        ++asked;
        return EINVAL;
    }
    int linkFile(const std::string& existing, const std::string& newName) override
    {
        // Counted before the link is tried, so an attempt that fails because the name exists would
        // be counted as well.
        ++linked;
        return SortedListing::linkFile(existing, newName);
    }
    int asked = 0;
    int linked = 0;
};

// Covers three free names, one taken name and a subdirectory, to show that the refusal is
// remembered for the whole run and not per file or per directory.
TEST_F(DirectoryRunTest, RenameFlagRefusedOnceIsNotAskedAgainInTheRun)
{
    writeTagged(dir.file("a.mp3"), "one");
    writeTagged(dir.file("b.mp3"), "two");
    writeTagged(dir.file("c.mp3"), "taken");
    writeMp3(dir.file("taken.mp3"), 300);
    fs::create_directory(dir.file("sub"));
    writeTagged(dir.file("sub/d.mp3"), "three");
    const Bytes resident = readBytes(dir.file("taken.mp3"));
    NoAtomicRename refusing;
    ScopedFileSystem refusingScope(refusing);
    run(dir.path(), true, true);
    EXPECT_EQ(namesIn(dir.path()), (Names{"c.mp3", "one.mp3", "sub", "taken.mp3", "two.mp3"}));
    EXPECT_EQ(namesIn(dir.file("sub")), Names{"three.mp3"});
    EXPECT_EQ(readBytes(dir.file("taken.mp3")), resident);
    EXPECT_EQ(refusing.asked, 1);
    // The three links are one.mp3, two.mp3 and three.mp3. The file c.mp3, whose title names a file
    // already there, must not get as far as a link, or the count would be 4.
    EXPECT_EQ(refusing.linked, 3);
}

// The three characters are refused on every platform the test runs on, including those where a
// backslash or a colon could stand in a file name.
TEST_F(DirectoryRunTest, TagThatIsNoPlainFileNameRenamesNothing)
{
    static const struct {
        const char* name;
        const char* title;
    } cases[] = {
        {"slash", "AC/DC"},
        {"backslash", "AC\\DC"},
        {"colon", "AC:DC"},
    };
    for (const auto& c : cases) {
        TempDir root;
        // The directory makes a rename through the slash possible, had the run tried it.
        fs::create_directory(root.file("AC"));
        writeTagged(root.file("track.mp3"), c.title);
        run(root.path(), true, false);
        EXPECT_EQ(namesIn(root.path()), (Names{"AC", "track.mp3"})) << c.name;
        EXPECT_TRUE(namesIn(root.file("AC")).empty()) << c.name;
    }
}

// When the chosen fields add nothing, the built name would be just ".mp3". Both files must keep
// their names: renaming the first would hide it under a name beginning with a dot, and the second
// would then want the same one.
TEST_F(DirectoryRunTest, ResultThatIsTheBareExtensionRenamesNothing)
{
    static const struct {
        const char* name;
        bool addArtist;
        bool addTitle;
        const char* title;
        const char* artist;
    } cases[] = {
        {"all-zero settings", false, false, "T", "A"},
        {"artist only, artist empty", true, false, "T", ""},
        {"title only, title empty", false, true, "", "A"},
    };
    for (const auto& c : cases) {
        TempDir root;
        // Starts from a value-initialised record, which also undoes the AddTitle that SetUp
        // switched on; the case then turns on only the fields it is about.
        Settings = TSettingsRecord{};
        Settings.AddArtist = c.addArtist;
        Settings.AddTitle = c.addTitle;
        writeTagged(root.file("a.mp3"), c.title, c.artist);
        writeTagged(root.file("b.mp3"), c.title, c.artist);
        run(root.path(), true, false);
        EXPECT_EQ(namesIn(root.path()), (Names{"a.mp3", "b.mp3"})) << c.name;
    }
}

// Checks the whole sequence of display calls and not just the captions, so a missing repaint or an
// enable at the wrong place fails too.
TEST_F(DirectoryRunTest, CaptionsShowFullPathsAndTheDisplayEndsOnStart)
{
    TreeBuilder(dir.path())
        .directory("m")
        .mp3("a.mp3", kUntagged)
        .file("b.txt", toBytes("text"))
        .mp3("m/x.mp3", kUntagged);
    // The start directory is given with and without a trailing slash, and both must produce the
    // same captions with a single separator after it. The files have no tags, so the first pass
    // renames nothing and the second sees the same tree.
    for (const std::string& start : {dir.path(), dir.path() + "/"}) {
        display = RecordingDisplay();
        run(start, true, true);
        const std::string d = dir.path();
        // Each directory entered adds a "disable" and each one finished adds "enable" and "caption
        // Start". Here m is the last entry of the top directory, so both endings follow each other
        // at the end. The entries "." and ".." are shown in each directory but not entered.
        const std::vector<std::string> expected = {
            "disable",
            "caption " + d + kPathSeparator + ".",
            "repaint",
            "caption " + d + kPathSeparator + "..",
            "repaint",
            "caption " + d + kPathSeparator + "a.mp3",
            "repaint",
            "caption " + d + kPathSeparator + "b.txt",
            "repaint",
            "caption " + d + kPathSeparator + "m",
            "repaint",
            "disable",
            "caption " + d + kPathSeparator + nativeSeparators("m/."),
            "repaint",
            "caption " + d + kPathSeparator + nativeSeparators("m/.."),
            "repaint",
            "caption " + d + kPathSeparator + nativeSeparators("m/x.mp3"),
            "repaint",
            "enable",
            "caption Start",
            "enable",
            "caption Start",
        };
        EXPECT_EQ(display.events, expected) << "start directory '" << start << "'";
    }
    EXPECT_EQ(namesIn(dir.path()), (Names{"a.mp3", "b.txt", "m"})) << "no tags, no renames";
    // The run does not return to the directory it was started in; this is what the fixture's
    // working directory guard is there for.
    EXPECT_TRUE(fs::equivalent(fs::current_path(), dir.file("m")))
        << "the current directory stays at the last directory entered";
}

// What the command line counts: every entry of every directory entered, told with its full path
// before the run decides on it, marked as music exactly when its name is one the run converts
// (a directory so named too), and the entry an error ends the run at still told.
TEST_F(DirectoryRunTest, ObserverIsToldEveryEntryAndWhetherItIsMusic)
{
    class Visits : public RunObserver {
    public:
        // Puts the flag and the path into one string, so that a single list comparison checks the
        // order, the paths and the music mark together.
        void entryVisited(const std::string& path, bool isMusic) override
        {
            seen.push_back((isMusic ? "music " : "other ") + path);
        }
        Names seen;
    };
    fs::create_directory(dir.file("album.mp3"));
    fs::create_directory(dir.file(".hidden"));
    writeTagged(dir.file("a.mp3"), "One");
    // The mixed-case extension makes this an "other" entry, so its content, which holds no tag, is
    // never a problem for the run.
    writeBytes(dir.file("b.Mp3"), toBytes("text"));
    writeTagged(dir.file("album.mp3/x.MP3"), "Two");
    writeTagged(dir.file(".hidden/y.mp3"), "Three");
    const std::string d = dir.path();

    Visits visits;
    ApplyingSink sink(fileSystem());
    // Takes the observer and the sink separately: the observer is told of entries, while
    // ApplyingSink carries out the changes. This is the route without a window.
    ProcessDirectories({d}, settingsFor({true, true}), fileSystem(), visits, sink);
    EXPECT_EQ(
        visits.seen,
        (Names{"other " + d + kPathSeparator + ".", "other " + d + kPathSeparator + "..",
               "other " + d + kPathSeparator + ".hidden", "music " + d + kPathSeparator + "a.mp3",
               "music " + d + kPathSeparator + "album.mp3",
               "other " + d + kPathSeparator + nativeSeparators("album.mp3/."),
               "other " + d + kPathSeparator + nativeSeparators("album.mp3/.."),
               "music " + d + kPathSeparator + nativeSeparators("album.mp3/x.MP3"),
               "other " + d + kPathSeparator + "b.Mp3"}));
    // Sorting is by byte value, which is why "One.mp3" comes before "album.mp3" here: upper case
    // letters precede lower case ones.
    EXPECT_EQ(namesIn(d), (Names{".hidden", "One.mp3", "album.mp3", "b.Mp3"}))
        << "the run without a display converts as the one with it";
    EXPECT_TRUE(display.events.empty()) << "nothing reaches a display";

    // An empty file, with neither audio nor a tag block, cannot be read as music and ends the run.
    // It sorts after Two.mp3, the name the first run gave to x.MP3, so an entry that succeeds
    // comes before it.
    writeMp3(dir.file("album.mp3/short.mp3"), 0, std::nullopt);
    visits.seen.clear();
    EXPECT_THROW(ProcessDirectories({d + kPathSeparator + "album.mp3"}, settingsFor({true, false}),
                                    fileSystem(), visits, sink),
                 IoError);
    ASSERT_FALSE(visits.seen.empty());
    // The failing file is the last one recorded, which shows that the observer hears of an entry
    // before the run opens it. The command line can then name or count the entry at which it
    // stopped.
    EXPECT_EQ(visits.seen.back(),
              "music " + d + kPathSeparator + nativeSeparators("album.mp3/short.mp3"));
}

// A volume's root directory, listed without touching the real one.
class FakeRoot : public ForwardingFileSystem {
public:
    FakeRoot() : ForwardingFileSystem(osFileSystem()) {}
    // Only records the path, so the test process does not really move to the root of the volume.
    void setCurrentDirectory(const std::string& path) override { entered.push_back(path); }
    // Gives the same identity for every path. That is enough here because one directory is entered
    // and recursion is off; a run that entered "music" would take it for the root again.
    FileIdentity directoryIdentity(const std::string&) override { return {.volume = 1, .node = 2}; }
    std::vector<DirEntry> listDirectory(const std::string& path) override
    {
        if (path != std::string(1, kPathSeparator))
            return {};
        // The attribute 0 marks a plain file. Neither name has a music extension, so the run has
        // no reason to open entries that do not exist on disk.
        return {{"notes.txt", 0}, {"music", kAttributeDirectory}};
    }
    std::vector<std::string> entered;
};

// Appending a separator to every directory would give "//notes.txt" on a system with slashes. The
// root already ends in one, so the expected caption is "/notes.txt".
TEST_F(DirectoryRunTest, RootDirectoryCaptionsHaveASingleSeparator)
{
    FakeRoot root;
    ScopedFileSystem rootScope(root);
    const std::string separator(1, kPathSeparator);
    run(separator, true, false);
    EXPECT_EQ(root.entered, std::vector<std::string>{separator});
    EXPECT_EQ(display.captions,
              (std::vector<std::string>{separator + "notes.txt", separator + "music", "Start"}));
}

TEST_F(DirectoryRunTest, EmptyDirectoryStillEndsOnStart)
{
    run(dir.path(), false, true);
    // Stops the test if there are fewer than three events, because size() - 2 below would wrap
    // around on a shorter list. The exact number is left open, since the listing may also bring
    // "." and "..".
    ASSERT_GE(display.events.size(), 3u);
    EXPECT_EQ(display.events.front(), "disable");
    EXPECT_EQ(display.events[display.events.size() - 2], "enable");
    EXPECT_EQ(display.events.back(), "caption Start");
}

TEST_F(DirectoryRunTest, LinkedDirectoryIsEnteredOnce)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    // The listing order is the file system's here: the guard must hold whichever way round.
    ScopedFileSystem osOrder(osFileSystem());
    // The links form cycles: "self" leads back to the top directory, and "d1/inner/up" goes up two
    // levels to the same place. "d2" is a second way into d1. A run that told directories apart by
    // path alone would go round until the path became too long.
    TreeBuilder(dir.path())
        .directory("d1/inner")
        .mp3("a.mp3", kUntagged)
        .mp3("d1/x.mp3", kUntagged)
        .directorySymlink(".", "self")
        .directorySymlink("d1", "d2")
        .directorySymlink("../..", "d1/inner/up");

    run(dir.path(), false, true);

    EXPECT_EQ(countEndingIn(display.captions, "/a.mp3"), 1u);
    EXPECT_EQ(countEndingIn(display.captions, "/x.mp3"), 1u);
    // The link "up" is shown once as an entry of inner. A count of 2 would mean that inner had
    // been walked through both d1 and d2.
    EXPECT_EQ(countEndingIn(display.captions, "/up"), 1u);
    EXPECT_EQ(sizeOf(dir.file("a.mp3")), kTagged);
    EXPECT_EQ(sizeOf(dir.file("d1/x.mp3")), kTagged);
    EXPECT_EQ(display.events.back(), "caption Start");
}

// The record of directories already entered has to cover all start directories of one call. If it
// were kept for each start directory, "top" followed by "top/sub" would visit b.mp3 twice.
TEST_F(DirectoryRunTest, SeveralDirectoriesOfOneRunAreEachEnteredOnce)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    ScopedFileSystem osOrder(osFileSystem());
    TreeBuilder(dir.path())
        .directory("top/sub")
        .mp3("top/a.mp3", kUntagged)
        .mp3("top/sub/b.mp3", kUntagged)
        .directorySymlink("top/sub", "link");
    static const std::vector<std::vector<std::string>> cases = {
        {"top", "top/sub", "top"}, // repeated, and one inside another given before it
        {"top/sub", "top"},        // the inner one first
        {"link", "top"},           // one reached through a link
    };
    for (const auto& relative : cases) {
        std::vector<std::string> directories;
        for (const std::string& d : relative)
            directories.push_back(dir.file(d));
        // Each case counts its own visits. A new call starts with an empty record of entered
        // directories, so the files are visited again in every case, once each.
        display.captions.clear();
        ApplyingSink sink(fileSystem());
        ProcessDirectories(directories, settingsFor({false, true}), fileSystem(), display, sink);
        // With "top/sub" given before "top", b.mp3 is visited by the first and sub is passed over
        // when top is walked. With "link" the same directory is known by what it is and not by its
        // path.
        EXPECT_EQ(countEndingIn(display.captions, "/a.mp3"), 1u) << relative.front();
        EXPECT_EQ(countEndingIn(display.captions, "/b.mp3"), 1u) << relative.front();
        // Each file was tagged once, in the first run; later runs find its block.
        EXPECT_EQ(sizeOf(dir.file("top/a.mp3")), kTagged);
        EXPECT_EQ(sizeOf(dir.file("top/sub/b.mp3")), kTagged);
    }
}

// Holds the tag write of the file named first until the file named second (another name of it,
// in a directory the run enters next) has been opened, by the read-ahead ahead of the run, or a
// few seconds have passed (a run without read-ahead).
class WriteWaitsForSecondName : public SortedListing {
public:
    std::unique_ptr<File> tryOpen(const std::string& path, const OpenOptions& options,
                                  OpenFailure* failure) override
    {
        auto file = SortedListing::tryOpen(path, options, failure);
        // Checked whether or not the open succeeded, so a failed open also releases the waiting
        // writer. The flag is set under the mutex because the read-ahead may call this from
        // another thread.
        if (nameOf(path) == "B-Second.mp3") {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_secondOpened = true;
            m_opened.notify_all();
        }
        // Only the first name gets the waiting wrapper. The wrapper keeps a reference to this
        // object, which must therefore outlive every file opened through it.
        if (file && nameOf(path) == "A-First.mp3")
            return std::make_unique<Waiting>(std::move(file), *this);
        return file;
    }

private:
    // Hands every call to the wrapped file unchanged except writeAt, which is where the order of
    // the two threads is forced.
    class Waiting final : public File {
    public:
        Waiting(std::unique_ptr<File> file, WriteWaitsForSecondName& owner)
            : m_file(std::move(file)), m_owner(owner)
        {
        }
        std::uint64_t size() const override { return m_file->size(); }
        std::uint64_t sizeNow() override { return m_file->sizeNow(); }
        FileIdentity identity() const override { return m_file->identity(); }
        void readAt(std::uint64_t offset, void* buffer, std::size_t n) override
        {
            m_file->readAt(offset, buffer, n);
        }
        std::size_t readUpTo(std::uint64_t offset, void* buffer, std::size_t n) override
        {
            return m_file->readUpTo(offset, buffer, n);
        }
        void writeAt(std::uint64_t offset, const void* buffer, std::size_t n) override
        {
            // The predicate is tested before sleeping, so an open that happened earlier is not
            // missed and the write goes on at once. After three seconds the write is carried out
            // anyway, so a run that opens nothing ahead still finishes and the test can check its
            // result.
            std::unique_lock<std::mutex> lock(m_owner.m_mutex);
            m_owner.m_opened.wait_for(lock, std::chrono::seconds(3),
                                      [&] { return m_owner.m_secondOpened; });
            m_file->writeAt(offset, buffer, n);
        }
        void truncate(std::uint64_t size) override { m_file->truncate(size); }
        void sync() override { m_file->sync(); }
        void syncData() override { m_file->syncData(); }
        void close() override { m_file->close(); }

    private:
        std::unique_ptr<File> m_file;
        WriteWaitsForSecondName& m_owner;
    };

    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_secondOpened = false;
};

// A file with a name in a directory and another in its subdirectory: the second name, opened
// ahead of the run before the first name's block was written, is decided on the file as the
// first write left it (its block found, so left alone), never on what it was when opened.
TEST_F(DirectoryRunTest, SecondNameOpenedAheadIsDecidedOnWhatTheFirstWriteLeft)
{
    // With this separator "A-First" splits into the artist "A" and the title "First". The second
    // name would give "B" and "Second", so the tag shows which name was used.
    Settings.Separator = '-';
    writeMp3(dir.file("A-First.mp3"), kUntagged);
    fs::create_directory(dir.file("sub"));
    // A hard link is a second name for the same file, so a block written through one name is there
    // when the file is read through the other.
    fs::create_hard_link(dir.file("A-First.mp3"), dir.file("sub/B-Second.mp3"));
    WriteWaitsForSecondName waiting;
    ScopedFileSystem waitingScope(waiting);
    run(dir.path(), false, true);
    // One block in all: 150 + 128 = 278. Had the second name been decided on the file as it was
    // when opened, it would have counted as untagged and been written as well.
    EXPECT_EQ(sizeOf(dir.file("A-First.mp3")), kTagged);
    const Bytes block = lastBlock(dir.file("sub/B-Second.mp3"));
    // An ID3v1 block begins with the three letters "TAG", so the title starts at offset 3 and
    // "First" fills offsets 3 to 7. The artist field follows the 30 bytes of the title, at offset
    // 33.
    EXPECT_EQ(std::string(block.begin() + 3, block.begin() + 8), "First"); // the title field
    EXPECT_EQ(block[33], 'A');                                             // the artist field
    // The zero after the "A" shows that the artist is that one letter and not the start of a
    // longer text.
    EXPECT_EQ(block[34], 0);
}

// Records which paths the run asks about, to see which files it converts. The read-ahead's
// threads open files too.
class OpenLog : public ForwardingFileSystem {
public:
    OpenLog() : ForwardingFileSystem(osFileSystem()) {}
    std::unique_ptr<File> tryOpen(const std::string& path, const OpenOptions& options,
                                  OpenFailure* failure) override
    {
        {
            // The lock covers only the counter and is released before the real open, so the
            // threads of the read-ahead do not wait for each other's disk access.
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Counts requests, not successes: an attempt to open a name that is already gone would
            // appear here as well.
            ++asked[path];
        }
        return ForwardingFileSystem::tryOpen(path, options, failure);
    }
    std::map<std::string, int> asked;

private:
    std::mutex m_mutex;
};

// Renaming in a directory while it is being read can make a file system return an entry again
// under its new name or leave one out. The run has to work from a list completed beforehand, and
// enough files are used for such effects to have a chance to show.
TEST_F(DirectoryRunTest, RenamesNeverMakeTheListingSkipOrRepeatAFile)
{
    constexpr int kFiles = 400;
    Names expected;
    for (int i = 0; i < kFiles; ++i) {
        char from[16];
        char to[16];
        // Both buffers are large enough: "t399.mp3" needs 9 bytes with its terminator and
        // "renamed-399" needs 12. The three padded digits keep the expected names in sorted order
        // as they are built, so the list needs no sorting before the comparison.
        std::snprintf(from, sizeof from, "t%03d.mp3", i);
        std::snprintf(to, sizeof to, "renamed-%03d", i);
        writeTagged(dir.file(from), to);
        expected.push_back(std::string(to) + ".mp3");
    }
    OpenLog log; // in the file system's own order, as a run meets it
    ScopedFileSystem logScope(log);

    run(dir.path(), true, false);

    EXPECT_EQ(namesIn(dir.path()), expected);
    EXPECT_EQ(log.asked.size(), static_cast<std::size_t>(kFiles));
    for (const auto& [path, times] : log.asked) {
        // The position skips the directory and one separator, which leaves the first letter of the
        // file name. Old names begin with "t" and new ones with "r", so one letter is enough to
        // tell whether a renamed file was picked up again.
        EXPECT_EQ(path.substr(dir.path().size() + 1, 1), "t") << path << " was a new name";
        EXPECT_EQ(times, 1) << path;
    }
}

// Holds back every change and records where the run tells it a directory's entries end; the
// owner carries out what it still holds.
class HoldingSink : public ChangeSink {
public:
    // Only notes the plan and keeps it, so the file still has its old name when the run goes on to
    // the next entry. The log line is written before the plan is moved away.
    void rename(RenamePlan plan, File*, RunObserver&) override
    {
        log.push_back("rename " + plan.from + " " + plan.to);
        m_held.push_back(std::move(plan));
    }
    void tagWrite(TagWritePlan plan, std::unique_ptr<File>, RunObserver&) override
    {
        // Tag writes are logged and dropped; the runs that use this sink go from tag to name, so
        // none is expected.
        log.push_back("tag " + plan.path);
    }
    void directoryEnd(RunObserver& report) override
    {
        // Logged before the flush, so the end appears in the log even if carrying out a held
        // rename fails.
        log.push_back("end");
        flush(report);
    }
    void flush(RunObserver&) override
    {
        for (const auto& plan : m_held)
            applyRename(plan, fileSystem());
        // Emptying the list makes a further flush harmless. The owner can flush after every run,
        // whether or not the last directory end already did.
        m_held.clear();
    }
    std::vector<std::string> log;

private:
    std::vector<RenamePlan> m_held;
};

// An end is told not only after a directory's last entry but also before the run goes down into a
// subdirectory: "end" stands between a.mp3 and x.mp3. Held changes are thus carried out before the
// run moves on to another directory.
TEST_F(DirectoryRunTest, SinkIsToldWhereEachDirectorysEntriesEndAndTheOwnerFlushesTheRest)
{
    static const struct {
        const char* name;
        bool failInSubdirectory;
        std::vector<std::string> log;
        Names top;
        Names sub;
    } cases[] = {
        {"complete run",
         false,
         {"rename a.mp3 one.mp3", "end", "rename x.mp3 two.mp3", "end", "rename z.mp3 three.mp3",
          "end"},
         {"m", "one.mp3", "three.mp3"},
         {"two.mp3"}},
        // y.mp3 fails after x.mp3 was decided: the run tells no end, and the owner's flush
        // carries out what was held.
        {"run ended by an error in the subdirectory",
         true,
         {"rename a.mp3 one.mp3", "end", "rename x.mp3 two.mp3"},
         {"m", "one.mp3", "z.mp3"},
         {"two.mp3", "y.mp3"}},
    };
    for (const auto& c : cases) {
        TempDir root;
        fs::create_directory(root.file("m"));
        writeTagged(root.file("a.mp3"), "one");
        writeTagged(root.file("m/x.mp3"), "two");
        if (c.failInSubdirectory)
            writeBytes(root.file("m/y.mp3"), Bytes(5, 'x'));
        writeTagged(root.file("z.mp3"), "three");
        HoldingSink sink;
        bool failed = false;
        try {
            ProcessDirectories({root.path()}, settingsFor({true, true}), fileSystem(), display,
                               sink);
        } catch (const IoError& error) {
            failed = true;
            EXPECT_NE(std::string(error.what()).find("y.mp3"), std::string::npos) << error.what();
        }
        // After a complete run nothing is held any more and this does nothing. After the error it
        // renames x.mp3 to two.mp3, while z.mp3, which the run never reached, keeps its name.
        sink.flush(display);
        EXPECT_EQ(failed, c.failInSubdirectory) << c.name;
        EXPECT_EQ(sink.log, c.log) << c.name;
        EXPECT_EQ(namesIn(root.path()), c.top) << c.name;
        EXPECT_EQ(namesIn(root.file("m")), c.sub) << c.name;
    }
}

// A sink whose carrying out fails: the error that ended the run is the one raised, not the
// failing flush's or directory end's; what the sink holds is left to its owner.
TEST_F(DirectoryRunTest, ASinkFailingAfterAnErrorLeavesTheFirstError)
{
    // Throws only once it holds something. A directory end told before m is entered must pass, or
    // the run would fail before it reached the file whose error is to be kept.
    class FailingFlush : public HoldingSink {
    public:
        void rename(RenamePlan plan, File* file, RunObserver& report) override
        {
            m_holds = true;
            HoldingSink::rename(std::move(plan), file, report);
        }
        void directoryEnd(RunObserver& report) override { flush(report); }
        void flush(RunObserver&) override
        {
            if (m_holds)
                throw IoError(ENOSPC, "carry out held changes");
        }

    private:
        bool m_holds = false;
    };
    TempDir root;
    fs::create_directory(root.file("m"));
    writeTagged(root.file("m/x.mp3"), "two");
    writeBytes(root.file("m/y.mp3"), Bytes(5, 'x'));
    FailingFlush sink;
    try {
        // The run takes x.mp3, which the sink holds, and then fails on the 5 bytes of y.mp3. Any
        // flush made while that error is on its way out would throw ENOSPC, and the checks below
        // make sure it does not take the place of the first error.
        ProcessDirectories({root.path()}, settingsFor({true, true}), fileSystem(), display, sink);
        ADD_FAILURE() << "the run went on past a file it could not read";
    } catch (const IoError& error) {
        EXPECT_NE(error.code(), ENOSPC) << error.what();
        EXPECT_NE(std::string(error.what()).find("y.mp3"), std::string::npos) << error.what();
    }
}

// --- errors that end a run --------------------------------------------------------------------

// Removes a subdirectory after its parent has been listed and before the run enters it.
class RemovedBeforeEntry : public SortedListing {
public:
    explicit RemovedBeforeEntry(std::string victim) : m_victim(std::move(victim)) {}
    std::vector<DirEntry> listDirectory(const std::string& path) override
    {
        auto entries = SortedListing::listDirectory(path);
        // Runs after each listing, but only the first call finds anything: remove_all does nothing
        // for a path that no longer exists. The entries already collected still name the
        // directory, so the run tries to enter it.
        fs::remove_all(m_victim);
        return entries;
    }

private:
    std::string m_victim;
};

// A directory the user may not enter: making it current fails.
class NoEntry : public SortedListing {
public:
    explicit NoEntry(std::string refused) : m_refused(std::move(refused)) {}
    void setCurrentDirectory(const std::string& path) override
    {
        // The comparison is on the exact string, so the path given to the constructor must be
        // spelled as the run spells it, with the separator at the end of a subdirectory.
        if (path == m_refused)
            throw IoError(EACCES, "change directory to '" + path + "'");
        SortedListing::setCurrentDirectory(path);
    }

private:
    std::string m_refused;
};

// A directory the user may enter but not read (mode 0311): listing it fails.
class NoListing : public SortedListing {
public:
    explicit NoListing(std::string refused) : m_refused(std::move(refused)) {}
    std::vector<DirEntry> listDirectory(const std::string& path) override
    {
        // Only the listing is refused; making the directory current still works. This separates
        // the two failures, which the run meets at different steps.
        if (path == m_refused)
            throw IoError(EACCES, "open directory '" + path + "'");
        return SortedListing::listDirectory(path);
    }

private:
    std::string m_refused;
};

// How the b of a failure case fails, beside what the case's tree holds.
enum class BDouble { None, RemoveB, RefuseB, UnlistableB };

// The tree both failure tables run over: a.mp3, the case's b, then c.mp3 (tagged with title
// lastTitle in tag to name), and, while it lives, the double the case asks for in force.
class TreeAroundB {
public:
    // Builds the tree first and puts the double in force last. All three doubles are constructed
    // in every case, but they have no effect until m_scope refers to one of them. The directory to
    // be removed is given as "b", the ones compared with the run's paths as "b/".
    TreeAroundB(const TempDir& root, bool tagToName, const char* lastTitle,
                const std::function<void(const TempDir&)>& makeB, BDouble fileSystem)
        : m_removing(root.file("b")), m_refusing(root.file("b/")), m_unlisting(root.file("b/"))
    {
        if (tagToName) {
            writeTagged(root.file("a.mp3"), "first");
            writeTagged(root.file("c.mp3"), lastTitle);
        } else {
            writeMp3(root.file("a.mp3"), kUntagged);
            writeMp3(root.file("c.mp3"), kUntagged);
        }
        makeB(root);
        // Here fileSystem is the parameter that says which double the case wants, not the function
        // of that name. For BDouble::None no condition holds, and the listing already in force
        // stays.
        if (fileSystem == BDouble::RemoveB)
            m_scope.emplace(m_removing);
        if (fileSystem == BDouble::RefuseB)
            m_scope.emplace(m_refusing);
        if (fileSystem == BDouble::UnlistableB)
            m_scope.emplace(m_unlisting);
    }

private:
    RemovedBeforeEntry m_removing;
    NoEntry m_refusing;
    NoListing m_unlisting;
    // Declared last so that it is destroyed first, while the double it refers to still exists. It
    // is optional because a case may need no double.
    std::optional<ScopedFileSystem> m_scope;
};

// The failing entry lies between two good files. That a.mp3 was converted shows the run does not
// undo earlier work, and that c.mp3 was not shows that it stops at once, also when the error comes
// from two levels down.
TEST_F(DirectoryRunTest, ErrorEndsTheWholeRunAndNothingAfterItIsVisited)
{
    static const struct {
        const char* name;
        bool tagToName;
        std::function<void(const TempDir&)> makeB;
        BDouble fileSystem;
        int code;                // 0: any error code
        std::string lastCaption; // relative to the root
    } cases[] = {
        {"tag to name: file shorter than 128 bytes", true,
         [](const TempDir& root) { writeBytes(root.file("b.mp3"), Bytes(50, 'x')); }, BDouble::None,
         0, "b.mp3"},
        {"name to tag: file shorter than 128 bytes", false,
         [](const TempDir& root) { writeBytes(root.file("b.mp3"), Bytes(50, 'x')); }, BDouble::None,
         0, "b.mp3"},
        {"name to tag: read-only file", false,
         [](const TempDir& root) {
             writeMp3(root.file("b.mp3"), kUntagged);
             makeReadOnly(root.file("b.mp3"));
         },
         BDouble::None, EACCES, "b.mp3"},
        {"subdirectory removed between listing and entry", true,
         [](const TempDir& root) { fs::create_directory(root.file("b")); }, BDouble::RemoveB,
         ENOENT, "b"},
        {"subdirectory that cannot be made current", false,
         [](const TempDir& root) { fs::create_directory(root.file("b")); }, BDouble::RefuseB,
         EACCES, "b"},
        {"error deep in a subdirectory", true,
         [](const TempDir& root) {
             fs::create_directories(root.file("b/deeper"));
             writeBytes(root.file("b/deeper/short.mp3"), Bytes(10, 'x'));
             // Lies behind short.mp3 in the same directory, so it shows that the rest of the
             // deepest directory is left alone as well, not just the rest of the top one.
             writeTagged(root.file("b/deeper/z.mp3"), "never");
         },
         BDouble::None, 0, "b/deeper/short.mp3"},
    };
    for (const auto& c : cases) {
        TempDir root;
        // The name keeps the object, and with it the double, alive until the end of the loop body;
        // an unnamed temporary would be gone before the run began.
        const TreeAroundB tree(root, c.tagToName, "never", c.makeB, c.fileSystem);
        display = RecordingDisplay();

        try {
            run(root.path(), c.tagToName, true);
            ADD_FAILURE() << c.name << ": the run ended without an error";
        } catch (const IoError& error) {
            if (c.code != 0)
                EXPECT_EQ(error.code(), c.code) << c.name << ": " << error.what();
            else
                EXPECT_NE(error.code(), 0) << c.name << ": " << error.what();
        }

        ASSERT_FALSE(display.captions.empty()) << c.name;
        // The failing entry is still on display when the error arrives. The user can see from the
        // caption where the run stopped.
        EXPECT_EQ(display.captions.back(), root.file(c.lastCaption)) << c.name;
        EXPECT_FALSE(contains(display.captions, "Start")) << c.name << ": no level ended";
        if (c.tagToName) {
            EXPECT_TRUE(fs::exists(root.file("first.mp3"))) << c.name << ": a.mp3 came before";
            EXPECT_TRUE(fs::exists(root.file("c.mp3"))) << c.name << ": c.mp3 came after";
            EXPECT_FALSE(fs::exists(root.file("never.mp3"))) << c.name;
            if (fs::exists(root.file("b/deeper"))) {
                EXPECT_TRUE(fs::exists(root.file("b/deeper/z.mp3"))) << c.name;
            }
        } else {
            EXPECT_EQ(sizeOf(root.file("a.mp3")), kTagged) << c.name << ": a.mp3 came before";
            EXPECT_EQ(sizeOf(root.file("c.mp3")), kUntagged) << c.name << ": c.mp3 came after";
        }
    }
}

// Carries out every change and records the entries a run that keeps going could not get
// through.
class FailureRecordingSink : public ApplyingSink {
public:
    // Asks for the file system when it is constructed, so it has to be created after the double of
    // the test is in force.
    FailureRecordingSink() : ApplyingSink(fileSystem()) {}
    void unchanged(const EntryOutcome& outcome, RunObserver& report) override
    {
        // The outcome can be of other kinds too, for which get_if returns null and nothing is
        // recorded. A failure becomes a string of its kind, full path and error number.
        if (const auto* failed = std::get_if<EntryFailed>(&outcome))
            failures.push_back((failed->isMusic ? "music " : "directory ") + failed->path + " " +
                               std::to_string(failed->error.code()));
        ApplyingSink::unchanged(outcome, report);
    }
    std::vector<std::string> failures;
};

// The counterpart of the previous test: the same kinds of failure, but c.mp3 has to be converted
// too. A directory named b.mp3 counts as a music failure when tags are written (EISDIR), whereas
// from tag to name such a directory is simply left with its name.
TEST_F(DirectoryRunTest, RunThatKeepsGoingHandsEachFailureToTheSinkAndGoesOn)
{
    static const struct {
        const char* name;
        bool tagToName;
        std::function<void(const TempDir&)> makeB;
        BDouble fileSystem;
        std::string failed; // "music " or "directory ", then the entry relative to the root
        int code;
    } cases[] = {
        {"tag to name: file shorter than 128 bytes", true,
         [](const TempDir& root) { writeBytes(root.file("b.mp3"), Bytes(50, 'x')); }, BDouble::None,
         "music b.mp3", EINVAL},
        {"name to tag: file shorter than 128 bytes", false,
         [](const TempDir& root) { writeBytes(root.file("b.mp3"), Bytes(50, 'x')); }, BDouble::None,
         "music b.mp3", EINVAL},
        {"name to tag: read-only file", false,
         [](const TempDir& root) {
             writeMp3(root.file("b.mp3"), kUntagged);
             makeReadOnly(root.file("b.mp3"));
         },
         BDouble::None, "music b.mp3", EACCES},
        {"name to tag: directory named like music", false,
         [](const TempDir& root) { fs::create_directory(root.file("b.mp3")); }, BDouble::None,
         "music b.mp3", EISDIR},
        {"subdirectory removed between listing and entry", true,
         [](const TempDir& root) { fs::create_directory(root.file("b")); }, BDouble::RemoveB,
         "directory b", ENOENT},
        {"subdirectory that cannot be made current, passed over with all below it", false,
         [](const TempDir& root) {
             fs::create_directory(root.file("b"));
             writeMp3(root.file("b/inside.mp3"), kUntagged);
         },
         BDouble::RefuseB, "directory b", EACCES},
        {"subdirectory that can be entered but not listed, passed over with all below it", false,
         [](const TempDir& root) {
             fs::create_directory(root.file("b"));
             writeMp3(root.file("b/inside.mp3"), kUntagged);
         },
         BDouble::UnlistableB, "directory b", EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        const TreeAroundB tree(root, c.tagToName, "last", c.makeB, c.fileSystem);
        display = RecordingDisplay();
        RunSettings settings = settingsFor({c.tagToName, true});
        settings.keepGoing = true;

        FailureRecordingSink sink;
        ProcessDirectories({root.path()}, settings, fileSystem(), display, sink);
        // Splits the expected text after its first space, which stays with the kind. For "music
        // b.mp3" the space is at 5, so the kind is the first 6 characters and the rest, "b.mp3",
        // is placed under the root.
        const std::string kind = c.failed.substr(0, c.failed.find(' ') + 1);
        // Comparing the whole list also shows that there was exactly one failure: the files inside
        // a refused directory are not reported one by one.
        EXPECT_EQ(sink.failures, Names{kind + root.file(c.failed.substr(kind.size())) + " " +
                                       std::to_string(c.code)});
        ASSERT_FALSE(display.captions.empty());
        EXPECT_EQ(display.captions.back(), "Start") << "the run ended as a complete one";
        if (c.tagToName) {
            EXPECT_TRUE(fs::exists(root.file("first.mp3")));
            EXPECT_TRUE(fs::exists(root.file("last.mp3"))) << "c.mp3 after the failure";
        } else {
            EXPECT_EQ(sizeOf(root.file("a.mp3")), kTagged);
            EXPECT_EQ(sizeOf(root.file("c.mp3")), kTagged) << "c.mp3 after the failure";
            if (fs::exists(root.file("b/inside.mp3"))) {
                EXPECT_EQ(sizeOf(root.file("b/inside.mp3")), kUntagged) << "below a refused one";
            }
        }

        // Without keepGoing the run ends at the first.
        if (c.fileSystem == BDouble::None) {
            settings.keepGoing = false;
            ApplyingSink plain(fileSystem());
            EXPECT_THROW(ProcessDirectories({root.path()}, settings, fileSystem(), display, plain),
                         IoError);
        }
    }
}

// The window's run takes a directory it cannot list for an empty one and goes on, as a listing
// that cannot be opened yields no entries; the command line's run ends there (with keepGoing
// the directory is an entry that failed).
TEST_F(DirectoryRunTest, DirectoryThatCannotBeListedIsEmptyToTheWindowAndAnErrorElse)
{
    TempDir root;
    const TreeAroundB tree(
        root, false, "last",
        [](const TempDir& r) {
            fs::create_directory(r.file("b"));
            writeMp3(r.file("b/inside.mp3"), kUntagged);
        },
        BDouble::UnlistableB);
    const RunSettings settings = settingsFor({false, true});

    // The same tree and the same settings are used for both entry points, so the difference in
    // outcome comes from the entry point alone.
    EXPECT_NO_THROW(ProcessDirectory(root.path(), settings, fileSystem(), display));
    EXPECT_EQ(sizeOf(root.file("a.mp3")), kTagged);
    EXPECT_EQ(sizeOf(root.file("c.mp3")), kTagged) << "c.mp3 after b";
    EXPECT_EQ(sizeOf(root.file("b/inside.mp3")), kUntagged);

    ApplyingSink told(fileSystem());
    try {
        ProcessDirectories({root.path()}, settings, fileSystem(), display, told);
        ADD_FAILURE() << "the run went on past b";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), EACCES);
        // The text is the one the double gave to its error, so the error reaches the caller with
        // its subject unchanged, including the separator at the end of the path.
        EXPECT_EQ(error.subject(), "open directory '" + root.file("b/") + "'");
    }
}

// The process has no descriptor left when b.mp3 is opened.
class OutOfFilesAtB : public SortedListing {
public:
    std::unique_ptr<File> tryOpen(const std::string& path, const OpenOptions& options,
                                  OpenFailure* failure) override
    {
        // Compares only the last part of the path, so it works for whatever temporary directory
        // the test uses. The failure is reported through the pointer, which must not be null here,
        // together with an empty result instead of an exception.
        if (nameOf(path) == "b.mp3") {
            *failure = {EMFILE, OpenFailure::Kind::Other};
            return nullptr;
        }
        return SortedListing::tryOpen(path, options, failure);
    }
};

// A file that could not be opened because the process ran out of descriptors is no fault of the
// file: it is not passed over, nor failed on its line; the run ends with the error, in either
// direction, previewed or not, keeping going or not.
TEST_F(DirectoryRunTest, RunningOutOfDescriptorsEndsTheRunWhateverItsMode)
{
    // The three loops give 2 x 2 x 2 = 8 combinations, and each must end with the same error code.
    for (const bool tagToName : {true, false}) {
        for (const bool preview : {false, true}) {
            for (const bool keepGoing : {false, true}) {
                SCOPED_TRACE(std::string(tagToName ? "tag to name" : "name to tag") +
                             (preview ? ", preview" : "") + (keepGoing ? ", keep going" : ""));
                TempDir root;
                const TreeAroundB tree(
                    root, tagToName, "last",
                    [&](const TempDir& r) { writeTagged(r.file("b.mp3"), "middle"); },
                    BDouble::None);
                OutOfFilesAtB outOfFiles;
                // Declared after the tree so that it is the double in force; the tree was built
                // with BDouble::None and installs none of its own.
                const ScopedFileSystem scope(outOfFiles);
                RunSettings settings = settingsFor({tagToName, false});
                settings.preview = preview;
                settings.keepGoing = keepGoing;
                FailureRecordingSink sink;
                try {
                    if (preview) {
                        // For the preview, both kinds of change are accepted and dropped, so
                        // nothing is carried out on disk. The overrides may be private because the
                        // run calls them through the base class.
                        class NothingCarriedOut : public FailureRecordingSink {
                            void rename(RenamePlan, File*, RunObserver&) override {}
                            void tagWrite(TagWritePlan, std::unique_ptr<File>,
                                          RunObserver&) override
                            {
                            }
                        } dry;
                        ProcessDirectories({root.path()}, settings, fileSystem(), display, dry);
                    } else {
                        ProcessDirectories({root.path()}, settings, fileSystem(), display, sink);
                    }
                    ADD_FAILURE() << "the run went on past b.mp3";
                } catch (const IoError& error) {
                    EXPECT_EQ(error.code(), EMFILE);
                }
                // With keepGoing an error of the file itself would be handed to the sink and end
                // up in this list. In the runs that use this sink, an empty list shows that EMFILE
                // was not treated as such an error.
                EXPECT_TRUE(sink.failures.empty());
            }
        }
    }
}

} // namespace
} // namespace veltrano
