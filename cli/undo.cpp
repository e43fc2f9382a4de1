#include "undo.h"

#include "platform/file_identity.h"
#include "io_error.h"
#include "journal.h"
#include "path_separator.h"
#include "platform/filesystem.h"

#include <map>
#include <optional>
#include <sstream>

namespace veltrano::cli {

namespace {

class Undo {
public:
    Undo(bool dryRun, Output& output) : m_dryRun(dryRun), m_output(output), m_fs(fileSystem()) {}

    void entry(const JournalEntry& entry)
    {
        if (const auto* rename = std::get_if<JournalRename>(&entry))
            undoRename(*rename);
        else
            undoTagWrite(std::get<JournalTagWrite>(entry));
    }

    const UndoCounts& counts() const { return m_counts; }

private:
    // Names as the undo has left them so far: a dry run changes nothing, but a later (older)
    // entry must see the names the earlier ones would have given back.
    std::optional<FileIdentity> fileAt(const std::string& path)
    {
        const auto known = m_names.find(path);
        return known != m_names.end() ? known->second : fileIdentity(path);
    }
    bool anythingAt(const std::string& path)
    {
        const auto known = m_names.find(path);
        return known != m_names.end() ? known->second.has_value() : m_fs.pathExists(path);
    }

    void undoRename(const JournalRename& rename)
    {
        const std::string prefix = rename.directory + kPathSeparator;
        const std::string renamed = prefix + rename.to;
        const std::string original = prefix + rename.from;
        if (fileAt(renamed) != rename.file) {
            if (fileAt(original) == rename.file) {
                ++m_counts.notNeeded; // never renamed, or renamed back already
                return;
            }
            if (!anythingAt(renamed))
                return refuse(renamed, quotedText(renamed) +
                                           " is gone; it cannot be renamed back to " +
                                           quotedText(rename.from));
            return refuse(renamed, quotedText(renamed) + " is another file than the one the run "
                                                         "renamed; it is not renamed back");
        }
        if (anythingAt(original))
            return refuse(renamed, quotedText(original) + " exists again; " + quotedText(renamed) +
                                       " is not renamed back over it");
        if (!m_dryRun) {
            if (const int error = m_fs.renameNoReplace(renamed, original); error != 0)
                return fail(renamed, "rename " + quotedText(renamed) + " to " +
                                         quotedText(rename.from) + ": " + osErrorText(error));
        }
        m_names[renamed] = std::nullopt;
        m_names[original] = rename.file;
        ++m_counts.undone;
        m_output.event("undo rename " + quotedText(renamed) + " -> " + quotedText(rename.from),
                       {{"undo", "rename"},
                        {"directory", jsonText(rename.directory)},
                        {"name", jsonText(rename.to)},
                        {"restored", jsonText(rename.from)}});
    }

    void undoTagWrite(const JournalTagWrite& tag)
    {
        try {
            auto file = m_fs.openReadWrite(tag.path);
            const std::uint64_t size = file->size();
            const std::uint64_t leftSize = tag.oldSize + (tag.append ? id3v1::kBlockSize : 0);
            if (size != leftSize || blockChecksum(lastBlock(*file)) != tag.newBlockChecksum) {
                // Never written (the run ended first), or undone already?
                if (size == tag.oldSize && (tag.append || lastBlock(*file) == tag.oldBlock)) {
                    ++m_counts.notNeeded;
                    return;
                }
                return refuse(tag.path, quotedText(tag.path) +
                                            " changed since the run: it holds neither the tag "
                                            "the run wrote nor the bytes before; left as it is");
            }
            if (!m_dryRun) {
                if (tag.append)
                    file->truncate(tag.oldSize);
                else
                    file->writeAt(tag.oldSize - id3v1::kBlockSize, tag.oldBlock.data(),
                                  tag.oldBlock.size());
                file->close();
            }
        } catch (const IoError& error) {
            return fail(tag.path, error.what());
        }
        ++m_counts.undone;
        m_output.event("undo tag " + quotedText(tag.path) +
                           (tag.append ? ": appended tag cut off" : ": old tag put back"),
                       {{"undo", "tag"},
                        {"path", jsonText(tag.path)},
                        {"mode", tag.append ? "append" : "rewrite"}});
    }

    static Id3v1Bytes blockAt(File& file, std::uint64_t offset)
    {
        Id3v1Bytes bytes;
        file.readAt(offset, bytes.data(), bytes.size());
        return bytes;
    }
    static Id3v1Bytes lastBlock(File& file)
    {
        if (file.size() < id3v1::kBlockSize)
            return {};
        return blockAt(file, file.size() - id3v1::kBlockSize);
    }

    void refuse(const std::string& path, const std::string& message)
    {
        ++m_counts.refused;
        m_output.problem(
            "refused: " + message,
            {{"problem", "refused"}, {"path", jsonText(path)}, {"message", jsonText(message)}});
    }
    void fail(const std::string& path, const std::string& message)
    {
        ++m_counts.errors;
        m_output.problem(
            message,
            {{"problem", "error"}, {"path", jsonText(path)}, {"message", jsonText(message)}});
    }

    bool m_dryRun;
    Output& m_output;
    FileSystem& m_fs;
    UndoCounts m_counts;
    std::map<std::string, std::optional<FileIdentity>> m_names;
};

} // namespace

UndoCounts undoJournal(const std::string& journalPath, bool dryRun, Output& output)
{
    const JournalContents journal = readJournal(journalPath);
    if (journal.tornTail)
        output.note("the journal's last batch is incomplete (the run was cut short while "
                    "writing it); none of its changes was made, so it is left out");
    Undo undo(dryRun, output);
    for (auto entry = journal.entries.rbegin(); entry != journal.entries.rend(); ++entry)
        undo.entry(*entry);
    return undo.counts();
}

} // namespace veltrano::cli
