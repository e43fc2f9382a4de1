#include "cli/sinks.h"

#include "cli/platform/file_identity.h"
#include "engine/platform/filesystem.h"
#include "path_separator.h"

namespace veltrano::cli {

void DryRunSink::rename(RenamePlan& plan)
{
    m_report.rename(plan, 0);
}

void DryRunSink::tagWrite(TagWritePlan& plan, File&)
{
    const DirectoryId file = plan.identity;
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

void ReportingSink::rename(RenamePlan& plan)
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

void ReportingSink::tagWrite(TagWritePlan& plan, File& plannedFile)
{
    report(plan, applyTagWrite(plan, plannedFile), m_report);
}

void ReportingSink::passedOver(const std::string& path, PassedOverReason reason, int osError)
{
    m_report.passedOver(path, reason, osError);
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
        flush();
}

void JournalingSink::rename(RenamePlan& plan)
{
    hold(plan);
}

void JournalingSink::tagWrite(TagWritePlan& plan, File&)
{
    hold(std::move(plan));
}

void JournalingSink::passedOver(const std::string& path, PassedOverReason reason, int osError)
{
    hold(PassedOverFile{path, reason, osError});
}

void JournalingSink::flush()
{
    if (m_pending.empty())
        return;
    // Taken out first: whatever fails below, nothing of this batch is carried out twice.
    std::vector<Change> batch = std::move(m_pending);
    m_pending.clear();

    std::vector<JournalEntry> records;
    records.reserve(batch.size());
    for (const Change& change : batch) {
        if (const auto* rename = std::get_if<RenamePlan>(&change)) {
            if (rename->collision != RenamePlan::Collision::None)
                continue;
            // A file that is gone cannot be renamed; its rename fails below and is reported.
            const auto file = fileIdentity(rename->directory + kPathSeparator + rename->from);
            if (file)
                records.push_back(
                    JournalRename{rename->directory, rename->from, rename->to, *file});
        } else if (const auto* tag = std::get_if<TagWritePlan>(&change)) {
            records.push_back(JournalTagWrite{tag->path, tag->oldSize, tag->append, tag->newBlock,
                                              tag->oldBlock});
        }
    }
    if (!records.empty())
        m_journal.commit(records);

    for (Change& change : batch) {
        if (auto* rename = std::get_if<RenamePlan>(&change)) {
            PlaceholderJournal placeholders(m_journal, *rename);
            const int error = rename->collision == RenamePlan::Collision::None
                                  ? applyRename(*rename, &placeholders)
                                  : 0;
            m_report.rename(*rename, error);
        } else if (auto* tag = std::get_if<TagWritePlan>(&change)) {
            report(*tag, applyTagWrite(*tag), m_report);
        } else {
            const auto& file = std::get<PassedOverFile>(change);
            m_report.passedOver(file.path, file.reason, file.osError);
        }
    }
}

} // namespace veltrano::cli
