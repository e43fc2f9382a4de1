#include "run_report.h"

#include "io_error.h"
#include "path_separator.h"
#include "tag_encoding.h"

#include <sstream>

namespace veltrano::cli {

namespace {

const char* collisionName(RenamePlan::Collision collision)
{
    switch (collision) {
    case RenamePlan::Collision::None:
        break;
    case RenamePlan::Collision::TargetExists:
        return "target-exists";
    case RenamePlan::Collision::TakenInRun:
        return "taken-in-run";
    }
    return nullptr;
}

} // namespace

std::uint64_t RunCounts::unchanged() const
{
    const std::uint64_t accounted = renamed + tagged + collisions + (errors - runErrors);
    return mp3Seen > accounted ? mp3Seen - accounted : 0;
}

void RunReport::rename(const RenamePlan& plan, int osError)
{
    const char* status = "ok";
    std::string note;
    if (plan.collision == RenamePlan::Collision::TargetExists) {
        ++m_counts.collisions;
        status = collisionName(plan.collision);
        note = " [collision: a file of that name exists; keeps its name]";
    } else if (plan.collision == RenamePlan::Collision::TakenInRun) {
        ++m_counts.collisions;
        status = collisionName(plan.collision);
        note = " [collision: an earlier file of this run gets that name; keeps its name]";
    } else if (osError != 0) {
        ++m_counts.errors;
        status = "failed";
        note = " [failed: " + osErrorText(osError) + "; keeps its name]";
    } else {
        ++m_counts.renamed;
    }
    if (!m_output.json()) {
        m_output.event("rename " + quotedText(plan.directory + kPathSeparator + plan.from) +
                           " -> " + quotedText(plan.to) + note,
                       {});
        return;
    }
    nlohmann::ordered_json object = {{"change", "rename"}};
    addJsonText(object, "directory", plan.directory);
    addJsonText(object, "from", plan.from);
    addJsonText(object, "to", plan.to);
    object["status"] = status;
    if (osError != 0 && plan.collision == RenamePlan::Collision::None)
        object["error"] = osErrorText(osError);
    m_output.event({}, object);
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
    const Id3v1Block before(plan.oldBlock);
    const Id3v1Block after(plan.newBlock);
    const std::string newArtist = tagText(after.artist());
    const std::string newTitle = tagText(after.title());
    std::string oldArtist;
    std::string oldTitle;
    if (!plan.append) {
        oldArtist = tagText(before.artist());
        oldTitle = tagText(before.title());
    }
    if (!m_output.json()) {
        std::string text = "tag " + quotedText(plan.path) + ": ";
        text += plan.append ? "no tag"
                            : "artist " + quotedText(oldArtist) + " title " + quotedText(oldTitle);
        text += " -> artist " + quotedText(newArtist) + " title " + quotedText(newTitle) +
                (plan.append ? " (appended)" : " (rewritten)");
        m_output.event(text, {});
        return;
    }
    const auto fields = [](const std::string& artist, const std::string& title) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        addJsonText(object, "artist", artist);
        addJsonText(object, "title", title);
        return object;
    };
    nlohmann::ordered_json object = {{"change", "tag"}};
    addJsonText(object, "path", plan.path);
    object["mode"] = plan.append ? "append" : "rewrite";
    if (plan.append)
        object["old"] = nullptr;
    else
        object["old"] = fields(oldArtist, oldTitle);
    object["new"] = fields(newArtist, newTitle);
    m_output.event({}, object);
}

void RunReport::changedSincePlanning(const std::string& path)
{
    ++m_counts.errors;
    m_output.problem(quotedText(path) +
                         ": changed since it was planned (another program wrote to it); left alone",
                     withJsonTexts({{"problem", "changed-since-planning"}}, {{"path", path}}));
}

void RunReport::passedOver(const std::string& path, PassedOverReason reason, int osError)
{
    const char* name = "cannot-open";
    std::string note;
    const std::string error = osError != 0 ? osErrorText(osError) : std::string("unknown error");
    switch (reason) {
    case PassedOverReason::SymbolicLink:
        name = "symbolic-link";
        note = "a symbolic link, not written";
        break;
    case PassedOverReason::CannotOpen:
        note = "cannot be opened: " + error + "; keeps its name";
        break;
    case PassedOverReason::NotRegularFile:
        name = "not-regular-file";
        note = "not a regular file; keeps its name";
        break;
    case PassedOverReason::WouldStopRun:
        ++m_counts.errors;
        name = "would-stop-run";
        note = "would stop the run: cannot open for writing: " + error;
        break;
    }
    if (!m_output.json()) {
        m_output.event("skip " + quotedText(path) + " [" + note + "]", {});
        return;
    }
    nlohmann::ordered_json object = {{"change", "skip"}};
    addJsonText(object, "path", path);
    object["reason"] = name;
    if (osError != 0 && reason != PassedOverReason::SymbolicLink)
        object["error"] = osErrorText(osError);
    m_output.event({}, object);
}

void RunReport::unconvertible(const std::string& path, const std::string& message)
{
    // Both fields of one file may fail; the file counts once.
    if (path != m_lastUnconvertible)
        ++m_counts.errors;
    m_lastUnconvertible = path;
    m_output.problem(
        quotedText(path) + ": " + message,
        withJsonTexts({{"problem", "encoding"}}, {{"path", path}, {"message", message}}));
}

void RunReport::runError(const std::string& message)
{
    ++m_counts.errors;
    ++m_counts.runErrors;
    m_output.note(message);
}

void RunReport::summary(bool dryRun, bool finished)
{
    if (m_output.json()) {
        m_output.event({}, {{"summary",
                             {{"dry_run", dryRun},
                              {"finished", finished},
                              {"renamed", m_counts.renamed},
                              {"tagged", m_counts.tagged},
                              {"unchanged", m_counts.unchanged()},
                              {"collisions", m_counts.collisions},
                              {"errors", m_counts.errors}}}});
        return;
    }
    std::ostringstream text;
    text << (dryRun ? "dry run, nothing changed: would rename " : "renamed ") << m_counts.renamed
         << (dryRun ? ", would tag " : ", tagged ") << m_counts.tagged << ", unchanged "
         << m_counts.unchanged() << ", collisions " << m_counts.collisions << ", errors "
         << m_counts.errors << (finished ? "" : " (the run was cut short)");
    m_output.note(text.str());
}

} // namespace veltrano::cli
