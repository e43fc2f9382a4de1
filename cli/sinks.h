#pragma once

// The three ways the command line carries out what a run decides: not at all (a dry run, which
// only reports), at once (a plain run), or journaled (a batch of changes recorded and synced
// to the journal before any of them is made).

#include "cli/journal.h"
#include "engine/directory_run.h"
#include "engine/io_error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace veltrano::cli {

// Carries nothing out: every change goes to the report as the run decides it. The plans'
// collision marks come from the run itself, and a rename in a directory this user may not change
// is reported as failing with the error the real rename meets (FileSystem::renameRefusal), so the
// report is what a real run on the same tree does. A tag write for a file that an earlier name of
// it (a hard link) would already have tagged is reported as the real run decides it on the block
// that earlier write leaves (HeldTagWrites). The run is given RunSettings::preview, so that no
// file is opened for writing; settings are the run's.
class DryRunSink final : public ChangeSink {
public:
    DryRunSink(const RunSettings& settings, FileSystem& fs) : m_settings(settings), m_fs(fs) {}
    void rename(RenamePlan plan, File* namedFile, RunObserver& report) override;
    void tagWrite(TagWritePlan plan, std::unique_ptr<File> plannedFile,
                  RunObserver& report) override;

private:
    const RunSettings m_settings;
    FileSystem& m_fs;
    HeldTagWrites m_tagged; // every write of the run: none is carried out
    // The directory of the last rename asked about, and what renameRefusal said of it.
    std::string m_refusalDirectory;
    int m_refusal = 0;
};

// Makes every change at once, as ApplyingSink, each while it is in hand (ChangeInHand), so that
// a second interrupt ends the process between two changes.
class PlainRunSink final : public ApplyingSink {
public:
    using ApplyingSink::ApplyingSink;

private:
    void carryOut(const std::function<void()>& change) override;
};

// Holds changes back, writes their undo records to the journal as one synced batch, then makes them
// and reports them in the run's order. It holds changes across directories (the command line makes
// the run's paths absolute), so a batch may span many directories and take one sync: a batch is
// committed when maxWaiting changes wait, when half of maxHeldFiles tag writes wait (each holds its
// file open; maxHeldFiles 0: filesASinkMayHold) and when its owner flushes it after the run. A
// committed batch is synced while the run goes on deciding the next one, and carried out before
// that one is committed: the run does not wait for the disk, and the two batches together hold at
// most maxHeldFiles files open. A tag write for a file that a write still held is for (a hard link)
// is planned on the block that write leaves (HeldTagWrites). A rename records the identity of its
// file as it is decided, through the file the run read, and holds its directory open (one for all
// the changes of a directory that follow each other). Each held tag write is carried out as
// applyHeldTagWrite does, so a file changed since its plan was made is left alone and reported. A
// held rename is carried out in the directory it holds, never through its path again, and only
// while its old name still names the file recorded (same file, kind and size); otherwise the file
// is left alone and reported as changed since it was planned. A failed change, and a failed write
// or sync of the journal, raises, and every change still held is dropped.
class JournalingSink final : public ChangeSink {
public:
    static constexpr std::size_t kMaxWaiting = 32768;

    JournalingSink(JournalBatches& journal, FileSystem& fs, const RunSettings& settings,
                   std::size_t maxWaiting = kMaxWaiting, std::size_t maxHeldFiles = 0)
        : m_journal(journal), m_fs(fs), m_overwriteTag(settings.overwriteTag),
          m_maxWaiting(maxWaiting < 1 ? 1 : maxWaiting),
          m_maxHeldFiles(maxHeldFiles < 1 ? filesASinkMayHold(fs) : maxHeldFiles)
    {
    }
    void rename(RenamePlan plan, File* namedFile, RunObserver& report) override;
    void tagWrite(TagWritePlan plan, std::unique_ptr<File> plannedFile,
                  RunObserver& report) override;
    // Reported in its place among the changes that wait.
    void unchanged(const EntryOutcome& outcome, RunObserver& report) override;
    // Journals and carries out every change that waits.
    void flush(RunObserver& report) override;

private:
    struct HeldRename {
        RenamePlan plan;
        std::optional<FileIdentity> file;     // none: nothing to rename was found
        std::shared_ptr<Directory> directory; // the plan's, held with file
    };
    struct HeldTagWrite {
        TagWritePlan plan;
        std::unique_ptr<File> file;
        std::shared_ptr<Directory> directory; // the plan's, for the check before the write
    };
    using Change = std::variant<HeldRename, HeldTagWrite, EntryOutcome>;

    void hold(Change change, RunObserver& report);
    // The directory at path, held open for a change that holds `files` files open besides
    // (shared with the change before it when that is of the same directory); commits what
    // waits first when the batch would hold too many.
    std::shared_ptr<Directory> holdDirectory(std::string path, std::size_t files,
                                             RunObserver& report);
    void carryOut(HeldRename& held, RunObserver& report);
    // Carries out the batch committed last and commits the changes that wait.
    void commitWaiting(RunObserver& report);
    // Journals the changes that wait, syncing them in the background; they are carried out by
    // carryOutSynced once the sync is done.
    void commitPending();
    // Waits for the sync of the batch committed last and carries that batch out.
    void carryOutSynced(RunObserver& report);
    // Runs step; when it raises, every change held is dropped, and the exception goes on.
    template <typename Step> void dropAllOnFailure(Step step);

    JournalBatches& m_journal;
    FileSystem& m_fs;
    RenameMemory m_renames;
    bool m_overwriteTag;
    std::size_t m_maxWaiting;
    std::size_t m_maxHeldFiles;
    std::size_t m_heldFiles = 0; // files and directories held by m_pending
    // The directory of the last change in m_pending that holds one, and its path.
    std::shared_ptr<Directory> m_directory;
    std::string m_directoryPath;
    std::vector<Change> m_pending; // not journaled yet
    std::vector<Change> m_synced;  // journaled, their sync under way or done
    // What the tag writes of m_pending and of m_synced leave.
    HeldTagWrites m_pendingTags;
    HeldTagWrites m_syncedTags;
};

} // namespace veltrano::cli
