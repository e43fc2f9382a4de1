#include "cli/sinks.h"

#include "cli/platform/signals.h"
#include "engine/platform/filesystem.h"
#include "engine/text.h"
#include "path_separator.h"

namespace veltrano::cli {

void DryRunSink::rename(RenamePlan plan, File*, RunObserver& report)
{
    // The real rename fails where this user may not change the directory's entries.
    if (plan.collision == RenamePlan::Collision::None && plan.directory != m_refusalDirectory) {
        m_refusalDirectory = plan.directory;
        m_refusal = m_fs.renameRefusal(plan.directory);
    }
    const int error = plan.collision == RenamePlan::Collision::None ? m_refusal : 0;
    report.outcome(RenameDone{std::move(plan), error});
}

void DryRunSink::tagWrite(TagWritePlan plan, std::unique_ptr<File>, RunObserver& report)
{
    if (!m_tagged.rebase(plan, m_settings.overwriteTag))
        return;
    m_tagged.hold(plan);
    report.outcome(TagWriteDone{std::move(plan)});
}

void PlainRunSink::carryOut(const std::function<void()>& change)
{
    const ChangeInHand inHand;
    change();
}

namespace {

// Journals a placeholder, in a synced batch of its own, before the rename creates it.
class PlaceholderJournal final : public RenameObserver {
public:
    PlaceholderJournal(JournalBatches& journal, const RenamePlan& plan)
        : m_journal(journal), m_plan(plan)
    {
    }
    void beforePlaceholder(const std::string&) override
    {
        m_journal.commit({JournalPlaceholder{m_plan.directory, m_plan.from, m_plan.to}});
    }

private:
    JournalBatches& m_journal;
    const RenamePlan& m_plan;
};

} // namespace

void JournalingSink::hold(Change change, RunObserver& report)
{
    m_pending.push_back(std::move(change));
    if (m_pending.size() >= m_maxWaiting)
        commitWaiting(report);
}

void JournalingSink::commitWaiting(RunObserver& report)
{
    dropAllOnFailure([&] {
        carryOutSynced(report);
        commitPending();
    });
}

std::shared_ptr<Directory> JournalingSink::holdDirectory(std::string path, std::size_t files,
                                                         RunObserver& report)
{
    // The run decides a directory's files one after another, so one directory is opened for
    // many of them.
    const auto handlesNeeded = [&] {
        return files + (m_directory && path == m_directoryPath ? 0 : 1);
    };
    // The batch being synced holds files too: each of the two holds at most half of them (and
    // at least one change).
    if (m_heldFiles > 0 && 2 * (m_heldFiles + handlesNeeded()) > m_maxHeldFiles)
        commitWaiting(report);
    if (!m_directory || path != m_directoryPath) {
        m_directory = m_fs.openDirectory(path);
        m_directoryPath = std::move(path);
        ++m_heldFiles;
    }
    m_heldFiles += files;
    return m_directory;
}

void JournalingSink::rename(RenamePlan plan, File* namedFile, RunObserver& report)
{
    HeldRename held{std::move(plan), std::nullopt, nullptr};
    const RenamePlan& rename = held.plan;
    if (rename.collision == RenamePlan::Collision::None) {
        if (namedFile) {
            held.file = namedFile->identity();
            held.file->fingerprint = contentFingerprint(*namedFile);
        } else {
            // A link, renamed itself: its own identity, not that of the file read through it.
            held.file = m_fs.identityAt(rename.directory + kPathSeparator + rename.from, true);
        }
        if (held.file)
            held.directory = holdDirectory(rename.directory, 0, report);
    }
    hold(std::move(held), report);
}

void JournalingSink::tagWrite(TagWritePlan plan, std::unique_ptr<File> plannedFile,
                              RunObserver& report)
{
    // Another name of this file may have a write held: this one is planned on what that leaves.
    HeldTagWrites& earlier = m_pendingTags.holds(plan.identity) ? m_pendingTags : m_syncedTags;
    if (!earlier.rebase(plan, m_overwriteTag))
        return;
    auto directory = holdDirectory(directoryOf(plan.path), 1, report);
    m_pendingTags.hold(plan);
    hold(HeldTagWrite{std::move(plan), std::move(plannedFile), std::move(directory)}, report);
}

void JournalingSink::unchanged(const EntryOutcome& outcome, RunObserver& report)
{
    hold(outcome, report);
}

void JournalingSink::flush(RunObserver& report)
{
    dropAllOnFailure([&] {
        carryOutSynced(report);
        commitPending();
        carryOutSynced(report);
    });
}

template <typename Step> void JournalingSink::dropAllOnFailure(Step step)
{
    try {
        step();
    } catch (...) {
        m_pending.clear();
        m_synced.clear();
        m_pendingTags.clear();
        m_syncedTags.clear();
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
            if (tag.id3v2 && !tag.id3v2->inPlace()) {
                // One record for the whole file written anew, its ID3v1 block with it.
                const auto bytesOf = [](const Id3v1Bytes& block) {
                    return std::string(reinterpret_cast<const char*>(block.data()), block.size());
                };
                const std::string oldEnd =
                    tag.writesId3v1 && !tag.append ? bytesOf(tag.oldBlock) : std::string();
                const std::string newEnd = tag.writesId3v1 ? bytesOf(tag.newBlock) : std::string();
                records.push_back(JournalId3v2Write{
                    tag.path, tag.oldSize, fnv1a(tag.id3v2->newTag), tag.id3v2->oldTag, true,
                    tag.oldSize - tag.id3v2->oldTag.size() + tag.id3v2->newTag.size() -
                        oldEnd.size() + newEnd.size(),
                    oldEnd, newEnd, tag.id3v2->beside});
                continue;
            }
            if (tag.id3v2)
                records.push_back(JournalId3v2Write{tag.path, tag.oldSize, fnv1a(tag.id3v2->newTag),
                                                    tag.id3v2->oldTag});
            if (tag.writesId3v1)
                records.push_back(
                    JournalTagWrite{tag.path, tag.oldSize, tag.append, tag.newBlock, tag.oldBlock});
        }
    }
    if (!records.empty())
        m_journal.commitInBackground(std::move(records));
    m_synced = std::move(m_pending);
    m_pending.clear();
    m_syncedTags = std::move(m_pendingTags);
    m_pendingTags.clear();
    m_heldFiles = 0;
    m_directory.reset();
}

void JournalingSink::carryOutSynced(RunObserver& report)
{
    if (m_synced.empty())
        return;
    m_journal.awaitSync();
    // Taken out first: whatever fails below, nothing of this batch is carried out twice.
    std::vector<Change> batch = std::move(m_synced);
    m_synced.clear();
    m_syncedTags.clear();
    for (Change& change : batch) {
        if (auto* heldRename = std::get_if<HeldRename>(&change)) {
            carryOut(*heldRename, report);
        } else if (auto* heldTag = std::get_if<HeldTagWrite>(&change)) {
            TagWriteOutcome outcome;
            {
                const ChangeInHand inHand;
                outcome =
                    applyHeldTagWrite(heldTag->plan, *heldTag->file, *heldTag->directory, m_fs);
            }
            if (outcome == TagWriteOutcome::Written)
                report.outcome(TagWriteDone{std::move(heldTag->plan)});
            else
                report.outcome(ChangedSincePlanning{heldTag->plan.path});
        } else {
            report.outcome(std::get<EntryOutcome>(change));
        }
    }
}

void JournalingSink::carryOut(HeldRename& held, RunObserver& report)
{
    RenamePlan& rename = held.plan;
    if (rename.collision != RenamePlan::Collision::None)
        return report.outcome(RenameDone{std::move(rename), 0});
    // Another program may have put another file (a tagger's copy renamed over it) or a link under
    // the name since the tag was read: only the file recorded is renamed. What the name holds
    // is looked up in the directory held, as the rename is made there.
    const auto now = held.directory ? held.directory->identityAt(rename.from) : std::nullopt;
    if (!now || !held.file || !isSameFile(*now, *held.file) || now->link != held.file->link ||
        now->size != held.file->size)
        return report.outcome(
            ChangedSincePlanning{rename.directory + kPathSeparator + rename.from});
    PlaceholderJournal placeholders(m_journal, rename);
    int error = 0;
    {
        const ChangeInHand inHand;
        error = held.directory->renameNoReplace(rename.from, rename.to, &placeholders,
                                                {&m_renames, rename.volume});
    }
    report.outcome(RenameDone{std::move(rename), error});
}

} // namespace veltrano::cli
