#include "engine/directory_run.h"

#include "engine/io_error.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/name_key.h"
#include "engine/read_ahead.h"
#include "path_separator.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace veltrano {

namespace {

// The names a directory holds while its renames are decided: the listing, with each decided
// rename moving a name. Renames are checked against it before they reach the file system, each
// name by its nameKey (caselessNameKey where the file system compares names without case), so
// that a dry run finds the collisions the OS would (names differing only in case on Windows, on
// FAT or in a case-folding directory).
class NameLedger {
public:
    NameLedger(const std::vector<DirEntry>& entries, bool withoutCase) : m_withoutCase(withoutCase)
    {
        m_present.reserve(entries.size());
        for (const auto& entry : entries)
            ++m_present[key(entry.name)];
    }

    RenamePlan::Collision decide(const std::string& from, const std::string& to)
    {
        const std::string toKey = key(to);
        const std::string fromKey = key(from);
        if (m_takenInRun.count(toKey) != 0)
            return RenamePlan::Collision::TakenInRun;
        // Where nameKey itself leaves case out (Windows), a name that differs from the file's
        // own only in case is the file's own: the rename changes the case of its name, as the
        // file-system layer carries it out. Any other name of the directory under that key (a
        // directory that tells case) is another file. A POSIX system's rename in a directory
        // without case meets the file's own name as taken.
        const auto present = m_present.find(toKey);
        const bool ownName = !m_withoutCase && toKey == fromKey;
        const std::size_t others =
            present == m_present.end() ? 0 : present->second - (ownName ? 1 : 0);
        if (others != 0)
            return RenamePlan::Collision::TargetExists;
        if (const auto own = m_present.find(fromKey); own != m_present.end() && --own->second == 0)
            m_present.erase(own);
        ++m_present[toKey];
        m_takenInRun.insert(toKey);
        return RenamePlan::Collision::None;
    }

private:
    std::string key(const std::string& name) const
    {
        return m_withoutCase ? caselessNameKey(name) : nameKey(name);
    }

    bool m_withoutCase;
    std::unordered_map<std::string, std::size_t> m_present; // how many names have each key
    std::unordered_set<std::string> m_takenInRun;
};

// How many read-ahead threads (each holding at most one file open) fit within what the process
// may still open: its limit, less the files it holds already (standard streams, a journal, the
// window's own), what the sink may hold and what the run holds itself. None where they do not
// fit, so that the run's own opens never meet the limit for the read-ahead's sake.
std::size_t readAheadThreads(FileSystem& fs)
{
    const std::size_t limit = fs.openFileLimit();
    if (limit == 0)
        return ReadAhead::kThreads;
    const std::size_t taken = fs.openFileCount() + filesASinkMayHold(fs) + kRunFiles;
    return limit > taken ? std::min(limit - taken, ReadAhead::kThreads) : 0;
}

// The window's rules, where the command line's differ (see ProcessDirectory).
enum class Rules { Window, CommandLine };

class DirectoryRun {
public:
    DirectoryRun(const RunSettings& settings, FileSystem& fs, RunObserver& report, ChangeSink& sink,
                 Rules rules, SubdirectoryHandOff* handOff = nullptr)
        : m_settings(settings), m_fs(fs), m_report(report), m_sink(sink), m_rules(rules),
          m_handOff(handOff)
    {
        // A run handed one listed directory at a time has its workers for reading ahead.
        if (const std::size_t threads = settings.readAhead && !handOff ? readAheadThreads(m_fs) : 0)
            m_readAhead.emplace(m_fs, settings, threads);
    }

    void processLevel(std::string directory)
    {
        m_report.levelStarted();
        directory = withoutOneTrailingSeparator(std::move(directory));
        const std::string prefix = directory + kPathSeparator;
        std::vector<DirEntry> entries;
        std::uint64_t volume = 0;
        try {
            m_fs.setCurrentDirectory(prefix);
            // The same directory reached again (a link loop, a bind mount) is not walked twice.
            const FileIdentity identity = m_fs.directoryIdentity(prefix);
            if (!m_entered.insert(identity).second)
                return;
            volume = identity.volume;
            // Listed already where the read-ahead has come before the run.
            auto listedAhead = m_readAhead ? m_readAhead->listing(prefix) : std::nullopt;
            entries = listedAhead ? std::move(*listedAhead) : listing(prefix);
        } catch (const IoError& error) {
            if (!m_settings.keepGoing || ranOutOfFiles(error.code()))
                throw;
            m_sink.unchanged(EntryFailed{directory, false, error}, m_report);
            return;
        }
        if (m_readAhead)
            m_readAhead->enter(prefix, entries);
        try {
            processEntries(directory, prefix, volume, entries);
        } catch (...) {
            if (m_readAhead)
                m_readAhead->leave();
            throw;
        }
        if (m_readAhead)
            m_readAhead->leave();
        m_sink.directoryEnd(m_report);
        m_report.levelFinished();
    }

    // The entries of a directory listed by the caller; subdirectories go to the hand-off.
    void processListed(const std::string& directory, std::uint64_t volume,
                       const std::vector<DirEntry>& entries)
    {
        try {
            processEntries(directory, directory + kPathSeparator, volume, entries);
        } catch (const IoError&) {
            // What the sink holds is still carried out; the error that stopped the run is the one
            // raised, also when carrying out fails too. Whatever else ends the run (an interrupt)
            // leaves what the sink holds to the sink's owner.
            try {
                m_sink.flush(m_report);
            } catch (...) {
            }
            throw;
        }
        m_sink.flush(m_report);
    }

private:
    // The directory's entries; by the window's rules none where they cannot be listed.
    std::vector<DirEntry> listing(const std::string& prefix)
    {
        try {
            return m_fs.listDirectory(prefix);
        } catch (const IoError& error) {
            if (m_rules == Rules::CommandLine || ranOutOfFiles(error.code()))
                throw; // out of files, the run's failure: the directory may well hold files
            return {};
        }
    }

    void processEntries(const std::string& directory, const std::string& prefix,
                        std::uint64_t volume, const std::vector<DirEntry>& entries)
    {
        std::optional<NameLedger> ledger;
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const DirEntry& entry = entries[index];
            const std::string path = prefix + entry.name;
            const bool isMusic = isMp3Name(entry.name);
            m_report.entryVisited(path, isMusic);

            if (isMusic) {
                if (m_settings.tagToName) {
                    decideRename(directory, volume, index, entry, path, entries, ledger);
                } else {
                    decideTagWrite(index, entry, path);
                }
            }

            if (entersSubdirectory(m_settings, entry)) {
                if (m_handOff) {
                    m_sink.flush(m_report);
                    m_handOff->subdirectory();
                } else {
                    m_sink.directoryEnd(m_report);
                    processLevel(path + kPathSeparator);
                }
            }
        }
    }

    // The file at path (the entry at index of the directory the run is in), opened and its end
    // read: by the read-ahead when it has done so, else here.
    OpenedMusic opened(std::size_t index, const DirEntry& entry, const std::string& path)
    {
        if (!m_readAhead)
            return openMusicFile(m_fs, path, m_settings, entry.kind, m_settings.tagToName);
        ReadAhead::Taken taken = m_readAhead->take(index);
        if (taken.opened)
            return std::move(*taken.opened);
        const auto start = taken.timeIt ? std::chrono::steady_clock::now()
                                        : std::chrono::steady_clock::time_point{};
        OpenedMusic opened =
            openMusicFile(m_fs, path, m_settings, entry.kind, m_settings.tagToName);
        if (taken.timeIt) {
            // Timed as the read-ahead times its own: the open and the read of the file's end, for
            // on a cold disk an open finds its inode read with its neighbours' often enough.
            if (opened.file)
                warmFileEnd(*opened.file);
            m_readAhead->openedByRun(std::chrono::steady_clock::now() - start);
        }
        return opened;
    }

    void decideRename(const std::string& directory, std::uint64_t volume, std::size_t index,
                      const DirEntry& entry, const std::string& path,
                      const std::vector<DirEntry>& entries, std::optional<NameLedger>& ledger)
    {
        const std::string& name = entry.name;
        OpenedMusic file = opened(index, entry, path);
        std::optional<NameDecision> decided =
            tried(path, [&] { return decideName(path, m_settings, std::move(file)); });
        if (!decided)
            return;
        NameDecision& decision = *decided;
        const std::string& built = decision.name;
        if (decision.passedOver)
            return passOver(path, *decision.passedOver);
        if (!decision.missing.empty()) {
            RenamePlan plan{directory, name,
                            {},        RenamePlan::Collision::FieldsMissing,
                            {},        std::move(decision.missing)};
            plan.volume = volume;
            m_sink.rename(std::move(plan), nullptr, m_report);
        } else if (isBuiltName(built) && built != name) {
            RenamePlan plan{directory, name, built, RenamePlan::Collision::NameRefused, {}, {}};
            plan.volume = volume;
            if (auto rule = refusedName(built)) {
                plan.rule = std::move(*rule);
            } else {
                if (!ledger)
                    ledger.emplace(entries, m_fs.namesWithoutCase(directory));
                plan.collision = ledger->decide(name, built);
            }
            m_sink.rename(std::move(plan), decision.link ? nullptr : decision.file.get(), m_report);
        }
        decision.file->close();
    }

    // decide(), or, when it raises IoError in a run that keeps going, nothing: the entry at
    // path has failed, the sink is told, and the run goes on with the next entry.
    template <typename Decide>
    auto tried(const std::string& path, Decide decide) -> std::optional<decltype(decide())>
    {
        if (!m_settings.keepGoing)
            return decide();
        try {
            return decide();
        } catch (const IoError& error) {
            if (ranOutOfFiles(error.code()))
                throw; // the run's failure, not the entry's
            m_sink.unchanged(EntryFailed{path, true, error}, m_report);
            return std::nullopt;
        }
    }

    void decideTagWrite(std::size_t index, const DirEntry& entry, const std::string& path)
    {
        std::optional<TagWriteDecision> decided = tried(path, [&] {
            return veltrano::decideTagWrite(path, m_settings, m_fs,
                                            [&] { return opened(index, entry, path); });
        });
        if (!decided)
            return;
        TagWriteDecision& decision = *decided;
        if (decision.plan)
            m_sink.tagWrite(std::move(*decision.plan), std::move(decision.file), m_report);
        else if (decision.passedOver)
            passOver(path, *decision.passedOver);
    }

    // A file left alone on purpose; by the window's rules a FIFO, socket or device ends the run.
    void passOver(const std::string& path, const PassedOver& why)
    {
        if (m_rules == Rules::Window) {
            if (isSpecialFile(why.reason))
                throw specialFileError(path, why.reason);
            return;
        }
        m_sink.unchanged(EntryPassedOver{path, why}, m_report);
    }

    const RunSettings m_settings;
    FileSystem& m_fs;
    RunObserver& m_report;
    ChangeSink& m_sink;
    const Rules m_rules;
    SubdirectoryHandOff* m_handOff;       // null: subdirectories are entered
    std::optional<ReadAhead> m_readAhead; // none when the settings ask for none
    std::unordered_set<FileIdentity, SameFileHash, SameFileEqual> m_entered;
};

} // namespace

bool entersSubdirectory(const RunSettings& settings, const DirEntry& entry)
{
    return settings.recurse && (entry.attributes & kAttributeDirectory) != 0 &&
           !entry.name.empty() && entry.name.front() != '.';
}

int applyRename(const RenamePlan& plan, FileSystem& fs, RenameObserver* observer,
                RenameMemory* memory)
{
    if (plan.collision != RenamePlan::Collision::None)
        return EEXIST;
    const std::string prefix = plan.directory + kPathSeparator;
    return fs.renameNoReplace(prefix + plan.from, prefix + plan.to, observer,
                              {memory, plan.volume});
}

void ApplyingSink::rename(RenamePlan plan, File*, RunObserver& report)
{
    // A rename that fails leaves the file under its name; the run goes on.
    int error = 0;
    if (plan.collision == RenamePlan::Collision::None)
        carryOut([&] { error = applyRename(plan, m_fs, nullptr, &m_renames); });
    report.outcome(RenameDone{std::move(plan), error});
}

void ApplyingSink::tagWrite(TagWritePlan plan, std::unique_ptr<File> plannedFile,
                            RunObserver& report)
{
    carryOut([&] { applyTagWrite(plan, *plannedFile, m_fs); });
    report.outcome(TagWriteDone{std::move(plan)});
}

bool HeldTagWrites::rebase(TagWritePlan& plan, bool overwriteTag)
{
    const auto earlier = m_leaves.find(plan.identity);
    if (earlier == m_leaves.end())
        return true;
    // The real run plans this name after the earlier one has its block. The new block stays as
    // planned: both are built on the same album and year, with this name's text.
    if (!overwriteTag)
        return false;
    plan.append = false;
    plan.oldSize = earlier->second.size;
    plan.oldBlock = earlier->second.block;
    // The ID3v2 tag likewise: rewritten in its place again, over what the earlier write left
    // (its other frames are the same; the new bytes stay as planned).
    if (plan.id3v2 && earlier->second.id3v2) {
        plan.id3v2->oldTag = earlier->second.id3v2->oldTag;
        plan.id3v2->oldFields = earlier->second.id3v2->oldFields;
    }
    return true;
}

void HeldTagWrites::hold(const TagWritePlan& plan)
{
    Leaves& leaves = m_leaves[plan.identity];
    leaves = {plan.append ? plan.oldSize + id3v1::kBlockSize : plan.oldSize, plan.newBlock, {}};
    if (!plan.writesId3v1) // the end of the file stays as it was
        leaves.block = plan.oldBlock;
    if (plan.id3v2)
        leaves.id3v2 = Id3v2Write{plan.id3v2->newTag, {}, plan.id3v2->newFields, {}};
}

std::size_t filesASinkMayHold(FileSystem& fs)
{
    const std::size_t limit = fs.openFileLimit();
    if (limit == 0 || limit / 4 >= kMaxHeldFiles)
        return kMaxHeldFiles;
    return limit / 4 > 0 ? limit / 4 : 1;
}

namespace {

void run(const std::vector<std::string>& directories, const RunSettings& settings, FileSystem& fs,
         RunObserver& report, ChangeSink& sink, Rules rules)
{
    DirectoryRun run(settings, fs, report, sink, rules);
    for (const std::string& directory : directories)
        run.processLevel(directory);
}

} // namespace

void ProcessDirectories(const std::vector<std::string>& directories, const RunSettings& settings,
                        FileSystem& fs, RunObserver& report, ChangeSink& sink)
{
    run(directories, settings, fs, report, sink, Rules::CommandLine);
}

void ProcessListedDirectory(const std::string& directory, std::uint64_t volume,
                            const std::vector<DirEntry>& entries, const RunSettings& settings,
                            FileSystem& fs, RunObserver& report, ChangeSink& sink,
                            SubdirectoryHandOff& handOff)
{
    DirectoryRun(settings, fs, report, sink, Rules::CommandLine, &handOff)
        .processListed(directory, volume, entries);
}

void ProcessDirectory(const std::string& directory, const RunSettings& settings, FileSystem& fs,
                      RunObserver& report)
{
    ApplyingSink sink(fs);
    run({directory}, settings, fs, report, sink, Rules::Window);
}

} // namespace veltrano
