// Undo against journals it was not written for: journals that are no regular file, damaged
// batches, crafted entries, files that are unchanged although their metadata moved on, and
// renames cut short between the steps of the fallback that never replaces.

#include "cli_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace veltrano::test {
namespace {

using namespace std::chrono_literals;

TEST(UndoSafety, JournalThatIsNoRegularFileIsRefusedWithoutReadingIt)
{
    const CliProgram program;
    const TempDir dir;
    const std::string fifo = dir.file("journal.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(dir.file("a directory"));
    for (const std::string& journal : {std::string("/dev/zero"), fifo, dir.file("a directory")}) {
        SCOPED_TRACE(journal);
        const CliResult undo = program.run({"undo", journal}, dir.path(), 0, 10s);
        EXPECT_EQ(undo.status, 2) << undo.err;
        EXPECT_NE(undo.err.find("not a regular file"), std::string::npos) << undo.err;
    }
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
    const TreeSnapshot after = snapshot(dir.file("music"));
    const std::string whole = textOf(journal);
    const std::size_t commit = whole.find("\ncommit ") + 1;

    const struct {
        const char* name;
        std::string text;
        std::size_t line; // the line named in the message
    } cases[] = {
        {"checksum", whole.substr(0, whole.size() - 2) + (whole[whole.size() - 2] == '0' ? "1\n" : "0\n"), 5},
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
    const TreeSnapshot before = snapshot(dir.file("music"));

    const CliResult names = program.run(
        {"tag-to-name", "--artist", "--title", "--journal", "names.j", "music"}, dir.path());
    ASSERT_EQ(names.status, 0) << names.err;
    const CliResult tags = program.run({"name-to-tag", "--separator", "-", "--overwrite-tag",
                                        "--journal", "tags.j", "music"},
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

} // namespace
} // namespace veltrano::test
