// The Windows file-system layer and text conversion where Windows differs from POSIX: names
// compared without case, paths beyond MAX_PATH, both separators, devices, the Win32 error and
// its text, and code pages converted with no best-fit character.

#include "engine/directory_run.h"
#include "engine/io_error.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/text_converter.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veltrano::test {
namespace {

// The refused renames run first and must leave both files as they were, because the successful
// renames below start from that same directory. Success is told by the return value: 0 when
// renamed, an errno value such as EEXIST when not.
TEST(WindowsRename, TargetThatDiffersOnlyInCaseIsTakenNotReplacedUnlessItIsTheFileItself)
{
    TempDir dir;
    writeBytes(dir.file("song.mp3"), toBytes("one"));
    writeBytes(dir.file("other.mp3"), toBytes("two"));
    FileSystem& os = osFileSystem();

    // The first row spells the target Other.mp3 while the directory holds other.mp3, so only a
    // comparison without case finds the file in the way. The second row has the exact name and
    // shows that the ordinary collision gives the same answer.
    const struct {
        const char* from;
        const char* to;
    } taken[] = {
        {"song.mp3", "Other.mp3"}, // another file under another case
        {"song.mp3", "other.mp3"}, // another file
    };
    for (const auto& c : taken) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(os.renameNoReplace(dir.file(c.from), dir.file(c.to)), EEXIST);
        // The listing gives names as they are stored, so other.mp3 in lower case also shows that a
        // refused rename did not change the case of its target.
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"other.mp3", "song.mp3"}));
        EXPECT_EQ(readBytes(dir.file("other.mp3")), toBytes("two"));
    }
    // The file's own name under another case: the case of its name changes.
    EXPECT_EQ(os.renameNoReplace(dir.file("song.mp3"), dir.file("SONG.MP3")), 0);
    // The expected names are in byte order, capitals before small letters: song.mp3 came after
    // other.mp3, but SONG.MP3 comes before it.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"SONG.MP3", "other.mp3"}));
    EXPECT_EQ(readBytes(dir.file("SONG.MP3")), toBytes("one"));
    EXPECT_EQ(os.renameNoReplace(dir.file("SONG.MP3"), dir.file("Song (2).mp3")), 0);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"Song (2).mp3", "other.mp3"}));
}

// Records each rename's plan by the name it is for, and carries it out.
class RecordingSink : public ChangeSink {
public:
    // The sink keeps only a reference, so the file system must outlive it. It has to be the one
    // the run lists, or the renames would not show in what the run sees next.
    explicit RecordingSink(FileSystem& fs) : m_fs(fs) {}
    void rename(RenamePlan plan, File*, RunObserver&) override
    {
        // The map sorts by its "from -> to" key, so the expected plans can be written in
        // alphabetical order whatever order the run made them in. A second plan for the same pair
        // would overwrite the first.
        collisions[plan.from + " -> " + plan.to] = plan.collision;
        // Carrying out the plan at once lets files handled later meet the directory as the earlier
        // renames left it, and lets the test compare the plans with the names on disk.
        applyRename(plan, m_fs);
    }
    // Tag writes are not looked at here. The sink takes ownership of the file and drops it when
    // the call returns, without writing.
    void tagWrite(TagWritePlan, std::unique_ptr<File>, RunObserver&) override {}
    std::map<std::string, RenamePlan::Collision> collisions;

private:
    FileSystem& m_fs;
};

// The run's own account of a directory's names compares them as Windows does, so that what a
// dry run plans is what the renames then meet.
TEST(WindowsRun, NamesThatDifferOnlyInCaseCollideInThePlanAsOnTheDisk)
{
    EngineStateGuard state;
    WorkingDirectoryGuard workingDirectory;
    TempDir dir;
    Settings.AddTitle = 1;
    writeMp3(dir.file("one.mp3"), 40, makeBlock("Song", ""));
    writeMp3(dir.file("two.mp3"), 40, makeBlock("SONG", ""));   // an earlier file takes Song
    writeMp3(dir.file("three.mp3"), 40, makeBlock("tune", "")); // Tune.mp3 is there
    writeMp3(dir.file("Tune.mp3"), 200);                        // untagged: left as it is
    writeMp3(dir.file("hymn.mp3"), 40, makeBlock("Hymn", ""));  // its own name in another case
    // The order of handling decides who gets a contested name: one.mp3 has to come before two.mp3
    // for the latter to be reported as TakenInRun.
    SortedListing sorted;
    RecordingDisplay display;
    RecordingSink sink(sorted);

    ProcessDirectories({dir.path()}, settingsFor({true, false}), sorted, display, sink);

    using Collision = RenamePlan::Collision;
    // TargetExists stands for a name that was on the disk already (Tune.mp3 against tune.mp3),
    // TakenInRun for one that this run gave away (Song.mp3 against SONG.mp3). The rename of
    // hymn.mp3 has no collision, because the only file of that name without case is hymn.mp3
    // itself.
    EXPECT_EQ(sink.collisions, (std::map<std::string, Collision>{
                                   {"hymn.mp3 -> Hymn.mp3", Collision::None},
                                   {"one.mp3 -> Song.mp3", Collision::None},
                                   {"three.mp3 -> tune.mp3", Collision::TargetExists},
                                   {"two.mp3 -> SONG.mp3", Collision::TakenInRun},
                               }));
    // Both colliding files keep their old names, and Tune.mp3 keeps its capital; only the two
    // plans without a collision changed the directory.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"Hymn.mp3", "Song.mp3", "Tune.mp3",
                                                             "three.mp3", "two.mp3"}));
}

// Beyond MAX_PATH (260 characters) only the "\\?\" form reaches a file.
TEST(WindowsPaths, FilesBeyondMaxPathAreMadeListedRenamedAndRemoved)
{
    TempDir dir;
    FileSystem& os = osFileSystem();
    std::string deep = dir.path();
    // Each round adds a separator and 40 characters, so the path ends between 300 and 340 long.
    // From 50 characters, six rounds give 296 and a seventh 337. The length is spread over many
    // directories because a single name has a limit of its own.
    while (deep.size() < 300)
        deep += "\\a directory of forty characters, no more";
    os.createDirectories(deep);
    const std::string file = deep + "\\Band-Song.mp3";
    // The handle is closed at once, since an open one can keep Windows from renaming or removing
    // the file further down.
    os.createNew(file)->close();
    EXPECT_TRUE(os.fileExists(file));
    const auto entries = os.listDirectory(deep);
    // This has to be an ASSERT: the next line indexes the third entry.
    ASSERT_EQ(entries.size(), 3u); // ".", ".." and the file
    EXPECT_EQ(entries[2].name, "Band-Song.mp3");
    EXPECT_EQ(os.renameNoReplace(file, deep + "\\Song.mp3"), 0);
    const auto opened = os.openReadWrite(deep + "\\Song.mp3");
    opened->writeAt(0, "x", 1);
    opened->close();
    os.removeFile(deep + "\\Song.mp3");
    EXPECT_FALSE(os.pathExists(deep + "\\Song.mp3"));
}

// The same directory is listed under four spellings, and each must give the same entries and the
// same identity, so the engine may be handed a path in either style.
TEST(WindowsPaths, EitherSeparatorAndATrailingOneNameTheSameDirectory)
{
    TempDir dir;
    std::filesystem::create_directory(dir.file("sub"));
    writeBytes(dir.file("sub/a.mp3"), toBytes("a"));
    FileSystem& os = osFileSystem();
    std::string forward = dir.path();
    for (char& c : forward)
        if (c == '\\')
            c = '/';
    for (const std::string& path :
         {dir.file("sub"), dir.file("sub") + "\\", forward + "/sub", forward + "/sub/"}) {
        SCOPED_TRACE(path);
        std::vector<std::string> names;
        for (const DirEntry& entry : os.listDirectory(path))
            names.push_back(entry.name);
        EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a.mp3"}));
        // The identity belongs to the directory and not to the text of its path, so it is what
        // tells that two spellings mean one place.
        EXPECT_TRUE(isSameFile(os.directoryIdentity(path), os.directoryIdentity(dir.file("sub"))));
    }
    // Splitting a path leaves its separators as they were given: the directory part comes back
    // with forward slashes, not converted.
    EXPECT_EQ(directoryOf(forward + "/sub/a.mp3"), forward + "/sub");
    EXPECT_EQ(nameOf(forward + "/sub/a.mp3"), "a.mp3");
    EXPECT_EQ(nameOf(dir.file("sub\\a.mp3")), "a.mp3");
}

// A refused open returns null and says why through OpenFailure. Both cases are of kind NotRegular,
// and the errno value tells the directory (EISDIR) from the device (EINVAL).
TEST(WindowsFiles, DevicesAndDirectoriesAreNoRegularFiles)
{
    TempDir dir;
    FileSystem& os = osFileSystem();
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {"NUL", EINVAL}, // (CON opens nowhere without a console, as under CTest)
        {dir.path(), EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        for (const bool readOnly : {false, true}) {
            // A new OpenFailure for each attempt keeps the result of the read-only=false round
            // from passing for that of the next.
            OpenFailure failure;
            EXPECT_EQ(os.tryOpen(c.path, {.readOnly = readOnly}, &failure), nullptr);
            EXPECT_EQ(failure.kind, OpenFailure::Kind::NotRegular);
            EXPECT_EQ(failure.error, c.error);
        }
        EXPECT_FALSE(os.fileExists(c.path));
        EXPECT_FALSE(os.identityAt(c.path, true));
    }
}

// Two names of one file must count as the same file, and a rename must not change what the file is
// known by.
TEST(WindowsFiles, HardLinksShareAnIdentityThatARenameKeeps)
{
    TempDir dir;
    writeBytes(dir.file("a.mp3"), Bytes(300, 'x'));
    FileSystem& os = osFileSystem();
    ASSERT_EQ(os.linkFile(dir.file("a.mp3"), dir.file("b.mp3")), 0);
    const auto a = os.identityAt(dir.file("a.mp3"), true);
    const auto b = os.identityAt(dir.file("b.mp3"), true);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(isSameFile(*a, *b));
    EXPECT_EQ(a->size, 300u);
    EXPECT_EQ(a->fingerprint, b->fingerprint);
    ASSERT_EQ(os.renameNoReplace(dir.file("a.mp3"), dir.file("c.mp3")), 0);
    // The whole identity is compared here, not just the node, so the rename may change no part
    // that takes part in the comparison.
    EXPECT_EQ(os.identityAt(dir.file("c.mp3"), true), a);
    // The identity read from an open file must agree with the one looked up by path, or the two
    // could not be matched.
    EXPECT_EQ(os.openReadWrite(dir.file("c.mp3"))->identity().node, a->node);
}

TEST(WindowsProgram, ProgramPathAndTheUserConfigurationDirectory)
{
    TempDir appData;
    const ScopedEnvironment environment("APPDATA", appData.path());
    FileSystem& os = osFileSystem();
    EXPECT_EQ(os.userConfigDirectory(), appData.path() + "\\Veltrano");
    const std::string program = os.programPath();
    // This is the test program's own name, so renaming its build target means changing it here
    // too.
    EXPECT_EQ(nameOf(program), "engine_tests.exe");
    EXPECT_TRUE(os.fileExists(program));
    EXPECT_TRUE(os.isWritableDirectory(appData.path()));
    // The listing comes after the writability check on purpose: it would show whatever that check
    // had left in the directory.
    EXPECT_EQ(namesIn(appData.path()), std::vector<std::string>{}) << "the probe is gone";
    EXPECT_FALSE(os.isWritableDirectory(appData.file("missing")));
}

// The code the engine decides on is errno's; the text is Windows' own, with its number.
TEST(WindowsErrors, CarryTheErrnoEquivalentAndTheWindowsText)
{
    TempDir dir;
    FileSystem& os = osFileSystem();
    // The actions hold references to dir and os, so they must run while both are alive. The last
    // row leaves the number open: any Windows error passes there as long as the code is EEXIST.
    const struct {
        const char* name;
        std::function<void()> act;
        int code;
        const char* windowsError;
    } cases[] = {
        {"missing file", [&] { os.removeFile(dir.file("missing.mp3")); }, ENOENT,
         "(Windows error 2)"},
        {"missing directory", [&] { os.setCurrentDirectory(dir.file("missing")); }, ENOENT,
         "(Windows error 2)"},
        {"existing file", [&] { os.createNew(dir.path()); }, EEXIST, "(Windows error "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.act();
            // ADD_FAILURE records the failure and goes on, so the remaining rows still run.
            ADD_FAILURE() << "no error";
        } catch (const IoError& error) {
            EXPECT_EQ(error.code(), c.code) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.windowsError), std::string::npos)
                << error.what();
        }
    }
}

TEST(WindowsTextConverter, NoBestFitNoDefaultCharacterAndNoUndefinedByte)
{
    // The columns follow the constructor's order, target encoding before source. failedAt counts
    // input bytes, not characters: in "ok \xC4\x85" the character that cannot be converted starts
    // at byte 3. In rows that have an output it is not checked.
    const struct {
        const char* to;
        const char* from;
        std::string input;
        std::optional<std::string> output;
        std::size_t failedAt;
    } cases[] = {
        {"cp1251", "UTF-8", "\xD0\x96-\xD0\xAF", std::string("\xC6-\xDF"), 0}, // Ж-Я
        {"UTF-8", "cp1251", "\xC6-\xDF", std::string("\xD0\x96-\xD0\xAF"), 0},
        {"cp1251", "UTF-8", "ok \xC4\x85", std::nullopt, 3},             // ą: no best fit to 'a'
        {"cp1252", "UTF-8", "a?\xE2\x84\xA2", std::string("a?\x99"), 0}, // "?" and ™ are there
        {"cp1252", "UTF-8", "x\xD0\x96", std::nullopt, 1},               // Ж is not: no '?' for it
        {"UTF-8", "cp1251", "Bad\x98", std::nullopt, 3},  // 0x98 is no character of 1251
        {"cp1251", "UTF-8", "\xC2\x98", std::nullopt, 0}, // nor is U+0098 one
        {"UTF-8", "UTF-8", "a\xFF", std::nullopt, 1},     // no UTF-8
        {"UTF-8", "iso-8859-5", "\xB6", std::string("\xD0\x96"), 0},
        {"koi8-r", "UTF-8", "\xD0\x96", std::string("\xF6"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to + ": " + c.input);
        const TextConverter converter(c.to, c.from);
        // 99 lies beyond every input here, so a failed conversion that did not set the offset
        // would be noticed.
        std::size_t failedAt = 99;
        EXPECT_EQ(converter.convert(c.input, &failedAt), c.output);
        if (!c.output) {
            EXPECT_EQ(failedAt, c.failedAt);
        }
    }
    // An unknown encoding is refused when the converter is made, before any text is given to it.
    EXPECT_THROW(TextConverter("UTF-8", "no such encoding"), std::runtime_error);
    // The names iconv gives the ISO 8859 parts that Windows has a code page for.
    for (const char* name : {"latin1", "latin2", "LATIN5", "latin9", "l2", "iso-8859-2",
                             "iso8859-15", "cyrillic", "greek", "windows-1250", "cp866"}) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(TextConverter("UTF-8", name));
    }
    // The two bytes are letters in Latin-2 but the pound and plus-minus signs in Latin-1, so this
    // tells whether the name led to the right code page and not merely to some code page. The
    // offset may be left out by passing null.
    EXPECT_EQ(TextConverter("UTF-8", "latin2").convert("\xA3\xB1", nullptr),
              std::string("\xC5\x81\xC4\x85")); // Łą
}

} // namespace
} // namespace veltrano::test
