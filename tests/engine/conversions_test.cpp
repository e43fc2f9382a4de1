#include "engine/conversions.h"
#include "engine/io_error.h"
#include "engine/platform/name_key.h"
#include "fixture.h"
#include "mutagen.h"
#include "platform/test_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <stdexcept>

namespace veltrano {
namespace {

using namespace veltrano::test;
using namespace veltrano::id3v1;

// The options Settings holds now, as a run or its preview goes by them.
RunSettings asRun(bool preview)
{
    RunSettings settings = runSettingsFrom(Settings);
    settings.preview = preview;
    return settings;
}

class NameFromTagTest : public ::testing::Test {
protected:
    // A file of a few bytes ending in a block with this title and artist.
    std::string tagged(const std::string& title, const std::string& artist,
                       const std::string& name = "track.mp3")
    {
        const std::string path = dir.file(name);
        writeMp3(path, 40, makeBlock(title, artist));
        return path;
    }

    TempDir dir;
    EngineStateGuard state;
};

TEST_F(NameFromTagTest, OptionsSelectTheParts)
{
    static const struct {
        const char* name;
        bool addArtist;
        bool addTitle;
        const char* artist;
        const char* title;
        const char* expected;
    } cases[] = {
        {"both parts", true, true, "A", "T", "A-T.mp3"},
        {"both, title empty", true, true, "A", "", "A-.mp3"},
        {"both, artist empty", true, true, "", "T", "T.mp3"},
        {"artist only", true, false, "A", "T", "A-.mp3"},
        {"artist only, title empty", true, false, "A", "", "A-.mp3"},
        {"artist only, artist empty", true, false, "", "T", ".mp3"},
        {"title only", false, true, "A", "T", "T.mp3"},
        {"title only, artist empty", false, true, "", "T", "T.mp3"},
        {"title only, title empty", false, true, "A", "", ".mp3"},
        {"neither part", false, false, "A", "T", ".mp3"},
        {"both empty, both selected", true, true, "", "", "#none"},
        {"both empty, none selected", false, false, "", "", "#none"},
    };
    for (const auto& c : cases) {
        Settings.AddArtist = c.addArtist;
        Settings.AddTitle = c.addTitle;
        EXPECT_EQ(nameFromTag(tagged(c.title, c.artist)), c.expected) << c.name;
    }
}

TEST_F(NameFromTagTest, FieldTextAsItIsRead)
{
    static const struct {
        const char* name;
        std::string title;
        std::string artist;
        bool spacesToUnderscores;
        const char* expected;
    } cases[] = {
        {"trailing spaces trimmed", "Song   ", "Band", false, "Band-Song.mp3"},
        {"leading spaces stay", " Song", "Band ", false, "Band- Song.mp3"},
        {"leading spaces with underscores", " Song", "Band ", true, "Band-_Song.mp3"},
        {"spaces to underscores", "My Song", "The Band", true, "The_Band-My_Song.mp3"},
        {"only spaces are trimmed", "Song\t", "Band", false, "Band-Song\t.mp3"},
        {"30 spaces each", std::string(kTextWidth, ' '), std::string(kTextWidth, ' '), false,
         "#none"},
        {"30 spaces each with underscores", std::string(kTextWidth, ' '),
         std::string(kTextWidth, ' '), true, "#none"},
        {"zero bytes are dropped", std::string("AB\0CD", 5), std::string("\0Band", 5), false,
         "Band-ABCD.mp3"},
        {"spaces before a zero byte trimmed too", std::string("Song  \0  ", 9), "Band", false,
         "Band-Song.mp3"},
        {"a full 30-byte field", std::string(kTextWidth, 't'), std::string(kTextWidth, 'a'), false,
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa-tttttttttttttttttttttttttttttt.mp3"},
        {"8-bit text taken as raw bytes", "\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F", "\xC9\xF8",
         false, "\xC9\xF8-\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F.mp3"},
    };
    Settings.AddArtist = 1;
    Settings.AddTitle = 1;
    for (const auto& c : cases) {
        Settings.SpacesToUnderscores = c.spacesToUnderscores;
        EXPECT_EQ(nameFromTag(tagged(c.title, c.artist)), c.expected) << c.name;
    }
}

TEST_F(NameFromTagTest, ResultEndsInLowerCaseMp3WhateverTheFileIsCalled)
{
    Settings.AddArtist = 1;
    Settings.AddTitle = 1;
    EXPECT_EQ(nameFromTag(tagged("T", "A", "track.MP3")), "A-T.mp3");
}

TEST_F(NameFromTagTest, FilesThatGiveNoName)
{
    Settings.AddArtist = 1;
    Settings.AddTitle = 1;

    const std::string untagged = dir.file("untagged.mp3");
    writeMp3(untagged, 300);
    EXPECT_EQ(nameFromTag(untagged), "#none");

    const std::string lowerMarker = dir.file("lower.mp3");
    Bytes block = makeBlock("T", "A");
    block[0] = 't';
    block[1] = 'a';
    block[2] = 'g';
    writeMp3(lowerMarker, 300, block);
    EXPECT_EQ(nameFromTag(lowerMarker), "#none") << "the marker is upper case only";

    EXPECT_EQ(nameFromTag(dir.file("missing.mp3")), "");

    std::filesystem::create_directory(dir.file("folder.mp3"));
    EXPECT_EQ(nameFromTag(dir.file("folder.mp3")), "") << "a directory is not a file";

    const std::string readOnly = tagged("T", "A", "readonly.mp3");
    makeReadOnly(readOnly);
    EXPECT_EQ(nameFromTag(readOnly), "") << "a file that cannot be opened gives no name";
}

TEST_F(NameFromTagTest, NeverChangesTheFile)
{
    Settings.AddArtist = 1;
    Settings.AddTitle = 1;
    Settings.SpacesToUnderscores = 1;
    const std::string path = tagged("My Song  ", "The Band");
    const Bytes before = readBytes(path);
    EXPECT_EQ(nameFromTag(path), "The_Band-My_Song.mp3");
    EXPECT_EQ(readBytes(path), before);
}

TEST_F(NameFromTagTest, BlockSizedFilesAndShorterOnes)
{
    Settings.AddTitle = 1;
    const std::string exact = dir.file("exact.mp3");
    writeBytes(exact, makeBlock("T", "A"));
    EXPECT_EQ(nameFromTag(exact), "T.mp3") << "a file of exactly one block's size is all block";

    const std::string shortFile = dir.file("short.mp3");
    writeBytes(shortFile, Bytes(kBlockSize - 1, 'x'));
    EXPECT_THROW(nameFromTag(shortFile), IoError);
    EXPECT_EQ(readBytes(shortFile), Bytes(kBlockSize - 1, 'x'));
}

TEST(IsRenameTarget, PlainVisibleNamesOnly)
{
    static const struct {
        const char* name;
        bool target;
    } cases[] = {
        {"Band-Song.mp3", true},
        {"Song.mp3", true},
        {"a.b-c.mp3", true},
        {"Band-.hidden.mp3", true}, // a dot inside the name hides nothing
        {"", false},
        {"#none", false},
        {".mp3", false},
        {".-..mp3", false}, // artist "." and title "."
        {"..mp3", false},   // title "." alone
        {".Band-Song.mp3", false},
        {"AC/DC-Song.mp3", false},
        {"AC\\DC-Song.mp3", false},
        {"Live: 1999.mp3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isRenameTarget(c.name), c.target) << c.name;
}

// Two names a file system without case takes for one have one caseless key; others do not.
TEST(CaselessNameKey, NamesDifferingOnlyInCaseShareTheirKey)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Band-Song.mp3", "BAND-song.MP3", true},
        {"Кино-Звезда.mp3", "КИНО-звезда.mp3", true},
        {"Ёлка-Їжак.mp3", "ёлка-їжак.mp3", true},
        {"Ärger-Øre.mp3", "äRGER-øRE.mp3", true},
        {"Łódź-Ōsaka.mp3", "łÓDŹ-ōSAKA.mp3", true},
        {"Ωμέγα.mp3", "ωΜέΓΑ.mp3", true},
        {"Band-Song.mp3", "Band-Sang.mp3", false},
        {"a\xff.mp3", "a\xfe.mp3", false}, // bytes that are no UTF-8 stay as they are
        {"Кино.mp3", "Кимо.mp3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(caselessNameKey(c.a) == caselessNameKey(c.b), c.same) << c.a << " " << c.b;
}

TEST(RefusedName, NamesTheCharacterOrTheRuleABuiltNameBreaks)
{
    const struct {
        const char* name;
        std::optional<std::string> rule;
    } cases[] = {
        {"Band-Song.mp3", std::nullopt},
        {"Band-.hidden.mp3", std::nullopt},
        {"AC/DC-Song.mp3", "a file name cannot hold '/'"},
        {"AC\\DC-Song.mp3", "a file name cannot hold '\\'"},
        {"Live-12:00.mp3", "a file name cannot hold ':'"},
        {"a:b/c.mp3", "a file name cannot hold ':'"}, // the first one named
        {".Band-Song.mp3", "a file name beginning with '.' would hide the file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusedName(c.name), c.rule) << c.name;
}

// A name longer than the file system holds (long ID3v2 fields make one) is refused when it is
// decided, so that a preview does not show a rename the run would fail at.
TEST(RefusedName, ANameLongerThanAFileSystemHoldsIsRefused)
{
    EXPECT_EQ(refusedName(std::string(251, 'a') + ".mp3"), std::nullopt) << "255 characters";
    EXPECT_NE(refusedName(std::string(252, 'a') + ".mp3"), std::nullopt) << "256 characters";
#ifndef _WIN32
    std::string cyrillic; // 128 letters of two bytes each: 260 bytes with the extension
    for (int i = 0; i < 128; ++i)
        cyrillic += "Ж";
    EXPECT_EQ(refusedName(cyrillic + ".mp3"), "a file name on this system holds at most 255 bytes");
#endif
}

// --- WriteTagFromName -------------------------------------------------------------------------

class WriteTagTest : public ::testing::Test {
protected:
    TempDir dir;
    EngineStateGuard state;
};

Bytes signatureField()
{
    return field(std::string(TagSignature), kTextWidth);
}

TEST_F(WriteTagTest, NewBlockIsAppendedByteByByte)
{
    Settings.Separator = '-';
    const std::string path = dir.file("Artist-Title.mp3");
    writeMp3(path, 200);
    const Bytes audio = readBytes(path);

    writeTagFromName("Artist-Title.mp3", path);

    Bytes expected = audio;
    for (char c : kMarker)
        expected.push_back(static_cast<std::uint8_t>(c));
    const Bytes title = field("Title", kTextWidth);
    const Bytes artist = field("Artist", kTextWidth);
    expected.insert(expected.end(), title.begin(), title.end());
    expected.insert(expected.end(), artist.begin(), artist.end());
    expected.insert(expected.end(), kTextWidth + kYearWidth, 0); // album and year
    for (char c : TagSignature)
        expected.push_back(static_cast<std::uint8_t>(c));
    expected.push_back(0); // the comment's last byte
    expected.push_back(kNoGenre);
    EXPECT_EQ(readBytes(path), expected);
}

TEST_F(WriteTagTest, FileOfExactlyOneBlockWithoutMarkerGetsABlockAppended)
{
    Settings.Separator = '-';
    const std::string path = dir.file("A-T.mp3");
    writeBytes(path, Bytes(kBlockSize, 'x'));
    writeTagFromName("A-T.mp3", path);
    const Bytes bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 2 * kBlockSize);
    EXPECT_EQ(slice(bytes, 0, kBlockSize), Bytes(kBlockSize, 'x'));
    EXPECT_EQ(slice(bytes, kBlockSize + kTitleOffset, kTextWidth), field("T", kTextWidth));
}

TEST_F(WriteTagTest, OverwriteKeepsSizeAlbumAndYear)
{
    Settings.Separator = '-';
    Settings.OverwriteTag = 1;
    const std::string path = dir.file("New-Song.mp3");
    writeMp3(path, 90,
             makeBlock("Old title", "Old artist", "The Album", "1999", "old comment", 12));
    const Bytes before = readBytes(path);

    writeTagFromName("New-Song.mp3", path);

    const Bytes after = readBytes(path);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(slice(after, 0, 90), slice(before, 0, 90)) << "audio untouched";
    const Bytes block = lastBlock(path);
    EXPECT_EQ(slice(block, kMarkerOffset, kMarkerWidth), toBytes(std::string(kMarker)));
    EXPECT_EQ(slice(block, kTitleOffset, kTextWidth), field("Song", kTextWidth));
    EXPECT_EQ(slice(block, kArtistOffset, kTextWidth), field("New", kTextWidth));
    EXPECT_EQ(slice(block, kAlbumOffset, kTextWidth), field("The Album", kTextWidth));
    EXPECT_EQ(slice(block, kYearOffset, kYearWidth), toBytes("1999"));
    EXPECT_EQ(slice(block, kCommentOffset, kTextWidth), signatureField());
    EXPECT_EQ(block[kGenreOffset], kNoGenre);
}

TEST_F(WriteTagTest, ExistingBlockIsLeftAloneWithoutOverwrite)
{
    Settings.Separator = '-';
    Settings.UnderscoresToSpaces = 1;
    const std::string path = dir.file("New-Song.mp3");
    writeMp3(path, 90, makeBlock("Old", "Older", "Album", "1999", "comment", 12));
    const Bytes before = readBytes(path);
    writeTagFromName("New-Song.mp3", path);
    EXPECT_EQ(readBytes(path), before);
}

TEST_F(WriteTagTest, NameIsDividedAtTheSeparator)
{
    static const struct {
        const char* name;
        std::string fileName;
        char separator;
        bool underscoresToSpaces;
        std::string artist;
        std::string title;
    } cases[] = {
        {"artist and title", "Artist-Title.mp3", '-', false, "Artist", "Title"},
        {"spaces around the separator stay", "Band - Song.mp3", '-', false, "Band ", " Song"},
        {"separator absent", "Song.mp3", '-', false, "", "Song"},
        {"no separator set", "A-B.mp3", 0, false, "", "A-B"},
        {"first occurrence divides", "A-B-C.mp3", '-', false, "A", "B-C"},
        {"separator first", "-Song.mp3", '-', false, "", "Song"},
        {"separator just before the extension", "Song-.mp3", '-', false, "Song", ""},
        {"search runs into the extension", "Song.mp3", '.', false, "Song", ""},
        {"separator inside the extension", "Song.mp3", 'p', false, "Song.m", ""},
        {"upper-case extension", "A~B.MP3", '~', false, "A", "B"},
        {"bare extension", ".mp3", '-', false, "", ""},
        {"underscores to spaces", "Artist_Name-Song_Title.mp3", '-', true, "Artist Name",
         "Song Title"},
        {"underscores kept", "Artist_Name-Song_Title.mp3", '-', false, "Artist_Name", "Song_Title"},
        {"8-bit separator", "\xC0\xE1\xE2\xB7\xC3.mp3", '\xB7', false, "\xC0\xE1\xE2", "\xC3"},
    };
    int n = 0;
    for (const auto& c : cases) {
        Settings.Separator = static_cast<std::uint8_t>(c.separator);
        Settings.UnderscoresToSpaces = c.underscoresToSpaces;
        const std::string path = dir.file("file" + std::to_string(n++));
        writeMp3(path, 150);
        writeTagFromName(c.fileName, path);
        const Bytes block = lastBlock(path);
        EXPECT_EQ(slice(block, kTitleOffset, kTextWidth), field(c.title, kTextWidth)) << c.name;
        EXPECT_EQ(slice(block, kArtistOffset, kTextWidth), field(c.artist, kTextWidth)) << c.name;
    }
}

TEST_F(WriteTagTest, FieldsAreCutAtThirtyBytesNeverInsideACharacter)
{
    const std::string a29(kTextWidth - 1, 'a');
    const std::string a28(kTextWidth - 2, 'a');
    std::string cyrillic15; // fills the field exactly
    for (std::size_t i = 0; i < kTextWidth / 2; ++i)
        cyrillic15 += "\xD0\x96";
    static const struct {
        const char* name;
        std::string artist;
        std::string stored;
    } cases[] = {
        {"ascii cut at the width", std::string(kTextWidth + 10, 'x'), std::string(kTextWidth, 'x')},
        {"exactly the width kept", std::string(kTextWidth, 'y'), std::string(kTextWidth, 'y')},
        {"two-byte character across the limit dropped", a29 + "\xD0\x96" + "zz", a29},
        {"three-byte character across the limit dropped", a28 + "\xE2\x82\xAC", a28},
        {"characters that end at the limit kept", cyrillic15 + "\xD0\x96", cyrillic15},
        {"bytes that are not UTF-8 cut as they stand", a29 + "\xE9\xE9", a29 + "\xE9"},
    };
    Settings.Separator = '|';
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = dir.file("file" + std::to_string(n++));
        writeMp3(path, 150);
        // The same text as artist and as title: both fields follow the one rule.
        writeTagFromName(c.artist + "|" + c.artist + ".mp3", path);
        const Bytes block = lastBlock(path);
        EXPECT_EQ(slice(block, kArtistOffset, kTextWidth), field(c.stored, kTextWidth))
            << c.name << " (artist)";
        EXPECT_EQ(slice(block, kTitleOffset, kTextWidth), field(c.stored, kTextWidth))
            << c.name << " (title)";
        EXPECT_EQ(slice(block, kCommentOffset, kTextWidth), signatureField()) << c.name;
    }
}

TEST_F(WriteTagTest, EmptyPartReplacesTheStoredOneWithZeros)
{
    static const struct {
        const char* name;
        std::string fileName;
        char separator;
        std::string title;
        std::string artist;
    } cases[] = {
        {"no separator set: artist emptied", "Only title.mp3", 0, "Only title", ""},
        {"separator absent: artist emptied", "Only title.mp3", '-', "Only title", ""},
        {"nothing after the separator: title emptied", "Only artist-.mp3", '-', "", "Only artist"},
    };
    Settings.OverwriteTag = 1;
    int n = 0;
    for (const auto& c : cases) {
        Settings.Separator = static_cast<std::uint8_t>(c.separator);
        const std::string path = dir.file("file" + std::to_string(n++));
        writeMp3(path, 20, makeBlock("Stored title", "Stored artist", "Album", "2001"));
        writeTagFromName(c.fileName, path);
        const Bytes block = lastBlock(path);
        EXPECT_EQ(slice(block, kTitleOffset, kTextWidth), field(c.title, kTextWidth)) << c.name;
        EXPECT_EQ(slice(block, kArtistOffset, kTextWidth), field(c.artist, kTextWidth)) << c.name;
        EXPECT_EQ(slice(block, kAlbumOffset, kTextWidth), field("Album", kTextWidth)) << c.name;
    }
}

TEST_F(WriteTagTest, FailuresRaiseAndLeaveTheFileAsItWas)
{
    Settings.Separator = '-';
    Settings.OverwriteTag = 1;

    const std::string shortFile = dir.file("A-T.mp3");
    writeBytes(shortFile, Bytes(kBlockSize - 1, 'x'));
    EXPECT_THROW(writeTagFromName("A-T.mp3", shortFile), IoError);
    EXPECT_EQ(readBytes(shortFile), Bytes(kBlockSize - 1, 'x'));

    const std::string readOnly = dir.file("B-T.mp3");
    writeMp3(readOnly, 50, makeBlock("T", "B"));
    const Bytes before = readBytes(readOnly);
    makeReadOnly(readOnly);
    try {
        writeTagFromName("B-T.mp3", readOnly);
        ADD_FAILURE() << "a read-only file was written";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), EACCES);
    }
    EXPECT_EQ(readBytes(readOnly), before);

    try {
        writeTagFromName("C-T.mp3", dir.file("C-T.mp3"));
        ADD_FAILURE() << "a missing file raised nothing";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), ENOENT);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("C-T.mp3")));
}

// Between plan and write another program may change the file; the write then leaves it alone.
TEST_F(WriteTagTest, FileChangedSincePlanningIsLeftAlone)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    Settings.Separator = '-';
    Settings.OverwriteTag = 1;
    const Bytes extra = toBytes("appended meanwhile");
    static const struct {
        const char* name;
        bool tagged; // the file has a block when planned (a rewrite, else an append)
        std::function<void(const std::string& path)> change;
        bool written = false; // the change touches nothing the plan relies on
    } cases[] = {
        {"nothing changed", false, nullptr, true},
        // An append writes after the old end: the bytes before it are kept, whatever they are.
        {"audio rewritten, same size, before an append", false,
         [](const std::string& path) {
             Bytes bytes = readBytes(path);
             bytes.front() = 'Z';
             bytes.back() = 'Z';
             writeBytes(path, bytes);
         },
         true},
        {"appended to", false,
         [&](const std::string& path) {
             Bytes bytes = readBytes(path);
             bytes.insert(bytes.end(), extra.begin(), extra.end());
             writeBytes(path, bytes);
         }},
        {"appended to, tagged", true,
         [&](const std::string& path) {
             Bytes bytes = readBytes(path);
             bytes.insert(bytes.end(), extra.begin(), extra.end());
             writeBytes(path, bytes);
         }},
        {"cut short", false,
         [](const std::string& path) {
             Bytes bytes = readBytes(path);
             bytes.resize(bytes.size() - 1);
             writeBytes(path, bytes);
         }},
        {"tag rewritten, same size", true,
         [](const std::string& path) {
             Bytes bytes = readBytes(path);
             bytes.back() = 99; // another genre
             writeBytes(path, bytes);
         }},
        {"another file put under its name", false,
         [](const std::string& path) {
             const Bytes same = readBytes(path);
             writeBytes(path + ".new", same);
             std::filesystem::rename(path + ".new", path);
         }},
        {"a link to a copy put under its name", true,
         [](const std::string& path) {
             writeBytes(path + ".copy", readBytes(path));
             std::filesystem::remove(path);
             std::filesystem::create_symlink(path + ".copy", path);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("New-Song.mp3");
        writeMp3(path, 200, c.tagged ? std::optional(makeBlock("Old", "Band")) : std::nullopt);
        auto decision = decideTagWrite(path, runSettingsFrom(Settings), fileSystem());
        ASSERT_TRUE(decision.plan);
        const auto& plan = decision.plan;
        if (c.change)
            c.change(path);
        const Bytes before = readBytes(path);

        const auto directory = fileSystem().openDirectory(dir.path());
        const TagWriteOutcome outcome = applyHeldTagWrite(*plan, *decision.file, *directory);

        if (!c.written) {
            EXPECT_EQ(outcome, TagWriteOutcome::ChangedSincePlanning);
            EXPECT_EQ(readBytes(path), before);
        } else {
            EXPECT_EQ(outcome, TagWriteOutcome::Written);
            Bytes expected = before;
            expected.insert(expected.end(), plan->newBlock.begin(), plan->newBlock.end());
            EXPECT_EQ(readBytes(path), expected);
        }
        std::filesystem::remove(path);
    }
}

// Name to tag writes only into a regular file reached without following a link at the last
// component; the plain form raises for a link, the run's form passes it over.
TEST_F(WriteTagTest, SymbolicLinkIsNeverWrittenThrough)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    Settings.Separator = '-';
    const std::string target = dir.file("target.txt");
    writeBytes(target, Bytes(300, 'x'));
    std::filesystem::create_symlink(target, dir.file("Band-Song.mp3"));

    try {
        writeTagFromName("Band-Song.mp3", dir.file("Band-Song.mp3"));
        ADD_FAILURE() << "a link was written through";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), ELOOP);
    }
    for (bool preview : {false, true}) {
        const auto decision =
            decideTagWrite(dir.file("Band-Song.mp3"), asRun(preview), fileSystem());
        EXPECT_FALSE(decision.plan);
        ASSERT_TRUE(decision.passedOver);
        EXPECT_EQ(decision.passedOver->reason, PassedOverReason::SymbolicLink);
    }
    EXPECT_EQ(readBytes(target), Bytes(300, 'x'));
}

// A preview opens for reading only and passes over, with the OS error, what the real run could
// not open for writing: name to tag would stop there, tag to name keeps the file's name.
TEST_F(WriteTagTest, PreviewPassesOverWhatTheRunCannotOpenForWriting)
{
    Settings.Separator = '-';
    Settings.AddArtist = 1;
    Settings.AddTitle = 1;
    const std::string readOnly = dir.file("Band-Song.mp3");
    writeMp3(readOnly, 50, makeBlock("T", "A"));
    makeReadOnly(readOnly);
    std::filesystem::create_directory(dir.file("Folder-Name.mp3"));

    const auto write = decideTagWrite(readOnly, asRun(true), fileSystem());
    ASSERT_TRUE(write.passedOver);
    EXPECT_EQ(write.passedOver->reason, PassedOverReason::WouldStopRun);
    EXPECT_EQ(write.passedOver->osError, EACCES);
    EXPECT_THROW(decideTagWrite(readOnly, asRun(false), fileSystem()), IoError);

    for (bool preview : {false, true}) {
        SCOPED_TRACE(preview ? "preview" : "run");
        const auto name = decideName(readOnly, asRun(preview), fileSystem());
        EXPECT_EQ(name.name, "");
        ASSERT_TRUE(name.passedOver);
        EXPECT_EQ(name.passedOver->reason, PassedOverReason::CannotOpen);
        EXPECT_EQ(name.passedOver->osError, EACCES);

        const auto folder = decideName(dir.file("Folder-Name.mp3"), asRun(preview), fileSystem());
        ASSERT_TRUE(folder.passedOver);
        EXPECT_EQ(folder.passedOver->reason, PassedOverReason::NotRegularFile);

        const auto missing = decideName(dir.file("missing.mp3"), asRun(preview), fileSystem());
        ASSERT_TRUE(missing.passedOver);
        EXPECT_EQ(missing.passedOver->reason, PassedOverReason::CannotOpen);
        EXPECT_EQ(missing.passedOver->osError, ENOENT);
    }

    // Another user's file with its owner's write bit (0644, in a directory all may enter): only
    // this user's own access tells that the run could not open it for writing. Root may write
    // it, so an unprivileged user looks.
    std::string whyNot;
    const auto other = unprivilegedUser(&whyNot);
    if (!other) {
        std::cout << "another user's file not checked: " << whyNot << "\n";
        return;
    }
    const std::string theirs = dir.file("Other-Song.mp3");
    writeMp3(theirs, 200, makeBlock("T", "A"));
    std::filesystem::permissions(nativePath(dir.path()), std::filesystem::perms(0755));
    std::filesystem::permissions(nativePath(theirs), std::filesystem::perms(0644));
    const std::string failed = runAs(*other, [&] {
        const auto preview = decideTagWrite(theirs, asRun(true), fileSystem());
        if (!preview.passedOver || preview.passedOver->reason != PassedOverReason::WouldStopRun ||
            preview.passedOver->osError != EACCES)
            throw std::runtime_error("the preview would write another user's file");
        int error = 0;
        try {
            decideTagWrite(theirs, asRun(false), fileSystem());
        } catch (const IoError& refused) {
            error = refused.code();
        }
        if (error != EACCES)
            throw std::runtime_error("the run's open failed with " + std::to_string(error));
    });
    EXPECT_EQ(failed, "");
}

// --- APEv2 tags at the end of a file ------------------------------------------------------------

// An APEv2 header or footer: "APETAGEX", version, size of the items and footer, item count and
// flags (bit 29: this is the header).
Bytes apePreamble(std::uint32_t itemBytes, bool header)
{
    Bytes bytes = toBytes("APETAGEX");
    for (std::uint32_t value : {2000u, itemBytes + 32u, 1u, header ? 0xA0000000u : 0x80000000u})
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    bytes.insert(bytes.end(), 8, 0);
    return bytes;
}

Bytes joinedBytes(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(EndsInId3v1Block, ApeTagsAreNoBlock)
{
    const Bytes audio(300, 0xAB);
    const Bytes block = makeBlock("Song", "Band");
    // Items of n bytes that a header and footer enclose.
    const auto ape = [](std::size_t items) {
        return joinedBytes({apePreamble(static_cast<std::uint32_t>(items), true), Bytes(items, 'i'),
                            apePreamble(static_cast<std::uint32_t>(items), false)});
    };
    static const struct {
        const char* name;
        Bytes file;
        bool hasBlock;
    } cases[] = {
        {"a block", joinedBytes({audio, block}), true},
        {"an APE tag of 131 bytes: its header's TAG at size - 128", joinedBytes({audio, ape(67)}),
         false},
        {"a footer alone, its TAG at size - 29", joinedBytes({audio, apePreamble(0, false)}),
         false},
        {"a footer ends the block's 128 bytes",
         joinedBytes({audio, toBytes("TAG"), Bytes(93, 'x'), apePreamble(0, false)}), false},
        {"a footer 3 bytes before the end's 128",
         joinedBytes({audio, apePreamble(0, false), Bytes(99, 'x')}), false},
        {"a block after an APE tag", joinedBytes({audio, ape(67), block}), true},
        {"a block of a file of 129 bytes", joinedBytes({Bytes(1, 'A'), block}), true},
        {"a block alone", block, true},
        {"no marker", joinedBytes({audio, Bytes(128, 'x')}), false},
    };
    for (const auto& c : cases) {
        ASSERT_GE(c.file.size(), kBlockSize) << c.name;
        Id3v1Bytes last;
        std::copy(c.file.end() - kBlockSize, c.file.end(), last.begin());
        const std::size_t leadSize = std::min<std::size_t>(3, c.file.size() - kBlockSize);
        const std::string lead(c.file.end() - kBlockSize - static_cast<std::ptrdiff_t>(leadSize),
                               c.file.end() - kBlockSize);
        EXPECT_EQ(endsInId3v1Block(last, lead), c.hasBlock) << c.name;
    }
}

// A file tagged by mutagen with an APEv2 tag of exactly 131 bytes (header, one item, footer), so
// that the "TAG" of its header's "APETAGEX" stands at size - 128.
class ApeTaggedFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeMp3(m_path, 300);
        std::string whyNot;
        if (!withMutagen("from mutagen.apev2 import APEv2\ntag = APEv2()\ntag['Title'] = 'x' * "
                         "53\ntag.save(sys.argv[1])\n",
                         m_path, &whyNot))
            GTEST_SKIP() << whyNot;
        m_before = readBytes(m_path);
        ASSERT_EQ(m_before.size(), 300 + 131u);
        ASSERT_EQ(slice(m_before, m_before.size() - 131, 8), toBytes("APETAGEX"));
    }

    TempDir m_dir;
    const std::string m_path = m_dir.file("Band-Song.mp3");
    Bytes m_before;
    EngineStateGuard m_state;
};

TEST_F(ApeTaggedFile, GivesNoName)
{
    Settings.AddArtist = 1;
    Settings.AddTitle = 1;
    EXPECT_EQ(nameFromTag(m_path), kNoNameFromTag);
    EXPECT_EQ(readBytes(m_path), m_before);
}

// Name to tag, also with overwrite on, appends a block after the APE tag, which stays readable.
TEST_F(ApeTaggedFile, GetsABlockAppendedAfterIt)
{
    Settings.Separator = '-';
    Settings.OverwriteTag = 1;
    writeTagFromName("Band-Song.mp3", m_path);

    const Bytes after = readBytes(m_path);
    ASSERT_EQ(after.size(), m_before.size() + kBlockSize);
    EXPECT_EQ(slice(after, 0, m_before.size()), m_before);
    EXPECT_EQ(slice(after, m_before.size() + kArtistOffset, kTextWidth), field("Band", kTextWidth));
    std::string whyNot;
    EXPECT_EQ(withMutagen("from mutagen.apev2 import APEv2\nprint(APEv2(sys.argv[1])['Title'])\n",
                          m_path, &whyNot),
              std::string(53, 'x') + "\n");

    // Read back as the block it now ends in.
    Settings.AddArtist = 1;
    Settings.AddTitle = 1;
    EXPECT_EQ(nameFromTag(m_path), "Band-Song.mp3");
}

} // namespace
} // namespace veltrano
