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
    const DirectoryId file = plan.file->identity();
    plan.file.reset();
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

void applyAndReport(TagWritePlan& plan, PlanAge age, RunReport& report)
{
    if (applyTagWrite(plan, age) == TagWriteOutcome::Written)
        report.tagWrite(plan);
    else
        report.changedSincePlanning(plan.path);
}

} // namespace

void ReportingSink::tagWrite(TagWritePlan& plan)
{
    applyAndReport(plan, PlanAge::JustMade, m_report);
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

void JournalingSink::rename(RenamePlan& plan)
{
    m_pending.emplace_back(plan);
    if (m_pending.size() >= kMaxWaiting)
        commit();
}

void JournalingSink::tagWrite(TagWritePlan& plan)
{
    if (m_filesWaiting.insert(plan.file->identity()).second) {
        m_pending.emplace_back(std::move(plan));
    } else {
        // Planned before the write under the other name was made, this plan would put its
        // block where that one goes; a plain run would see that block, so do as it does.
        const std::string path = plan.path;
        plan.file.reset();
        commit();
        auto again = planTagWrite(path.substr(path.rfind(kPathSeparator) + 1), path, m_settings);
        if (!again)
            return;
        m_filesWaiting.insert(again->file->identity());
        m_pending.emplace_back(std::move(*again));
    }
    if (++m_openFiles >= m_openFileLimit || m_pending.size() >= kMaxWaiting)
        commit();
}

void JournalingSink::passedOver(const std::string& path, PassedOverReason reason, int osError)
{
    m_pending.emplace_back(PassedOverFile{path, reason, osError});
    if (m_pending.size() >= kMaxWaiting)
        commit();
}

void JournalingSink::commit()
{
    if (m_pending.empty())
        return;
    // Taken out first: whatever fails below, nothing of this batch is carried out twice.
    std::vector<Change> batch = std::move(m_pending);
    m_pending.clear();
    m_filesWaiting.clear();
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
            applyAndReport(*tag, PlanAge::Held, m_report);
        } else {
            const auto& file = std::get<PassedOverFile>(change);
            m_report.passedOver(file.path, file.reason, file.osError);
        }
    }
}

} // namespace veltrano::cli
