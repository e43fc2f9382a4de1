#pragma once

// The file-system layer the engine stands on. The engine includes no OS header; it reaches the
// OS only through FileSystem and File. Exactly one implementation per OS is compiled (chosen in
// CMake); tests and front ends may put their own in front of it with ScopedFileSystem.
//
// Paths are byte strings, passed to the OS as they stand; no encoding is converted.
// Every operation that can fail raises IoError (the OS error code and its text), unless its
// comment says it reports failure by result.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veltrano {

// Attribute bits of a listed entry, as the directory run tests them.
inline constexpr std::uint32_t kAttributeDirectory = 0x10;

struct DirEntry {
    std::string name;             // name without directory; "." and ".." included where listed
    std::uint32_t attributes = 0; // kAttributeDirectory for a directory (links are followed)
};

// Identity of a directory, or of a file whatever name reaches it, on its volume (device and
// inode here).
struct DirectoryId {
    std::uint64_t device = 0;
    std::uint64_t node = 0;
    bool operator==(const DirectoryId&) const = default;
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
};

// An open file. Reads and writes are positioned and whole: they move exactly the bytes asked
// or raise. Destroying a File that is still open closes it without reporting; call close() to
// have a failing close raise.
class File {
public:
    virtual ~File() = default;

    // Size in bytes as it was when the file was opened.
    virtual std::uint64_t size() const = 0;
    // Identity of the open file (device and inode: the same for every name, hard link, of it),
    // as its open found it; an open file stays the file it is, so no call to the OS is made.
    virtual DirectoryId identity() const = 0;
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
    // Called just before an empty file is created at path to hold the new name, on a file system
    // that can neither rename without replacing nor make a second name. It may raise (to stop
    // the rename: nothing has been changed then); the exception leaves renameNoReplace.
    virtual void beforePlaceholder(const std::string& path) = 0;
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
    // (it raises). Raises on failure.
    virtual std::unique_ptr<File> createTruncate(const std::string& path) = 0;
    // Creates a new empty regular file at path for writing, never opening or replacing anything
    // there (a link included). Its directory entry is not synced (see syncDirectory). On success
    // returns the file. On failure raises (EEXIST when path exists).
    virtual std::unique_ptr<File> createNew(const std::string& path) = 0;

    // The entries of a directory in the file system's order, read in full before it returns.
    // A directory that cannot be opened yields no entries.
    virtual std::vector<DirEntry> listDirectory(const std::string& path) = 0;
    // Identity of the directory at path. Raises on failure.
    virtual DirectoryId directoryId(const std::string& path) = 0;

    // Renames a file within the file system; never replaces an existing target. Returns 0 on
    // success, else the OS error code (EEXIST when the target exists). Raises only what observer
    // raises. Made of the steps below, in this order, each taken only where the one before it is
    // not supported: one atomic rename that never replaces; a second name (hard link), then the
    // old name removed (a death between leaves two names of the file); an empty placeholder
    // created exclusively under the new name, observer told first, then the file renamed over it
    // (a death between leaves the placeholder).
    int renameNoReplace(const std::string& from, const std::string& to,
                        RenameObserver* observer = nullptr);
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
    // Forces the entries of the directory at path (the names created in it) to the disk. A file
    // system that cannot sync a directory counts as success. Raises on failure.
    virtual void syncDirectory(const std::string& path) = 0;

    // Makes path the process's current directory. Raises on failure.
    virtual void setCurrentDirectory(const std::string& path) = 0;
    // Full path of the running program file.
    virtual std::string programPath() = 0;
    // True when the current user may create files in the directory at path.
    virtual bool isWritableDirectory(const std::string& path) = 0;
    // The per-user directory for this program's configuration (on Linux
    // $XDG_CONFIG_HOME/veltrano or ~/.config/veltrano). It need not exist yet.
    virtual std::string userConfigDirectory() = 0;
    // Creates the directory and its missing parents. Raises on failure.
    virtual void createDirectories(const std::string& path) = 0;
};

// The file system in force: the OS's own unless a ScopedFileSystem stands in front of it.
FileSystem& fileSystem();
// The OS's own file system, whatever stands in front of it.
FileSystem& osFileSystem();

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
    DirectoryId directoryId(const std::string& path) override { return m_target.directoryId(path); }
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
    void syncDirectory(const std::string& path) override { m_target.syncDirectory(path); }
    void setCurrentDirectory(const std::string& path) override
    {
        m_target.setCurrentDirectory(path);
    }
    std::string programPath() override { return m_target.programPath(); }
    bool isWritableDirectory(const std::string& path) override
    {
        return m_target.isWritableDirectory(path);
    }
    std::string userConfigDirectory() override { return m_target.userConfigDirectory(); }
    void createDirectories(const std::string& path) override { m_target.createDirectories(path); }

protected:
    FileSystem& target() { return m_target; }

private:
    FileSystem& m_target;
};

} // namespace veltrano
