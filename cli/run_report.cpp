/*
 * Turns what happened to an entry into counts and an event handed to the output. Outcomes arrive
 * through one visitor, which picks the method for their kind; that method adjusts the counts,
 * writes its event and then checks for an interrupt, so the line of a finished change is out
 * before the exception leaves. Text problems come earlier, from the codec while tags are
 * converted: some are written at once as errors, others wait as notes, keyed by path, until the
 * tag line of that file takes them. Counts from several reports can be merged before the summary
 * is written.
 */
#include "cli/run_report.h"

#include "cli/events.h"
#include "cli/platform/signals.h"
#include "engine/io_error.h"
#include "path_separator.h"

#include <utility>

namespace veltrano::cli {

// Zero from interruptSignal() means that no signal has been noted. The throw happens on the
// caller's own thread of control, not in the signal handler, so callers place this where no change
// is half done.
void endIfInterrupted()
{
    if (const int signal = interruptSignal())
        throw RunInterrupted(signal);
}

std::uint64_t RunCounts::unchanged() const
{
    // Run and directory errors are also part of errors, so the subtraction leaves the errors of
    // single files and cannot wrap. With 10 files seen, 3 renamed, 2 tagged, 1 collision and 4
    // errors, of which 1 run and 1 directory error, accounted is 8 and 2 files are unchanged.
    const std::uint64_t accounted =
        renamed + tagged + collisions + refusedNames + (errors - runErrors - directoryErrors);
    // The counts are unsigned: without this test, more files accounted for than seen would wrap to
    // a huge number.
    return mp3Seen > accounted ? mp3Seen - accounted : 0;
}

namespace {

// The UTF-8 character that starts at offset, for a message.
std::string characterAt(std::string_view text, std::size_t offset)
{
    if (offset >= text.size())
        return {};
    // A length of 0 falls back to one byte, so that the message still shows what stands at offset.
    const std::size_t length = utf8CharacterLength(text, offset);
    return std::string(text.substr(offset, length == 0 ? 1 : length));
}

} // namespace

RunReport::RunReport(Output& output, const std::string& encoding, TagTextMode mode)
    : m_output(output)
{
    // The callback keeps this report's address. It stays valid because the report owns the codec
    // and cannot be copied.
    m_codec = makeTagCodec(encoding, mode,
                           [this](const std::string& path, const TagTextProblem& problem) {
                               textProblem(path, problem);
                           });
}

// The first three kinds are reported as errors immediately. The last two write nothing here: they
// store a note that tagWrite() later attaches to the file's line.
void RunReport::textProblem(const std::string& path, const TagTextProblem& problem)
{
    const std::string& text = problem.text;
    switch (problem.kind) {
    case TagTextProblem::Kind::TagNotText:
        unconvertible(path, "the tag's text " + quotedText(text) + " is not " + problem.encoding +
                                " text; the file keeps its name");
        return;
    case TagTextProblem::Kind::NameNotUtf8:
        unconvertible(path, "the name is not valid UTF-8 (at byte " +
                                std::to_string(problem.offset) + " of " + quotedText(text) +
                                "); the tag is left as it is");
        return;
    case TagTextProblem::Kind::CannotHold:
        unconvertible(path, "the character " + quotedText(characterAt(text, problem.offset)) +
                                " of " + quotedText(text) + " cannot be written in " +
                                problem.encoding + "; the tag is left as it is");
        return;
    case TagTextProblem::Kind::WrittenInUtf8:
    case TagTextProblem::Kind::WrittenWithout: {
        // The first problem of a path creates an empty note; a second one, as when artist and
        // title both have trouble, is joined to it with "; ".
        std::string& note = m_writtenInUtf8[path];
        if (!note.empty())
            note += "; ";
        // An offset inside the text points at one character to name. An offset at the end means no
        // single character is to blame, so the whole text is quoted.
        if (problem.offset < text.size())
            note += problem.encoding + " cannot hold " +
                    quotedText(characterAt(text, problem.offset)) + " of " + quotedText(text);
        else
            note += problem.encoding + " would read " + quotedText(text) + " back as other text";
        note += problem.kind == TagTextProblem::Kind::WrittenInUtf8
                    ? ": written in UTF-8"
                    : ": written in " + problem.encoding;
        // Two lost pieces a and b add: , "a", "b" left out.
        if (!problem.lost.empty()) {
            note += ", ";
            for (std::size_t k = 0; k < problem.lost.size(); ++k)
                note += (k == 0 ? "" : ", ") + quotedText(problem.lost[k]);
            note += " left out";
        }
        return;
    }
    }
}

// The collision is looked at before osError, which therefore matters only for a plan without one.
void RunReport::rename(const RenamePlan& plan, int osError)
{
    // No count is raised here, which is what makes the file come out as unchanged.
    if (plan.collision == RenamePlan::Collision::FieldsMissing) {
        m_output.write(
            MissingFieldsEvent{plan.directory + kPathSeparator + plan.from, plan.missingFields});
        endIfInterrupted();
        return;
    }
    if (plan.collision == RenamePlan::Collision::NameRefused) {
        ++m_counts.refusedNames;
        m_output.write(
            RefusedNameEvent{plan.directory + kPathSeparator + plan.from, plan.to, plan.rule});
        endIfInterrupted();
        return;
    }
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
    endIfInterrupted();
}

std::string RunReport::tagText(const std::string& bytes) const
{
    // Raw encoding has no codec, so the bytes pass through as they are.
    if (!m_codec)
        return bytes;
    auto text = m_codec->decode(bytes);
    return text ? *text : bytes; // shown as it stands (escaped) when it is not in the encoding
}

void RunReport::tagWrite(const TagWritePlan& plan)
{
    ++m_counts.tagged;
    TagWriteEvent event;
    event.path = plan.path;
    event.id3v1 = plan.writesId3v1;
    event.append = plan.append;
    // The album, year and track the run's format names, as each tag shows them before and after.
    const auto moreOf = [&](const auto& before, const auto& after) {
        std::vector<TagWriteEvent::Field> more;
        // Without a format the list stays empty. Artist and title are skipped because the event
        // has members of their own for them.
        if (m_format)
            for (const FormatField field : m_format->fields())
                if (field != FormatField::Artist && field != FormatField::Title)
                    more.push_back({field, before(field), after(field)});
        return more;
    };
    const auto fieldOf = [](const TagFields& fields) {
        // The inner lambda refers to the plan's own fields, so it must not outlive the plan.
        return [&fields](FormatField field) {
            if (field == FormatField::Track)
                return fields.track ? std::to_string(*fields.track) : std::string();
            return fieldText(fields, field);
        };
    };
    if (plan.id3v2) {
        const TagFields& was = plan.id3v2->oldFields;
        const TagFields& now = plan.id3v2->newFields;
        // The last two flags tell that the tag was not written in place and that the file had no
        // ID3v2 tag before.
        event.id3v2 = {true,
                       was.artist,
                       was.title,
                       now.artist,
                       now.title,
                       moreOf(fieldOf(was), fieldOf(now)),
                       !plan.id3v2->inPlace(),
                       plan.id3v2->oldTag.empty()};
    } else if (plan.keptId3v2) {
        // The leading false marks a tag that was kept: its present text is given and the new text
        // stays empty.
        event.id3v2 = {false, plan.keptId3v2->artist, plan.keptId3v2->title, {}, {}, {}};
        ++m_counts.id3v2NotWritten;
    }
    if (!plan.writesId3v1 && event.id3v2) {
        // The ID3v2 tag is the one written: the line tells its text.
        event.newArtist = event.id3v2->newArtist;
        event.newTitle = event.id3v2->newTitle;
        event.more = event.id3v2->more;
    } else {
        const Id3v1Block before(plan.oldBlock);
        const Id3v1Block after(plan.newBlock);
        // An appended block replaces nothing, so there is no old text to show.
        if (!plan.append) {
            event.oldArtist = tagText(before.artist());
            event.oldTitle = tagText(before.title());
        }
        event.newArtist = tagText(after.artist());
        event.newTitle = tagText(after.title());
        const auto blockField = [&](const Id3v1Block& block) {
            return [&](FormatField field) -> std::string {
                if (field == FormatField::Track) {
                    const auto track = block.track();
                    return track ? std::to_string(*track) : std::string();
                }
                // Only album and year get this far: moreOf() drops artist and title, and track is
                // handled above.
                return tagText(field == FormatField::Album ? block.album() : block.year());
            };
        };
        const auto none = [](FormatField) { return std::string(); };
        event.more = plan.append ? moreOf(none, blockField(after))
                                 : moreOf(blockField(before), blockField(after));
    }
    // The note is removed once used, so that a later write to the same path does not repeat it.
    if (const auto note = m_writtenInUtf8.find(plan.path); note != m_writtenInUtf8.end()) {
        event.note = std::move(note->second);
        m_writtenInUtf8.erase(note);
    }
    m_output.write(event);
    endIfInterrupted();
}

// Dropping the stored note keeps it from turning up on a later tag line for this path.
void RunReport::changedSincePlanning(const std::string& path)
{
    m_writtenInUtf8.erase(path); // its text was never written
    ++m_counts.errors;
    m_output.write(ChangedSincePlanningEvent{path});
    endIfInterrupted();
}

void RunReport::passedOver(const std::string& path, PassedOverReason reason, int osError)
{
    if (reason == PassedOverReason::WouldStopRun)
        ++m_counts.errors;
    m_output.write(SkipEvent{path, reason, osError});
    endIfInterrupted();
}

// Makes no interrupt check, since it also runs inside the codec's callback; the next outcome
// reported makes it. Only the last path is remembered, so reports of one file must follow each
// other to count once: two failing fields give two lines but one error.
void RunReport::unconvertible(const std::string& path, const std::string& message)
{
    // Both fields of one file may fail; the file counts once.
    if (path != m_lastUnconvertible)
        ++m_counts.errors;
    m_lastUnconvertible = path;
    m_output.write(UnconvertibleEvent{path, message});
}

void RunReport::entryFailed(const std::string& path, bool isMusic, const IoError& error)
{
    m_writtenInUtf8.erase(path); // nothing of it is written
    ++m_counts.errors;
    // Counted here as well as in errors, so that unchanged() cancels it out.
    if (!isMusic)
        ++m_counts.directoryErrors;
    m_output.write(EntryErrorEvent{path, error.what(), error.code()});
    endIfInterrupted();
}

void RunReport::outcome(const EntryOutcome& outcome)
{
    // The final else takes whatever kind is left, so a new kind of outcome needs a branch of its
    // own before it.
    std::visit(
        [this](const auto& done) {
            using Done = std::decay_t<decltype(done)>;
            if constexpr (std::is_same_v<Done, RenameDone>)
                rename(done.plan, done.osError);
            else if constexpr (std::is_same_v<Done, TagWriteDone>)
                tagWrite(done.plan);
            else if constexpr (std::is_same_v<Done, ChangedSincePlanning>)
                changedSincePlanning(done.path);
            else if constexpr (std::is_same_v<Done, EntryPassedOver>)
                passedOver(done.path, done.why.reason, done.why.osError);
            else
                entryFailed(done.path, done.isMusic, done.error);
        },
        outcome);
}

// Raises both counters, since unchanged() subtracts one from the other.
void RunReport::runError(const std::string& message)
{
    ++m_counts.errors;
    ++m_counts.runErrors;
    m_output.write(RunErrorEvent{message});
}

RunCounts RunReport::takeCounts()
{
    // Starting again from zero prevents double counting: a worker that counts 5, is taken, then
    // counts 3 more hands over 5 and then 3, for a total of 8. No lock is held here, so the caller
    // must keep counting and taking apart.
    return std::exchange(m_counts, RunCounts{});
}

void RunReport::addCounts(const RunCounts& counts)
{
    // A counter added to RunCounts needs a line here too, or the workers' share of it is lost.
    m_counts.mp3Seen += counts.mp3Seen;
    m_counts.renamed += counts.renamed;
    m_counts.tagged += counts.tagged;
    m_counts.collisions += counts.collisions;
    m_counts.refusedNames += counts.refusedNames;
    m_counts.errors += counts.errors;
    m_counts.runErrors += counts.runErrors;
    m_counts.directoryErrors += counts.directoryErrors;
    m_counts.id3v2NotWritten += counts.id3v2NotWritten;
}

void RunReport::summary(bool dryRun, bool finished, int interrupted)
{
    // The values are matched by position, and errors comes before refusedNames here, unlike in
    // RunCounts. The errors shown include run and directory errors, which unchanged() leaves out.
    m_output.write(RunSummaryEvent{dryRun, finished, m_counts.renamed, m_counts.tagged,
                                   m_counts.unchanged(), m_counts.collisions, m_counts.errors,
                                   m_counts.refusedNames, interrupted, m_counts.id3v2NotWritten});
}

} // namespace veltrano::cli
