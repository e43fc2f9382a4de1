/*
 * Saves and loads the global Settings record and compares the file on disk with an image put
 * together by hand, so that writing and reading are held to one byte layout. The fixture makes a
 * temporary directory the program's own, which is where the settings path then leads. On top of
 * the layout, the tests fix what a save may do to the old file: it is replaced through a temporary
 * file, keeps its mode and owner, and survives a failed save. The last tests ask where the
 * settings go when the program's directory is not the place for them.
 */
#include "engine/io_error.h"
#include "engine/settings_file.h"
#include "failing_filesystem.h"
#include "fixture.h"
#include "settings_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

namespace veltrano {
namespace {

using namespace veltrano::test;

// A record with every field set, so that a field read from or written to the wrong place shows.
void fillEveryField(TSettingsRecord& record)
{
    // The values must stay in step with goldenImage, which repeats them as bytes: a change here
    // needs the same change there.
    record.TagToName = 1;
    record.SpacesToUnderscores = 0;
    record.UnderscoresToSpaces = 1;
    record.Recurse = 1;
    record.AddArtist = 0;
    record.AddTitle = 1;
    record.OverwriteTag = 1;
    record.Drive = 'D';
    record.Separator = '~';
    record.RunProgram.assign("/usr/bin/player");
    // The last character takes two bytes in UTF-8, so this text is 12 bytes long though it has 11
    // characters; the stored length counts bytes.
    record.RunParams.assign("--enqueue \xD0\x96");
}

// The image of fillEveryField's record, built byte by byte from the file format.
Bytes goldenImage()
{
    // Everything starts as zero, so the image also states that the unused tail of each string
    // field is zero when the record was clear before it was filled.
    Bytes image(kSettingsRecordSize, 0);
    image[0] = 1;
    image[1] = 0;
    image[2] = 1;
    image[3] = 1;
    image[4] = 0;
    image[5] = 1;
    image[6] = 1;
    image[7] = 'D';
    image[8] = '~';
    const std::string program = "/usr/bin/player";
    // A string field is one length byte followed by room for 255 bytes of text. Here offset 9
    // holds 15, the text takes 10 to 24, and the field runs on to 264.
    image[9] = static_cast<std::uint8_t>(program.size());
    std::copy(program.begin(), program.end(), image.begin() + 10);
    const std::string params = "--enqueue \xD0\x96";
    // The second string starts where the first field ends: 9 + 1 + 255 = 265. Its text starts at
    // 266 and may reach 520.
    image[265] = static_cast<std::uint8_t>(params.size());
    std::copy(params.begin(), params.end(), image.begin() + 266);
    return image;
}

// Sets up one settings file per test. Members are made from top to bottom and destroyed in
// reverse, and the order matters: program needs the path of dir, and scoped refers to program, so
// scoped has to go first.
class SettingsFileTest : public ::testing::Test {
protected:
    // The path is spelled out instead of being asked of SettingsPath, so a save to another place
    // or under another name fails the tests.
    std::string settingsPath() const { return dir.file("zelkon.cfg"); }

    WorkingDirectoryGuard workingDirectory;
    TempDir dir;
    EngineStateGuard state;
    ProgramInDirectory program{dir.path()};
    ScopedFileSystem scoped{program};
};

TEST_F(SettingsFileTest, SavedImageIsTheRecordFieldByField)
{
    fillEveryField(Settings);
    SaveSettings();
    EXPECT_EQ(readBytes(settingsPath()), goldenImage());
}

// Each case sets one byte in a cleared record and expects a file with that byte alone set, which
// pins the offset. The file is then loaded into a cleared record, which pins the same offset for
// reading.
TEST_F(SettingsFileTest, EachFieldLiesAtItsOffset)
{
    static const struct {
        const char* name;
        // A plain function pointer is enough, as the lambdas capture nothing. The rows for text
        // bytes leave the length at 0, so they also show that bytes beyond the length are saved
        // and loaded with the rest.
        void (*set)(TSettingsRecord&);
        std::size_t offset;
        std::uint8_t value;
    } cases[] = {
        {"TagToName", [](TSettingsRecord& r) { r.TagToName = 1; }, 0, 1},
        {"SpacesToUnderscores", [](TSettingsRecord& r) { r.SpacesToUnderscores = 1; }, 1, 1},
        {"UnderscoresToSpaces", [](TSettingsRecord& r) { r.UnderscoresToSpaces = 1; }, 2, 1},
        {"Recurse", [](TSettingsRecord& r) { r.Recurse = 1; }, 3, 1},
        {"AddArtist", [](TSettingsRecord& r) { r.AddArtist = 1; }, 4, 1},
        {"AddTitle", [](TSettingsRecord& r) { r.AddTitle = 1; }, 5, 1},
        {"OverwriteTag", [](TSettingsRecord& r) { r.OverwriteTag = 1; }, 6, 1},
        {"Drive", [](TSettingsRecord& r) { r.Drive = 'C'; }, 7, 'C'},
        {"Separator", [](TSettingsRecord& r) { r.Separator = '-'; }, 8, '-'},
        {"RunProgram length", [](TSettingsRecord& r) { r.RunProgram.length = 7; }, 9, 7},
        {"RunProgram first byte", [](TSettingsRecord& r) { r.RunProgram.text[0] = 'p'; }, 10, 'p'},
        {"RunProgram last byte", [](TSettingsRecord& r) { r.RunProgram.text[254] = 'z'; }, 264,
         'z'},
        {"RunParams length", [](TSettingsRecord& r) { r.RunParams.length = 9; }, 265, 9},
        {"RunParams first byte", [](TSettingsRecord& r) { r.RunParams.text[0] = 'q'; }, 266, 'q'},
        {"RunParams last byte", [](TSettingsRecord& r) { r.RunParams.text[254] = 'y'; }, 520, 'y'},
    };
    for (const auto& c : cases) {
        // Without this the byte set by the case before would still be in the record and show up as
        // a second difference.
        Settings = TSettingsRecord{};
        c.set(Settings);
        SaveSettings();
        Bytes expected(kSettingsRecordSize, 0);
        expected[c.offset] = c.value;
        EXPECT_EQ(readBytes(settingsPath()), expected) << c.name;

        // Cleared again, so that the value can only have come from the file.
        Settings = TSettingsRecord{};
        ASSERT_TRUE(LoadSettings()) << c.name;
        EXPECT_EQ(recordImage(Settings), expected) << c.name;
    }
}

TEST_F(SettingsFileTest, LoadReadsEveryFieldAndIgnoresBytesAfterTheStrings)
{
    Bytes image = goldenImage();
    // Bytes after a string's length are left over from earlier saves; readers ignore them.
    std::fill(image.begin() + 10 + 15, image.begin() + 265, 'x');
    // Offsets 25 to 264 now hold 'x' while the length at offset 9 still says 15. A reader that
    // went by a terminating zero or by the field's size would return a longer path.
    writeBytes(settingsPath(), image);

    ASSERT_TRUE(LoadSettings());
    EXPECT_TRUE(state.warnings.empty());
    EXPECT_EQ(Settings.TagToName, 1);
    EXPECT_EQ(Settings.SpacesToUnderscores, 0);
    EXPECT_EQ(Settings.UnderscoresToSpaces, 1);
    EXPECT_EQ(Settings.Recurse, 1);
    EXPECT_EQ(Settings.AddArtist, 0);
    EXPECT_EQ(Settings.AddTitle, 1);
    EXPECT_EQ(Settings.OverwriteTag, 1);
    EXPECT_EQ(Settings.Drive, 'D');
    EXPECT_EQ(Settings.Separator, '~');
    EXPECT_EQ(Settings.RunProgram.value(), "/usr/bin/player");
    EXPECT_EQ(Settings.RunParams.value(), "--enqueue \xD0\x96");
    EXPECT_EQ(readBytes(settingsPath()), image) << "loading never changes the file";
}

TEST_F(SettingsFileTest, MissingFileWarnsOnceAndLeavesSettings)
{
    // A value set beforehand shows whether the failed load reset the record to defaults.
    Settings.Separator = '-';
    EXPECT_FALSE(LoadSettings());
    // The vector is compared whole, so this asks for exactly one warning with exactly this text; a
    // change of wording in the engine has to be made here as well.
    EXPECT_EQ(state.warnings, std::vector<std::string>{"Программа сконфигурирована поумолчанию!"});
    EXPECT_EQ(Settings.Separator, '-');
    EXPECT_FALSE(std::filesystem::exists(settingsPath())) << "loading writes no defaults";
}

TEST_F(SettingsFileTest, DirectoryInPlaceOfTheFileCountsAsMissing)
{
    std::filesystem::create_directory(settingsPath());
    EXPECT_FALSE(LoadSettings());
    // A directory under the settings name leads to the same result as no file at all: false and
    // one warning, not an exception.
    EXPECT_EQ(state.warnings.size(), 1u);
}

TEST_F(SettingsFileTest, ShortFileRaisesAndLeavesSettingsAsTheyWere)
{
    // Nine bytes hold the seven flags, the drive and the separator, and end just before the first
    // string's length. The last size lacks only the final byte, so a check for less than the full
    // record would let it through.
    static const struct {
        const char* name;
        std::size_t size;
    } cases[] = {
        {"empty file", 0},
        {"flags only", 9},
        {"one byte short", kSettingsRecordSize - 1},
    };
    for (const auto& c : cases) {
        Bytes image = goldenImage();
        image.resize(c.size);
        writeBytes(settingsPath(), image);
        // The record is given values that differ from the golden image in each field checked below
        // (TagToName 0 against 1, 'Q' against 'D'), so a load that copied the first bytes before
        // noticing the end would show.
        Settings = TSettingsRecord{};
        Settings.Drive = 'Q';
        Settings.RunProgram.assign("kept");

        EXPECT_THROW(LoadSettings(), IoError) << c.name;
        EXPECT_EQ(Settings.TagToName, 0) << c.name << ": no half-loaded record";
        EXPECT_EQ(Settings.Drive, 'Q') << c.name;
        EXPECT_EQ(Settings.RunProgram.value(), "kept") << c.name;
        EXPECT_TRUE(state.warnings.empty()) << c.name;
    }
}

TEST_F(SettingsFileTest, LongFileLoadsItsFirstRecord)
{
    Bytes image = goldenImage();
    // The record is followed by filler up to 600 bytes. Loading must take the record from the
    // front and, as the size check below shows, not cut the file.
    image.resize(600, 0xEE);
    writeBytes(settingsPath(), image);

    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(recordImage(Settings), goldenImage());
    EXPECT_EQ(readBytes(settingsPath()).size(), 600u);
}

// Loading needs a file that may be written, even though it changes nothing in it: a read-only one
// raises EACCES instead of counting as missing.
TEST_F(SettingsFileTest, ReadOnlyFileFailsToLoad)
{
    writeBytes(settingsPath(), goldenImage());
    makeReadOnly(settingsPath());
    Settings.Drive = 'Q';
    try {
        LoadSettings();
        FAIL() << "a read-only settings file loaded";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), EACCES);
    }
    // The refused load must leave the record alone; the file's own values would have been 'D' and
    // 1.
    EXPECT_EQ(Settings.Drive, 'Q');
    EXPECT_EQ(Settings.TagToName, 0);
}

TEST_F(SettingsFileTest, SavedFileIsExactlyOneRecordWhateverItWasBefore)
{
    static const struct {
        const char* name;
        std::optional<std::size_t> sizeBefore;
    } cases[] = {
        {"no file", std::nullopt},
        {"shorter file", 10},
        {"one record", kSettingsRecordSize},
        {"longer file", 4000},
    };
    for (const auto& c : cases) {
        // Removing a file that is not there is no error, so the first round needs no special case.
        std::filesystem::remove(settingsPath());
        if (c.sizeBefore)
            writeBytes(settingsPath(), Bytes(*c.sizeBefore, 0x5A));
        // The record is the same in each round, so the saved bytes may not depend on what was
        // there: nothing of the 0x5A filler may remain, neither inside the record nor after it.
        fillEveryField(Settings);
        SaveSettings();
        EXPECT_EQ(readBytes(settingsPath()), goldenImage()) << c.name;
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"zelkon.cfg"})
            << c.name << ": no temporary file stays behind";
    }
}

TEST_F(SettingsFileTest, ShorterTextKeepsTheOldBytesAfterItInTheField)
{
    const std::string longPath(300, 'L');
    // The length is a single byte, so 255 is the most a field can hold. The other 45 bytes of this
    // path are dropped without an error.
    Settings.RunProgram.assign(longPath);
    SaveSettings();
    Bytes saved = readBytes(settingsPath());
    EXPECT_EQ(saved[9], 255) << "a 300-byte path is stored as its first 255 bytes";
    EXPECT_EQ(slice(saved, 10, 255), Bytes(255, 'L'));

    // Assigning writes the new length and five bytes of text and leaves the rest of the field
    // alone, so the old path's tail goes into the file again.
    Settings.RunProgram.assign("short");
    SaveSettings();
    saved = readBytes(settingsPath());
    ASSERT_EQ(saved.size(), kSettingsRecordSize);
    EXPECT_EQ(saved[9], 5);
    EXPECT_EQ(slice(saved, 10, 5), toBytes("short"));
    // The new text ends at offset 15, and 255 - 5 = 250 old bytes follow it up to the end of the
    // field.
    EXPECT_EQ(slice(saved, 15, 250), Bytes(250, 'L'));

    // Loading brings back only the five bytes the length covers, though the tail is still in the
    // file.
    Settings = TSettingsRecord{};
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(Settings.RunProgram.value(), "short");
}

TEST_F(SettingsFileTest, ReadOnlyFileIsNotReplaced)
{
    const Bytes before(kSettingsRecordSize, 0x11);
    writeBytes(settingsPath(), before);
    makeReadOnly(settingsPath());
    // The new record differs from the 0x11 filler, so the comparison after the refused save would
    // show a write.
    fillEveryField(Settings);
    try {
        SaveSettings();
        FAIL() << "a read-only settings file was saved over";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), EACCES);
    }
    EXPECT_EQ(readBytes(settingsPath()), before);
    // The refusal must leave no temporary file behind either.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"zelkon.cfg"});
}

TEST_F(SettingsFileTest, StaleTemporaryLinkIsReplacedNotWrittenThrough)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    const std::string victim = dir.file("victim");
    const Bytes before = toBytes("not a settings file");
    writeBytes(victim, before);
    // The name with ".new" is the one the save uses for its temporary file. If the save opened the
    // link that lies there, it would write the settings into victim.
    std::filesystem::create_symlink(victim, settingsPath() + ".new");
    fillEveryField(Settings);
    SaveSettings();
    EXPECT_EQ(readBytes(victim), before);
    EXPECT_EQ(readBytes(settingsPath()), goldenImage());
    // The link is gone as well: its name was used for the temporary file, which then became
    // zelkon.cfg.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"victim", "zelkon.cfg"}));
}

std::filesystem::perms permissionsOf(const std::string& path)
{
    // symlink_status looks at the entry itself, so for a link this gives the link's bits and not
    // its target's; callers that want the target pass its own path. The mask keeps permission bits
    // only, so that the result compares equal to a plain mode.
    return std::filesystem::symlink_status(nativePath(path)).permissions() &
           std::filesystem::perms::mask;
}

TEST_F(SettingsFileTest, TheSavedFileKeepsTheOldOnesMode)
{
    VELTRANO_SKIP_UNLESS_POSIX("permission bits (Windows: the directory's access)");
    using std::filesystem::perms;
    // Each of these modes lets the owner read and write, as the test writes the file again in the
    // next round and a save refuses a file it may not write.
    for (const perms mode : {perms(0600), perms(0640), perms(0604), perms(0664)}) {
        writeBytes(settingsPath(), Bytes(kSettingsRecordSize, 0x11));
        std::filesystem::permissions(settingsPath(), mode);
        fillEveryField(Settings);
        SaveSettings();
        EXPECT_EQ(permissionsOf(settingsPath()), mode) << static_cast<int>(mode);
        EXPECT_EQ(readBytes(settingsPath()), goldenImage());
    }
    // With no old file there is no mode to take over, so this asks for the mode a first save
    // gives.
    std::filesystem::remove(settingsPath());
    SaveSettings();
    EXPECT_EQ(permissionsOf(settingsPath()), perms(0600))
        << "a new settings file is its owner's alone";
}

TEST_F(SettingsFileTest, ALinkStaysALinkAndTheFileItPointsAtIsReplacedBesideItself)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    VELTRANO_SKIP_UNLESS_POSIX("links followed to their target (Windows: the path as given)");
    TempDir elsewhere;
    const std::string real = elsewhere.file("real.cfg");
    // A relative link is resolved from the directory it lies in, so this goes up from dir and down
    // into elsewhere. It relies on both temporary directories having the same parent.
    const std::string relative = "../" + nameOf(elsewhere.path()) + "/real.cfg";
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links; // link name in dir, its text
    } cases[] = {
        {"absolute link", {{"zelkon.cfg", real}}},
        {"relative link", {{"zelkon.cfg", relative}}},
        {"link to a link", {{"zelkon.cfg", "hop"}, {"hop", real}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        // In the third case zelkon.cfg is made before the hop it points to. That works because a
        // link may be created before its target exists.
        for (const auto& [name, target] : c.links) {
            std::filesystem::create_symlink(target, dir.file(name));
            names.push_back(name);
        }
        writeBytes(real, Bytes(kSettingsRecordSize, 0x11));
        std::filesystem::permissions(real, std::filesystem::perms(0600));
        fillEveryField(Settings);
        SaveSettings();
        EXPECT_TRUE(std::filesystem::is_symlink(settingsPath())) << c.name;
        EXPECT_EQ(readBytes(real), goldenImage()) << c.name;
        EXPECT_EQ(permissionsOf(real), std::filesystem::perms(0600)) << c.name;
        // The temporary file belongs beside the real file, where the final rename stays within one
        // directory; after the save it must be gone from there.
        EXPECT_EQ(namesIn(elsewhere.path()), std::vector<std::string>{"real.cfg"}) << c.name;
        // namesIn gives sorted names, so the links' names are sorted too before the two lists are
        // compared: hop comes before zelkon.cfg.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(namesIn(dir.path()), names) << c.name << ": nothing beside the link";

        Settings = TSettingsRecord{};
        ASSERT_TRUE(LoadSettings()) << c.name;
        EXPECT_EQ(Settings.RunProgram.value(), "/usr/bin/player") << c.name;
        // The links must go before the next case, since create_symlink fails on a name that
        // exists.
        for (const auto& link : c.links)
            std::filesystem::remove(dir.file(link.first));
    }
}

// Saves made by an unprivileged user (a child process), over settings files of several owners.
TEST_F(SettingsFileTest, AFileWhoseOwnerCannotBeKeptIsWrittenInPlace)
{
    std::string whyNot;
    const std::optional<Owner> user = unprivilegedUser(&whyNot);
    if (!user)
        GTEST_SKIP() << whyNot;
    // The child process runs as another user and must be able to create and rename files here, or
    // it could not take the replacing path that the last case expects.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const Owner root{0, 0};
    // In the first two cases the user could not give a new file the old owner or group, so
    // replacing the file would change whose it is; it is written in place instead. In the third
    // both are the user's, and the file is replaced.
    static const struct {
        const char* name;
        bool usersOwn;  // the user's file, else root's
        bool rootGroup; // of a group the user is not in
        int mode;
        bool inPlace;
    } cases[] = {
        {"another user's file the user may write", false, true, 0666, true},
        {"the user's file of a group the user is not in", true, true, 0660, true},
        {"the user's own file", true, false, 0600, false},
    };
    for (const auto& c : cases) {
        // The old file is 40 bytes longer than a record, so a save in place must also shorten it,
        // not just overwrite its beginning.
        writeBytes(settingsPath(), Bytes(kSettingsRecordSize + 40, 0x11));
        const Owner owner{c.usersOwn ? user->user : root.user,
                          c.rootGroup ? root.group : user->group};
        setOwner(settingsPath(), owner);
        std::filesystem::permissions(settingsPath(), std::filesystem::perms(c.mode));
        // Taken before the save, because the file's identity is the only trace of how it was
        // written: content, owner and mode are expected to come out the same either way.
        const auto before = osFileSystem().identityAt(settingsPath(), false);
        ASSERT_TRUE(before);

        TSettingsRecord record{};
        fillEveryField(record);
        const std::string path = settingsPath();
        // The child gets the path and the record directly, so neither depends on the global
        // Settings. An empty string from runAs means that the child reported no error.
        EXPECT_EQ(runAs(*user, [&] { writeSettingsFile(path, record); }), "") << c.name;

        EXPECT_EQ(readBytes(settingsPath()), goldenImage()) << c.name;
        EXPECT_EQ(ownerOf(settingsPath()), owner) << c.name;
        EXPECT_EQ(permissionsOf(settingsPath()), std::filesystem::perms(c.mode)) << c.name;
        const auto after = osFileSystem().identityAt(settingsPath(), false);
        ASSERT_TRUE(after);
        // The same identity means the old file was written into, another one that a new file was
        // renamed over it.
        EXPECT_EQ(isSameFile(*before, *after), c.inPlace) << c.name;
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"zelkon.cfg"}) << c.name;
    }
}

TEST_F(SettingsFileTest, FailedSaveKeepsTheOldFile)
{
    // The save first opens and closes the old file (so that a read-only one is refused before
    // anything is written): its temporary file is the second open and the second close.
    static const struct {
        // A fault names the kind of call, which call of that kind fails (counted from 1) and the
        // error it gives. {Open, 2, EACCES} lets the check of the old file pass and fails the
        // temporary file. A change in the number of opens or closes a save makes has to be
        // followed here.
        const char* name;
        Fault fault;
    } cases[] = {
        {"temporary file cannot be made", {CallKind::Open, 2, EACCES}},
        {"write fails halfway", {CallKind::Write, 1, ENOSPC, true}},
        {"sync fails", {CallKind::Sync, 1, EIO}},
        {"close fails", {CallKind::Close, 2, EIO}},
        {"rename over the old file fails", {CallKind::Rename, 1, EXDEV}},
    };
    const Bytes before = goldenImage();
    for (const auto& c : cases) {
        writeBytes(settingsPath(), before);
        // A new double for each case starts its count of calls afresh. It wraps program, so the
        // settings path still leads into dir.
        FailingFileSystem failing(program);
        failing.inject(c.fault);
        ScopedFileSystem failingScope(failing);
        Settings = TSettingsRecord{};
        // The record to save differs from the golden image on disk, so an old file that was
        // replaced after all would be noticed.
        Settings.RunProgram.assign("new");
        try {
            SaveSettings();
            ADD_FAILURE() << c.name << ": the save reported success";
        } catch (const IoError& error) {
            EXPECT_EQ(error.code(), c.fault.error) << c.name;
        }
        // Shows that the planned fault was really met; otherwise an error with the same code from
        // somewhere else could pass for it.
        EXPECT_EQ(failing.fired(), 1) << c.name << ": " << describe(c.fault);
        EXPECT_EQ(readBytes(settingsPath()), before) << c.name;
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"zelkon.cfg"}) << c.name;
    }
}

TEST_F(SettingsFileTest, PathLiesBesideTheProgramWhateverTheCurrentDirectory)
{
    TempDir elsewhere;
    // Makes the current directory another one than the program's, so a path built from the wrong
    // one would put the file in elsewhere.
    std::filesystem::current_path(elsewhere.path());
    EXPECT_EQ(SettingsPath(), dir.path() + kPathSeparator + "zelkon.cfg");
    fillEveryField(Settings);
    SaveSettings();
    EXPECT_EQ(readBytes(settingsPath()), goldenImage());
    EXPECT_TRUE(namesIn(elsewhere.path()).empty());
}

// The program's directory as an installed program's: the user may not write it.
class InstalledProgram : public ProgramInDirectory {
public:
    using ProgramInDirectory::ProgramInDirectory;
    // Refuses only the one directory and leaves others to the base class, so the configuration
    // directory is still judged by its real access. The paths are compared as text, so another
    // spelling of the same directory would not match.
    bool isWritableDirectory(const std::string& path) override
    {
        return path != m_programDirectory && ProgramInDirectory::isWritableDirectory(path);
    }
    // The inherited constructor does not set this, so a test must assign it before the settings
    // path is asked for.
    std::string m_programDirectory;
};

TEST(SettingsPathTest, UnwritableProgramDirectoryUsesTheUserConfigurationDirectory)
{
    VELTRANO_SKIP_UNLESS_POSIX("XDG_CONFIG_HOME and HOME (Windows: %APPDATA%\\Veltrano)");
    TempDir programDir;
    TempDir home;
    static const struct {
        const char* name;
        std::optional<std::string> xdgConfigHome; // relative to home when set
        bool xdgIsRelative;
        std::string expected; // relative to home
    } cases[] = {
        {"XDG_CONFIG_HOME set", "xdg", false, "/xdg/veltrano/zelkon.cfg"},
        {"XDG_CONFIG_HOME unset", std::nullopt, false, "/.config/veltrano/zelkon.cfg"},
        {"XDG_CONFIG_HOME relative, so ignored", "relative", true, "/.config/veltrano/zelkon.cfg"},
    };
    for (const auto& c : cases) {
        EngineStateGuard state;
        InstalledProgram program(programDir.path());
        program.m_programDirectory = programDir.path();
        ScopedFileSystem scoped(program);
        ScopedEnvironment homeVariable("HOME", home.path());
        std::optional<std::string> xdg;
        // When the case has no value, xdg stays empty and the variable is unset for the round. A
        // relative value is passed on as it stands; the others are placed under the temporary
        // home.
        if (c.xdgConfigHome)
            xdg = c.xdgIsRelative ? *c.xdgConfigHome
                                  : home.path() + kPathSeparator + *c.xdgConfigHome;
        ScopedEnvironment xdgVariable("XDG_CONFIG_HOME", xdg);

        const std::string expected = home.path() + c.expected;
        EXPECT_EQ(SettingsPath(), expected) << c.name;

        fillEveryField(Settings);
        SaveSettings(); // creates the configuration directory
        EXPECT_EQ(readBytes(expected), goldenImage()) << c.name;
        // Nothing may have been tried out or left in the program's own directory.
        EXPECT_TRUE(namesIn(programDir.path()).empty()) << c.name;

        Settings = TSettingsRecord{};
        EXPECT_TRUE(LoadSettings()) << c.name;
        EXPECT_EQ(recordImage(Settings), goldenImage()) << c.name;
        // Removes the top directory of this round's path, so that the next save has to create it
        // again. For "/.config/veltrano/zelkon.cfg" the second slash is at index 8, which leaves
        // "/.config".
        std::filesystem::remove_all(home.path() + c.expected.substr(0, c.expected.find('/', 1)));
    }
}

// Run by root, an installed program may write its own directory; its settings still go where
// every user's go, never under /usr. Only the path is asked: a failing test must not write there.
TEST(SettingsPathTest, InstalledProgramKeepsItsSettingsInTheUserConfigurationDirectory)
{
    VELTRANO_SKIP_UNLESS_POSIX("the system's hierarchies (Windows: beside a writable program)");
    TempDir home;
    for (const std::string programDirectory : {"/usr/bin", "/usr/local/bin"}) {
        // The plain double is used here, without the refusal InstalledProgram adds, so the
        // expected path may not depend on whether the user running the tests can write these
        // directories.
        ProgramInDirectory program(programDirectory);
        ScopedFileSystem scoped(program);
        ScopedEnvironment homeVariable("HOME", home.path());
        // Unset, so that a value in the environment of whoever runs the tests cannot change the
        // expected path.
        ScopedEnvironment xdgVariable("XDG_CONFIG_HOME", std::nullopt);
        EXPECT_EQ(SettingsPath(), home.path() + "/.config/veltrano/zelkon.cfg") << programDirectory;
    }
}

} // namespace
} // namespace veltrano
