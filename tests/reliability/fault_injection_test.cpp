// Whole runs and settings saves with one failing OS call injected at every call in turn. After
// each, every file must hold exactly its old bytes under its old name or exactly its new bytes
// under its new name, nothing else may have appeared, and the error that ends the run must be
// the one the OS gave.

#include "engine/directory_run.h"
#include "engine/io_error.h"
#include "engine/settings_file.h"
#include "failing_filesystem.h"
#include "fixture.h"
#include "id3v2_fixture.h"
#include "power_cut_filesystem.h"
#include "run_helpers.h"
#include "tree_builder.h"
#include "tree_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

namespace veltrano {
namespace {

using namespace test;
namespace fs = std::filesystem;

// A small tree with files that each run direction changes in each of its ways.
struct FixtureFile {
    const char* path;
    std::size_t audioSize;
    std::optional<Bytes> block;
    const char* afterTagToName; // where a tag-to-name run puts it
    bool id3v2 = false;         // an ID3v2 tag (artist 'Old', title 'Song') before the audio
};

const FixtureFile kTree[] = {
    {"Band-Song.mp3", 9, makeBlock("Other", "Group", "Album", "1999"), "Group-Other.mp3"},
    {"Plain_Artist-Plain_Title.mp3", 210, std::nullopt, "Plain_Artist-Plain_Title.mp3"},
    // Its tag names the file above, which stays: it keeps its name.
    {"keep.mp3", 11, makeBlock("Plain_Title", "Plain_Artist"), "keep.mp3"},
    {"cover.txt", 12, makeBlock("Not", "Music"), "cover.txt"},
    {"sub/Deep-Track.MP3", 13, makeBlock("T2", "A2"), "sub/A2-T2.mp3"},
    {"sub/Deep_Two-Untagged.mp3", 214, std::nullopt, "sub/Deep_Two-Untagged.mp3"},
    {"Two-Tags.mp3", 15, makeBlock("T3", "A3"), "A3-T3.mp3", true},
    // No block: only an ID3v2 tag, which the window does not read.
    {"sub/Only-Id3v2.mp3", 216, std::nullopt, "sub/Only-Id3v2.mp3", true},
};

void buildTree(const std::string& root)
{
    TreeBuilder tree(root);
    tree.directory("sub");
    for (const FixtureFile& file : kTree) {
        if (file.id3v2)
            tree.file(file.path, makeId3v2Mp3(3, "Old", "Song", 64, file.audioSize, file.block));
        else
            tree.mp3(file.path, file.audioSize, file.block);
    }
}

struct FileState {
    std::string path;
    Bytes bytes;
};
struct FileChange {
    FileState before;
    FileState after;
};

// Each file is found either as it was or as the clean run left it, and nothing else is there.
void expectEachFileOldOrNew(const std::vector<FileChange>& changes, const Tree& tree)
{
    std::set<std::string> expectedFiles;
    for (const FileChange& change : changes) {
        const auto holds = [&](const FileState& state) {
            const auto found = tree.find(state.path);
            return found != tree.end() && found->second.kind == TreeEntry::Kind::File &&
                   found->second.bytes == state.bytes;
        };
        if (holds(change.before)) {
            expectedFiles.insert(change.before.path);
        } else if (holds(change.after)) {
            expectedFiles.insert(change.after.path);
        } else {
            ADD_FAILURE() << change.before.path << " holds neither its old nor its new bytes";
            return;
        }
    }
    std::set<std::string> files;
    for (const auto& [path, entry] : tree)
        if (entry.kind != TreeEntry::Kind::Directory)
            files.insert(path);
    EXPECT_EQ(files, expectedFiles) << "files appeared or were duplicated";
}

class FaultInjection : public ::testing::Test {
protected:
    // Runs the whole tree once cleanly, then once with a fault at every call the clean run
    // made. Failures of the kinds in survivable are taken by the run without raising; every
    // kind in used must occur in the clean run, so that the loop reaches it.
    void proveRun(const RunChoice& options, const std::set<CallKind>& survivable,
                  const std::set<CallKind>& used)
    {
        HookDisplay display; // shows nothing
        std::vector<FileChange> changes;
        std::array<int, kAllCallKinds.size()> cleanCalls{};
        {
            TempDir dir;
            buildTree(dir.path());
            const Tree before = snapshot(dir.path());
            FailingFileSystem counting;
            {
                ScopedFileSystem scope(counting);
                ProcessDirectory(dir.path() + kPathSeparator, settingsFor(options), fileSystem(),
                                 display);
            }
            const Tree after = snapshot(dir.path());
            for (const FixtureFile& file : kTree) {
                const std::string newPath = options.tagToName ? file.afterTagToName : file.path;
                ASSERT_EQ(after.count(newPath), 1u) << "the clean run left no " << newPath;
                changes.push_back(
                    {{file.path, before.at(file.path).bytes}, {newPath, after.at(newPath).bytes}});
            }
            for (CallKind kind : kAllCallKinds)
                cleanCalls[static_cast<std::size_t>(kind)] = counting.calls(kind);
            for (CallKind kind : used)
                EXPECT_GT(counting.calls(kind), 0) << callKindName(kind);
        }

        for (const Injection& injection : kInjections) {
            const int count = cleanCalls[static_cast<std::size_t>(injection.kind)];
            for (int index = 1; index <= count; ++index) {
                const Fault fault{injection.kind, index, injection.error, injection.shortWrite};
                SCOPED_TRACE(describe(fault));
                TempDir dir;
                buildTree(dir.path());
                FailingFileSystem failing;
                failing.inject(fault);
                std::optional<int> raised;
                try {
                    ScopedFileSystem scope(failing);
                    ProcessDirectory(dir.path() + kPathSeparator, settingsFor(options),
                                     fileSystem(), display);
                } catch (const IoError& error) {
                    raised = error.code();
                }
                ASSERT_EQ(failing.fired(), 1) << "the faulted run made other calls";
                if (survivable.count(injection.kind) != 0)
                    EXPECT_FALSE(raised.has_value());
                else
                    EXPECT_EQ(raised, injection.error) << "the run must end with the OS's error";
                expectEachFileOldOrNew(changes, snapshot(dir.path()));
            }
        }
    }

    EngineStateGuard m_state;
    WorkingDirectoryGuard m_workingDirectory; // every run moves into the tree it walks
};

TEST_F(FaultInjection, TagToNameRunLeavesEveryFileOldOrNew)
{
    Settings.AddArtist = 1;
    Settings.AddTitle = 1;
    // A file that cannot be opened is passed over and a failed rename keeps the name.
    proveRun({.tagToName = true, .recurse = true}, {CallKind::Open, CallKind::Rename},
             {CallKind::Open, CallKind::Read, CallKind::Close, CallKind::Rename,
              CallKind::SetCurrentDirectory});
}

TEST_F(FaultInjection, NameToTagRunLeavesEveryFileOldOrNew)
{
    Settings.Separator = '-';
    Settings.UnderscoresToSpaces = 1;
    Settings.OverwriteTag = 1;
    proveRun({.tagToName = false, .recurse = true}, {},
             {CallKind::Open, CallKind::Read, CallKind::Write, CallKind::Close,
              CallKind::SetCurrentDirectory});
}

TEST_F(FaultInjection, NameToTagRunWritingBothTagsLeavesEveryFileOldOrNew)
{
    Settings.Separator = '-';
    Settings.OverwriteTag = 1;
    proveRun({.tagToName = false, .recurse = true, .id3v2 = true}, {},
             {CallKind::Open, CallKind::Read, CallKind::Write, CallKind::Close,
              CallKind::SetCurrentDirectory});
}

TEST_F(FaultInjection, FailedRepairStillReportsTheWritesOwnError)
{
    Settings.Separator = '-';
    TempDir dir;
    const std::string path = dir.file("A-B.mp3");
    writeMp3(path, 200);
    FailingFileSystem failing;
    failing.inject({CallKind::Write, 1, ENOSPC, true});
    failing.inject({CallKind::Truncate, 1, EIO, false});
    ScopedFileSystem scope(failing);
    try {
        writeTagFromName("A-B.mp3", path);
        FAIL() << "the append did not raise";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), ENOSPC);
    }
    EXPECT_EQ(failing.fired(), 2);
}

// The settings file, saved over an old record, saved where there is none, and loaded.
TEST_F(FaultInjection, SettingsFileIsTheOldRecordOrTheNew)
{
    TSettingsRecord oldRecord{};
    oldRecord.Separator = '-';
    oldRecord.RunProgram.assign("/usr/bin/old-player");
    TSettingsRecord newRecord{};
    newRecord.TagToName = 1;
    newRecord.Separator = '_';
    newRecord.RunProgram.assign("/usr/bin/new");
    const auto imageOf = [](const TSettingsRecord& record) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
        return Bytes(bytes, bytes + sizeof record);
    };

    enum class Operation { SaveOverOld, SaveFirst, Load };
    for (Operation operation : {Operation::SaveOverOld, Operation::SaveFirst, Operation::Load}) {
        const bool hasOldFile = operation != Operation::SaveFirst;
        std::array<int, kAllCallKinds.size()> cleanCalls{};
        {
            TempDir dir;
            if (hasOldFile)
                writeBytes(dir.file(kSettingsFileName), imageOf(oldRecord));
            ProgramInDirectory program(dir.path());
            FailingFileSystem counting(program);
            ScopedFileSystem scope(counting);
            Settings = newRecord;
            if (operation == Operation::Load)
                ASSERT_TRUE(LoadSettings());
            else
                SaveSettings();
            for (CallKind kind : kAllCallKinds)
                cleanCalls[static_cast<std::size_t>(kind)] = counting.calls(kind);
        }

        for (const Injection& injection : kInjections) {
            const int count = cleanCalls[static_cast<std::size_t>(injection.kind)];
            for (int index = 1; index <= count; ++index) {
                const Fault fault{injection.kind, index, injection.error, injection.shortWrite};
                SCOPED_TRACE(std::string(operation == Operation::Load ? "load: " : "save: ") +
                             describe(fault));
                TempDir dir;
                const std::string path = dir.file(kSettingsFileName);
                if (hasOldFile)
                    writeBytes(path, imageOf(oldRecord));
                ProgramInDirectory program(dir.path());
                FailingFileSystem failing(program);
                failing.inject(fault);
                const TSettingsRecord inMemory =
                    operation == Operation::Load ? TSettingsRecord{} : newRecord;
                Settings = inMemory;
                std::optional<int> raised;
                try {
                    ScopedFileSystem scope(failing);
                    if (operation == Operation::Load)
                        LoadSettings();
                    else
                        SaveSettings();
                } catch (const IoError& error) {
                    raised = error.code();
                }
                ASSERT_EQ(failing.fired(), 1);
                EXPECT_EQ(raised, injection.error) << "the OS's error must reach the caller";
                EXPECT_EQ(namesIn(dir.path()),
                          std::vector<std::string>(hasOldFile ? 1 : 0, kSettingsFileName))
                    << "a temporary file was left behind";
                if (operation == Operation::Load) {
                    EXPECT_EQ(imageOf(Settings), imageOf(inMemory))
                        << "a failed load changed Settings";
                    EXPECT_EQ(readBytes(path), imageOf(oldRecord));
                } else if (hasOldFile) {
                    // Every failure here raises, and a save that raised keeps the old record.
                    EXPECT_EQ(readBytes(path), imageOf(oldRecord));
                }
            }
        }
    }
}

// The machine loses power right after each call of a settings save that changes or syncs
// something, in turn; of what was not synced, nothing reached the disk, or every directory entry
// did and no byte. The file is the old record or the new one (or, saved first, none or the
// new), never a name without its bytes.
TEST_F(FaultInjection, SettingsFileAfterAPowerLossAtAnyPointOfASaveIsTheOldRecordOrTheNew)
{
    TSettingsRecord oldRecord{};
    oldRecord.Separator = '-';
    TSettingsRecord newRecord{};
    newRecord.Separator = '_';
    newRecord.RunProgram.assign("/usr/bin/new");
    const auto imageOf = [](const TSettingsRecord& record) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
        return Bytes(bytes, bytes + sizeof record);
    };
    const auto always = [](const std::string&) { return true; };
    const auto never = [](const std::string&) { return false; };
    const struct {
        const char* name;
        PowerCutFileSystem::Loss loss;
    } losses[] = {
        {"all that was not synced is lost", {always, always}},
        {"every directory entry reached the disk, no unsynced byte did", {always, never}},
    };
    for (const bool hasOldFile : {true, false}) {
        SCOPED_TRACE(hasOldFile ? "saved over an old record" : "saved first");
        int changes = 0;
        {
            TempDir dir;
            fs::create_directory(dir.file("stash"));
            if (hasOldFile)
                writeBytes(dir.file(kSettingsFileName), imageOf(oldRecord));
            PowerCutFileSystem power(dir.file("stash"));
            ScopedFileSystem scope(power);
            writeSettingsFile(dir.file(kSettingsFileName), newRecord);
            changes = power.changes();
        }
        ASSERT_GE(changes, 3) << "created, written, synced, renamed";
        for (const auto& loss : losses) {
            SCOPED_TRACE(loss.name);
            for (int cut = 1; cut <= changes; ++cut) {
                SCOPED_TRACE("the power goes after change " + std::to_string(cut));
                TempDir dir;
                fs::create_directory(dir.file("stash"));
                const std::string path = dir.file(kSettingsFileName);
                if (hasOldFile)
                    writeBytes(path, imageOf(oldRecord));
                {
                    PowerCutFileSystem power(dir.file("stash"));
                    power.cutAfter(cut);
                    {
                        ScopedFileSystem scope(power);
                        EXPECT_THROW(writeSettingsFile(path, newRecord), ProcessKilled);
                    }
                    power.cut(dir.path(), loss.loss);
                }
                if (!fs::exists(path)) {
                    EXPECT_FALSE(hasOldFile) << "the old record is gone";
                    continue;
                }
                const Bytes bytes = readBytes(path);
                EXPECT_TRUE(bytes == imageOf(newRecord) ||
                            (hasOldFile && bytes == imageOf(oldRecord)))
                    << bytes.size() << " bytes";
            }
        }
    }
}

} // namespace
} // namespace veltrano
