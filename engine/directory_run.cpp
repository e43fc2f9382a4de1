#include "engine/directory_run.h"

#include "engine/io_error.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/name_key.h"
#include "engine/read_ahead.h"
#include "path_separator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace veltrano {

namespace {

constexpr const char* kStartCaption = "Start";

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

// Stands in for the display of a run that has only an observer.
class NoDisplay final : public RunDisplay {
public:
    void setStartEnabled(bool) override {}
    void setStartCaption(const std::string&) override {}
    void requestRepaint() override {}
};

// What the run holds open at once besides the sink's files: the file it decides, a second one
// for a link's own identity, and a directory it lists or opens.
constexpr std::size_t kRunFiles = 3;

// How many read-ahead threads (each holding at most one file open) fit within what the process
// may still open: its limit, less the files it holds already (standard streams, a journal, the
// window's own), what the sink may hold and what the run holds itself. None where they do not
// fit, so that the run's own opens never meet the limit for the read-ahead's sake.
std::size_t readAheadThreads(FileSystem& fs)
{
    const std::size_t limit = fs.openFileLimit();
    if (limit == 0)
        return ReadAhead::kThreads;
    const std::size_t taken = fs.openFileCount() + filesASinkMayHold() + kRunFiles;
    return limit > taken ? std::min(limit - taken, ReadAhead::kThreads) : 0;
}

class DirectoryRun {
public:
    DirectoryRun(const RunSettings& settings, RunDisplay& display, RunObserver* observer,
                 ChangeSink& sink)
        : m_settings(settings), m_display(display), m_observer(observer), m_sink(sink),
          m_fs(fileSystem()), m_defers(sink.defersAcrossDirectories())
    {
        if (const std::size_t threads = settings.readAhead ? readAheadThreads(m_fs) : 0)
            m_readAhead.emplace(m_fs, settings, threads);
    }

    void processLevel(std::string directory)
    {
        m_display.setStartEnabled(false);
        if (!directory.empty() && std::strchr(kPathSeparators, directory.back()) != nullptr)
            directory.pop_back();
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
            entries = listedAhead ? std::move(*listedAhead) : listing(directory, prefix);
        } catch (const IoError& error) {
            if (!m_settings.keepGoing || ranOutOfFiles(error.code()))
                throw;
            m_sink.entryFailed(directory, false, error);
            return;
        }
        if (m_readAhead)
            m_readAhead->enter(prefix, entries);
        try {
            processEntries(directory, prefix, volume, entries);
            flushDirectory();
        } catch (...) {
            if (m_readAhead)
                m_readAhead->leave();
            // What the sink holds is still carried out; the error that stopped the run is the one
            // raised, also when carrying out fails too.
            try {
                flushDirectory();
            } catch (...) {
            }
            throw;
        }
        if (m_readAhead)
            m_readAhead->leave();
        m_display.setStartEnabled(true);
        m_display.setStartCaption(kStartCaption);
    }

private:
    // The directory's entries; where they cannot be listed, whatever the sink makes of it.
    std::vector<DirEntry> listing(const std::string& directory, const std::string& prefix)
    {
        try {
            return m_fs.listDirectory(prefix);
        } catch (const IoError& error) {
            m_sink.listingFailed(directory, error);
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
            m_display.setStartCaption(path);
            m_display.requestRepaint();
            const bool isMusic = isMp3Name(entry.name);
            if (m_observer)
                m_observer->entryVisited(path, isMusic);

            if (isMusic) {
                if (m_settings.tagToName) {
                    decideRename(directory, volume, index, entry, path, entries, ledger);
                } else {
                    decideTagWrite(index, entry, path);
                }
            }

            if (m_settings.recurse && (entry.attributes & kAttributeDirectory) != 0 &&
                entry.name.front() != '.') {
                flushDirectory();
                processLevel(path + kPathSeparator);
            }
        }
    }

    // The file at path (the entry at index of the directory the run is in), opened and its end
    // read: by the read-ahead when it has done so, else here.
    OpenedMusic opened(std::size_t index, const DirEntry& entry, const std::string& path)
    {
        if (m_readAhead)
            if (auto ahead = m_readAhead->take(index))
                return std::move(*ahead);
        return openMusicFile(m_fs, path, m_settings, entry.kind, m_settings.tagToName);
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
        if (decision.passedOver) {
            m_sink.passedOver(path, decision.passedOver->reason, decision.passedOver->osError);
            return;
        }
        if (!decision.missing.empty()) {
            RenamePlan plan{directory, name,
                            {},        RenamePlan::Collision::FieldsMissing,
                            {},        std::move(decision.missing)};
            plan.volume = volume;
            m_sink.rename(plan, nullptr);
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
            m_sink.rename(plan, decision.link ? nullptr : decision.file.get());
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
            m_sink.entryFailed(path, true, error);
            return std::nullopt;
        }
    }

    void decideTagWrite(std::size_t index, const DirEntry& entry, const std::string& path)
    {
        const auto decide = [&] { return veltrano::decideTagWrite(path, m_settings, entry.kind); };
        std::optional<TagWriteDecision> decided = tried(path, [&] {
            return veltrano::decideTagWrite(path, m_settings, opened(index, entry, path));
        });
        if (!decided)
            return;
        TagWriteDecision& decision = *decided;
        if (decision.plan && m_defers && !m_heldTagWrites.insert(decision.plan->identity).second) {
            // Another name of this file has its write held: what that write leaves decides this
            // one, so it is carried out first and this file read again.
            decision.file.reset();
            m_sink.flush();
            m_heldTagWrites.clear();
            decided = tried(path, decide);
            if (!decided)
                return;
            if (decision.plan)
                m_heldTagWrites.insert(decision.plan->identity);
        }
        if (decision.plan)
            m_sink.tagWrite(*decision.plan, std::move(decision.file));
        else if (decision.passedOver)
            m_sink.passedOver(path, decision.passedOver->reason, decision.passedOver->osError);
    }

    void flushDirectory()
    {
        if (!m_defers)
            m_sink.flush();
    }

    const RunSettings m_settings;
    RunDisplay& m_display;
    RunObserver* m_observer; // null: none
    ChangeSink& m_sink;
    FileSystem& m_fs;
    const bool m_defers;                  // the sink holds changes across directories
    std::optional<ReadAhead> m_readAhead; // none when the settings ask for none
    std::unordered_set<FileIdentity, SameFileHash, SameFileEqual> m_entered;
    // Files with a tag write the sink may still hold: since the run's start or its last flush.
    std::unordered_set<FileIdentity, SameFileHash, SameFileEqual> m_heldTagWrites;
};

} // namespace

void ChangeSink::entryFailed(const std::string&, bool, const IoError& error)
{
    throw error;
}

void ChangeSink::listingFailed(const std::string&, const IoError& error)
{
    throw error;
}

int applyRename(const RenamePlan& plan, RenameObserver* observer, RenameMemory* memory)
{
    if (plan.collision != RenamePlan::Collision::None)
        return EEXIST;
    const std::string prefix = plan.directory + kPathSeparator;
    return fileSystem().renameNoReplace(prefix + plan.from, prefix + plan.to, observer,
                                        {memory, plan.volume});
}

void ApplyingSink::rename(RenamePlan& plan, File*)
{
    // A rename that fails leaves the file under its name; the run goes on.
    applyRename(plan, nullptr, &m_renames);
}

void ApplyingSink::tagWrite(TagWritePlan& plan, std::unique_ptr<File> plannedFile)
{
    applyTagWrite(plan, *plannedFile); // a file changed since planning is left alone
}

void ApplyingSink::listingFailed(const std::string&, const IoError& error)
{
    if (ranOutOfFiles(error.code()))
        throw error; // the run's failure: the directory may well hold files
}

void ApplyingSink::passedOver(const std::string& path, PassedOverReason reason, int)
{
    if (isSpecialFile(reason))
        throw specialFileError(path, reason);
}

std::size_t filesASinkMayHold()
{
    const std::size_t limit = fileSystem().openFileLimit();
    if (limit == 0 || limit / 4 >= kMaxHeldFiles)
        return kMaxHeldFiles;
    return limit / 4 > 0 ? limit / 4 : 1;
}

void ProcessDirectory(const std::string& directory, const RunSettings& settings,
                      RunDisplay& display, ChangeSink& sink)
{
    DirectoryRun(settings, display, nullptr, sink).processLevel(directory);
}

void ProcessDirectories(const std::vector<std::string>& directories, const RunSettings& settings,
                        RunDisplay& display, ChangeSink& sink)
{
    DirectoryRun run(settings, display, nullptr, sink);
    for (const std::string& directory : directories)
        run.processLevel(directory);
}

void ProcessDirectories(const std::vector<std::string>& directories, const RunSettings& settings,
                        RunObserver& observer, ChangeSink& sink)
{
    NoDisplay display;
    DirectoryRun run(settings, display, &observer, sink);
    for (const std::string& directory : directories)
        run.processLevel(directory);
}

void ProcessDirectory(const std::string& directory, const RunSettings& settings,
                      RunDisplay& display)
{
    ApplyingSink sink;
    ProcessDirectory(directory, settings, display, sink);
}

} // namespace veltrano
