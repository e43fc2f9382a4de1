#include "cli/run_report.h"

#include "cli/events.h"

namespace veltrano::cli {

std::uint64_t RunCounts::unchanged() const
{
    const std::uint64_t accounted = renamed + tagged + collisions + (errors - runErrors);
    return mp3Seen > accounted ? mp3Seen - accounted : 0;
}

RunReport::RunReport(Output& output, TagEncoding encoding) : m_output(output)
{
    if (encoding != TagEncoding::Raw)
        m_codec = std::make_unique<IconvCodec>(
            encoding, [this](const std::string& path, const std::string& message) {
                unconvertible(path, message);
            });
}

void RunReport::rename(const RenamePlan& plan, int osError)
{
    RenameEvent event{plan.directory, plan.from, plan.to, RenameEvent::Outcome::Renamed, 0};
    if (plan.collision == RenamePlan::Collision::TargetExists) {
        ++m_counts.collisions;
        event.outcome = RenameEvent::Outcome::TargetExists;
    } else if (plan.collision == RenamePlan::Collision::TakenInRun) {
        ++m_counts.collisions;
        event.outcome = RenameEvent::Outcome::TakenInRun;
    } else if (osError != 0) {
        ++m_counts.errors;
        event.outcome = RenameEvent::Outcome::Failed;
        event.osError = osError;
    } else {
        ++m_counts.renamed;
    }
    m_output.write(event);
}

std::string RunReport::tagText(const std::string& bytes) const
{
    if (!m_codec)
        return bytes;
    auto text = m_codec->decode(bytes);
    return text ? *text : bytes; // shown as it stands (escaped) when it is not in the encoding
}

void RunReport::tagWrite(const TagWritePlan& plan)
{
    ++m_counts.tagged;
    const Id3v1Block after(plan.newBlock);
    TagWriteEvent event;
    event.path = plan.path;
    event.append = plan.append;
    if (!plan.append) {
        const Id3v1Block before(plan.oldBlock);
        event.oldArtist = tagText(before.artist());
        event.oldTitle = tagText(before.title());
    }
    event.newArtist = tagText(after.artist());
    event.newTitle = tagText(after.title());
    m_output.write(event);
}

void RunReport::changedSincePlanning(const std::string& path)
{
    ++m_counts.errors;
    m_output.write(ChangedSincePlanningEvent{path});
}

void RunReport::passedOver(const std::string& path, PassedOverReason reason, int osError)
{
    if (reason == PassedOverReason::WouldStopRun)
        ++m_counts.errors;
    m_output.write(SkipEvent{path, reason, osError});
}

void RunReport::unconvertible(const std::string& path, const std::string& message)
{
    // Both fields of one file may fail; the file counts once.
    if (path != m_lastUnconvertible)
        ++m_counts.errors;
    m_lastUnconvertible = path;
    m_output.write(UnconvertibleEvent{path, message});
}

void RunReport::runError(const std::string& message)
{
    ++m_counts.errors;
    ++m_counts.runErrors;
    m_output.write(RunErrorEvent{message});
}

void RunReport::summary(bool dryRun, bool finished)
{
    m_output.write(RunSummaryEvent{dryRun, finished, m_counts.renamed, m_counts.tagged,
                                   m_counts.unchanged(), m_counts.collisions, m_counts.errors});
}

} // namespace veltrano::cli
