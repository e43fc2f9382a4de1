#include "engine/read_ahead.h"

#include "engine/conversions.h"
#include "engine/directory_run.h"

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
        m_levels.push_back(std::move(level));
    }
    m_due.notify_all();
}

void ReadAhead::reached(std::size_t index)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_levels.empty())
            return;
        m_levels.back().reached = index;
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
            level->fileIndex[level->nextFile] < level->reached + kLead) {
            work = {level->files[level->nextFile++], false};
            return true;
        }
        if (level->nextDirectory < level->directories.size()) {
            work = {level->directories[level->nextDirectory++], true};
            return true;
        }
    }
    return false;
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
            if (piece.directory)
                m_fs.listDirectory(piece.path);
            else
                m_fs.warmFile(piece.path, m_followLinks);
        } catch (...) {
        }
    }
}

} // namespace veltrano
