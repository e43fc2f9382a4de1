#pragma once

// Read-ahead for the directory run: while the run decides the entries of a directory one after
// another, a few threads bring the next entries' inodes and last blocks, and the listings of
// the directories the run is about to enter, into the OS's cache, with several reads in flight.
// On a cold cache (a collection's first run, a network share) the run then finds what it reads
// there instead of waiting for each read in turn. The read-ahead changes nothing and decides
// nothing: it only reads what the run is about to read (FileSystem::warmFile, listDirectory),
// so the run's results and order are the same with it and without it.

#include "engine/platform/filesystem.h"

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veltrano {

class ReadAhead {
public:
    // How many reads are in flight at most: the threads, each holding at most one file open.
    static constexpr std::size_t kThreads = 16;
    // How far ahead of the run's entry a thread reads at most.
    static constexpr std::size_t kLead = 256;

    // followLinks: whether the run follows a link named like music to read it (tag to name).
    ReadAhead(FileSystem& fs, bool followLinks);
    // Stops the threads and waits for them; nothing is left open.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The run has listed directory (prefix ends in the separator) and is about to decide its
    // entries in order: music files (paths) to warm, and subdirectories it may enter.
    void enter(const std::string& prefix, const std::vector<DirEntry>& entries, bool recurse);
    // The run decides the entry at index of the innermost directory entered.
    void reached(std::size_t index);
    // The run has left the innermost directory.
    void leave();

private:
    struct Level {
        std::vector<std::string> files;       // music entries, in the listing's order
        std::vector<std::size_t> fileIndex;   // each one's index among the listing's entries
        std::vector<std::string> directories; // subdirectories, to be listed ahead
        std::size_t nextFile = 0;             // next file to be warmed
        std::size_t nextDirectory = 0;        // next subdirectory to be listed
        std::size_t reached = 0;              // the run's entry index
    };
    // A piece of work: a file or a directory to warm; empty when none is due.
    struct Work {
        std::string path;
        bool directory = false;
    };

    void work();
    // Takes the next piece due, innermost directory first. Called with m_mutex held.
    bool next(Work& work);

    FileSystem& m_fs;
    const bool m_followLinks;
    std::mutex m_mutex;
    std::condition_variable m_due;
    std::vector<Level> m_levels;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace veltrano
