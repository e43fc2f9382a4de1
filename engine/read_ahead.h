#pragma once

// Read-ahead for the directory run: while the run decides the entries of a directory one after
// another, a few threads open and read the music files it is about to decide, several at a
// time, as the run's decision opens and reads them (openMusicFile), and hand each one to the
// run, still open, when it gets there: so each file is opened and read once, and on a cold cache
// or a network share the run finds its files open and read instead of waiting for each open and
// read in turn. The files are those the run reaches next in its order: the rest of the
// directory it is in, up to the next subdirectory it enters; then the first files of that
// subdirectory (whose listing is read ahead too, and handed to the run when it enters it), or,
// where none follows, those of the directory it goes back to. Where the first files of a
// directory turn out to be in the cache already, the rest of it is left to the run: on a warm
// cache handing files over costs more than it saves. After such a directory, the next one's
// first files are timed as the run opens them itself, and the threads are woken for it only
// where they were slow: on a warm cache the threads then sleep. The threads run at a lower priority
// than the run's, so that on a busy machine they never take its processor. The read-ahead changes
// nothing and decides nothing: the run decides every file on what openMusicFile gives, whoever
// called it, so the run's results and order are the same with it and without it.

#include "engine/conversions.h"
#include "engine/platform/filesystem.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veltrano {

class ReadAhead {
public:
    // How many reads are in flight at most: the threads. The read-ahead holds at most as many
    // files and directories open as it has threads, in flight or waiting for the run. On the
    // disk measured, 16 took the cold run to 0.4 of its time without read-ahead; 8 gave up a
    // tenth to a sixth of that gain, 32 added nothing.
    static constexpr std::size_t kThreads = 16;
    // How many files of a directory are read ahead before it is known whether it is cached,
    // and the time a file takes at most to count as cached.
    static constexpr std::size_t kProbe = 4;
    static constexpr std::chrono::microseconds kCached{100};
    // How many subdirectories of the run's directory are listed ahead of it.
    static constexpr std::size_t kListed = 2;

    // settings: the run's (direction, preview: the files are opened as the run opens them).
    // threads: how many to start, at most kThreads.
    ReadAhead(FileSystem& fs, const RunSettings& settings, std::size_t threads = kThreads);
    // Stops the threads and waits for them; whatever was not handed to the run is closed.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The listing of the directory (prefix ends in the separator) read ahead of the run, handed
    // over once, waiting for it when it is being read; none when it was not read (or could not
    // be: the run lists it itself then).
    std::optional<std::vector<DirEntry>> listing(const std::string& prefix);
    // The run has listed directory (prefix ends in the separator) and is about to decide its
    // entries in order: the music files among them to read, and the subdirectories it enters
    // (RunSettings::recurse).
    void enter(const std::string& prefix, const std::vector<DirEntry>& entries);
    // The run decides the music file at index of the innermost directory's entries: the file
    // opened for it ahead of the run, waiting for it when it is being opened; none when the run
    // is to open it itself (it is not opened ahead, and will not be), and then whether the run is
    // to time that open and tell openedByRun.
    struct Taken {
        std::optional<OpenedMusic> opened;
        bool timeIt = false;
    };
    Taken take(std::size_t index);
    // How long the run took to open a file that take asked it to time.
    void openedByRun(std::chrono::steady_clock::duration took);
    // The run has left the innermost directory.
    void leave();

private:
    // What a directory's first files told: whether the rest of it is worth reading ahead.
    struct Probe {
        std::size_t done = 0; // files read ahead and timed so far
        std::chrono::steady_clock::duration time{};
        bool cached = false; // the rest is left to the run
        bool byRun = false;  // the run opens and times the first files itself
    };
    // A directory's music files and the subdirectories the run enters, by entry index.
    struct Directory {
        std::string prefix;               // ends in the separator
        std::vector<std::size_t> files;   // entry indices of music files, in order
        std::vector<std::string> names;   // their names
        std::vector<FileKind> kinds;      // as listed
        std::vector<std::size_t> subdirs; // entry indices of the subdirectories entered
        std::vector<std::string> subdirNames;
        std::size_t nextFile = 0; // next of files to be read
        std::size_t position = 0; // the run's next entry: the entries before it are passed
        Probe probe;
    };
    // A subdirectory listed ahead of the run.
    struct Ahead {
        std::string prefix;
        std::shared_ptr<Directory> parent; // the run's directory it is a subdirectory of
        std::size_t index = 0;             // its entry index there
        bool listed = false;               // by its lister; until then nothing of it is read
        bool handedOver = false;           // its listing went to the run
        std::vector<DirEntry> entries;
        std::shared_ptr<Directory> directory; // once listed, unless the listing failed
    };
    // A file read ahead, waiting for the run.
    struct Ready {
        std::string path;
        std::shared_ptr<Directory> directory;
        OpenedMusic opened;
    };
    // A piece of work.
    struct Work {
        std::shared_ptr<Ahead> listing;       // a directory to list; else a file to read
        std::shared_ptr<Directory> directory; // the file's
        std::string path;
        FileKind kind = FileKind::Unknown;
    };

    std::shared_ptr<Directory> directoryOf(const std::string& prefix,
                                           const std::vector<DirEntry>& entries) const;
    void work();
    void list(const Work& work);
    void read(const Work& work);
    // Takes the next piece due, in the run's order, into work; with work null, only tells whether
    // one is due. Called with m_mutex held.
    bool next(Work* work);
    // The next file of directory (owner) that the run reaches before stop (an entry index), as
    // next. Called with m_mutex held.
    bool nextFileOf(const std::shared_ptr<Directory>& owner, std::size_t stop, Work* work);
    // Wakes a thread where work is due, and the run where it waits. Called with m_mutex held by
    // lock, which it releases.
    void wake(std::unique_lock<std::mutex>& lock);
    // The first subdirectory the run enters from directory, at or after its position; none at
    // the end.
    static std::optional<std::size_t> nextSubdirectory(const Directory& directory);
    std::shared_ptr<Ahead> aheadOf(const std::string& prefix) const;
    // Whether directory is one the run is in or about to enter. Called with m_mutex held.
    bool wanted(const Directory& directory) const;
    // Closes what waits for directories the run will not come to any more. Called with m_mutex
    // held.
    void dropUnwanted();
    // Marks the subdirectory at prefix of the directory the run is in (if it is one the run
    // enters from there) and everything before it as passed. Called with m_mutex held.
    void passInParent(const std::string& prefix);

    FileSystem& m_fs;
    const RunSettings m_settings;
    const std::size_t m_slots; // files and directories held at most: in flight or ready
    std::mutex m_mutex;
    std::condition_variable m_due;                    // work for the threads
    std::condition_variable m_ready;                  // a file read for the run
    std::vector<std::shared_ptr<Directory>> m_levels; // the run's directories, innermost last
    std::vector<std::shared_ptr<Ahead>> m_ahead;      // listed or being listed, in the run's order
    std::vector<Ready> m_readyFiles;
    std::vector<std::string> m_inFlight; // files being read
    std::size_t m_held = 0;              // m_readyFiles, m_inFlight and listings under way
    bool m_runWaits = false;             // for a file or a listing (m_ready)
    bool m_warm = false;                 // the last directory probed was found in the cache
    std::atomic<bool> m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace veltrano
