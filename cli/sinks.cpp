#include "sinks.h"

#include "path_separator.h"
#include "platform/file_identity.h"
#include "platform/filesystem.h"

namespace veltrano::cli {

void DryRunSink::rename(RenamePlan& plan)
{
    m_report.rename(plan, 0);
}

void DryRunSink::tagWrite(TagWritePlan& plan)
{
    plan.file.reset();
    m_report.tagWrite(plan);
}

void ReportingSink::rename(RenamePlan& plan)
{
    const int error = plan.collision == RenamePlan::Collision::None ? applyRename(plan) : 0;
    m_report.rename(plan, error);
}

void ReportingSink::tagWrite(TagWritePlan& plan)
{
    applyTagWrite(plan);
    m_report.tagWrite(plan);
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

void JournalingSink::rename(RenamePlan& plan)
{
    m_pending.emplace_back(plan);
    if (m_pending.size() >= kMaxWaiting)
        commit();
}

void JournalingSink::tagWrite(TagWritePlan& plan)
{
    m_pending.emplace_back(std::move(plan));
    if (++m_openFiles >= m_openFileLimit || m_pending.size() >= kMaxWaiting)
        commit();
}

void JournalingSink::commit()
{
    if (m_pending.empty())
        return;
    // Taken out first: whatever fails below, nothing of this batch is carried out twice.
    std::vector<Change> batch = std::move(m_pending);
    m_pending.clear();
    m_openFiles = 0;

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
        } else {
            const auto& tag = std::get<TagWritePlan>(change);
            records.push_back(
                JournalTagWrite{tag.path, tag.oldSize, tag.append, tag.newBlock, tag.oldBlock});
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
        } else {
            auto& tag = std::get<TagWritePlan>(change);
            applyTagWrite(tag);
            m_report.tagWrite(tag);
        }
    }
}

} // namespace veltrano::cli
