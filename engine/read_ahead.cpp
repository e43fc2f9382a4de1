#include "engine/read_ahead.h"

#include "engine/conversions.h"
#include "engine/directory_run.h"
#include "path_separator.h"

#include <algorithm>

namespace veltrano {

ReadAhead::ReadAhead(FileSystem& fs, bool followLinks) : m_fs(fs), m_followLinks(followLinks)
{
    try {
        for (std::size_t i = 0; i < kThreads; ++i)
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
        // A directory warmed ahead as a whole needs no more than the run's own reads.
        if (!m_levels.empty()) {
            const Level& parent = m_levels.back();
            const auto taken =
                parent.directories.begin() + static_cast<std::ptrdiff_t>(parent.nextDirectory);
            if (std::find(parent.directories.begin(), taken, level.path) != taken)
                level.nextFile = level.files.size();
        }
        if (level.nextFile == level.files.size() && level.directories.empty()) {
            m_levels.push_back(std::move(level));
            return; // nothing new to do
        }
        m_levels.push_back(std::move(level));
    }
    m_due.notify_all();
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
        if (level.nextFile >= level.files.size() || level.probed < kProbe ||
            level.fileIndex[level.nextFile] >= index + kLead ||
            level.fileIndex[level.nextFile] < index + kLead - kStep)
            return;
    }
    m_due.notify_all();
}

void ReadAhead::leave()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_levels.empty())
        m_levels.pop_back();
}

bool ReadAhead::next(Work& work)
{
    for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level) {
        // Files the run has passed are not read any more: it has read them itself.
        while (level->nextFile < level->files.size() &&
               level->fileIndex[level->nextFile] < level->reached)
            ++level->nextFile;
        if (level->nextFile < level->files.size() &&
            level->fileIndex[level->nextFile] < level->reached + kLead &&
            (level->nextFile < kProbe || level->probed >= kProbe)) {
            const auto depth = static_cast<std::size_t>(m_levels.rend() - level) - 1;
            work = {Work::Kind::LevelFile, level->files[level->nextFile++], depth};
            return true;
        }
    }
    // The next directory is listed while the files of the one before still wait, so that the
    // threads never run dry between two directories.
    if (m_ahead.size() < kRefill || m_ahead.empty()) {
        for (auto level = m_levels.rbegin(); level != m_levels.rend(); ++level) {
            if (level->nextDirectory < level->directories.size() && m_listing < kListers) {
                ++m_listing;
                work = {Work::Kind::Directory, level->directories[level->nextDirectory++]};
                return true;
            }
        }
    }
    if (!m_ahead.empty()) {
        work = {Work::Kind::AheadFile, std::move(m_ahead.front())};
        m_ahead.pop_front();
        return true;
    }
    return false;
}

void ReadAhead::warmDirectory(const std::string& path)
{
    std::vector<std::string> files;
    for (const DirEntry& entry : m_fs.listDirectory(path))
        if (isMp3Name(entry.name) && (entry.attributes & kAttributeDirectory) == 0)
            files.push_back(path + kPathSeparator + entry.name);
    // The first few tell whether the directory is cached already; the others go to all threads.
    const std::size_t probe = std::min(files.size(), kProbe);
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < probe && !m_stopping; ++i)
        m_fs.warmFile(files[i], m_followLinks);
    if (probe == kProbe && std::chrono::steady_clock::now() - start < kProbe * kCached) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        --m_listing;
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        --m_listing;
        for (std::size_t i = probe; i < files.size(); ++i)
            m_ahead.push_back(std::move(files[i]));
    }
    m_due.notify_all();
}

void ReadAhead::warmLevelFile(const Work& work)
{
    const auto start = std::chrono::steady_clock::now();
    m_fs.warmFile(work.path, m_followLinks);
    const auto took = std::chrono::steady_clock::now() - start;
    bool cached = false;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (work.depth >= m_levels.size())
            return;
        Level& level = m_levels[work.depth];
        // The run may have left the file's directory meanwhile, for another at the same depth.
        if (level.probed >= kProbe || work.path.compare(0, level.path.size(), level.path) != 0)
            return;
        level.probeTime += took;
        if (++level.probed < kProbe)
            return;
        cached = level.probeTime < kProbe * kCached;
        if (cached)
            level.nextFile = level.files.size();
    }
    if (!cached)
        m_due.notify_all(); // the rest of the level is due
}

void ReadAhead::work()
{
    while (true) {
        Work piece;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_due.wait(lock, [&] { return m_stopping || next(piece); });
            if (m_stopping)
                return;
        }
        // What fails here fails again when the run reads it, and is reported then.
        try {
            switch (piece.kind) {
            case Work::Kind::Directory:
                warmDirectory(piece.path);
                break;
            case Work::Kind::AheadFile:
                m_fs.warmFile(piece.path, m_followLinks);
                break;
            case Work::Kind::LevelFile:
                warmLevelFile(piece);
                break;
            }
        } catch (...) {
        }
    }
}

} // namespace veltrano
