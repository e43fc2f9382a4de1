#include "cli/undo.h"

#include "cli/journal.h"
#include "cli/run_report.h"
#include "engine/conversions.h"
#include "engine/directory_run.h"
#include "engine/id3v1_block.h"
#include "engine/id3v2_tag.h"
#include "engine/io_error.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/name_key.h"
#include "engine/text.h"
#include "path_separator.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <tuple>

namespace veltrano::cli {

namespace {

// A name a rename of a run can have given or taken: one directory entry, of an MP3 file.
bool isRenamableName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos && isMp3Name(name);
}

// A block as a run writes it: the marker, the tool's signature as comment and no genre; or,
// where a name format names {track}, the same in the ID3v1.1 form with a track.
bool isRunBlock(const Id3v1Bytes& bytes)
{
    Id3v1Block block(bytes);
    block.sign();
    if (block.hasMarker() && block.bytes() == bytes)
        return true;
    const std::uint8_t track = bytes[id3v1::kTrackOffset];
    block = Id3v1Block(bytes);
    block.signWithTrack(track);
    return track != 0 && block.hasMarker() && block.bytes() == bytes;
}

// A C string ends at its first NUL, so the OS would read such a name as another one
// (`important.conf\0a.mp3` as `important.conf`): no run can have met it.
bool holdsNul(const std::string& text)
{
    return text.find('\0') != std::string::npos;
}

// The renamed path of a rename or placeholder record, when one of its names holds a NUL.
template <typename Names> std::optional<std::string> namesHoldingNul(const Names& record)
{
    if (!holdsNul(record.directory) && !holdsNul(record.from) && !holdsNul(record.to))
        return std::nullopt;
    return record.directory + kPathSeparator + record.to;
}

// The path an entry names, when a part of it holds a NUL.
std::optional<std::string> pathHoldingNul(const JournalEntry& entry)
{
    if (const auto* rename = std::get_if<JournalRename>(&entry))
        return namesHoldingNul(*rename);
    if (const auto* placeholder = std::get_if<JournalPlaceholder>(&entry))
        return namesHoldingNul(*placeholder);
    const std::string& path = std::holds_alternative<JournalId3v2Write>(entry)
                                  ? std::get<JournalId3v2Write>(entry).path
                                  : std::get<JournalTagWrite>(entry).path;
    return holdsNul(path) ? std::optional(path) : std::nullopt;
}

// The file of each rename, by its directory and names (the journal's last of each).
using RenamesByNames = std::map<std::tuple<std::string, std::string, std::string>, FileIdentity>;

// The record lines of a whole batch, without the last newline.
std::string_view recordsOf(std::string_view text, const JournalRecords& batch)
{
    return text.substr(batch.begin, batch.end - batch.begin - 1);
}

// Calls each with every record line of the journal's whole batches: oldest first, or newest
// first.
template <typename Each>
void forEachRecord(std::string_view text, const CheckedJournal& journal, Each each)
{
    for (const JournalRecords& batch : journal.batches) {
        std::string_view records = recordsOf(text, batch);
        for (auto newline = records.find('\n'); newline != std::string_view::npos;
             newline = records.find('\n')) {
            each(records.substr(0, newline));
            records.remove_prefix(newline + 1);
        }
        each(records);
    }
}
template <typename Each>
void forEachRecordNewestFirst(std::string_view text, const CheckedJournal& journal, Each each)
{
    for (auto batch = journal.batches.rbegin(); batch != journal.batches.rend(); ++batch) {
        std::string_view records = recordsOf(text, *batch);
        for (auto newline = records.rfind('\n'); newline != std::string_view::npos;
             newline = records.rfind('\n')) {
            each(records.substr(newline + 1));
            records.remove_suffix(records.size() - newline);
        }
        each(records);
    }
}

std::size_t namesHash(const std::string& directory, const std::string& from, const std::string& to)
{
    const std::hash<std::string> hash;
    return hash(directory) ^ (hash(from) * 31) ^ (hash(to) * 1000003);
}

// The renames that the journal's placeholder records were made for. Only those are kept (a
// placeholder is rare), so that undo holds no more of a journal of many renames than its text.
RenamesByNames renamesOfPlaceholders(std::string_view text, const CheckedJournal& journal)
{
    std::vector<std::size_t> wanted; // the placeholders' names, hashed
    forEachRecord(text, journal, [&](std::string_view line) {
        if (line.starts_with("placeholder ")) {
            const auto placeholder = std::get<JournalPlaceholder>(journalRecord(line));
            wanted.push_back(namesHash(placeholder.directory, placeholder.from, placeholder.to));
        }
    });
    RenamesByNames renames;
    if (wanted.empty())
        return renames;
    std::sort(wanted.begin(), wanted.end());
    forEachRecord(text, journal, [&](std::string_view line) {
        if (!line.starts_with("rename "))
            return;
        auto rename = std::get<JournalRename>(journalRecord(line));
        if (std::binary_search(wanted.begin(), wanted.end(),
                               namesHash(rename.directory, rename.from, rename.to)))
            renames[{std::move(rename.directory), std::move(rename.from), std::move(rename.to)}] =
                rename.file;
    });
    return renames;
}

class Undo {
public:
    Undo(FileSystem& fs, bool dryRun, Output& output, RenamesByNames placeholdersRenames,
         UndoCounts& counts)
        : m_dryRun(dryRun), m_output(output), m_fs(fs), m_counts(counts),
          m_renamed(std::move(placeholdersRenames))
    {
    }

    void entry(const JournalEntry& entry)
    {
        if (const auto path = pathHoldingNul(entry))
            return refuse(*path, quotedText(*path) +
                                     " is left as it is: a name holding a NUL byte is read by "
                                     "the operating system as another name");
        if (const auto* rename = std::get_if<JournalRename>(&entry))
            undoRename(*rename);
        else if (const auto* placeholder = std::get_if<JournalPlaceholder>(&entry))
            undoPlaceholder(*placeholder);
        else if (const auto* id3v2 = std::get_if<JournalId3v2Write>(&entry))
            undoId3v2Write(*id3v2);
        else
            undoTagWrite(std::get<JournalTagWrite>(entry));
    }

private:
    // Names as the undo has left them so far: a dry run changes nothing, but a later (older)
    // entry must see the names the earlier ones would have given back.
    std::optional<FileIdentity> fileAt(const std::string& path)
    {
        const auto known = m_names.find(path);
        return known != m_names.end() ? known->second : m_fs.identityAt(path, true);
    }
    bool anythingAt(const std::string& path)
    {
        const auto known = m_names.find(path);
        return known != m_names.end() ? known->second.has_value() : m_fs.pathExists(path);
    }
    // The file the run renamed: same size and content, and the same inode wherever inode
    // numbers are kept across a remount.
    bool isFile(const std::optional<FileIdentity>& now, const FileIdentity& recorded,
                const std::string& directory)
    {
        if (!now || now->size != recorded.size || now->fingerprint != recorded.fingerprint ||
            now->link != recorded.link)
            return false;
        if (now->node == recorded.node)
            return true;
        auto stable = m_stableInodes.find(directory);
        if (stable == m_stableInodes.end())
            stable =
                m_stableInodes.emplace(directory, m_fs.keepsNodesAcrossRemount(directory)).first;
        return !stable->second;
    }
    // Two names (hard links) of one regular file, neither of them a symbolic link.
    bool areNamesOfOneFile(const std::string& first, const std::string& second)
    {
        const auto a = m_fs.identityAt(first, false);
        const auto b = m_fs.identityAt(second, false);
        return a && b && !a->link && !b->link && isSameFile(*a, *b);
    }
    bool isEmptyRegularFile(const std::string& path)
    {
        const auto file = m_fs.identityAt(path, false);
        return file && !file->link && file->size == 0;
    }
    bool namesAreRenamable(const std::string& from, const std::string& to)
    {
        return isRenamableName(from) && isRenamableName(to);
    }

    void undoRename(const JournalRename& rename)
    {
        const std::string prefix = rename.directory + kPathSeparator;
        const std::string renamed = prefix + rename.to;
        const std::string original = prefix + rename.from;
        if (!namesAreRenamable(rename.from, rename.to))
            return refuse(renamed, quotedText(renamed) + " is not renamed back to " +
                                       quotedText(rename.from) +
                                       ": a run renames MP3 files within their directory only");
        if (isCaseOnly(rename)) {
            // Where the OS takes the two names for one (Windows), either path finds the file:
            // the name the directory lists tells which it has now.
            const bool listsRenamed = lists(rename.directory, rename.to);
            const bool listsOriginal = lists(rename.directory, rename.from);
            if (listsOriginal && !listsRenamed &&
                isFile(fileAt(original), rename.file, rename.directory)) {
                ++m_counts.notNeeded; // renamed back already
                return;
            }
            if (listsRenamed && !listsOriginal &&
                isFile(fileAt(renamed), rename.file, rename.directory))
                return renameBack(rename, renamed);
        }
        if (!isFile(fileAt(renamed), rename.file, rename.directory)) {
            if (isFile(fileAt(original), rename.file, rename.directory)) {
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
        if (anythingAt(original)) {
            // A rename cut short after it gave the file its second name: the new name goes.
            if (!m_names.count(renamed) && !m_names.count(original) &&
                areNamesOfOneFile(renamed, original)) {
                if (!m_dryRun) {
                    try {
                        m_fs.removeFile(renamed);
                    } catch (const IoError& error) {
                        return fail(renamed, escapedText(error.what()));
                    }
                }
                return undone(rename, renamed, true);
            }
            return refuse(renamed, quotedText(original) + " exists again; " + quotedText(renamed) +
                                       " is not renamed back over it");
        }
        renameBack(rename, renamed);
    }

    void renameBack(const JournalRename& rename, const std::string& renamed)
    {
        if (!m_dryRun) {
            const std::string original = rename.directory + kPathSeparator + rename.from;
            if (const int error = m_fs.renameNoReplace(renamed, original); error != 0)
                return fail(renamed, "rename " + quotedText(renamed) + " to " +
                                         quotedText(rename.from) + ": " + osErrorText(error));
        }
        undone(rename, renamed, false);
    }

    // A rename that changed the case of a name alone, where the OS takes such names for one.
    static bool isCaseOnly(const JournalRename& rename)
    {
        return rename.from != rename.to && nameKey(rename.from) == nameKey(rename.to);
    }
    // Whether directory lists name exactly, as a dry run of the undo has left it so far.
    bool lists(const std::string& directory, const std::string& name)
    {
        const std::string path = directory + kPathSeparator + name;
        if (const auto known = m_names.find(path); known != m_names.end())
            return known->second.has_value();
        for (const DirEntry& entry : m_fs.listDirectory(directory))
            if (entry.name == name)
                return true;
        return false;
    }

    void undone(const JournalRename& rename, const std::string& renamed, bool secondName)
    {
        m_names[renamed] = std::nullopt;
        m_names[rename.directory + kPathSeparator + rename.from] = rename.file;
        ++m_counts.undone;
        m_output.write(UndoRenameEvent{rename.directory, rename.to, rename.from, secondName});
    }

    void undoPlaceholder(const JournalPlaceholder& placeholder)
    {
        const std::string prefix = placeholder.directory + kPathSeparator;
        const std::string path = prefix + placeholder.to;
        const std::string original = prefix + placeholder.from;
        const auto renamed =
            m_renamed.find({placeholder.directory, placeholder.from, placeholder.to});
        if (!namesAreRenamable(placeholder.from, placeholder.to) || renamed == m_renamed.end())
            return refuse(path, quotedText(path) + " is left as it is: the journal holds no "
                                                   "rename of an MP3 file it was made for");
        if (!anythingAt(path) || isFile(fileAt(path), renamed->second, placeholder.directory)) {
            ++m_counts.notNeeded; // removed already, or the rename went through
            return;
        }
        if (m_names.count(path) || !isEmptyRegularFile(path) ||
            !isFile(fileAt(original), renamed->second, placeholder.directory))
            return refuse(path, quotedText(path) +
                                    " is not the empty file the run made to hold "
                                    "the name of " +
                                    quotedText(original) + "; left as it is");
        if (!m_dryRun) {
            try {
                m_fs.removeFile(path);
            } catch (const IoError& error) {
                return fail(path, escapedText(error.what()));
            }
        }
        m_names[path] = std::nullopt;
        ++m_counts.undone;
        m_output.write(UndoPlaceholderEvent{path});
    }

    // The file at path for a tag to be put back: never through a link at the last component
    // (the entry is refused, and null returned), and for reading only in a preview. Raises when
    // it cannot be opened.
    std::unique_ptr<File> openTagged(const std::string& path)
    {
        OpenFailure failure;
        auto file = m_fs.tryOpen(path, {.readOnly = m_dryRun, .followLink = false}, &failure);
        if (!file && failure.kind == OpenFailure::Kind::SymbolicLink)
            refuse(path, quotedText(path) + " is a symbolic link; a run writes through none");
        else if (!file)
            throw IoError(failure.error, "open " + quotedText(path));
        return file;
    }

    void undoTagWrite(const JournalTagWrite& tag)
    {
        if (!isMp3Name(nameOf(tag.path)))
            return leftAsItIs(tag.path, "a run writes tags into MP3 files only");
        if (!isRunBlock(tag.newBlock))
            return leftAsItIs(tag.path, "the journal's tag is not one a run writes");
        if (!tag.append && !Id3v1Block(tag.oldBlock).hasMarker())
            return leftAsItIs(tag.path, "the journal's old tag is no ID3v1 tag");
        try {
            auto file = openTagged(tag.path);
            if (!file)
                return;
            const std::uint64_t size = file->size();
            const std::uint64_t leftSize = tag.oldSize + (tag.append ? id3v1::kBlockSize : 0);
            if (size != leftSize || lastBlock(*file) != tag.newBlock) {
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
            return fail(tag.path, escapedText(error.what()));
        }
        ++m_counts.undone;
        m_output.write(UndoTagEvent{tag.path, tag.append});
    }

    // A run rewrites an ID3v2 tag only in its place, with one as long: the file's first bytes
    // were a whole tag before and are one after, and the size stays.
    void undoId3v2Write(const JournalId3v2Write& tag)
    {
        if (tag.replaced)
            return undoId3v2Replace(tag);
        if (!isMp3Name(nameOf(tag.path)))
            return leftAsItIs(tag.path, "a run writes tags into MP3 files only");
        const auto isWholeTag = [](std::string_view bytes) {
            const auto location = locateId3v2(bytes);
            return location && location->end == bytes.size();
        };
        if (!isWholeTag(tag.oldTag))
            return leftAsItIs(tag.path, "the journal's old tag is no ID3v2 tag");
        try {
            auto file = openTagged(tag.path);
            if (!file)
                return;
            std::string first;
            if (file->size() == tag.size) {
                first.resize(tag.oldTag.size());
                file->readAt(0, first.data(), first.size());
            }
            if (first == tag.oldTag) {
                ++m_counts.notNeeded; // never written, or undone already
                return;
            }
            if (first.empty() || fnv1a(first) != tag.fingerprint || !isWholeTag(first))
                return refuse(tag.path, quotedText(tag.path) +
                                            " changed since the run: it holds neither the ID3v2 "
                                            "tag the run wrote nor the one before; left as it is");
            if (!m_dryRun) {
                file->writeAt(0, tag.oldTag.data(), tag.oldTag.size());
                file->close();
            }
        } catch (const IoError& error) {
            return fail(tag.path, escapedText(error.what()));
        }
        ++m_counts.undone;
        m_output.write(UndoTagEvent{tag.path, false, true});
    }

    // A file a run wrote anew beside its name and renamed over it is put back the same way:
    // the old tag, the bytes between the tags as they stand, the old end.
    void undoId3v2Replace(const JournalId3v2Write& tag)
    {
        if (!isMp3Name(nameOf(tag.path)))
            return leftAsItIs(tag.path, "a run writes tags into MP3 files only");
        const auto location = locateId3v2(tag.oldTag);
        if (!tag.oldTag.empty() && (!location || location->end != tag.oldTag.size()))
            return leftAsItIs(tag.path, "the journal's old tag is no ID3v2 tag");
        if ((!tag.oldEnd.empty() && !Id3v1Block(blockOf(tag.oldEnd)).hasMarker()) ||
            (!tag.newEnd.empty() && !isRunBlock(blockOf(tag.newEnd))))
            return leftAsItIs(tag.path, "the journal's ID3v1 tag is not one a run writes");
        // The bytes between the tags, the same before and after.
        const std::uint64_t middle = tag.size - tag.oldTag.size() - tag.oldEnd.size();
        if (tag.newSize < middle + tag.newEnd.size() + id3v2::kHeaderSize)
            return leftAsItIs(tag.path, "the journal's sizes do not add up");
        const std::uint64_t newTagSize = tag.newSize - middle - tag.newEnd.size();
        const std::string name = nameOf(tag.path);
        if (!isBesideNameOf(tag.beside, name))
            return leftAsItIs(tag.path, "the journal names another file beside it");
        try {
            // A run killed before its rename left the new file beside the old one.
            const std::string besidePath = directoryOf(tag.path) + kPathSeparator + tag.beside;
            const auto leftBeside = m_fs.identityAt(besidePath, false);
            if (leftBeside && !leftBeside->link && !m_dryRun)
                m_fs.removeFile(besidePath);
            auto file = openTagged(tag.path);
            if (!file)
                return;
            const std::uint64_t size = file->size();
            const auto bytesAt = [&](std::uint64_t offset, std::uint64_t n) {
                std::string bytes(static_cast<std::size_t>(n), '\0');
                file->readAt(offset, bytes.data(), bytes.size());
                return bytes;
            };
            if (size == tag.size && bytesAt(0, tag.oldTag.size()) == tag.oldTag &&
                bytesAt(size - tag.oldEnd.size(), tag.oldEnd.size()) == tag.oldEnd &&
                (!tag.oldTag.empty() ||
                 !locateId3v2(bytesAt(0, std::min<std::uint64_t>(size, id3v2::kHeaderSize))))) {
                ++m_counts.notNeeded; // never written, or undone already
                return;
            }
            const auto asTheRunLeftIt = [&] {
                if (file->size() != tag.newSize)
                    return false;
                const std::string first = bytesAt(0, newTagSize);
                const auto written = locateId3v2(first);
                return written && written->end == first.size() && fnv1a(first) == tag.fingerprint &&
                       bytesAt(tag.newSize - tag.newEnd.size(), tag.newEnd.size()) == tag.newEnd;
            };
            if (!asTheRunLeftIt())
                return leftAsItIs(
                    tag.path, "it changed since the run: it holds neither the file the run wrote "
                              "nor the one before");
            if (file->mayHaveOtherNames())
                return leftAsItIs(tag.path,
                                  "it has other names (hard links) now, which a file written anew "
                                  "would not keep");
            if (!m_fs.canKeepOwner(tag.path))
                return leftAsItIs(tag.path,
                                  "a file written anew could not keep its owner and group");
            if (!m_dryRun) {
                const auto directory = m_fs.openDirectory(directoryOf(tag.path));
                const auto stillSame = [&] {
                    const auto now = directory->identityAt(name);
                    return now && !now->link && isSameFile(*now, file->identity()) &&
                           now->size == tag.newSize && asTheRunLeftIt();
                };
                if (!stillSame())
                    return leftAsItIs(tag.path, "it changed while it was undone");
                if (!rewriteBeside(tag.path, besideName(name), *file, *directory, m_fs, tag.oldTag,
                                   newTagSize, tag.newSize - tag.newEnd.size(), tag.oldEnd,
                                   stillSame))
                    return leftAsItIs(tag.path, "it changed while it was undone");
            }
        } catch (const IoError& error) {
            return fail(tag.path, escapedText(error.what()));
        }
        ++m_counts.undone;
        m_output.write(UndoTagEvent{tag.path, false, true});
    }

    static Id3v1Bytes blockOf(const std::string& bytes)
    {
        Id3v1Bytes block{};
        std::memcpy(block.data(), bytes.data(), std::min(bytes.size(), block.size()));
        return block;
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

    // Refuses the entry for path: the file is left as it is, for the reason why.
    void leftAsItIs(const std::string& path, const std::string& why)
    {
        refuse(path, quotedText(path) + " is left as it is: " + why);
    }
    void refuse(const std::string& path, const std::string& message)
    {
        ++m_counts.refused;
        m_output.write(UndoProblemEvent{UndoProblemEvent::Kind::Refused, path, message});
    }
    void fail(const std::string& path, const std::string& message)
    {
        ++m_counts.errors;
        m_output.write(UndoProblemEvent{UndoProblemEvent::Kind::Error, path, message});
    }

    bool m_dryRun;
    Output& m_output;
    FileSystem& m_fs;
    UndoCounts& m_counts;
    std::map<std::string, std::optional<FileIdentity>> m_names;
    std::map<std::string, bool> m_stableInodes;
    RenamesByNames m_renamed; // the renames that placeholder records name
};

} // namespace

void undoJournal(const std::string& journalPath, FileSystem& fs, bool dryRun, Output& output,
                 UndoCounts& counts)
{
    // Only the text is held: each record is read from it again as it is undone.
    const std::string text = readJournalText(journalPath, fs);
    const CheckedJournal journal = checkJournal(text, journalPath);
    if (journal.tornTail)
        output.note("the journal's last batch is incomplete (the run was cut short while "
                    "writing it); none of its changes was made, so it is left out");
    Undo undo(fs, dryRun, output, renamesOfPlaceholders(text, journal), counts);
    forEachRecordNewestFirst(text, journal, [&](std::string_view line) {
        endIfInterrupted(); // between two entries
        undo.entry(journalRecord(line));
    });
}

} // namespace veltrano::cli
