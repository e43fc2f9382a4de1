#include "cli/sinks.h"

#include "engine/platform/filesystem.h"
#include "path_separator.h"

namespace veltrano::cli {

void DryRunSink::rename(RenamePlan& plan, File*)
{
    m_report.rename(plan, 0);
}

void DryRunSink::tagWrite(TagWritePlan& plan, std::unique_ptr<File>)
{
    const FileIdentity& file = plan.identity;
    const auto earlier = m_tagged.find(file);
    if (earlier != m_tagged.end()) {
        // The real run plans this name after the earlier one has its block. The new block
        // stays as planned: both are built on the same album and year, with this name's text.
        if (!m_settings.overwriteTag)
            return;
        plan.append = false;
        plan.oldSize = earlier->second.size;
        plan.oldBlock = earlier->second.block;
    }
    m_tagged[file] = {plan.append ? plan.oldSize + id3v1::kBlockSize : plan.oldSize, plan.newBlock};
    m_report.tagWrite(plan);
}

void DryRunSink::passedOver(const std::string& path, const PassedOver& passed)
{
    m_report.passedOver(path, passed);
}

void DryRunSink::entryFailed(const std::string& path, bool isMusic, const IoError& error)
{
    m_report.entryFailed(path, isMusic, error);
}

void ReportingSink::rename(RenamePlan& plan, File*)
{
    const int error = plan.collision == RenamePlan::Collision::None ? applyRename(plan) : 0;
    m_report.rename(plan, error);
}

namespace {

void report(const TagWritePlan& plan, TagWriteOutcome outcome, RunReport& report)
{
    if (outcome == TagWriteOutcome::Written)
        report.tagWrite(plan);
    else
        report.changedSincePlanning(plan.path);
}

} // namespace

void ReportingSink::tagWrite(TagWritePlan& plan, std::unique_ptr<File> plannedFile)
{
    report(plan, applyTagWrite(plan, *plannedFile), m_report);
}

void ReportingSink::passedOver(const std::string& path, const PassedOver& passed)
{
    m_report.passedOver(path, passed);
}

void ReportingSink::entryFailed(const std::string& path, bool isMusic, const IoError& error)
{
    m_report.entryFailed(path, isMusic, error);
}

namespace {

// Journals a placeholder, in a synced batch of its own, before the rename creates it.
class PlaceholderJournal final : public RenameObserver {
public:
    PlaceholderJournal(JournalWriter& journal, const RenamePlan& plan)
        : m_journal(journal), m_plan(plan)
    {
    }
    void beforePlaceholder(const std::string&) override
    {
        m_journal.commit({JournalPlaceholder{m_plan.directory, m_plan.from, m_plan.to}});
    }

private:
    JournalWriter& m_journal;
    const RenamePlan& m_plan;
};

} // namespace

void JournalingSink::hold(Change change)
{
    m_pending.push_back(std::move(change));
    if (m_pending.size() >= m_maxWaiting)
        commitWaiting();
}

void JournalingSink::commitWaiting()
{
    dropAllOnFailure([this] {
        carryOutSynced();
        commitPending();
    });
}

void JournalingSink::rename(RenamePlan& plan, File* namedFile)
{
    HeldRename held{plan, std::nullopt};
    if (plan.collision == RenamePlan::Collision::None) {
        if (namedFile) {
            held.file = namedFile->identity();
            held.file->fingerprint = contentFingerprint(*namedFile);
        } else {
            // A link, renamed itself: its own identity, not that of the file read through it.
            held.file = fileSystem().identityAt(plan.directory + kPathSeparator + plan.from, true);
        }
    }
    hold(std::move(held));
}

void JournalingSink::tagWrite(TagWritePlan& plan, std::unique_ptr<File> plannedFile)
{
    // The run decides a directory's files one after another, so one directory is opened for
    // many of them.
    std::string directory = directoryOf(plan.path);
    const auto handlesNeeded = [&] {
        return m_directory && directory == m_directoryPath ? 1u : 2u;
    };
    // The batch being synced holds files too: each of the two holds at most half of them (and
    // at least one tag write).
    if (m_heldFiles > 0 && 2 * (m_heldFiles + handlesNeeded()) > m_maxHeldFiles)
        commitWaiting();
    if (handlesNeeded() == 2) {
        m_directory = fileSystem().openDirectory(directory);
        m_directoryPath = std::move(directory);
        ++m_heldFiles;
    }
    ++m_heldFiles;
    hold(HeldTagWrite{std::move(plan), std::move(plannedFile), m_directory});
}

void JournalingSink::passedOver(const std::string& path, const PassedOver& passed)
{
    hold(PassedOverFile{path, passed});
}

void JournalingSink::entryFailed(const std::string& path, bool isMusic, const IoError& error)
{
    hold(FailedEntry{path, isMusic, error});
}

void JournalingSink::flush()
{
    dropAllOnFailure([this] {
        carryOutSynced();
        commitPending();
        carryOutSynced();
    });
}

template <typename Step> void JournalingSink::dropAllOnFailure(Step step)
{
    try {
        step();
    } catch (...) {
        m_pending.clear();
        m_synced.clear();
        m_heldFiles = 0;
        m_directory.reset();
        throw;
    }
}

void JournalingSink::commitPending()
{
    std::vector<JournalEntry> records;
    records.reserve(m_pending.size());
    for (const Change& change : m_pending) {
        if (const auto* heldRename = std::get_if<HeldRename>(&change)) {
            // A file that is gone cannot be renamed; its rename fails below and is reported.
            const RenamePlan& rename = heldRename->plan;
            if (heldRename->file)
                records.push_back(
                    JournalRename{rename.directory, rename.from, rename.to, *heldRename->file});
        } else if (const auto* heldTag = std::get_if<HeldTagWrite>(&change)) {
            const TagWritePlan& tag = heldTag->plan;
            records.push_back(
                JournalTagWrite{tag.path, tag.oldSize, tag.append, tag.newBlock, tag.oldBlock});
        }
    }
    if (!records.empty())
        m_journal.commitInBackground(std::move(records));
    m_synced = std::move(m_pending);
    m_pending.clear();
    m_heldFiles = 0;
    m_directory.reset();
}

void JournalingSink::carryOutSynced()
{
    if (m_synced.empty())
        return;
    m_journal.awaitSync();
    // Taken out first: whatever fails below, nothing of this batch is carried out twice.
    std::vector<Change> batch = std::move(m_synced);
    m_synced.clear();
    for (Change& change : batch) {
        if (auto* heldRename = std::get_if<HeldRename>(&change)) {
            RenamePlan& rename = heldRename->plan;
            PlaceholderJournal placeholders(m_journal, rename);
            const int error = rename.collision == RenamePlan::Collision::None
                                  ? applyRename(rename, &placeholders)
                                  : 0;
            m_report.rename(rename, error);
        } else if (auto* heldTag = std::get_if<HeldTagWrite>(&change)) {
            report(heldTag->plan,
                   applyHeldTagWrite(heldTag->plan, *heldTag->file, *heldTag->directory), m_report);
        } else if (const auto* file = std::get_if<PassedOverFile>(&change)) {
            m_report.passedOver(file->path, file->passed);
        } else {
            const auto& failed = std::get<FailedEntry>(change);
            m_report.entryFailed(failed.path, failed.isMusic, failed.error);
        }
    }
}

} // namespace veltrano::cli
