#include "engine/read_ahead.h"

#include "engine/conversions.h"
#include "engine/platform/thread_priority.h"
#include "path_separator.h"

#include <algorithm>

namespace veltrano {

ReadAhead::ReadAhead(FileSystem& fs, bool followLinks, std::size_t threads)
    : m_fs(fs), m_followLinks(followLinks)
{
    try {
        for (std::size_t i = 0; i < std::min(threads, kThreads); ++i)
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

void ReadAhead::enter(const std::string& prefix, const std::vector<DirEntry>& entries, bool recurse)
{
    Level level;
    level.path = prefix.substr(0, prefix.size() - 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DirEntry& entry = entries[i];
        if (isMp3Name(entry.name) && (entry.attributes & kAttributeDirectory) == 0) {
            level.files.push_back(prefix + entry.name);
            level.fileIndex.push_back(i);
        }
        if (recurse && (entry.attributes & kAttributeDirectory) != 0 && !entry.name.empty() &&
            entry.name.front() != '.')
            level.directories.push_back(prefix + entry.name);
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // A directory listed ahead goes on where its read-ahead stands, with what its probe found;
        // its files are the run's listing's from now on.
        for (const std::shared_ptr<AheadDirectory>& ahead : m_ahead) {
            if (ahead->path != level.path)
                continue;
            if (ahead->listed) {
                level.nextFile = std::min(ahead->nextFile, level.files.size());
                level.probe = ahead->probe;
                // Its probe's last files are still being read: it was found slow so far.
                if (level.probe.done < kProbe && level.nextFile >= kProbe)
                    level.probe.done = kProbe;
            }
            dropAheadFiles(*ahead);
            ahead->listed = true; // a listing still under way is dropped when it ends
            break;
        }
        const bool due = level.nextFile < level.files.size() || !level.directories.empty();
        m_levels.push_back(std::move(level));
        if (!due)
            return;
    }
    m_due.notify_one();
}

void ReadAhead::reached(std::size_t index)
{
    // The threads are told only each time the run has moved on by a step of the lead, so that
    // the run's loop seldom takes the lock or wakes anybody.
    if (index % kStep != 0)
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_levels.empty())
            return;
        Level& level = m_levels.back();
        level.reached = index;
        // Nobody is woken unless the step brought files within the lead that wait for a thread.
        if (level.nextFile >= level.files.size() || level.probe.done < kProbe ||
            level.fileIndex[level.nextFile] >= index + kLead ||
            level.fileIndex[level.nextFile] < index + kLead - kStep)
            return;
    }
    m_due.notify_one();
}

void ReadAhead::leave()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_levels.empty())
        m_levels.pop_back();
}

void ReadAhead::dropAheadFiles(AheadDirectory& directory)
{
    if (directory.listed)
        m_aheadFiles -= directory.files.size() - directory.nextFile;
    directory.nextFile = directory.files.size();
}

bool ReadAhead::next(Work& work)
{
    for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level) {
        // Files the run has passed are not read any more: it has read them itself.
        while (level->nextFile < level->files.size() &&
               level->fileIndex[level->nextFile] < level->reached)
            ++level->nextFile;
        // The first files of a directory go out at once; the others once they were found slow.
        if (level->nextFile < level->files.size() &&
            level->fileIndex[level->nextFile] < level->reached + kLead &&
            (level->nextFile < kProbe || level->probe.done >= kProbe)) {
            const auto depth = static_cast<std::size_t>(m_levels.rend() - level) - 1;
            work = {false, level->files[level->nextFile++], depth, {}};
            return true;
        }
    }
    // The next directory is listed while the files of those before still wait, so that the
    // threads never run dry between two directories.
    if (m_aheadFiles < kRefill && m_listing < kListers) {
        for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level) {
            if (level->nextDirectory < level->directories.size()) {
                auto ahead = std::make_shared<AheadDirectory>();
                ahead->path = level->directories[level->nextDirectory++];
                m_ahead.push_back(ahead);
                ++m_listing;
                work = {true, ahead->path, 0, std::move(ahead)};
                return true;
            }
        }
    }
    return nextAheadFile(work);
}

bool ReadAhead::nextAheadFile(Work& work)
{
    // Directories whose files are all out (or dropped) leave the front; one still being listed
    // or probed is passed over for those behind it, in the run's order.
    while (!m_ahead.empty() && m_ahead.front()->listed &&
           m_ahead.front()->nextFile == m_ahead.front()->files.size())
        m_ahead.pop_front();
    for (const std::shared_ptr<AheadDirectory>& ahead : m_ahead) {
        if (!ahead->listed || ahead->nextFile == ahead->files.size() ||
            (ahead->nextFile >= kProbe && ahead->probe.done < kProbe))
            continue;
        --m_aheadFiles;
        work = {false, ahead->files[ahead->nextFile++], 0, ahead};
        return true;
    }
    return false;
}

bool ReadAhead::probeFoundCached(Probe& probe, std::chrono::steady_clock::duration took,
                                 std::size_t files)
{
    probe.time += took;
    return ++probe.done == kProbe && files > kProbe && probe.time < kProbe * kCached;
}

void ReadAhead::warmDirectory(const Work& work)
{
    std::vector<std::string> files;
    for (const DirEntry& entry : m_fs.listDirectory(work.path))
        if (isMp3Name(entry.name) && (entry.attributes & kAttributeDirectory) == 0)
            files.push_back(work.path + kPathSeparator + entry.name);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        --m_listing;
        if (work.directory->listed)
            return; // the run has entered it meanwhile
        work.directory->files = std::move(files);
        work.directory->listed = true;
        m_aheadFiles += work.directory->files.size();
    }
    m_due.notify_one();
}

void ReadAhead::warmProbedFile(const Work& work)
{
    const auto start = std::chrono::steady_clock::now();
    m_fs.warmFile(work.path, m_followLinks);
    const auto took = std::chrono::steady_clock::now() - start;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        Probe* probe = nullptr;
        std::size_t files = 0;
        if (work.directory) {
            probe = &work.directory->probe;
            files = work.directory->files.size();
        } else if (work.depth < m_levels.size() &&
                   // The run may have left the file's directory meanwhile, for another.
                   work.path.compare(0, m_levels[work.depth].path.size(),
                                     m_levels[work.depth].path) == 0) {
            probe = &m_levels[work.depth].probe;
            files = m_levels[work.depth].files.size();
        }
        if (probe == nullptr || probe->done >= kProbe)
            return;
        if (probeFoundCached(*probe, took, files)) {
            if (work.directory)
                dropAheadFiles(*work.directory);
            else
                m_levels[work.depth].nextFile = files;
            return;
        }
        if (probe->done < kProbe)
            return;
    }
    m_due.notify_one(); // the rest of the directory is due
}

void ReadAhead::work()
{
    lowerCurrentThreadPriority();
    while (true) {
        Work piece;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_due.wait(lock, [&] { return m_stopping || next(piece); });
            if (m_stopping)
                return;
        }
        // Threads are woken one by one, each waking the next while there is work: a wake of all
        // of them at once would take the run's processor from it for nothing.
        m_due.notify_one();
        // What fails here fails again when the run reads it, and is reported then.
        try {
            if (piece.listing)
                warmDirectory(piece);
            else
                warmProbedFile(piece);
        } catch (...) {
            if (piece.listing) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                --m_listing;
                piece.directory->listed = true; // with no files: nothing to read ahead there
            }
        }
    }
}

} // namespace veltrano
