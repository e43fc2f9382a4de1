#include "sinks.h"

#include "path_separator.h"
#include "platform/file_identity.h"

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

void applyAndReport(TagWritePlan& plan, RunReport& report)
{
    if (applyTagWrite(plan) == TagWriteOutcome::Written)
        report.tagWrite(plan);
    else
        report.changedSincePlanning(plan.path);
}

} // namespace

void ReportingSink::tagWrite(TagWritePlan& plan)
{
    applyAndReport(plan, m_report);
}

void ReportingSink::passedOver(const std::string& path, PassedOverReason reason, int osError)
{
    m_report.passedOver(path, reason, osError);
}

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
            records.push_back(JournalTagWrite{tag->path, tag->oldSize, tag->append,
                                              blockChecksum(tag->newBlock), tag->oldBlock});
        }
    }
    if (!records.empty())
        m_journal.commit(records);

    for (Change& change : batch) {
        if (auto* rename = std::get_if<RenamePlan>(&change)) {
            const int error =
                rename->collision == RenamePlan::Collision::None ? applyRename(*rename) : 0;
            m_report.rename(*rename, error);
        } else if (auto* tag = std::get_if<TagWritePlan>(&change)) {
            applyAndReport(*tag, m_report);
        } else {
            const auto& file = std::get<PassedOverFile>(change);
            m_report.passedOver(file.path, file.reason, file.osError);
        }
    }
}

} // namespace veltrano::cli
