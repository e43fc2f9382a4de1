// Undo against journals it was not written for: journals that are no regular file, damaged
// batches, crafted entries, files that are unchanged although their metadata moved on, and
// renames cut short between the steps of the fallback that never replaces.

#include "cli/journal.h"
#include "cli/output.h"
#include "cli/run_report.h"
#include "cli/sinks.h"
#include "cli_program.h"
#include "engine/id3v1_block.h"
#include "engine/text.h"
#include "failing_filesystem.h"
#include "id3v2_fixture.h"
#include "platform/test_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace veltrano::test {
namespace {

using namespace std::chrono_literals;
using namespace veltrano::cli;

TEST(UndoSafety, JournalThatIsNoRegularFileIsRefusedWithoutReadingIt)
{
    const CliProgram program;
    const TempDir dir;
    const std::string fifo = dir.file("journal.fifo");
    if (std::string whyNot; !makeFifo(fifo, &whyNot))
        GTEST_SKIP() << whyNot;
    std::filesystem::create_directories(dir.file("a directory"));
    // Killed after 2 s should it read or wait after all (the run waits that long in any case).
    for (const std::string& journal : {std::string("/dev/zero"), fifo, dir.file("a directory")}) {
        SCOPED_TRACE(journal);
        const CliResult undo = program.run({"undo", journal}, dir.path(), 0, 2s);
        EXPECT_EQ(undo.status, 2) << undo.err;
        EXPECT_NE(undo.err.find("not a regular file"), std::string::npos) << undo.err;
    }

    // Larger than any journal a run writes (sparse, so it costs no disk): refused unread.
    const std::string huge = dir.file("huge.journal");
    writeBytes(huge, toBytes(journalHeader()));
    std::filesystem::resize_file(huge, kMaxJournalSize + 1);
    const CliResult undo = program.run({"undo", huge}, dir.path());
    EXPECT_EQ(undo.status, 2) << undo.err;
    EXPECT_NE(undo.err.find("more than " + std::to_string(kMaxJournalSize)), std::string::npos)
        << undo.err;
}

TEST(UndoSafety, JournalIsKnownByItsFirstLineAndAnEarlierVersionIsNamed)
{
    const CliProgram program;
    const TempDir dir;
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"veltrano-journal 1\nbatch 1\ncommit 1 0 af63bd4c8601b7df\n", "earlier version"},
        {"#!/bin/sh\nveltrano-journal 2\n", "not a veltrano journal"},
        {"veltrano-journal 23\n", "not a veltrano journal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeBytes(dir.file("j"), toBytes(c.text));
        const CliResult undo = program.run({"undo", "j"}, dir.path());
        EXPECT_EQ(undo.status, 2) << undo.err;
        EXPECT_NE(undo.err.find(c.message), std::string::npos) << undo.err;
    }

    // A whole journal of a real run under another first line: what follows it would undo, and
    // still nothing is undone.
    std::filesystem::create_directories(dir.file("music"));
    writeMp3(dir.file("music/A-B.mp3"), 200);
    const std::string journal = dir.file("run.journal");
    const CliResult run =
        program.run({"name-to-tag", "--separator", "-", "--journal", journal, "music"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Tree after = snapshot(dir.file("music"));
    const std::string body = textOf(journal).substr(journalHeader().size());
    const struct {
        const char* firstLine;
        const char* message;
    } firstLines[] = {
        {"veltrano-journal 1\n", "earlier version"},
        {"veltrano-journal 3\n", "not a veltrano journal"},
        {"#!/bin/sh\n", "not a veltrano journal"},
    };
    for (const auto& c : firstLines) {
        SCOPED_TRACE(c.firstLine);
        writeBytes(dir.file("j"), toBytes(c.firstLine + body));
        const CliResult undo = program.run({"undo", "j"}, dir.path());
        EXPECT_EQ(undo.status, 2) << undo.err;
        EXPECT_NE(undo.err.find(c.message), std::string::npos) << undo.err;
        EXPECT_EQ(snapshot(dir.file("music")), after);
    }
}

// A batch with its whole commit line was synced in full: when it does not check out, the
// journal was damaged afterwards, and undoing the rest would leave the tree half restored.
TEST(UndoSafety, LastBatchWithACompleteCommitLineThatDoesNotCheckOutIsDamage)
{
    const CliProgram program;
    const TempDir dir;
    std::filesystem::create_directories(dir.file("music"));
    writeMp3(dir.file("music/A-B.mp3"), 200);
    writeMp3(dir.file("music/C-D.mp3"), 200);
    const std::string journal = dir.file("run.journal");
    const CliResult run =
        program.run({"name-to-tag", "--separator", "-", "--journal", journal, "music"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Tree after = snapshot(dir.file("music"));
    const std::string whole = textOf(journal);
    const std::size_t commit = whole.find("\ncommit ") + 1;

    const struct {
        const char* name;
        std::string text;
        std::size_t line; // the line named in the message
    } cases[] = {
        {"checksum",
         whole.substr(0, whole.size() - 2) + (whole[whole.size() - 2] == '0' ? "1\n" : "0\n"), 5},
        {"count", whole.substr(0, commit) + "commit 1 3" + whole.substr(commit + 10), 5},
        {"record", whole.substr(0, commit - 3) + "zz\n" + whole.substr(commit), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.text, whole);
        writeBytes(journal, toBytes(c.text));
        const CliResult undo = program.run({"undo", journal}, dir.path());
        EXPECT_EQ(undo.status, 2) << undo.err;
        EXPECT_NE(undo.err.find("batch 1"), std::string::npos) << undo.err;
        EXPECT_NE(undo.err.find("line " + std::to_string(c.line)), std::string::npos) << undo.err;
        EXPECT_EQ(snapshot(dir.file("music")), after);
    }
}

// Undoing a later run changes the files' times and may move their blocks, but leaves them as
// the earlier run left them: the earlier run's renames are still undone.
TEST(UndoSafety, RenamesAreUndoneAfterALaterRunOnTheSameFilesWasUndone)
{
    const CliProgram program;
    const TempDir dir;
    std::filesystem::create_directories(dir.file("music"));
    writeMp3(dir.file("music/one.mp3"), 300, makeBlock("Song", "Band"));
    writeMp3(dir.file("music/two.mp3"), 5000, makeBlock("Tune", "Group"));
    const Tree before = snapshot(dir.file("music"));

    const CliResult names = program.run(
        {"tag-to-name", "--artist", "--title", "--journal", "names.j", "music"}, dir.path());
    ASSERT_EQ(names.status, 0) << names.err;
    const CliResult tags = program.run(
        {"name-to-tag", "--separator", "-", "--overwrite-tag", "--journal", "tags.j", "music"},
        dir.path());
    ASSERT_EQ(tags.status, 0) << tags.err;
    // Only the blocks' comment and genre differ, so the files' bytes before and after the undo
    // of the tag run are not the only witness: their times moved on too.
    const CliResult tagUndo = program.run({"undo", "tags.j"}, dir.path());
    ASSERT_EQ(tagUndo.status, 0) << tagUndo.err;
    const CliResult nameUndo = program.run({"undo", "names.j"}, dir.path());
    EXPECT_EQ(nameUndo.status, 0) << nameUndo.err;
    EXPECT_EQ(snapshot(dir.file("music")), before);
}

Id3v1Bytes asBlock(const Bytes& bytes)
{
    Id3v1Bytes block{};
    std::copy(bytes.end() - id3v1::kBlockSize, bytes.end(), block.begin());
    return block;
}

Id3v1Bytes runBlock(const std::string& title)
{
    Id3v1Block block;
    block.setTitle(title);
    block.sign();
    return block.bytes();
}

// A journal made by hand, with valid checksums, asks undo for changes no run makes: each is
// refused with a message naming its file, the file is left byte for byte, and the one entry a
// run can have written is still undone.
TEST(UndoSafety, CraftedJournalEntriesThatNoRunWritesAreRefused)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    const CliProgram program;
    const TempDir dir;
    const std::string d = dir.file("d");
    std::filesystem::create_directories(d);
    std::filesystem::create_directories(dir.file("elsewhere"));
    writeBytes(d + kPathSeparator + "notes.txt", toBytes(std::string(5400, 'n')));
    writeMp3(d + kPathSeparator + "stranger.mp3", 300, makeBlock("Theirs", "Someone"));
    writeMp3(d + kPathSeparator + "plain.mp3", 300);
    writeBytes(d + kPathSeparator + "cover.jpg", toBytes(std::string(900, 'j')));
    writeMp3(d + kPathSeparator + "victim.mp3", 300, makeBlock("Stay", "Here"));
    writeMp3(d + kPathSeparator + "target.mp3", 300, makeBlock("x", "y"));
    Bytes signedFile = makeMp3(300);
    const Id3v1Bytes signedBlock = runBlock("signed");
    signedFile.insert(signedFile.end(), signedBlock.begin(), signedBlock.end());
    writeBytes(dir.file("elsewhere/signed.mp3"), signedFile);
    std::filesystem::create_symlink("../elsewhere/signed.mp3", d + kPathSeparator + "link.mp3");
    writeMp3(d + kPathSeparator + "Band-Song.mp3", 300, makeBlock("Song", "Band"));
    const Tree before = snapshot(dir.path());

    const auto size = [&](const std::string& name) {
        return static_cast<std::uint64_t>(before.at("d/" + name).bytes.size());
    };
    const auto last = [&](const std::string& name) {
        return asBlock(before.at("d/" + name).bytes);
    };
    Id3v1Bytes command = runBlock("x");
    std::copy_n("TAG\nrm -rf ~\n", 13, command.begin());
    const std::vector<JournalEntry> entries = {
        JournalRename{d, "song.mp3", "Band-Song.mp3",
                      *fileSystem().identityAt(d + kPathSeparator + "Band-Song.mp3", true)},
        JournalTagWrite{d + kPathSeparator + "notes.txt",
                        size("notes.txt") - id3v1::kBlockSize,
                        true,
                        last("notes.txt"),
                        {}},
        JournalTagWrite{d + kPathSeparator + "stranger.mp3", size("stranger.mp3"), false,
                        last("stranger.mp3"), command},
        JournalTagWrite{d + kPathSeparator + "plain.mp3",
                        size("plain.mp3") - id3v1::kBlockSize,
                        true,
                        last("plain.mp3"),
                        {}},
        JournalTagWrite{d + kPathSeparator + "link.mp3",
                        static_cast<std::uint64_t>(signedFile.size()), false, signedBlock, command},
        JournalRename{d, "../elsewhere/victim.mp3", "victim.mp3",
                      *fileSystem().identityAt(d + kPathSeparator + "victim.mp3", true)},
        JournalRename{d, "cover.mp3", "cover.jpg",
                      *fileSystem().identityAt(d + kPathSeparator + "cover.jpg", true)},
        JournalRename{d, "..", "target.mp3",
                      *fileSystem().identityAt(d + kPathSeparator + "target.mp3", true)},
    };
    writeBytes(dir.file("crafted.j"), toBytes(journalHeader() + journalBatch(1, entries)));

    const CliResult undo = program.run({"undo", "crafted.j"}, dir.path());
    EXPECT_EQ(undo.status, 1) << undo.err;
    EXPECT_EQ(countOf(undo.err, "refused: '"), entries.size() - 1) << undo.err;
    for (const char* name : {"notes.txt", "stranger.mp3", "plain.mp3", "link.mp3", "victim.mp3",
                             "cover.jpg", "target.mp3"})
        EXPECT_NE(undo.err.find("'" + d + kPathSeparator + name + "'"), std::string::npos) << name;
    Tree expected = before;
    expected["d/song.mp3"] = expected.at("d/Band-Song.mp3");
    expected.erase("d/Band-Song.mp3");
    Tree after = snapshot(dir.path());
    after.erase("crafted.j");
    EXPECT_TRUE(after == expected);
    EXPECT_EQ(std::filesystem::read_symlink(d + kPathSeparator + "link.mp3"),
              "../elsewhere/signed.mp3");
}

// ID3v2 entries put back a tag only where a run could have written one: at the start of an MP3
// file of the size recorded, over a whole tag of the old one's length that is the one recorded,
// with an old tag that is whole too.
TEST(UndoSafety, CraftedId3v2EntriesThatNoRunWritesAreRefused)
{
    const CliProgram program;
    const TempDir dir;
    const std::string oldTag = id3v2Tag(3, id3v2TextFrame(3, "TIT2", 0, "Old"), 20);
    const std::string runTag = id3v2Tag(3, id3v2TextFrame(3, "TIT2", 0, "New"), 20);
    const auto fileWith = [&](const std::string& name, const std::string& start) {
        Bytes bytes = toBytes(start);
        const Bytes audio = makeMp3(300);
        bytes.insert(bytes.end(), audio.begin(), audio.end());
        writeBytes(dir.file(name), bytes);
        return static_cast<std::uint64_t>(bytes.size());
    };
    const std::string audioStart(runTag.size(), '\xA0'); // as long as a tag, but no tag
    const std::string command = "#!/bin/sh\nrm -rf ~\n" + std::string(runTag.size() - 19, ' ');
    const std::uint64_t size = fileWith("undone.mp3", runTag);
    fileWith("notes.txt", runTag);
    fileWith("audio.mp3", audioStart);
    fileWith("command.mp3", runTag);
    fileWith("grown.mp3", runTag + "x");
    const Tree before = snapshot(dir.path());

    const std::vector<JournalEntry> entries = {
        JournalId3v2Write{dir.file("undone.mp3"), size, fnv1a(runTag), oldTag},
        JournalId3v2Write{dir.file("notes.txt"), size, fnv1a(runTag), oldTag},
        // The fingerprint of what the file's start holds, but that is no tag a run wrote.
        JournalId3v2Write{dir.file("audio.mp3"), size, fnv1a(audioStart), oldTag},
        // The bytes put back would be no tag.
        JournalId3v2Write{dir.file("command.mp3"), size, fnv1a(runTag), command},
        // A size the run did not leave.
        JournalId3v2Write{dir.file("grown.mp3"), size, fnv1a(runTag), oldTag},
    };
    writeBytes(dir.file("crafted.j"), toBytes(journalHeader() + journalBatch(1, entries)));

    const CliResult undo = program.run({"undo", "crafted.j"}, dir.path());
    EXPECT_EQ(undo.status, 1) << undo.err;
    EXPECT_EQ(countOf(undo.err, "refused: '"), entries.size() - 1) << undo.err;
    EXPECT_NE(undo.out.find("undone.mp3': old ID3v2 tag put back"), std::string::npos) << undo.out;
    Tree expected = before;
    Bytes undone = toBytes(oldTag);
    const Bytes audio = makeMp3(300);
    undone.insert(undone.end(), audio.begin(), audio.end());
    expected["undone.mp3"].bytes = undone;
    Tree after = snapshot(dir.path());
    after.erase("crafted.j");
    EXPECT_TRUE(after == expected);
}

// A file a run wrote anew beside itself is written back only where it is as the run left it:
// an MP3 file of the new size whose start is the tag recorded, with no other name. The file a
// killed run left beside it goes.
TEST(UndoSafety, FileWrittenAnewIsPutBackOnlyWhereItIsAsTheRunLeftIt)
{
    const CliProgram program;
    const TempDir dir;
    const std::string oldTag = id3v2Tag(3, id3v2TextFrame(3, "TIT2", 0, "Old"), 0);
    const std::string runTag = id3v2Tag(3, id3v2TextFrame(3, "TIT2", 0, "A longer title"), 40);
    const Bytes audio = makeMp3(300);
    const auto fileWith = [&](const std::string& name, const std::string& start) {
        Bytes bytes = toBytes(start);
        bytes.insert(bytes.end(), audio.begin(), audio.end());
        writeBytes(dir.file(name), bytes);
    };
    const std::uint64_t oldSize = oldTag.size() + audio.size();
    const std::uint64_t newSize = runTag.size() + audio.size();
    for (const char* name : {"undone.mp3", "notes.txt", "grown.mp3", "linked.mp3", "made.mp3"})
        fileWith(name, runTag);
    fileWith("grown.mp3", runTag + "x");
    std::filesystem::create_hard_link(dir.file("linked.mp3"), dir.file("second.mp3"));
    const std::string leftBeside = ".undone.mp3.veltrano-new-0123456789abcdef";
    writeBytes(dir.file(leftBeside), toBytes(runTag));
    const Tree before = snapshot(dir.path());

    const auto replaced = [&](const std::string& name, const std::string& old, std::uint64_t size) {
        return JournalId3v2Write{dir.file(name),
                                 size,
                                 fnv1a(runTag),
                                 old,
                                 true,
                                 newSize,
                                 {},
                                 {},
                                 "." + name + ".veltrano-new-0123456789abcdef"};
    };
    const std::vector<JournalEntry> entries = {
        replaced("undone.mp3", oldTag, oldSize),
        replaced("notes.txt", oldTag, oldSize),
        // A size the run did not leave.
        replaced("grown.mp3", oldTag, oldSize),
        // Written back, the file would lose its second name.
        replaced("linked.mp3", oldTag, oldSize),
        // A tag made where there was none: undo takes it away.
        replaced("made.mp3", "", audio.size()),
    };
    writeBytes(dir.file("crafted.j"), toBytes(journalHeader() + journalBatch(1, entries)));

    const CliResult undo = program.run({"undo", "crafted.j"}, dir.path());
    EXPECT_EQ(undo.status, 1) << undo.err;
    EXPECT_EQ(countOf(undo.err, "refused: '"), 3u) << undo.err;
    for (const char* name : {"notes.txt", "grown.mp3", "linked.mp3"})
        EXPECT_NE(undo.err.find(std::string(name) + "' is left as it is"), std::string::npos)
            << name << undo.err;
    Tree expected = before;
    Bytes undone = toBytes(oldTag);
    undone.insert(undone.end(), audio.begin(), audio.end());
    expected["undone.mp3"].bytes = undone;
    expected["made.mp3"].bytes = audio;
    expected.erase(leftBeside);
    Tree after = snapshot(dir.path());
    after.erase("crafted.j");
    EXPECT_TRUE(after == expected);
}

// The beside name a journal gives must be the one a run makes for that very file: another
// file's (".a.mp3.mp3.veltrano-new-..." is "a.mp3.mp3"'s) is not removed for an entry of "a.mp3".
TEST(UndoSafety, AnEntryNamingAnotherFilesBesideNameRemovesNothing)
{
    const CliProgram program;
    const TempDir dir;
    const std::string oldTag = id3v2Tag(3, id3v2TextFrame(3, "TIT2", 0, "Old"), 0);
    const std::string runTag = id3v2Tag(3, id3v2TextFrame(3, "TIT2", 0, "A longer title"), 40);
    const Bytes audio = makeMp3(300);
    Bytes bytes = toBytes(runTag);
    bytes.insert(bytes.end(), audio.begin(), audio.end());
    writeBytes(dir.file("a.mp3"), bytes);
    const std::string othersBeside = ".a.mp3.mp3.veltrano-new-0123456789abcdef";
    writeBytes(dir.file(othersBeside), bytes);
    const Tree before = snapshot(dir.path());
    const std::vector<JournalEntry> entries = {JournalId3v2Write{dir.file("a.mp3"),
                                                                 oldTag.size() + audio.size(),
                                                                 fnv1a(runTag),
                                                                 oldTag,
                                                                 true,
                                                                 bytes.size(),
                                                                 {},
                                                                 {},
                                                                 othersBeside}};
    writeBytes(dir.file("crafted.j"), toBytes(journalHeader() + journalBatch(1, entries)));

    const CliResult undo = program.run({"undo", "crafted.j"}, dir.path());
    EXPECT_EQ(undo.status, 1) << undo.err;
    EXPECT_NE(undo.err.find("the journal names another file beside it"), std::string::npos)
        << undo.err;
    Tree after = snapshot(dir.path());
    after.erase("crafted.j");
    EXPECT_TRUE(after == before);
}

// Names that pass for MP3 names as text, yet reach the OS cut at their NUL byte: undo would
// take "important.conf\0b.mp3" for a second name of "important.conf\0a.mp3" and remove it, rename
// "passwd", or cut 128 bytes off "notes.txt". Each entry is refused and every file stays.
TEST(UndoSafety, EntriesWhoseNamesHoldANulByteAreRefusedBeforeAnythingIsDone)
{
    using namespace std::string_literals;
    const CliProgram program;
    const TempDir dir;
    const std::string d = dir.file("d");
    std::filesystem::create_directories(d);
    const auto in = [&](const std::string& name) { return d + kPathSeparator + name; };
    writeBytes(in("important.conf"), toBytes(std::string(300, 'c')));
    writeBytes(in("passwd"), toBytes(std::string(200, 'p')));
    Bytes notes = makeMp3(300);
    const Id3v1Bytes signedBlock = runBlock("signed");
    notes.insert(notes.end(), signedBlock.begin(), signedBlock.end());
    writeBytes(in("notes.txt"), notes);
    writeMp3(in("song.mp3"), 300, makeBlock("Song", "Band"));
    const Tree before = snapshot(dir.path());

    const auto identity = [&](const std::string& name) {
        return *fileSystem().identityAt(in(name), true);
    };
    const std::vector<JournalEntry> entries = {
        JournalRename{d, "important.conf\0a.mp3"s, "important.conf\0b.mp3"s,
                      identity("important.conf")},
        JournalRename{d, "x.mp3", "passwd\0.mp3"s, identity("passwd")},
        JournalTagWrite{
            in("notes.txt\0.mp3"s), notes.size() - id3v1::kBlockSize, true, signedBlock, {}},
        JournalPlaceholder{d, "song.mp3", "passwd\0.mp3"s},
        JournalRename{d + "\0"s, "x.mp3", "song.mp3", identity("song.mp3")},
    };
    writeBytes(dir.file("crafted.j"), toBytes(journalHeader() + journalBatch(1, entries)));

    const CliResult undo = program.run({"undo", "crafted.j"}, dir.path());
    EXPECT_EQ(undo.status, 1) << undo.err;
    EXPECT_EQ(countOf(undo.err, "refused: '"), entries.size()) << undo.err;
    Tree after = snapshot(dir.path());
    after.erase("crafted.j");
    EXPECT_TRUE(after == before);
}

// A journaled tag-to-name of music, in this process, on fs.
void journaledTagToName(const std::string& music, const std::string& journal, FileSystem& fs)
{
    EngineStateGuard state;
    WorkingDirectoryGuard workingDirectory; // the run moves into the tree it walks
    Settings.AddArtist = 1;
    Settings.AddTitle = 1;
    std::ostringstream out;
    std::ostringstream err;
    Output output(out, err, false);
    RunReport report(output);
    JournalWriter writer(journal, fs);
    const RunSettings settings = settingsFor({true, false});
    JournalingSink sink(writer, fs, settings, 64);
    ProcessDirectories({music}, settings, fs, report, sink);
    sink.flush(report);
}

// On a file system that cannot rename without replacing, a rename takes two steps; whether it
// ends or the process dies between them, undo gives back the tree byte for byte.
TEST(UndoSafety, RenameWithoutAtomicNoReplaceIsUndoneWholeAlsoWhenKilledBetweenItsSteps)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    const CliProgram program;
    const Fault noAtomicRename{CallKind::Rename, 1, EINVAL};
    const Fault noLinks{CallKind::Link, 1, EPERM};
    const struct {
        const char* name;
        std::vector<Fault> faults;
        bool killed;
        std::size_t placeholders; // placeholder records in the journal
        std::size_t namesAfter;   // in the directory after the run
    } cases[] = {
        {"second name, then the old one removed", {noAtomicRename}, false, 0, 2},
        {"placeholder, then renamed over it", {noAtomicRename, noLinks}, false, 1, 2},
        {"killed after the second name",
         {noAtomicRename, {CallKind::Link, 1, 0, false, true}},
         true,
         0,
         3},
        {"killed after the placeholder",
         {noAtomicRename, noLinks, {CallKind::Create, 1, 0, false, true}},
         true,
         1,
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TempDir dir;
        const std::string music = dir.file("music");
        std::filesystem::create_directories(music);
        writeMp3(music + kPathSeparator + "song.mp3", 300, makeBlock("Song", "Band"));
        writeMp3(music + kPathSeparator + "tune.mp3", 5000, makeBlock("Tune", "Group"));
        const Tree before = snapshot(music);
        const std::string journal = dir.file("run.journal");
        {
            FailingFileSystem failing;
            for (const Fault& fault : c.faults)
                failing.inject(fault);
            if (c.killed)
                EXPECT_THROW(journaledTagToName(music, journal, failing), ProcessKilled);
            else
                EXPECT_NO_THROW(journaledTagToName(music, journal, failing));
            EXPECT_EQ(failing.fired(), static_cast<int>(c.faults.size()));
        }
        EXPECT_EQ(namesIn(music).size(), c.namesAfter);
        EXPECT_EQ(countOf(textOf(journal), "\nplaceholder "), c.placeholders);

        const CliResult undo = program.run({"undo", journal}, dir.path());
        EXPECT_EQ(undo.status, 0) << undo.err;
        EXPECT_EQ(snapshot(music), before) << undo.out;
        const CliResult again = program.run({"undo", journal}, dir.path());
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(snapshot(music), before);
    }
}

// A journaled tag to name records each file by the identity undo looks for: a small file and
// one larger than the two 4 KiB edges the fingerprint reads, and a link renamed itself (its
// own identity, not that of the file it points to). Undo finds every one and renames it back.
TEST(UndoSafety, JournaledTagToNameOfFilesAndALinkIsUndoneWhole)
{
    VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS();
    const CliProgram program;
    const TempDir dir;
    std::filesystem::create_directories(dir.file("music"));
    std::filesystem::create_directories(dir.file("elsewhere"));
    writeMp3(dir.file("music/small.mp3"), 300, makeBlock("Small", "Band"));
    writeMp3(dir.file("music/large.mp3"), 3 * 4096, makeBlock("Large", "Band"));
    writeMp3(dir.file("elsewhere/target.mp3"), 300, makeBlock("Linked", "Band"));
    std::filesystem::create_symlink("../elsewhere/target.mp3", dir.file("music/link.mp3"));
    const Tree before = snapshot(dir.path());

    const CliResult run = program.run(
        {"tag-to-name", "--artist", "--title", "--journal", "run.journal", "music"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("music/Band-Linked.mp3")));
    EXPECT_EQ(countOf(textOf(dir.file("run.journal")), ":link\n"), 1u);

    const CliResult undo = program.run({"undo", "run.journal"}, dir.path());
    EXPECT_EQ(undo.status, 0) << undo.err;
    Tree after = snapshot(dir.path());
    after.erase("run.journal");
    EXPECT_TRUE(after == before);
}

// An exFAT volume mounted through FUSE while it lives (see mountFuseExfat).
class FuseExfat {
public:
    explicit FuseExfat(const TempDir& dir)
        : m_image(dir.file("exfat.img")), m_at(dir.file("volume"))
    {
        std::filesystem::create_directory(m_at);
        m_mounted = mountFuseExfat(m_image, m_at, &m_whyNot);
    }
    ~FuseExfat()
    {
        if (m_mounted)
            unmountFuseExfat(m_image, m_at);
    }
    FuseExfat(const FuseExfat&) = delete;
    FuseExfat& operator=(const FuseExfat&) = delete;
    // Unmounts the volume and mounts it again: its driver meets its files afresh.
    void remount()
    {
        ASSERT_EQ(unmountFuseExfat(m_image, m_at), "");
        m_mounted = mountFuseExfat(m_image, m_at, &m_whyNot);
        ASSERT_TRUE(m_mounted) << m_whyNot;
    }
    bool mounted() const { return m_mounted; }
    const std::string& whyNot() const { return m_whyNot; }
    std::string file(const std::string& name) const { return m_at + "/" + name; }

private:
    std::string m_image;
    std::string m_at;
    std::string m_whyNot;
    bool m_mounted = false;
};

// exFAT through FUSE (fuseblk) numbers its files as the driver meets them, and it can neither
// rename without replacing nor make a second name, so each rename holds its new name with an
// empty placeholder first. After the volume is mounted again, undo knows the files by name, size
// and fingerprint: every rename is put back and no placeholder is left.
TEST(UndoSafety, RenamesOnExfatThroughFuseAreUndoneAfterARemount)
{
    const TempDir dir;
    FuseExfat volume(dir);
    if (!volume.mounted())
        GTEST_SKIP() << volume.whyNot();
    const CliProgram program;
    std::filesystem::create_directory(volume.file("music"));
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        names.push_back("track " + std::to_string(i) + ".mp3");
        writeMp3(volume.file("music/" + names.back()), 300,
                 makeBlock("Song " + std::to_string(i), "Band"));
    }
    std::sort(names.begin(), names.end());
    const std::string journal = dir.file("run.journal");

    const CliResult run =
        program.run({"tag-to-name", "--artist", "--title", "--no-spaces-to-underscores",
                     "--journal", journal, volume.file("music")},
                    dir.path());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    ASSERT_EQ(countOf(run.out, "rename '"), 6u) << run.out;
    volume.remount();
    // Someone looks at the files again in an order of their own (a file manager, a player): the
    // driver numbers them in that order, which is not the run's.
    for (int i = 5; i >= 0; --i)
        ASSERT_TRUE(
            std::filesystem::exists(volume.file("music/Band-Song " + std::to_string(i) + ".mp3")));

    const CliResult undo = program.run({"undo", journal}, dir.path());

    EXPECT_EQ(undo.status, 0) << undo.out << undo.err;
    EXPECT_EQ(namesIn(volume.file("music")), names) << undo.out << undo.err;
}

} // namespace
} // namespace veltrano::test
