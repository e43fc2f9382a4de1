#pragma once

// Read-ahead for the directory run: while the run decides the entries of a directory one after
// another, a few threads bring the next entries' inodes and last blocks, and the listings and
// music files of the directories the run is about to enter, into the OS's cache, with several
// reads in flight. The directories ahead are listed in the order the run will enter them, a few
// at a time, and their files warmed by all threads, ahead of the run, so that their lookups
// seldom hold up the renames of the directory the run is in (a rename waits for the lookups
// under way in its directory); a directory the run enters goes on where its read-ahead stands.
// Where the first files of a directory turn out to be in the cache already, the rest of it is
// left alone: on a warm cache the read-ahead would only repeat the run's calls. The threads run
// at a lower priority than the run's, so that on a busy machine they never take its processor.
// On a cold cache (a collection's first run, a network share) the run then finds what it reads
// there instead of waiting for each read in turn. The read-ahead changes nothing and decides
// nothing: it only reads what the run is about to read (FileSystem::warmFile, listDirectory),
// so the run's results and order are the same with it and without it.

#include "engine/platform/filesystem.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veltrano {

class ReadAhead {
public:
    // How many reads are in flight at most: the threads, each holding at most one file or
    // directory open. On the disk measured, 16 took the cold run to 0.4 of its time without
    // read-ahead; 8 gave up a tenth to a sixth of that gain, 32 added nothing.
    static constexpr std::size_t kThreads = 16;
    // How far ahead of the run's entry a thread reads at most.
    static constexpr std::size_t kLead = 256;
    // How far the run moves on before the threads are told.
    static constexpr std::size_t kStep = 32;
    // How many files of a directory are read ahead before it is known whether it is cached,
    // and the time a file takes at most to count as cached.
    static constexpr std::size_t kProbe = 4;
    static constexpr std::chrono::microseconds kCached{100};
    // Below this many waiting files the next directory is listed, by at most kListers threads;
    // what is listed ahead stays within about that many paths, whatever the collection's size.
    static constexpr std::size_t kRefill = 1024;
    static constexpr std::size_t kListers = 8;

    // followLinks: whether the run follows a link named like music to read it (tag to name).
    // threads: how many to start, at most kThreads (each holds at most one file open).
    ReadAhead(FileSystem& fs, bool followLinks, std::size_t threads = kThreads);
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
    // What a directory's first files told: whether the rest of it is worth reading ahead.
    struct Probe {
        std::size_t done = 0; // files read ahead and timed so far
        std::chrono::steady_clock::duration time{};
    };
    struct Level {
        std::vector<std::string> files;       // music entries, in the listing's order
        std::vector<std::size_t> fileIndex;   // each one's index among the listing's entries
        std::string path;                     // the directory, without a trailing separator
        std::vector<std::string> directories; // subdirectories, to be warmed ahead
        std::size_t nextFile = 0;             // next file to be warmed
        std::size_t nextDirectory = 0;        // next subdirectory to be listed
        std::size_t reached = 0;              // the run's entry index
        Probe probe;
    };
    // A directory the run is about to enter, listed ahead of it; kept in the run's order.
    struct AheadDirectory {
        std::string path;
        bool listed = false;            // its lister has filled files
        std::vector<std::string> files; // its music files, in the listing's order
        std::size_t nextFile = 0;       // next file to be warmed; files.size() when done
        Probe probe;
    };
    // A piece of work: a file or a directory to warm.
    struct Work {
        bool listing = false; // a directory ahead to list; else a file
        std::string path;
        std::size_t depth = 0; // a level's file: the index of its level
        // The directory ahead to list, or the one the file is of; none for a level's file.
        std::shared_ptr<AheadDirectory> directory;
    };

    void work();
    void warmDirectory(const Work& work);
    // Warms a file and, while its directory's probe is under way, counts its time towards it.
    void warmProbedFile(const Work& work);
    // Takes the next piece due, innermost directory first. Called with m_mutex held.
    bool next(Work& work);
    bool nextAheadFile(Work& work);
    // Adds one timed file to probe (of a directory of files files). True when the probe has
    // just ended and found the directory in the cache.
    static bool probeFoundCached(Probe& probe, std::chrono::steady_clock::duration took,
                                 std::size_t files);
    // The files of directory that still wait are not read ahead any more. Called with m_mutex
    // held.
    void dropAheadFiles(AheadDirectory& directory);

    FileSystem& m_fs;
    const bool m_followLinks;
    std::mutex m_mutex;
    std::condition_variable m_due;
    std::vector<Level> m_levels;
    std::deque<std::shared_ptr<AheadDirectory>> m_ahead; // in the order the run enters them
    std::size_t m_aheadFiles = 0;                        // files of m_ahead that wait for a thread
    std::size_t m_listing = 0;                           // threads listing a directory ahead
    std::atomic<bool> m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace veltrano
