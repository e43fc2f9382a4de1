#pragma once

// The file-system layer the engine stands on. The engine includes no OS header; it reaches the
// OS only through FileSystem and File. Exactly one implementation per OS is compiled (chosen in
// CMake); tests and front ends may put their own in front of it with ScopedFileSystem.
//
// Paths are byte strings, passed to the OS as they stand on POSIX systems; on Windows they are
// UTF-8, converted to UTF-16 at the wide-character calls (a path that is no UTF-8 names nothing).
// A path holding a NUL byte is refused before it reaches the OS (see osFileSystem).
// Every operation that can fail raises IoError (the OS error code and its text), unless its
// comment says it reports failure by result.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace veltrano {

// Attribute bits of a listed entry, as the directory run tests them.
inline constexpr std::uint32_t kAttributeDirectory = 0x10;

// What a name stands for, as the file system tells it.
enum class FileKind {
    Unknown, // not told (a listing that gives no kinds)
    Regular,
    Directory,
    SymbolicLink,
    Fifo,
    Socket,
    Device, // a character or block device
};

struct DirEntry {
    std::string name;             // name without directory; "." and ".." included where listed
    std::uint32_t attributes = 0; // kAttributeDirectory for a directory (links are followed)
    // The entry itself, a link not followed, as the listing tells it; Unknown where it does not.
    FileKind kind = FileKind::Unknown;
};

// Which file a name stands for. While its volume is mounted, volume and node tell the file
// (the same for every name, hard link, of it): isSameFile compares those. A record kept beyond
// the run (the command line's journal) cannot rely on them alone: a disk attached again may
// come back under another volume number, and FAT and its kin make node numbers up as they
// mount (see FileSystem::keepsNodesAcrossRemount). So it keeps node, size and fingerprint,
// which a rename keeps and a new file that got the node of a removed one does not.
struct FileIdentity {
    std::uint64_t volume = 0; // device here (Windows: the volume serial number)
    std::uint64_t node = 0;   // inode number here (Windows: the file index)
    std::uint64_t size = 0;   // bytes; for a symbolic link, the length of its target's text
    // contentFingerprint of the file, or of a link's target text; 0 where none was taken.
    std::uint64_t fingerprint = 0;
    bool link = false; // a symbolic link itself, not what it points to
    // Every field alike (records read back); whether two identities name one file is isSameFile.
    bool operator==(const FileIdentity&) const = default;
};

// True when a and b are the same file while it is mounted: same volume, same node.
inline bool isSameFile(const FileIdentity& a, const FileIdentity& b)
{
    return a.volume == b.volume && a.node == b.node;
}

// Hashes what isSameFile compares, for sets of files and directories.
struct SameFileHash {
    std::size_t operator()(const FileIdentity& id) const noexcept
    {
        return static_cast<std::size_t>(id.volume * 1000003u ^ id.node);
    }
};
struct SameFileEqual {
    bool operator()(const FileIdentity& a, const FileIdentity& b) const noexcept
    {
        return isSameFile(a, b);
    }
};

// How tryOpen opens a file.
struct OpenOptions {
    // Opened for reading only, yet refused exactly where an open for reading and writing would
    // be (the read-only attribute, a read-only mount, no write access), so that a preview sees
    // the failures of the real run without ever opening a file for writing.
    bool readOnly = false;
    // A symbolic link at the last component of the path is followed; when false it is refused
    // (ELOOP, kind SymbolicLink) and nothing is opened through it. Links in the directories
    // before it are followed either way.
    bool followLink = true;
    // readOnly only: when false, the refusals of an open for writing are not made, and a file
    // that could not be written (a read-only one) opens for reading all the same.
    bool refuseUnwritable = true;
    // The caller's listing has just found a regular file at path (DirEntry::kind), so what is
    // there is not looked at again before the open. Otherwise it is: anything but a regular file
    // (or, with followLink, a link to one) is refused without being opened, as opening a FIFO
    // releases a writer waiting on it and opening a device may act on the device. Either way,
    // the open does not block and the file opened is checked again before it is handed out.
    bool listedRegular = false;
};

// Why tryOpen opened nothing.
struct OpenFailure {
    enum class Kind {
        Other,        // the OS refused the open (or the check for writing): error says why
        NotRegular,   // a directory (EISDIR), FIFO, device or socket (EINVAL)
        SymbolicLink, // followLink false and the path names a link (ELOOP)
    };
    int error = 0; // the OS error code
    Kind kind = Kind::Other;
    FileKind found = FileKind::Unknown; // NotRegular: what is at path
};

// An open file. Reads and writes are positioned and whole: they move exactly the bytes asked
// or raise. Destroying a File that is still open closes it without reporting; call close() to
// have a failing close raise.
class File {
public:
    virtual ~File() = default;

    // Size in bytes as it was when the file was opened.
    virtual std::uint64_t size() const = 0;
    // Size in bytes as the file is now: another program may have written to it since it was
    // opened. Asks the OS. Raises on failure.
    virtual std::uint64_t sizeNow() = 0;
    // Brings the n bytes at offset into the OS's cache, so that a read of them soon after finds
    // them there (the read-ahead's). Changes nothing and reports nothing: a failure is for the
    // read that follows to meet. By default nothing is done.
    virtual void warm(std::uint64_t offset, std::size_t n)
    {
        static_cast<void>(offset);
        static_cast<void>(n);
    }
    // Identity of the open file (volume, node and size; no fingerprint), as its open found it;
    // an open file stays the file it is, so no call to the OS is made.
    virtual FileIdentity identity() const = 0;
    // Whether the file may have names besides the one it was opened by (hard links): its link
    // count, as the open found it, is above one, or unknown.
    virtual bool mayHaveOtherNames() const { return true; }
    // Reads exactly n bytes at offset; a read that comes back short raises (EIO).
    virtual void readAt(std::uint64_t offset, void* buffer, std::size_t n) = 0;
    // Reads at most n bytes at offset, as the file is now (it may have grown or shrunk since it
    // was opened). On success returns how many were read, 0 at the end of the file. On failure
    // raises.
    virtual std::size_t readUpTo(std::uint64_t offset, void* buffer, std::size_t n) = 0;
    // Writes exactly n bytes at offset; a write that comes back short raises (ENOSPC when the
    // OS gave no reason). On failure some of the bytes may have been written.
    virtual void writeAt(std::uint64_t offset, const void* buffer, std::size_t n) = 0;
    // Cuts or extends the file to size bytes.
    virtual void truncate(std::uint64_t size) = 0;
    // Forces written data to the disk.
    virtual void sync() = 0;
    // Forces written data to the disk with what is needed to read it back (the size), but not
    // the times: cheaper than sync for a file that is only appended to.
    virtual void syncData() = 0;
    virtual void close() = 0;
};

// Told by FileSystem::renameNoReplace before a step that, were the process to die right after
// it, would leave something behind that is neither the old state nor the new one.
class RenameObserver {
public:
    virtual ~RenameObserver() = default;
    // Called just before an empty file is created at path (Directory::renameNoReplace: the name)
    // to hold the new name, on a file system that can neither rename without replacing nor make
    // a second name. It may raise (to stop the rename: nothing has been changed then); the
    // exception leaves renameNoReplace.
    virtual void beforePlaceholder(const std::string& path) = 0;
};

// The volumes on which renameNoReplace's atomic step was refused (EINVAL, ENOSYS, ENOTSUP: NFS
// and many FUSE file systems refuse renameat2's flag), remembered for the length of a run, so
// that every later rename there begins at the next step instead of asking again (a network round
// trip each time on a share). The atomic step is refused by the file system, not by the file, so
// nothing is lost: the next step never replaces either. May be used from several threads at once.
class RenameMemory {
public:
    bool refusesAtomic(std::uint64_t volume) const;
    void rememberAtomicRefused(std::uint64_t volume);

private:
    mutable std::mutex m_mutex;
    std::vector<std::uint64_t> m_refused; // a run meets few volumes
};

// Where a rename is made, for RenameMemory: the run's memory (none: every rename begins at the
// atomic step) and the volume of the directory the rename is made in (FileIdentity::volume).
struct RenameVolume {
    RenameMemory* memory = nullptr;
    std::uint64_t volume = 0;
};

// A directory held open, so that a name in it is looked up, and renamed, without walking the
// path to it again: a directory put in its place meanwhile (a link to another one) is never
// reached. Names are entry names of this directory, without separator.
class Directory {
public:
    virtual ~Directory() = default;
    // FileSystem::identityAt without a fingerprint, for the entry name of this directory.
    virtual std::optional<FileIdentity> identityAt(const std::string& name) = 0;

    // FileSystem::renameNoReplace from one name of this directory to another, made of the same
    // steps, each taken in this directory.
    int renameNoReplace(const std::string& from, const std::string& to,
                        RenameObserver* observer = nullptr, RenameVolume volume = {});
    // The steps, as FileSystem's of the same names.
    virtual int renameAtomicNoReplace(const std::string& from, const std::string& to) = 0;
    virtual int linkFile(const std::string& existing, const std::string& newName) = 0;
    virtual int createExclusive(const std::string& name) = 0;
    virtual void replaceFile(const std::string& from, const std::string& to) = 0;
    virtual void removeFile(const std::string& name) = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // True when a regular file exists at path (links followed; a directory is not a file).
    virtual bool fileExists(const std::string& path) = 0;
    // True when anything (file, directory, dangling link) exists at path.
    virtual bool pathExists(const std::string& path) = 0;

    // Opens an existing regular file for reading and writing; others may read and write it
    // meanwhile. A file without any write permission bit (the read-only attribute) is refused
    // with EACCES, whoever asks. Raises on failure.
    virtual std::unique_ptr<File> openReadWrite(const std::string& path) = 0;
    // Opens an existing regular file as options say: for reading and writing (others may read
    // and write it meanwhile; a file without any write permission bit is refused with EACCES,
    // whoever asks), or for reading only with the same refusals. On success returns the file.
    // On failure returns null with *failure set; never raises.
    virtual std::unique_ptr<File> tryOpen(const std::string& path, const OpenOptions& options,
                                          OpenFailure* failure) = 0;
    // Creates the file, or truncates an existing one, for writing; a link at path is not followed
    // (it raises). A new file is readable and writable by its owner alone (as mkstemp makes one)
    // until takeOwnerAndMode gives it more. Raises on failure.
    virtual std::unique_ptr<File> createTruncate(const std::string& path) = 0;
    // Creates a new empty regular file at path for writing, never opening or replacing anything
    // there (a link included). Its directory entry is not synced (see syncDirectory). On success
    // returns the file. On failure raises (EEXIST when path exists).
    virtual std::unique_ptr<File> createNew(const std::string& path) = 0;

    // The entries of a directory in the file system's order, read in full before it returns.
    // Raises when the directory cannot be opened for listing (a directory that may be entered
    // but not read, mode 0311, included) or its listing cannot be read; whoever takes such a
    // directory for an empty one (the window's lists and run) says so where it calls this.
    virtual std::vector<DirEntry> listDirectory(const std::string& path) = 0;
    // Opens the directory at path (a link to one followed). Raises on failure.
    virtual std::unique_ptr<Directory> openDirectory(const std::string& path) = 0;
    // Identity of the directory at path (volume and node). Raises on failure.
    virtual FileIdentity directoryIdentity(const std::string& path) = 0;
    // The identity of the regular file or symbolic link at path; a link at its last component
    // is not followed, so the identity is the link's own. With fingerprint, its
    // contentFingerprint is taken too (the file is opened and read; for a link, over the text of
    // its target). On success the identity; nothing when there is no regular file or link at
    // path, or it cannot be examined or read.
    virtual std::optional<FileIdentity> identityAt(const std::string& path, bool fingerprint) = 0;
    // False when the file system holding directory does not keep its node numbers across a
    // remount (FAT and its kin make them up when they mount, FUSE drivers as they meet the
    // files), so that only the name, size and fingerprint tell a file there, and when it cannot
    // be told; true otherwise.
    virtual bool keepsNodesAcrossRemount(const std::string& directory) = 0;
    // The absolute path of the directory at path as the OS resolves it: every link followed,
    // no "." or ".." left (a textual simplification would take "link/.." for the directory
    // holding the link). Raises on failure, ENOTDIR when path names no directory.
    virtual std::string resolvedDirectory(const std::string& path) = 0;

    // Renames a file within the file system; never replaces an existing target. Returns 0 on
    // success, else the OS error code (EEXIST when the target exists). Raises only what observer
    // raises. Made of the steps below, in this order, each taken only where the one before it is
    // not supported: one atomic rename that never replaces; a second name (hard link), then the
    // old name removed (a death between leaves two names of the file); an empty placeholder
    // created exclusively under the new name, observer told first, then the file renamed over it
    // (a death between leaves the placeholder). With volume's memory, the atomic step is left out
    // on a volume where it was refused before, and remembered when it is refused now.
    int renameNoReplace(const std::string& from, const std::string& to,
                        RenameObserver* observer = nullptr, RenameVolume volume = {});
    // One step that renames without ever replacing. Returns 0 on success, else the OS error
    // code; EINVAL, ENOSYS or ENOTSUP when the file system cannot do it. Never raises.
    virtual int renameAtomicNoReplace(const std::string& from, const std::string& to) = 0;
    // Gives the file at existing (a symbolic link itself, not followed) the second name
    // newName; never replaces. Returns 0 or the OS error code (EEXIST when newName exists;
    // EPERM, ENOTSUP or EMLINK among others where the file system refuses). Never raises.
    virtual int linkFile(const std::string& existing, const std::string& newName) = 0;
    // Creates an empty regular file at path, never opening or replacing anything there (a
    // link included). Returns 0 or the OS error code (EEXIST when path exists). Never raises.
    virtual int createExclusive(const std::string& path) = 0;
    // Renames from over to, replacing to in one step. Raises on failure.
    virtual void replaceFile(const std::string& from, const std::string& to) = 0;
    // Removes a file. Raises on failure.
    virtual void removeFile(const std::string& path) = 0;
    // The file that a write meant for path is to write: path itself when it names no symbolic
    // link, else what the link points at, a link there followed in turn (a relative target is
    // taken from the directory of the link that holds it). What it ends at need not exist.
    // Raises on failure (ELOOP after 40 links). Windows: path as it stands.
    virtual std::string linkTarget(const std::string& path) = 0;
    // Gives the regular file at path (a link there is not followed) the owner, group and
    // permission bits of the file at model. Returns false, having changed nothing, when this user
    // may not give that owner or group (the model belongs to another user, or to a group the
    // user is not in); raises on any other failure. Windows: nothing to give (a file takes the
    // access of its directory), true.
    virtual bool takeOwnerAndMode(const std::string& path, const std::string& model) = 0;
    // True when this user may give a new file the owner and group of the regular file at model
    // (a link there is not followed), as takeOwnerAndMode would: root may; another user may
    // where the file is their own and its group one of theirs. False where model cannot be
    // examined. Never raises. Windows: a new file takes the access of its directory, true.
    virtual bool canKeepOwner(const std::string& model) = 0;
    // Forces the entries of the directory at path (the names created in it) to the disk. A file
    // system that cannot sync a directory counts as success. Raises on failure.
    virtual void syncDirectory(const std::string& path) = 0;

    // How many files the process may have open at once (its current limit); 0 when unlimited or
    // when it cannot be told.
    virtual std::size_t openFileLimit() = 0;
    // How many files (descriptors, directories among them) the process holds open now; 0 when
    // it cannot be told.
    virtual std::size_t openFileCount() = 0;

    // Makes path the process's current directory. Raises on failure.
    virtual void setCurrentDirectory(const std::string& path) = 0;
    // Full path of the running program file.
    virtual std::string programPath() = 0;
    // True when the current user may create files in the directory at path.
    virtual bool isWritableDirectory(const std::string& path) = 0;
    // The OS error a rename in the directory at path would fail with for want of the right to
    // change its entries (EACCES, EPERM, EROFS), or 0 when this user may rename there, so that
    // a preview asks what the rename will. Never raises.
    virtual int renameRefusal(const std::string& directory)
    {
        return isWritableDirectory(directory) ? 0 : EACCES;
    }
    // True when the file system takes two names of the directory at path that differ only in
    // case for one name (FAT, exFAT, NTFS, a case-folding ext4 or tmpfs directory). Never raises.
    virtual bool namesWithoutCase(const std::string& directory)
    {
        static_cast<void>(directory);
        return false;
    }
    // True when the directory at path holds installed programs, whoever may write it: on Linux
    // one under the system's hierarchies (/usr, /usr/local included, /bin, /sbin, /opt), which
    // belong to the package manager and the administrator even though root may write them, or
    // one that belongs to another user than the one running the program. Never on Windows.
    // A path that does not exist counts by its place alone. Never raises.
    virtual bool isInstalledProgramDirectory(const std::string& path) = 0;
    // The per-user directory for this program's configuration (on Linux
    // $XDG_CONFIG_HOME/veltrano or ~/.config/veltrano, on Windows %APPDATA%\Veltrano). It need
    // not exist yet.
    virtual std::string userConfigDirectory() = 0;
    // Creates the directory and its missing parents. Raises on failure.
    virtual void createDirectories(const std::string& path) = 0;
};

// The directory that holds path: what comes before its last separator ("." for a bare name,
// the root for a name in it), and the name after it (all of path when it has no separator).
std::string directoryOf(const std::string& path);
std::string nameOf(const std::string& path);
// path without one separator at its end, as a run takes a directory given ("/" becomes "").
std::string withoutOneTrailingSeparator(std::string path);

// A 64-bit fingerprint of the file's content as its open found it: a hash of its first and its
// last 4 KiB (of the whole file when it is smaller than 8 KiB). Raises IoError when the reads
// fail or the file has been cut shorter since it was opened.
std::uint64_t contentFingerprint(File& file);
// The same hash over bytes (a symbolic link's target text).
std::uint64_t bytesFingerprint(const char* bytes, std::size_t size);

// The file system in force: the OS's own unless a ScopedFileSystem stands in front of it.
FileSystem& fileSystem();
// The OS's own file system, whatever stands in front of it. A path or name holding a NUL byte
// never reaches the OS through it (the OS would read only what comes before the NUL, another
// file than the text names): a call that raises raises EINVAL for it, one that reports by result
// fails with EINVAL (false, nothing, no entries).
FileSystem& osFileSystem();
// The platform file's implementation, behind that check; only osFileSystem uses it.
FileSystem& platformFileSystem();

// Puts another file system in force for its lifetime (tests, fault injection, dry runs).
class ScopedFileSystem {
public:
    explicit ScopedFileSystem(FileSystem& replacement);
    ~ScopedFileSystem();
    ScopedFileSystem(const ScopedFileSystem&) = delete;
    ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

private:
    FileSystem* m_previous;
};

// Forwards every call to another file system; a base for doubles that change a few calls.
class ForwardingFileSystem : public FileSystem {
public:
    explicit ForwardingFileSystem(FileSystem& target) : m_target(target) {}

    bool fileExists(const std::string& path) override { return m_target.fileExists(path); }
    bool pathExists(const std::string& path) override { return m_target.pathExists(path); }
    std::unique_ptr<File> openReadWrite(const std::string& path) override
    {
        return m_target.openReadWrite(path);
    }
    std::unique_ptr<File> tryOpen(const std::string& path, const OpenOptions& options,
                                  OpenFailure* failure) override
    {
        return m_target.tryOpen(path, options, failure);
    }
    std::unique_ptr<File> createTruncate(const std::string& path) override
    {
        return m_target.createTruncate(path);
    }
    std::unique_ptr<File> createNew(const std::string& path) override
    {
        return m_target.createNew(path);
    }
    std::vector<DirEntry> listDirectory(const std::string& path) override
    {
        return m_target.listDirectory(path);
    }
    std::unique_ptr<Directory> openDirectory(const std::string& path) override
    {
        return m_target.openDirectory(path);
    }
    FileIdentity directoryIdentity(const std::string& path) override
    {
        return m_target.directoryIdentity(path);
    }
    std::optional<FileIdentity> identityAt(const std::string& path, bool fingerprint) override
    {
        return m_target.identityAt(path, fingerprint);
    }
    bool keepsNodesAcrossRemount(const std::string& directory) override
    {
        return m_target.keepsNodesAcrossRemount(directory);
    }
    std::string resolvedDirectory(const std::string& path) override
    {
        return m_target.resolvedDirectory(path);
    }
    int renameAtomicNoReplace(const std::string& from, const std::string& to) override
    {
        return m_target.renameAtomicNoReplace(from, to);
    }
    int linkFile(const std::string& existing, const std::string& newName) override
    {
        return m_target.linkFile(existing, newName);
    }
    int createExclusive(const std::string& path) override { return m_target.createExclusive(path); }
    void replaceFile(const std::string& from, const std::string& to) override
    {
        m_target.replaceFile(from, to);
    }
    void removeFile(const std::string& path) override { m_target.removeFile(path); }
    std::string linkTarget(const std::string& path) override { return m_target.linkTarget(path); }
    bool takeOwnerAndMode(const std::string& path, const std::string& model) override
    {
        return m_target.takeOwnerAndMode(path, model);
    }
    bool canKeepOwner(const std::string& model) override { return m_target.canKeepOwner(model); }
    void syncDirectory(const std::string& path) override { m_target.syncDirectory(path); }
    std::size_t openFileLimit() override { return m_target.openFileLimit(); }
    std::size_t openFileCount() override { return m_target.openFileCount(); }
    void setCurrentDirectory(const std::string& path) override
    {
        m_target.setCurrentDirectory(path);
    }
    std::string programPath() override { return m_target.programPath(); }
    bool isWritableDirectory(const std::string& path) override
    {
        return m_target.isWritableDirectory(path);
    }
    int renameRefusal(const std::string& directory) override
    {
        return m_target.renameRefusal(directory);
    }
    bool namesWithoutCase(const std::string& directory) override
    {
        return m_target.namesWithoutCase(directory);
    }
    bool isInstalledProgramDirectory(const std::string& path) override
    {
        return m_target.isInstalledProgramDirectory(path);
    }
    std::string userConfigDirectory() override { return m_target.userConfigDirectory(); }
    void createDirectories(const std::string& path) override { m_target.createDirectories(path); }

protected:
    FileSystem& target() { return m_target; }

private:
    FileSystem& m_target;
};

} // namespace veltrano
