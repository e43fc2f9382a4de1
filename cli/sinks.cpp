#include "cli/sinks.h"

#include "cli/platform/signals.h"
#include "engine/platform/filesystem.h"
#include "path_separator.h"

namespace veltrano::cli {

void DryRunSink::rename(RenamePlan& plan, File*)
{
    // The real rename fails where this user may not change the directory's entries.
    if (plan.collision == RenamePlan::Collision::None && plan.directory != m_refusalDirectory) {
        m_refusalDirectory = plan.directory;
        m_refusal = fileSystem().renameRefusal(plan.directory);
    }
    m_report.rename(plan, plan.collision == RenamePlan::Collision::None ? m_refusal : 0);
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

void DryRunSink::passedOver(const std::string& path, PassedOverReason reason, int osError)
{
    m_report.passedOver(path, reason, osError);
}

void DryRunSink::entryFailed(const std::string& path, bool isMusic, const IoError& error)
{
    m_report.entryFailed(path, isMusic, error);
}

void ReportingSink::rename(RenamePlan& plan, File*)
{
    int error = 0;
    if (plan.collision == RenamePlan::Collision::None) {
        const ChangeInHand change;
        error = applyRename(plan, nullptr, &m_renames);
    }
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
    TagWriteOutcome outcome;
    {
        const ChangeInHand change;
        outcome = applyTagWrite(plan, *plannedFile);
    }
    report(plan, outcome, m_report);
}

void ReportingSink::passedOver(const std::string& path, PassedOverReason reason, int osError)
{
    m_report.passedOver(path, reason, osError);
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

std::shared_ptr<Directory> JournalingSink::holdDirectory(std::string path, std::size_t files)
{
    // The run decides a directory's files one after another, so one directory is opened for
    // many of them.
    const auto handlesNeeded = [&] {
        return files + (m_directory && path == m_directoryPath ? 0 : 1);
    };
    // The batch being synced holds files too: each of the two holds at most half of them (and
    // at least one change).
    if (m_heldFiles > 0 && 2 * (m_heldFiles + handlesNeeded()) > m_maxHeldFiles)
        commitWaiting();
    if (!m_directory || path != m_directoryPath) {
        m_directory = fileSystem().openDirectory(path);
        m_directoryPath = std::move(path);
        ++m_heldFiles;
    }
    m_heldFiles += files;
    return m_directory;
}

void JournalingSink::rename(RenamePlan& plan, File* namedFile)
{
    HeldRename held{plan, std::nullopt, nullptr};
    if (plan.collision == RenamePlan::Collision::None) {
        if (namedFile) {
            held.file = namedFile->identity();
            held.file->fingerprint = contentFingerprint(*namedFile);
        } else {
            // A link, renamed itself: its own identity, not that of the file read through it.
            held.file = fileSystem().identityAt(plan.directory + kPathSeparator + plan.from, true);
        }
        if (held.file)
            held.directory = holdDirectory(plan.directory, 0);
    }
    hold(std::move(held));
}

void JournalingSink::tagWrite(TagWritePlan& plan, std::unique_ptr<File> plannedFile)
{
    auto directory = holdDirectory(directoryOf(plan.path), 1);
    hold(HeldTagWrite{std::move(plan), std::move(plannedFile), std::move(directory)});
}

void JournalingSink::passedOver(const std::string& path, PassedOverReason reason, int osError)
{
    hold(PassedOverFile{path, reason, osError});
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
            carryOut(*heldRename);
        } else if (auto* heldTag = std::get_if<HeldTagWrite>(&change)) {
            TagWriteOutcome outcome;
            {
                const ChangeInHand inHand;
                outcome = applyHeldTagWrite(heldTag->plan, *heldTag->file, *heldTag->directory);
            }
            report(heldTag->plan, outcome, m_report);
        } else if (const auto* file = std::get_if<PassedOverFile>(&change)) {
            m_report.passedOver(file->path, file->reason, file->osError);
        } else {
            const auto& failed = std::get<FailedEntry>(change);
            m_report.entryFailed(failed.path, failed.isMusic, failed.error);
        }
    }
}

void JournalingSink::carryOut(HeldRename& held)
{
    RenamePlan& rename = held.plan;
    if (rename.collision != RenamePlan::Collision::None)
        return m_report.rename(rename, 0);
    // Another program may have put another file (a tagger's copy renamed over it) or a link under
    // the name since the tag was read: only the file recorded is renamed. What the name holds
    // is looked up in the directory held, as the rename is made there.
    const auto now = held.directory ? held.directory->identityAt(rename.from) : std::nullopt;
    if (!now || !held.file || !isSameFile(*now, *held.file) || now->link != held.file->link ||
        now->size != held.file->size)
        return m_report.changedSincePlanning(rename.directory + kPathSeparator + rename.from);
    PlaceholderJournal placeholders(m_journal, rename);
    int error = 0;
    {
        const ChangeInHand inHand;
        error = held.directory->renameNoReplace(rename.from, rename.to, &placeholders,
                                                {&m_renames, rename.volume});
    }
    m_report.rename(rename, error);
}

} // namespace veltrano::cli
