#pragma once

// A file system that loses power: for proving what a machine that goes down in the middle of a
// run leaves on its disk. It forwards everything to another file system (the real one, on a
// temporary tree) and remembers what has not reached the disk yet, as a disk's cache would
// hold it: the bytes written to a file since its last sync, and each directory entry made,
// renamed or removed since the last sync of its directory. A chosen call that changes or syncs
// something is the last one made: the power goes, ProcessKilled is raised, and every call after
// it, on any thread, fails with EIO and does nothing (the handlers that the death runs through,
// cleaning up on the way out, reach no disk). cut() then takes back from the tree what had not
// reached the disk, as the next mount would find it.
//
// Files and directories opened through it remember against it, so they must not outlive it.

#include "engine/platform/filesystem.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace veltrano::test {

class PowerCutFileSystem : public ForwardingFileSystem {
public:
    // stash: an empty directory on the same file system, outside the tree, that keeps the
    // files a removal or a replacing rename took a name from, until the cut.
    PowerCutFileSystem(std::string stash, FileSystem& target = osFileSystem());

    // The power goes right after the n-th call (counted from 1) that changes or syncs
    // something; 0: never.
    void cutAfter(int n) { m_cutAfter = n; }
    // Calls that changed or synced something so far.
    int changes() const { return m_changes; }
    bool powerIsOff() const { return m_off; }

    // What a power cut loses: the unsynced bytes of the files at the paths lostData chooses (the
    // file's path now), and the unsynced directory entries of the paths lostEntry chooses.
    // Directory entries are put back first, newest first, then the files' bytes.
    struct Loss {
        std::function<bool(const std::string& path)> lostData;
        std::function<bool(const std::string& path)> lostEntry;
    };
    // Takes back from the tree under root what loss says was lost. Call it once, when nothing
    // runs through this file system any more.
    void cut(const std::string& root, const Loss& loss);

    std::unique_ptr<File> openReadWrite(const std::string& path) override;
    std::unique_ptr<File> tryOpen(const std::string& path, const OpenOptions& options,
                                  OpenFailure* failure) override;
    std::unique_ptr<File> createTruncate(const std::string& path) override;
    std::unique_ptr<File> createNew(const std::string& path) override;
    std::unique_ptr<Directory> openDirectory(const std::string& path) override;
    int renameAtomicNoReplace(const std::string& from, const std::string& to) override;
    int linkFile(const std::string& existing, const std::string& newName) override;
    int createExclusive(const std::string& path) override;
    void replaceFile(const std::string& from, const std::string& to) override;
    void removeFile(const std::string& path) override;
    void syncDirectory(const std::string& path) override;

    // A directory entry not yet synced.
    struct Entry {
        enum class Kind { Created, Renamed, Linked, Removed } kind;
        std::string path;     // Created, Linked: the new name; Renamed: the new; Removed: the old
        std::string from;     // Renamed: the old name; Linked: the existing one
        std::string replaced; // Renamed over a file, Removed: the stash holding what was there
    };

    // For the files and directories opened here. Raises IoError (EIO) once the power is off.
    void checkPower();
    // Counts a call that changed or synced something, just made; the power goes after the
    // chosen one.
    void changed();
    // Remembers the bytes of file (open at path) as they are on the disk, before its first
    // unsynced change; and that all of them are on the disk after a sync.
    void beforeWrite(File& file, const std::string& path);
    void synced(File& file);
    // A directory entry made, renamed or removed by a call that succeeded.
    void entryChanged(Entry entry);
    // The file at path, about to lose its name to a removal or a replacing rename, given a
    // second name in the stash so that the cut can put it back; empty when nothing is there.
    std::string stashed(const std::string& path);

private:
    struct Content {
        std::string path;   // the file's path when it was first written
        std::string onDisk; // its bytes on the disk
    };

    std::string m_stash;
    int m_cutAfter = 0;
    int m_changes = 0;
    bool m_off = false;
    int m_stashed = 0;
    std::mutex m_lock;                        // calls may come from several threads
    std::map<std::uint64_t, Content> m_files; // by node: files with unsynced bytes
    std::vector<Entry> m_entries;             // unsynced, oldest first
};

} // namespace veltrano::test
