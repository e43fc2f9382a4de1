#pragma once

// The three ways the command line carries out what a run decides: not at all (a dry run, which
// only reports), at once (a plain run), or journaled (a batch of changes recorded and synced
// to the journal before any of them is made).

#include "cli/journal.h"
#include "cli/run_report.h"
#include "engine/directory_run.h"
#include "engine/io_error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace veltrano::cli {

// Reports every change as the run decides it and makes none. The plans' collision marks come
// from the run itself, and a rename in a directory this user may not change is reported as
// failing with the error the real rename meets (FileSystem::renameRefusal), so the report is
// what a real run on the same tree does. A tag write for
// a file that an earlier name of it (a hard link) would already have tagged is reported as the
// real run decides it on the block that earlier write leaves: left alone unless OverwriteTag
// is on, else a rewrite of that block. The run is
// given RunSettings::preview, so that no file is opened for writing; settings are the run's.
class DryRunSink final : public ChangeSink {
public:
    DryRunSink(const RunSettings& settings, RunReport& report)
        : m_settings(settings), m_report(report)
    {
    }
    void rename(RenamePlan& plan, File* namedFile) override;
    void tagWrite(TagWritePlan& plan, std::unique_ptr<File> plannedFile) override;
    void passedOver(const std::string& path, PassedOverReason reason, int osError) override;
    void entryFailed(const std::string& path, bool isMusic, const IoError& error) override;

private:
    // What a real run would have left at a file's end: its size and its last block.
    struct WouldLeave {
        std::uint64_t size = 0;
        Id3v1Bytes block{};
    };

    const RunSettings m_settings;
    RunReport& m_report;
    std::unordered_map<FileIdentity, WouldLeave, SameFileHash, SameFileEqual> m_tagged;
    // The directory of the last rename asked about, and what renameRefusal said of it.
    std::string m_refusalDirectory;
    int m_refusal = 0;
};

// Makes every change at once and reports it.
class ReportingSink final : public ChangeSink {
public:
    explicit ReportingSink(RunReport& report) : m_report(report) {}
    void rename(RenamePlan& plan, File* namedFile) override;
    void tagWrite(TagWritePlan& plan, std::unique_ptr<File> plannedFile) override;
    void passedOver(const std::string& path, PassedOverReason reason, int osError) override;
    void entryFailed(const std::string& path, bool isMusic, const IoError& error) override;

private:
    RunReport& m_report;
    RenameMemory m_renames;
};

// Holds changes back, writes their undo records to the journal as one synced batch, then makes
// and reports them in the run's order. It defers across directories (see ChangeSink; the
// command line makes the run's paths absolute), so a batch may span many directories and take
// one sync: a batch is committed when maxWaiting changes wait, when half of maxHeldFiles tag
// writes wait (each holds its file open), when the run flushes the sink (a tag write for a second
// name of a file held already) and when the owner flushes it after the run. A committed batch is
// synced while the run goes on deciding the next one, and carried out before that one is
// committed: the run does not wait for the disk, and the two batches together hold at most
// maxHeldFiles files open. A rename records the identity of its file as it is decided, through
// the file the run read, and holds its directory open (one for all the changes of a directory
// that follow each other). Each held tag write is carried out as applyHeldTagWrite does, so a
// file changed since its plan was made is left alone and reported. A held rename is carried out
// in the directory it holds, never through its path again, and only while its old name still
// names the file recorded (same file, kind and size); otherwise the file is left alone and
// reported as changed since it was planned. A failed change, and a failed write or sync of the
// journal, raises, and every change still held is dropped.
class JournalingSink final : public ChangeSink {
public:
    static constexpr std::size_t kMaxWaiting = 32768;

    JournalingSink(JournalWriter& journal, RunReport& report, std::size_t maxWaiting = kMaxWaiting,
                   std::size_t maxHeldFiles = filesASinkMayHold())
        : m_journal(journal), m_report(report), m_maxWaiting(maxWaiting < 1 ? 1 : maxWaiting),
          m_maxHeldFiles(maxHeldFiles < 1 ? 1 : maxHeldFiles)
    {
    }
    void rename(RenamePlan& plan, File* namedFile) override;
    void tagWrite(TagWritePlan& plan, std::unique_ptr<File> plannedFile) override;
    // Journals and carries out every change that waits.
    void flush() override;
    bool defersAcrossDirectories() const override { return true; }
    // Reported in its place among the changes that wait.
    void passedOver(const std::string& path, PassedOverReason reason, int osError) override;
    // Reported in its place too.
    void entryFailed(const std::string& path, bool isMusic, const IoError& error) override;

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
    struct PassedOverFile {
        std::string path;
        PassedOverReason reason;
        int osError;
    };
    struct FailedEntry {
        std::string path;
        bool isMusic;
        IoError error;
    };
    using Change = std::variant<HeldRename, HeldTagWrite, PassedOverFile, FailedEntry>;

    void hold(Change change);
    // The directory at path, held open for a change that holds `files` files open besides
    // (shared with the change before it when that is of the same directory); commits what
    // waits first when the batch would hold too many.
    std::shared_ptr<Directory> holdDirectory(std::string path, std::size_t files);
    void carryOut(HeldRename& held);
    // Carries out the batch committed last and commits the changes that wait.
    void commitWaiting();
    // Journals the changes that wait, syncing them in the background; they are carried out by
    // carryOutSynced once the sync is done.
    void commitPending();
    // Waits for the sync of the batch committed last and carries that batch out.
    void carryOutSynced();
    // Runs step; when it raises, every change held is dropped, and the exception goes on.
    template <typename Step> void dropAllOnFailure(Step step);

    JournalWriter& m_journal;
    RunReport& m_report;
    RenameMemory m_renames;
    std::size_t m_maxWaiting;
    std::size_t m_maxHeldFiles;
    std::size_t m_heldFiles = 0; // files and directories held by m_pending
    // The directory of the last change in m_pending that holds one, and its path.
    std::shared_ptr<Directory> m_directory;
    std::string m_directoryPath;
    std::vector<Change> m_pending; // not journaled yet
    std::vector<Change> m_synced;  // journaled, their sync under way or done
};

} // namespace veltrano::cli
