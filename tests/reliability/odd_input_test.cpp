// Bad and odd input for both run directions. Each case states what the run gives; none may
// crash, hang, or touch a file other than the one it concerns.

#include "engine/directory_run.h"
#include "fixture.h"
#include "platform/test_system.h"
#include "run_helpers.h"
#include "tree_builder.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace veltrano {
namespace {

using namespace test;

constexpr RunChoice kTagToName{.tagToName = true, .recurse = false};
constexpr RunChoice kNameToTag{.tagToName = false, .recurse = false};

const char* kBystander = "notes.txt";

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeated(std::uint8_t byte, std::size_t n)
{
    return Bytes(n, byte);
}

class OddInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings.Separator = '-';
        Settings.AddArtist = 1;
        Settings.AddTitle = 1;
        writeBytes(m_dir.file(kBystander), toBytes("not music"));
    }

    // Everything in the directory except the file under test must be as it was.
    void expectOnlyChanged(const Tree& before, const std::set<std::string>& concerned)
    {
        Tree after = snapshot(m_dir.path());
        Tree kept = before;
        for (const std::string& name : concerned) {
            after.erase(name);
            kept.erase(name);
        }
        EXPECT_EQ(differences(kept, after), "");
    }

    EngineStateGuard m_state;
    WorkingDirectoryGuard m_workingDirectory;
    TempDir m_dir;
};

const Bytes kAudio128 = makeMp3(id3v1::kBlockSize);
const Bytes kOnlyBlock = makeBlock("Title", "Artist");
const Bytes kTagThenOnes =
    toBytes(std::string(id3v1::kMarker)) + repeated(0xFF, id3v1::kBlockSize - id3v1::kMarkerWidth);

// The size and content of one file named "Band-Song.mp3", in each direction.
TEST_F(OddInput, FileSizeAndBlockContent)
{
    Bytes rewrittenOnes = makeMp3(200) + kTagThenOnes;
    {
        Bytes block = appendedBlock("Song", "Band");
        const auto at = [](Bytes& bytes, std::size_t offset) {
            return bytes.begin() + static_cast<std::ptrdiff_t>(offset);
        };
        const auto blockInFile = at(rewrittenOnes, rewrittenOnes.size() - id3v1::kBlockSize);
        // The title and artist, then the comment and genre; the marker, album and year stay.
        std::copy(at(block, id3v1::kTitleOffset), at(block, id3v1::kAlbumOffset),
                  blockInFile + id3v1::kTitleOffset);
        std::copy(at(block, id3v1::kCommentOffset), block.end(),
                  blockInFile + id3v1::kCommentOffset);
    }
    const struct {
        const char* name;
        Bytes content;
        RunChoice options;
        bool overwrite;
        std::optional<int> raised;
        std::string nameAfter;
        Bytes contentAfter;
    } cases[] = {
        // Too short to hold a block: the run ends before anything is written.
        {"0 bytes, tag to name", {}, kTagToName, false, EINVAL, "Band-Song.mp3", {}},
        {"0 bytes, name to tag", {}, kNameToTag, false, EINVAL, "Band-Song.mp3", {}},
        {"1 byte, name to tag", makeMp3(1), kNameToTag, false, EINVAL, "Band-Song.mp3", makeMp3(1)},
        {"127 bytes, tag to name", makeMp3(127), kTagToName, false, EINVAL, "Band-Song.mp3",
         makeMp3(127)},
        {"127 bytes, name to tag", makeMp3(127), kNameToTag, false, EINVAL, "Band-Song.mp3",
         makeMp3(127)},
        // Exactly one block's room.
        {"128 bytes of audio, tag to name",
         kAudio128,
         kTagToName,
         false,
         {},
         "Band-Song.mp3",
         kAudio128},
        {"128 bytes of audio, name to tag",
         kAudio128,
         kNameToTag,
         false,
         {},
         "Band-Song.mp3",
         kAudio128 + appendedBlock("Song", "Band")},
        {"128 bytes that are a block, tag to name",
         kOnlyBlock,
         kTagToName,
         false,
         {},
         "Artist-Title.mp3",
         kOnlyBlock},
        {"128 bytes that are a block, name to tag",
         kOnlyBlock,
         kNameToTag,
         false,
         {},
         "Band-Song.mp3",
         kOnlyBlock},
        {"129 bytes with a block, tag to name",
         makeMp3(1) + kOnlyBlock,
         kTagToName,
         false,
         {},
         "Artist-Title.mp3",
         makeMp3(1) + kOnlyBlock},
        {"129 bytes of audio, name to tag",
         makeMp3(129),
         kNameToTag,
         false,
         {},
         "Band-Song.mp3",
         makeMp3(129) + appendedBlock("Song", "Band")},
        // All 0xFF has no marker: no block.
        {"last 128 bytes all 0xFF, tag to name",
         makeMp3(200) + repeated(0xFF, 128),
         kTagToName,
         false,
         {},
         "Band-Song.mp3",
         makeMp3(200) + repeated(0xFF, 128)},
        {"last 128 bytes all 0xFF, name to tag",
         makeMp3(200) + repeated(0xFF, 128),
         kNameToTag,
         false,
         {},
         "Band-Song.mp3",
         makeMp3(200) + repeated(0xFF, 128) + appendedBlock("Song", "Band")},
        // The marker and then 0xFF: 30 bytes of 0xFF each for title and artist.
        // Windows names are text: bytes that are no UTF-8 make none, and the file keeps its own.
        {"marker then 0xFF, tag to name",
         makeMp3(200) + kTagThenOnes,
         kTagToName,
         false,
         {},
         posixOnly("") ? "Band-Song.mp3"
                       : std::string(30, '\xFF') + "-" + std::string(30, '\xFF') + ".mp3",
         makeMp3(200) + kTagThenOnes},
        {"marker then 0xFF, name to tag rewriting",
         makeMp3(200) + kTagThenOnes,
         kNameToTag,
         true,
         {},
         "Band-Song.mp3",
         rewrittenOnes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir.file("Band-Song.mp3");
        writeBytes(path, c.content);
        Settings.OverwriteTag = c.overwrite ? 1 : 0;
        const Tree before = snapshot(m_dir.path());

        EXPECT_EQ(runDirectory(m_dir.path(), c.options), c.raised);

        ASSERT_TRUE(fs::exists(m_dir.file(c.nameAfter)));
        EXPECT_EQ(readBytes(m_dir.file(c.nameAfter)), c.contentAfter);
        expectOnlyChanged(before, {"Band-Song.mp3", c.nameAfter});
        fs::remove(m_dir.file(c.nameAfter));
    }
}

// Tag text goes into the name byte for byte; only a name that is not a plain file name, or
// one the file system refuses (Windows: control characters, bytes that are no UTF-8, a device's
// name, " * < > ? |), leaves the file as it is.
TEST_F(OddInput, TagTextBecomesTheNameAsItStands)
{
    const bool windows = posixOnly("").has_value();
    const struct {
        const char* name;
        std::string title;
        std::string artist;
        std::string nameAfter; // empty: keeps its name
        bool refusedOnWindows;
    } cases[] = {
        {"newline", "Li\nne", "Band", "Band-Li\nne.mp3", true},
        {"control bytes", "\x01\x1b\x7f", "\t", "\t-\x01\x1b\x7f.mp3", true},
        {"invalid UTF-8", "\xC3\x28\x80", "\xFF\xFE", "\xFF\xFE-\xC3\x28\x80.mp3", true},
        {"leading and trailing spaces", "  Song  ", " Band ", " Band-  Song.mp3", false},
        {"only dots", "..", "", "", false}, // "...mp3" would hide the file
        {"full fields", std::string(30, 't'), std::string(30, 'a'),
         std::string(30, 'a') + "-" + std::string(30, 't') + ".mp3", false},
        {"slash", "AC/DC", "Band", "", false},
        {"backslash", "AC\\DC", "Band", "", false},
        {"colon", "Live: 1999", "Band", "", false},
        {"a device's name", "nul", "", "nul.mp3", true},
        {"question mark and star", "Why?*", "Band", "Band-Why?*.mp3", true},
        {"quotes, angle brackets and bar", "\"<a|b>\"", "Band", "Band-\"<a|b>\".mp3", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir.file("old.mp3");
        const Bytes content = makeMp3(200, makeBlock(c.title, c.artist));
        writeBytes(path, content);
        const Tree before = snapshot(m_dir.path());

        EXPECT_EQ(runDirectory(m_dir.path(), kTagToName), std::nullopt);

        const std::string nameAfter =
            c.nameAfter.empty() || (windows && c.refusedOnWindows) ? "old.mp3" : c.nameAfter;
        ASSERT_TRUE(fs::exists(m_dir.file(nameAfter)));
        EXPECT_EQ(readBytes(m_dir.file(nameAfter)), content);
        expectOnlyChanged(before, {"old.mp3", nameAfter});
        fs::remove(m_dir.file(nameAfter));
    }
}

// Odd file names are divided as they stand; a field never holds more than 30 bytes nor ends
// inside a UTF-8 character.
TEST_F(OddInput, OddFileNamesDivideIntoWholeFields)
{
    const std::string euros = "a" + [] {
        std::string s;
        for (int i = 0; i < 40; ++i)
            s += "\xE2\x82\xAC"; // euro sign, three bytes
        return s;
    }();
    const std::string cyrillic = "x" + [] {
        std::string s;
        for (int i = 0; i < 64; ++i)
            s += "\xD0\xB1"; // two bytes
        return s;
    }();
    const std::string longest = euros + "-" + cyrillic + ".mp3";
    ASSERT_EQ(longest.size(), 255u);

    const struct {
        const char* name;
        std::string fileName;
        std::string artist;
        std::string title;
        bool windowsHolds; // a name Windows can hold (it takes no control character, no bytes
                           // that are no UTF-8)
    } cases[] = {
        {"newline", "Band-Li\nne.mp3", "Band", "Li\nne", false},
        {"control bytes", "\x01\x1b-\x7f.mp3", "\x01\x1b", "\x7f", false},
        {"invalid UTF-8", "\xC3\x28-\x80\xFF.mp3", "\xC3\x28", "\x80\xFF", false},
        {"leading and trailing spaces", "  Band  -  Song  .mp3", "  Band  ", "  Song  ", true},
        {"only an extension", ".mp3", "", "", true},
        {"separator only", "-.mp3", "", "", true},
        {"255 bytes, cut before a whole character", longest, euros.substr(0, 28),
         cyrillic.substr(0, 29), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.windowsHolds && posixOnly(""))
            continue;
        const std::string path = m_dir.file(c.fileName);
        writeMp3(path, kAudioSize);
        const Tree before = snapshot(m_dir.path());

        EXPECT_EQ(runDirectory(m_dir.path(), kNameToTag), std::nullopt);

        ASSERT_EQ(readBytes(path).size(), kAppendedSize);
        const Bytes block = lastBlock(path);
        EXPECT_EQ(slice(block, id3v1::kArtistOffset, id3v1::kTextWidth),
                  field(c.artist, id3v1::kTextWidth));
        EXPECT_EQ(slice(block, id3v1::kTitleOffset, id3v1::kTextWidth),
                  field(c.title, id3v1::kTextWidth));
        expectOnlyChanged(before, {c.fileName});
        fs::remove(path);
    }
}

// Removes a tree however deep, with paths relative to each level: a path to its bottom may be
// longer than the OS takes.
void removeDeepTree(const std::string& parent, const std::string& name)
{
    fs::current_path(parent);
    const std::function<void(const std::string&)> remove = [&](const std::string& directory) {
        fs::current_path(directory);
        for (const auto& entry : fs::directory_iterator("."))
            if (entry.is_directory() && !entry.is_symlink())
                remove(entry.path().filename().string());
            else
                fs::remove(entry.path().filename());
        fs::current_path("..");
        fs::remove(directory);
    };
    remove(name);
}

// 200 levels: walked to the bottom while the paths fit; a path longer than the OS takes ends
// the run with ENAMETOOLONG where the directory cannot be entered, and nothing below it is
// touched.
TEST_F(OddInput, TwoHundredLevelsDeep)
{
    VELTRANO_SKIP_UNDER_WINE("reach a path longer than Linux's PATH_MAX (File name too long)");
    static const struct {
        const char* name;
        std::size_t nameLength;
        std::optional<int> raised;
    } cases[] = {
        {"short names", 1, std::nullopt},
        {"names of 30 bytes, longer than a path may be", 30, ENAMETOOLONG},
    };
    const RunChoice options{.tagToName = false, .recurse = true};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string level(c.nameLength, 'd');
        fs::current_path(m_dir.path());
        for (int depth = 0; depth < 200; ++depth) {
            fs::create_directory(level);
            fs::current_path(level);
        }
        writeMp3("Bottom-File.mp3", kAudioSize); // relative: the full path may be too long to name
        fs::current_path(m_dir.path());
        writeMp3(m_dir.file("Top-File.mp3"), 200);

        EXPECT_EQ(runDirectory(m_dir.path(), options), c.raised);

        fs::current_path(m_dir.path());
        for (int depth = 0; depth < 200; ++depth)
            fs::current_path(level);
        EXPECT_EQ(readBytes("Bottom-File.mp3").size(), c.raised ? kAudioSize : kAppendedSize);
        removeDeepTree(m_dir.path(), level);
        fs::remove(m_dir.file("Top-File.mp3"));
    }
}

// 10,000 files in one directory whose tags name them in pairs: the first of each pair takes
// the name, the second keeps its own.
TEST_F(OddInput, TenThousandEntriesInOneDirectory)
{
    constexpr int kFiles = 10000;
    for (int i = 0; i < kFiles; ++i)
        writeBytes(m_dir.file("f" + std::to_string(i) + ".mp3"),
                   makeBlock("T" + std::to_string(i / 2), "A"));

    EXPECT_EQ(runDirectory(m_dir.path(), kTagToName), std::nullopt);

    const std::vector<std::string> names = namesIn(m_dir.path());
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kFiles + 1));
    for (int pair = 0; pair < kFiles / 2; ++pair) {
        const std::string taken = m_dir.file("A-T" + std::to_string(pair) + ".mp3");
        ASSERT_TRUE(fs::exists(taken)) << pair;
        const int left = fs::exists(m_dir.file("f" + std::to_string(2 * pair) + ".mp3")) +
                         fs::exists(m_dir.file("f" + std::to_string(2 * pair + 1) + ".mp3"));
        EXPECT_EQ(left, 1) << pair;
    }
}

// Changes an entry right after its directory has been listed, before anything of it is opened
// (the read-ahead's opens included).
class ChangeAfterListing : public ForwardingFileSystem {
public:
    ChangeAfterListing(std::string directory, std::function<void()> change)
        : ForwardingFileSystem(osFileSystem()), m_directory(std::move(directory)),
          m_change(std::move(change))
    {
    }
    std::vector<DirEntry> listDirectory(const std::string& path) override
    {
        auto entries = ForwardingFileSystem::listDirectory(path);
        if (fs::equivalent(nativePath(path), nativePath(m_directory)))
            m_change();
        return entries;
    }

private:
    std::string m_directory;
    std::function<void()> m_change;
};

// An entry that changes between the listing and its conversion: removed, or replaced by a
// directory of the same name. Tag to name passes over it; name to tag ends the run with the
// open's error. Either way the changed entry stays as it was made and no file is created.
TEST_F(OddInput, EntryChangedAfterTheListing)
{
    VELTRANO_SKIP_UNLESS_POSIX("a removed file's name goes at once (Windows keeps it while a "
                               "handle, such as the read-ahead's, has the file open)");
    enum class Change { Removed, ReplacedByDirectory };
    static const struct {
        const char* name;
        Change change;
        RunChoice options;
        std::optional<int> raised;
    } cases[] = {
        {"removed, tag to name", Change::Removed, kTagToName, std::nullopt},
        {"removed, name to tag", Change::Removed, kNameToTag, ENOENT},
        {"replaced by a directory, tag to name", Change::ReplacedByDirectory, kTagToName,
         std::nullopt},
        {"replaced by a directory, name to tag", Change::ReplacedByDirectory, kNameToTag, EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string victim = m_dir.file("Band-Song.mp3");
        writeMp3(victim, 200, makeBlock("Song", "Band"));
        const Tree before = snapshot(m_dir.path());
        ChangeAfterListing changing(m_dir.path(), [&] {
            fs::remove(victim);
            if (c.change == Change::ReplacedByDirectory)
                fs::create_directory(victim);
        });
        {
            ScopedFileSystem scope(changing);
            EXPECT_EQ(runDirectory(m_dir.path(), c.options), c.raised);
        }

        if (c.change == Change::Removed)
            EXPECT_FALSE(fs::exists(victim));
        else
            EXPECT_TRUE(fs::is_directory(victim) && fs::is_empty(victim));
        expectOnlyChanged(before, {"Band-Song.mp3"});
        fs::remove(victim);
    }
}

// Entries with a music file's name that are no regular file: never opened as one, never block.
// A FIFO, or a link to one or to a device, is never opened at all (opening a FIFO releases a
// writer waiting on it, opening a device may act on it), and ends the window's run in either
// direction, as a directory named like music ends a run of name to tag.
TEST_F(OddInput, SpecialEntriesNamedLikeMusic)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    enum class Kind { Fifo, LinkToFifo, LinkToDevice, DanglingLink, Directory };
    static const struct {
        const char* name;
        Kind kind;
        RunChoice options;
        std::optional<int> raised;
    } cases[] = {
        {"FIFO, tag to name", Kind::Fifo, kTagToName, EINVAL},
        {"FIFO, name to tag", Kind::Fifo, kNameToTag, EINVAL},
        {"link to a FIFO, tag to name", Kind::LinkToFifo, kTagToName, EINVAL},
        {"link to a FIFO, name to tag", Kind::LinkToFifo, kNameToTag, std::nullopt},
        {"link to a device, tag to name", Kind::LinkToDevice, kTagToName, EINVAL},
        {"dangling link, tag to name", Kind::DanglingLink, kTagToName, std::nullopt},
        {"dangling link, name to tag", Kind::DanglingLink, kNameToTag, std::nullopt},
        {"directory, tag to name", Kind::Directory, kTagToName, std::nullopt},
        {"directory, name to tag", Kind::Directory, kNameToTag, EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_dir.file("Band-Song.mp3");
        const std::string fifo = m_dir.file("pipe");
        const bool withFifo = c.kind == Kind::Fifo || c.kind == Kind::LinkToFifo;
        if (withFifo)
            if (std::string whyNot; !makeFifo(c.kind == Kind::Fifo ? path : fifo, &whyNot))
                GTEST_SKIP() << whyNot;
        switch (c.kind) {
        case Kind::LinkToFifo:
            fs::create_symlink(fifo, path);
            break;
        case Kind::LinkToDevice:
            if (!fs::is_character_file("/dev/null"))
                GTEST_SKIP() << "no /dev/null here";
            fs::create_symlink("/dev/null", path);
            break;
        case Kind::DanglingLink:
            fs::create_symlink(m_dir.file("nowhere.mp3"), path);
            break;
        case Kind::Directory:
            fs::create_directory(path);
            break;
        default:
            break;
        }
        const Tree before = snapshot(m_dir.path());

        std::optional<int> raised;
        const auto run = [&] {
            HookDisplay quiet;
            try {
                ProcessDirectory(m_dir.path(), settingsFor(c.options), fileSystem(), quiet);
            } catch (const IoError& error) {
                raised = error.code();
                if (c.kind != Kind::Directory) {
                    EXPECT_EQ(error.subject(), "open '" + path + "'");
                    EXPECT_EQ(error.osText(), kNotRegularFileText);
                    EXPECT_EQ(error.detail(), c.kind == Kind::LinkToDevice ? "a device" : "a FIFO");
                }
            }
        };
        if (withFifo) {
            std::string whyNot;
            const auto opened = openedDuring(c.kind == Kind::Fifo ? path : fifo, run, &whyNot);
            EXPECT_NE(opened, std::optional<bool>(true)) << "the FIFO was opened";
        } else {
            run();
        }

        EXPECT_EQ(raised, c.raised);
        EXPECT_EQ(differences(before, snapshot(m_dir.path())), "");
        fs::remove(path);
        if (c.kind == Kind::LinkToFifo)
            fs::remove(fifo);
    }
}

// A symbolic link named like music, to a file outside the directory: name to tag never writes
// through it (the link and its target stay as they were, the run goes on to the next file);
// tag to name renames the link itself after the tag it reads through it.
TEST_F(OddInput, SymbolicLinksNamedLikeMusic)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    TempDir elsewhere;
    const std::string rcFile = elsewhere.file("rc");
    const std::string untagged = elsewhere.file("untagged.mp3");
    const std::string tagged = elsewhere.file("tagged.mp3");
    const Bytes rcContent = toBytes("alias ls='ls -F'\n") + repeated('#', 300);
    const Bytes untaggedContent = makeMp3(200);
    const Bytes taggedContent = makeMp3(200, makeBlock("Tune", "Group"));
    static const struct {
        const char* name;
        const char* target; // "rc", "untagged", "tagged" or "missing"
        RunChoice options;
        bool overwrite;
        const char* linkAfter; // the link's name after the run
    } cases[] = {
        {"text file, name to tag", "rc", kNameToTag, false, "Band-Song.mp3"},
        {"untagged music, name to tag", "untagged", kNameToTag, false, "Band-Song.mp3"},
        {"tagged music, name to tag overwriting", "tagged", kNameToTag, true, "Band-Song.mp3"},
        {"dangling, name to tag", "missing", kNameToTag, false, "Band-Song.mp3"},
        {"tagged music, tag to name", "tagged", kTagToName, false, "Group-Tune.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(rcFile, rcContent);
        writeBytes(untagged, untaggedContent);
        writeBytes(tagged, taggedContent);
        const std::string target = std::string(c.target) == "rc"         ? rcFile
                                   : std::string(c.target) == "untagged" ? untagged
                                   : std::string(c.target) == "tagged"   ? tagged
                                                                         : elsewhere.file("none");
        fs::create_symlink(target, m_dir.file("Band-Song.mp3"));
        // A regular file after the link in any listing order shows that the run went on.
        writeMp3(m_dir.file("Next-One.mp3"), 200);
        Settings.OverwriteTag = c.overwrite ? 1 : 0;

        EXPECT_EQ(runDirectory(m_dir.path(), c.options), std::nullopt);

        EXPECT_EQ(readBytes(rcFile), rcContent);
        EXPECT_EQ(readBytes(untagged), untaggedContent);
        EXPECT_EQ(readBytes(tagged), taggedContent);
        const std::string link = m_dir.file(c.linkAfter);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), target);
        if (!c.options.tagToName) {
            EXPECT_EQ(readBytes(m_dir.file("Next-One.mp3")),
                      makeMp3(200) + appendedBlock("One", "Next"));
        }
        fs::remove(link);
        fs::remove(m_dir.file("Next-One.mp3"));
        Settings.OverwriteTag = 0;
    }
}

// Directories reached through links are entered as before, and a file in one is written as
// any other: only a link at the last component of a file's path is passed over.
TEST_F(OddInput, FilesInDirectoriesReachedThroughLinksAreWritten)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    TempDir elsewhere;
    TreeBuilder(elsewhere.path()).directory("real").mp3("real/Band-Song.mp3", 200);
    TreeBuilder(m_dir.path()).directorySymlink(elsewhere.file("real"), "linked");
    RunChoice options = kNameToTag;
    options.recurse = true;

    EXPECT_EQ(runDirectory(m_dir.path(), options), std::nullopt);

    EXPECT_EQ(readBytes(elsewhere.file("real/Band-Song.mp3")),
              makeMp3(200) + appendedBlock("Song", "Band"));
}

} // namespace
} // namespace veltrano
