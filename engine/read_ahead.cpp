#include "engine/read_ahead.h"

#include "engine/io_error.h"
#include "engine/platform/thread_priority.h"
#include "path_separator.h"

#include <algorithm>
#include <cstdint>

namespace veltrano {

ReadAhead::ReadAhead(FileSystem& fs, const RunSettings& settings, std::size_t threads)
    : m_fs(fs), m_settings(settings), m_slots(std::min(threads, kThreads))
{
    try {
        for (std::size_t i = 0; i < m_slots; ++i)
            m_threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads than asked (the process's limit): fewer reads in flight, or none.
    }
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_due.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

std::shared_ptr<ReadAhead::Directory>
ReadAhead::directoryOf(const std::string& prefix, const std::vector<DirEntry>& entries) const
{
    auto directory = std::make_shared<Directory>();
    directory->prefix = prefix;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DirEntry& entry = entries[i];
        const bool isDirectory = (entry.attributes & kAttributeDirectory) != 0;
        // Only what the run's decision opens (not a name outside a name format).
        if (isMp3Name(entry.name) && !isDirectory && decisionOpens(entry.name, m_settings)) {
            directory->files.push_back(i);
            directory->names.push_back(entry.name);
            directory->kinds.push_back(entry.kind);
        }
        // As the run enters them.
        if (m_settings.recurse && isDirectory && !entry.name.empty() && entry.name.front() != '.') {
            directory->subdirs.push_back(i);
            directory->subdirNames.push_back(entry.name);
        }
    }
    return directory;
}

std::shared_ptr<ReadAhead::Ahead> ReadAhead::aheadOf(const std::string& prefix) const
{
    for (const std::shared_ptr<Ahead>& ahead : m_ahead)
        if (ahead->prefix == prefix)
            return ahead;
    return nullptr;
}

std::optional<std::vector<DirEntry>> ReadAhead::listing(const std::string& prefix)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto ahead = aheadOf(prefix);
    if (!ahead) {
        // The run lists it itself: no listing of it is begun ahead now, whose files would be
        // opened only to be dropped when the run enters it with its own listing.
        passInParent(prefix);
        return std::nullopt;
    }
    // A listing under way was begun before the run came here: it ends before one begun now.
    m_runWaits = true;
    m_ready.wait(lock, [&] { return ahead->listed; });
    m_runWaits = false;
    if (!ahead->directory || ahead->handedOver)
        return std::nullopt;
    ahead->handedOver = true;
    return std::move(ahead->entries);
}

void ReadAhead::enter(const std::string& prefix, const std::vector<DirEntry>& entries)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    {
        std::shared_ptr<Directory> level;
        if (const auto ahead = aheadOf(prefix); ahead && ahead->handedOver) {
            level = ahead->directory; // with what was read of it ahead, and its probe
        } else {
            level = directoryOf(prefix, entries);
            level->probe.byRun = m_warm;
        }
        passInParent(prefix);
        m_levels.push_back(std::move(level));
        std::erase_if(m_ahead, [&](const auto& ahead) { return ahead->prefix == prefix; });
        dropUnwanted();
    }
    wake(lock);
}

void ReadAhead::passInParent(const std::string& prefix)
{
    if (m_levels.empty())
        return;
    // The run enters this subdirectory from the one it is in: what lies before it there is
    // passed.
    Directory& parent = *m_levels.back();
    for (std::size_t i = 0; i < parent.subdirs.size(); ++i) {
        if (parent.subdirs[i] >= parent.position &&
            parent.prefix + parent.subdirNames[i] + kPathSeparator == prefix) {
            parent.position = parent.subdirs[i] + 1;
            return;
        }
    }
}

ReadAhead::Taken ReadAhead::take(std::size_t index)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_levels.empty())
        return {};
    Directory& level = *m_levels.back();
    const auto passedSubdirectory = nextSubdirectory(level);
    level.position = std::max(level.position, index + 1);
    if (passedSubdirectory && *passedSubdirectory < level.position)
        dropUnwanted(); // a subdirectory the run did not enter (entered before)
    const auto file = std::lower_bound(level.files.begin(), level.files.end(), index);
    if (file == level.files.end() || *file != index)
        return {};
    if (level.probe.byRun)
        return {std::nullopt, level.probe.done < kProbe};
    const std::string path =
        level.prefix + level.names[static_cast<std::size_t>(file - level.files.begin())];
    m_runWaits = true;
    m_ready.wait(lock, [&] {
        return std::find(m_inFlight.begin(), m_inFlight.end(), path) == m_inFlight.end();
    });
    m_runWaits = false;
    const auto ready = std::find_if(m_readyFiles.begin(), m_readyFiles.end(),
                                    [&](const Ready& r) { return r.path == path; });
    if (ready == m_readyFiles.end())
        return {};
    OpenedMusic opened = std::move(ready->opened);
    m_readyFiles.erase(ready);
    --m_held;
    wake(lock); // a slot is free
    return {std::move(opened), false};
}

void ReadAhead::openedByRun(std::chrono::steady_clock::duration took)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_levels.empty())
        return;
    Directory& level = *m_levels.back();
    Probe& probe = level.probe;
    if (!probe.byRun || probe.done >= kProbe)
        return;
    probe.time += took;
    if (++probe.done < kProbe)
        return;
    m_warm = probe.time < kProbe * kCached;
    if (m_warm) {
        probe.cached = true;
        return;
    }
    probe.byRun = false; // the threads go on from where the run is
    wake(lock);
}

void ReadAhead::leave()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_levels.empty())
        m_levels.pop_back();
    dropUnwanted();
    wake(lock);
}

void ReadAhead::wake(std::unique_lock<std::mutex>& lock)
{
    // Each wake costs the run a system call and a thread a switch: none is made for nothing.
    const bool due = next(nullptr);
    const bool runWaits = m_runWaits;
    lock.unlock();
    if (due)
        m_due.notify_one();
    if (runWaits)
        m_ready.notify_all();
}

bool ReadAhead::wanted(const Directory& directory) const
{
    for (const auto& level : m_levels)
        if (level.get() == &directory)
            return true;
    for (const auto& ahead : m_ahead)
        if (ahead->directory.get() == &directory)
            return true;
    return false;
}

void ReadAhead::dropUnwanted()
{
    std::erase_if(m_ahead, [&](const std::shared_ptr<Ahead>& ahead) {
        const bool parentIn =
            std::find(m_levels.begin(), m_levels.end(), ahead->parent) != m_levels.end();
        return !parentIn || ahead->index < ahead->parent->position;
    });
    const auto before = m_readyFiles.size();
    std::erase_if(m_readyFiles, [&](const Ready& ready) { return !wanted(*ready.directory); });
    m_held -= before - m_readyFiles.size();
}

std::optional<std::size_t> ReadAhead::nextSubdirectory(const Directory& directory)
{
    const auto next =
        std::lower_bound(directory.subdirs.begin(), directory.subdirs.end(), directory.position);
    if (next == directory.subdirs.end())
        return std::nullopt;
    return *next;
}

bool ReadAhead::nextFileOf(const std::shared_ptr<Directory>& owner, std::size_t stop, Work* work)
{
    Directory& directory = *owner;
    // Files the run has passed are not read any more: it has read them itself.
    while (directory.nextFile < directory.files.size() &&
           directory.files[directory.nextFile] < directory.position)
        ++directory.nextFile;
    // The first files of a directory go out at once; the others once they were found slow.
    if (directory.probe.cached || directory.probe.byRun ||
        directory.nextFile >= directory.files.size() ||
        directory.files[directory.nextFile] >= stop ||
        (directory.nextFile >= kProbe && directory.probe.done < kProbe))
        return false;
    if (!work)
        return true;
    const std::size_t file = directory.nextFile++;
    *work = {nullptr, owner, directory.prefix + directory.names[file], directory.kinds[file]};
    m_inFlight.push_back(work->path);
    ++m_held;
    return true;
}

bool ReadAhead::next(Work* work)
{
    if (m_held >= m_slots || m_levels.empty())
        return false;
    // The next subdirectories the run enters are listed ahead of it, unless it is found cached.
    const std::shared_ptr<Directory>& in = m_levels.back();
    std::size_t listed = in->probe.byRun || in->probe.cached ? kListed : 0;
    for (std::size_t i = 0; i < in->subdirs.size() && listed < kListed; ++i) {
        if (in->subdirs[i] < in->position)
            continue;
        const std::string prefix = in->prefix + in->subdirNames[i] + kPathSeparator;
        if (!aheadOf(prefix)) {
            if (!work)
                return true;
            auto ahead = std::make_shared<Ahead>();
            ahead->prefix = prefix;
            ahead->parent = in;
            ahead->index = in->subdirs[i];
            m_ahead.push_back(ahead);
            ++m_held;
            *work = {std::move(ahead), nullptr, prefix, FileKind::Unknown};
            return true;
        }
        ++listed;
    }
    // Files in the run's order: the rest of the innermost directory up to the next subdirectory
    // it enters, then the first ones of that subdirectory; or, where it enters none, those of the
    // directory it goes back to.
    for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level) {
        Directory& directory = **level;
        const auto stop = nextSubdirectory(directory);
        if (nextFileOf(*level, stop.value_or(SIZE_MAX), work))
            return true;
        if (stop) {
            const auto subdirectory =
                std::find(directory.subdirs.begin(), directory.subdirs.end(), *stop) -
                directory.subdirs.begin();
            const auto ahead = aheadOf(
                directory.prefix + directory.subdirNames[static_cast<std::size_t>(subdirectory)] +
                kPathSeparator);
            if (!ahead || !ahead->directory)
                return false;
            return nextFileOf(ahead->directory,
                              nextSubdirectory(*ahead->directory).value_or(SIZE_MAX), work);
        }
        // The run goes back to the directory outside once it has done this one's files.
        if (directory.probe.byRun ||
            (directory.nextFile < directory.files.size() && !directory.probe.cached))
            return false;
    }
    return false;
}

void ReadAhead::list(const Work& work)
{
    std::vector<DirEntry> entries;
    bool listed = true;
    try {
        entries = m_fs.listDirectory(work.path);
    } catch (...) {
        listed = false; // the run lists it itself, and meets the failure there
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    --m_held;
    work.listing->listed = true;
    if (listed) {
        work.listing->directory = directoryOf(work.path, entries);
        work.listing->entries = std::move(entries);
    }
    wake(lock);
}

void ReadAhead::read(const Work& work)
{
    const auto start = std::chrono::steady_clock::now();
    OpenedMusic opened =
        openMusicFile(m_fs, work.path, m_settings, work.kind, m_settings.tagToName);
    opened.readAhead = true;
    if (opened.file)
        warmFileEnd(*opened.file);
    const auto took = std::chrono::steady_clock::now() - start;
    std::unique_lock<std::mutex> lock(m_mutex);
    {
        m_inFlight.erase(std::find(m_inFlight.begin(), m_inFlight.end(), work.path));
        Probe& probe = work.directory->probe;
        if (probe.done < kProbe) {
            probe.time += took;
            probe.cached = ++probe.done == kProbe && work.directory->files.size() > kProbe &&
                           probe.time < kProbe * kCached;
            if (probe.done == kProbe)
                m_warm = probe.time < kProbe * kCached;
        }
        // The run opens a file itself where the process had no descriptor left for it here.
        if (wanted(*work.directory) && !(!opened.file && ranOutOfFiles(opened.failure.error)))
            m_readyFiles.push_back({work.path, work.directory, std::move(opened)});
        else
            --m_held;
    }
    wake(lock);
}

void ReadAhead::work()
{
    lowerCurrentThreadPriority();
    while (true) {
        Work piece;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_due.wait(lock, [&] { return m_stopping || next(&piece); });
            if (m_stopping)
                return;
            // Threads are woken one by one, each waking the next while there is work: a wake of
            // all of them at once would take the run's processor from it for nothing.
            wake(lock);
        }
        if (piece.listing)
            list(piece);
        else
            read(piece);
    }
}

} // namespace veltrano
