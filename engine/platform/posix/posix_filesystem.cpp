// The file-system layer on POSIX (Linux). The only engine file that includes OS headers.

#include "engine/io_error.h"
#include "engine/platform/filesystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <limits.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace veltrano {

std::string osErrorText(int code)
{
    return std::strerror(code);
}

namespace {

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

[[noreturn]] void raise(int code, const char* operation, const std::string& path)
{
    throw IoError(code, std::string(operation) + " " + quoted(path));
}

FileIdentity identityOf(const struct stat& st)
{
    FileIdentity identity;
    identity.volume = static_cast<std::uint64_t>(st.st_dev);
    identity.node = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::uint64_t>(st.st_size);
    identity.link = S_ISLNK(st.st_mode);
    return identity;
}

bool hasWriteBit(mode_t mode)
{
    return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

class PosixFile final : public File {
public:
    // st: the file's status as the open found it.
    PosixFile(int fd, const struct stat& st, std::string path)
        : m_fd(fd), m_identity(identityOf(st)), m_otherNames(st.st_nlink > 1),
          m_path(std::move(path))
    {
    }
    ~PosixFile() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    std::uint64_t size() const override { return m_identity.size; }
    FileIdentity identity() const override { return m_identity; }
    bool mayHaveOtherNames() const override { return m_otherNames; }

    std::uint64_t sizeNow() override
    {
        struct stat st {};
        if (::fstat(m_fd, &st) != 0)
            raise(errno, "stat", m_path);
        return static_cast<std::uint64_t>(st.st_size);
    }

    void warm(std::uint64_t offset, std::size_t n) override
    {
        char bytes[4096];
        // Only the page cache keeps what is read; the read that follows meets any failure.
        [[maybe_unused]] const ssize_t warmed =
            ::pread(m_fd, bytes, std::min(n, sizeof bytes), static_cast<off_t>(offset));
    }

    void readAt(std::uint64_t offset, void* buffer, std::size_t n) override
    {
        transferAll(::pread, static_cast<char*>(buffer), n, offset, "read",
                    [&] { throw IoError(EIO, "read " + quoted(m_path), "the file ended early"); });
    }

    std::size_t readUpTo(std::uint64_t offset, void* buffer, std::size_t n) override
    {
        while (true) {
            const ssize_t got = ::pread(m_fd, buffer, n, static_cast<off_t>(offset));
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                raise(errno, "read", m_path);
        }
    }

    void writeAt(std::uint64_t offset, const void* buffer, std::size_t n) override
    {
        transferAll(::pwrite, static_cast<const char*>(buffer), n, offset, "write",
                    [&] { raise(ENOSPC, "write", m_path); });
    }

    void truncate(std::uint64_t size) override
    {
        if (::ftruncate(m_fd, static_cast<off_t>(size)) != 0)
            raise(errno, "truncate", m_path);
    }

    void sync() override
    {
        if (::fsync(m_fd) != 0)
            raise(errno, "sync", m_path);
    }

    void syncData() override
    {
        if (::fdatasync(m_fd) != 0)
            raise(errno, "sync", m_path);
    }

    void close() override
    {
        const int fd = m_fd;
        m_fd = -1;
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR)
            raise(errno, "close", m_path);
    }

private:
    // Moves all n bytes at offset with transfer (pread or pwrite), going on after a part and
    // after an interruption; movedNothing raises where a call moves no byte.
    template <typename Byte, typename Transfer, typename MovedNothing>
    void transferAll(Transfer transfer, Byte* bytes, std::size_t n, std::uint64_t offset,
                     const char* operation, MovedNothing movedNothing)
    {
        while (n > 0) {
            const ssize_t moved = transfer(m_fd, bytes, n, static_cast<off_t>(offset));
            if (moved < 0) {
                if (errno == EINTR)
                    continue;
                raise(errno, operation, m_path);
            }
            if (moved == 0)
                movedNothing();
            bytes += moved;
            n -= static_cast<std::size_t>(moved);
            offset += static_cast<std::uint64_t>(moved);
        }
    }

    int m_fd;
    FileIdentity m_identity;
    bool m_otherNames; // its link count was above one
    std::string m_path;
};

// True when the file open at fd has one of the attributes (FS_APPEND_FL, ...) that chattr sets;
// false also where the file system keeps none.
bool hasAttributes(int fd, int attributes)
{
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & attributes) != 0;
}

// The same for the file at path, opened for the question with how (O_DIRECTORY, ...).
bool hasAttributes(const std::string& path, int attributes, int how)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | how);
    if (fd < 0)
        return false;
    const bool has = hasAttributes(fd, attributes);
    ::close(fd);
    return has;
}

FileKind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISLNK(mode))
        return FileKind::SymbolicLink;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return FileKind::Device;
    return FileKind::Unknown;
}

FileKind listedKind(unsigned char direntType)
{
    switch (direntType) {
    case DT_REG:
        return FileKind::Regular;
    case DT_DIR:
        return FileKind::Directory;
    case DT_LNK:
        return FileKind::SymbolicLink;
    case DT_FIFO:
        return FileKind::Fifo;
    case DT_SOCK:
        return FileKind::Socket;
    case DT_CHR:
    case DT_BLK:
        return FileKind::Device;
    default:
        return FileKind::Unknown;
    }
}

// The refusal of something that is no regular file, st its status.
OpenFailure notRegular(const struct stat& st)
{
    return {S_ISDIR(st.st_mode) ? EISDIR : EINVAL, OpenFailure::Kind::NotRegular,
            kindOf(st.st_mode)};
}

// Opens as options say; null with *failure set on failure. What is at path is looked at first
// (unless the caller's listing has just done so), and only a regular file is opened, so that a
// FIFO, socket or device is never opened, whatever its name and wherever a link points; the
// open does not block (O_NONBLOCK) and what it opened is checked again, so that one put there
// since the look is closed before a byte of it is touched.
std::unique_ptr<File> openRegular(const std::string& path, const OpenOptions& options,
                                  OpenFailure* failure)
{
    if (!options.listedRegular) {
        struct stat st {};
        const int found =
            options.followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
        if (found != 0) {
            *failure = {errno, OpenFailure::Kind::Other};
            return nullptr;
        }
        if (S_ISLNK(st.st_mode)) {
            *failure = {ELOOP, OpenFailure::Kind::SymbolicLink};
            return nullptr;
        }
        if (!S_ISREG(st.st_mode)) {
            *failure = notRegular(st);
            return nullptr;
        }
    }
    int flags = (options.readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (!options.followLink)
        flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        *failure = {errno, OpenFailure::Kind::Other};
        // O_NOFOLLOW answers ELOOP for a link at the last component and for too many links in
        // the directories before it alike; only the first is a link passed over. A directory
        // (or a socket) is refused by the open itself for writing.
        struct stat st {};
        const int found =
            options.followLink ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
        if (found == 0 && S_ISLNK(st.st_mode))
            failure->kind = OpenFailure::Kind::SymbolicLink;
        else if (found == 0 && !S_ISREG(st.st_mode))
            *failure = {failure->error, OpenFailure::Kind::NotRegular, kindOf(st.st_mode)};
        return nullptr;
    }
    const bool checkWritable = !options.readOnly || options.refuseUnwritable;
    struct stat st {};
    OpenFailure refused;
    // Each refusal has its own test; two of them take the error of their own call.
    if (::fstat(fd, &st) != 0)
        refused.error = errno; // NOLINT(bugprone-branch-clone): fstat's errno, access's below
    else if (!S_ISREG(st.st_mode))
        refused = notRegular(st);
    else if (checkWritable && !hasWriteBit(st.st_mode))
        refused.error = EACCES; // read-only, also for root
    else if (checkWritable && options.readOnly && ::access(path.c_str(), W_OK) != 0)
        refused.error = errno; // a read-only mount, or no write permission for this user
    else if (checkWritable && options.readOnly && hasAttributes(fd, FS_APPEND_FL | FS_IMMUTABLE_FL))
        refused.error = EPERM; // chattr +a or +i: an open for writing is refused, root's too
    if (refused.error != 0) {
        ::close(fd);
        *failure = refused;
        return nullptr;
    }
    return std::make_unique<PosixFile>(fd, st, path);
}

// Creates the file at path for writing (how: O_TRUNC or O_EXCL), never through a link.
std::unique_ptr<File> createForWriting(const std::string& path, int how)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | how, 0600);
    if (fd < 0)
        raise(errno, "create", path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        raise(error, "stat", path);
    }
    return std::make_unique<PosixFile>(fd, st, path);
}

// The identity of the symbolic link at path, st its lstat, fingerprinted over its target's text.
std::optional<FileIdentity> linkIdentity(const std::string& path, const struct stat& st)
{
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size())
        return std::nullopt; // changed meanwhile
    FileIdentity identity = identityOf(st);
    identity.size = static_cast<std::uint64_t>(n);
    identity.fingerprint = bytesFingerprint(target.data(), static_cast<std::size_t>(n));
    return identity;
}

// The steps of a rename that never replaces (see FileSystem), on names relative to the directory
// open as dir, or on paths as they stand with AT_FDCWD.
int renameNoReplaceAt(int dir, const std::string& from, const std::string& to)
{
    if (::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    return errno;
}

int linkAt(int dir, const std::string& existing, const std::string& newName)
{
    // linkat without AT_SYMLINK_FOLLOW names a symbolic link itself, as rename would.
    if (::linkat(dir, existing.c_str(), dir, newName.c_str(), 0) == 0)
        return 0;
    return errno;
}

int createExclusiveAt(int dir, const std::string& name)
{
    const int fd =
        ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    if (::close(fd) != 0 && errno != EINTR)
        return errno;
    return 0;
}

void replaceAt(int dir, const std::string& from, const std::string& to)
{
    if (::renameat(dir, from.c_str(), dir, to.c_str()) != 0)
        throw IoError(errno, "rename " + quoted(from) + " to " + quoted(to));
}

void removeAt(int dir, const std::string& name)
{
    if (::unlinkat(dir, name.c_str(), 0) != 0)
        raise(errno, "remove", name);
}

class PosixDirectory final : public Directory {
public:
    explicit PosixDirectory(int fd) : m_fd(fd) {}
    ~PosixDirectory() override { ::close(m_fd); }

    std::optional<FileIdentity> identityAt(const std::string& name) override
    {
        struct stat st {};
        if (::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            return std::nullopt;
        return identityOf(st);
    }

    int renameAtomicNoReplace(const std::string& from, const std::string& to) override
    {
        return renameNoReplaceAt(m_fd, from, to);
    }
    int linkFile(const std::string& existing, const std::string& newName) override
    {
        return linkAt(m_fd, existing, newName);
    }
    int createExclusive(const std::string& name) override { return createExclusiveAt(m_fd, name); }
    void replaceFile(const std::string& from, const std::string& to) override
    {
        replaceAt(m_fd, from, to);
    }
    void removeFile(const std::string& name) override { removeAt(m_fd, name); }

private:
    int m_fd;
};

class PosixFileSystem final : public FileSystem {
public:
    bool fileExists(const std::string& path) override
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }

    bool pathExists(const std::string& path) override
    {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0;
    }

    std::unique_ptr<File> openReadWrite(const std::string& path) override
    {
        OpenFailure failure;
        auto file = openRegular(path, OpenOptions{}, &failure);
        if (!file)
            raise(failure.error, "open", path);
        return file;
    }

    std::unique_ptr<File> tryOpen(const std::string& path, const OpenOptions& options,
                                  OpenFailure* failure) override
    {
        return openRegular(path, options, failure);
    }

    std::unique_ptr<File> createTruncate(const std::string& path) override
    {
        return createForWriting(path, O_TRUNC);
    }

    std::unique_ptr<File> createNew(const std::string& path) override
    {
        // O_EXCL refuses whatever is at path, a link included, without following it.
        return createForWriting(path, O_EXCL);
    }

    std::vector<DirEntry> listDirectory(const std::string& path) override
    {
        std::vector<DirEntry> entries;
        DIR* dir = ::opendir(path.c_str());
        if (dir == nullptr)
            raise(errno, "open directory", path);
        const int dirFd = ::dirfd(dir);
        while (true) {
            errno = 0; // readdir tells its end from its failure only so
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr) {
                const int error = errno;
                ::closedir(dir);
                if (error != 0)
                    raise(error, "read directory", path);
                break;
            }
            DirEntry listed{entry->d_name, 0, listedKind(entry->d_type)};
            struct stat st {};
            if (listed.kind == FileKind::Unknown &&
                ::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                listed.kind = kindOf(st.st_mode);
            bool isDirectory = listed.kind == FileKind::Directory;
            if (listed.kind == FileKind::SymbolicLink)
                isDirectory = ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            if (isDirectory)
                listed.attributes |= kAttributeDirectory;
            entries.push_back(std::move(listed));
        }
        return entries;
    }

    std::unique_ptr<Directory> openDirectory(const std::string& path) override
    {
        // O_PATH: only names are looked up in it, so no read access is needed.
        const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            raise(errno, "open directory", path);
        return std::make_unique<PosixDirectory>(fd);
    }

    FileIdentity directoryIdentity(const std::string& path) override
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            raise(errno, "stat", path);
        FileIdentity identity = identityOf(st);
        identity.size = 0; // a directory's size says nothing about which directory it is
        return identity;
    }

    std::optional<FileIdentity> identityAt(const std::string& path, bool fingerprint) override
    {
        if (fingerprint) {
            OpenFailure failure;
            const auto file = openRegular(
                path, OpenOptions{.readOnly = true, .followLink = false, .refuseUnwritable = false},
                &failure);
            if (file) {
                try {
                    FileIdentity identity = file->identity();
                    identity.fingerprint = contentFingerprint(*file);
                    return identity;
                } catch (const IoError&) {
                    return std::nullopt; // cut short or unreadable: it cannot be told
                }
            }
            if (failure.kind != OpenFailure::Kind::SymbolicLink)
                return std::nullopt;
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return std::nullopt;
        if (S_ISLNK(st.st_mode))
            return fingerprint ? linkIdentity(path, st) : identityOf(st);
        if (!S_ISREG(st.st_mode) || fingerprint) // a regular file now: it changed meanwhile
            return std::nullopt;
        return identityOf(st);
    }

    bool keepsNodesAcrossRemount(const std::string& directory) override
    {
        // Where the kind cannot be told, the name, size and fingerprint decide: never less safe.
        struct statfs fs {};
        if (::statfs(directory.c_str(), &fs) != 0)
            return false;
        // FAT and exFAT number inodes by where an entry lies as mounted, so a remount renumbers.
        // A FUSE driver (exFAT, FAT and NTFS volumes mounted as fuseblk, and any other) numbers
        // them as it meets the files, in the order they are looked up, unless it passes the
        // volume's own numbers through, which cannot be told from here.
        constexpr long kExfat = 0x2011BAB0; // EXFAT_SUPER_MAGIC, missing from older headers
        constexpr long kFuse = 0x65735546;  // FUSE_SUPER_MAGIC: fuse and fuseblk alike
        const auto type = static_cast<long>(fs.f_type);
        return type != MSDOS_SUPER_MAGIC && type != kExfat && type != kFuse;
    }

    std::string resolvedDirectory(const std::string& path) override
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            raise(errno, "stat", path);
        if (!S_ISDIR(st.st_mode))
            raise(ENOTDIR, "resolve", path);
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (resolved == nullptr)
            raise(errno, "resolve", path);
        std::string result(resolved);
        std::free(resolved);
        return result;
    }

    int renameAtomicNoReplace(const std::string& from, const std::string& to) override
    {
        return renameNoReplaceAt(AT_FDCWD, from, to);
    }

    int linkFile(const std::string& existing, const std::string& newName) override
    {
        return linkAt(AT_FDCWD, existing, newName);
    }

    int createExclusive(const std::string& path) override
    {
        return createExclusiveAt(AT_FDCWD, path);
    }

    void replaceFile(const std::string& from, const std::string& to) override
    {
        replaceAt(AT_FDCWD, from, to);
    }

    void removeFile(const std::string& path) override { removeAt(AT_FDCWD, path); }

    std::string linkTarget(const std::string& path) override
    {
        constexpr int kMostLinks = 40; // as the kernel follows at most
        std::string current = path;
        for (int followed = 0; followed <= kMostLinks; ++followed) {
            struct stat st {};
            if (::lstat(current.c_str(), &st) != 0) {
                if (errno == ENOENT)
                    return current; // nothing there yet: the write creates it
                raise(errno, "stat", current);
            }
            if (!S_ISLNK(st.st_mode))
                return current;
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
            if (n < 0)
                raise(errno, "read link", current);
            if (static_cast<std::size_t>(n) >= target.size())
                raise(ENAMETOOLONG, "read link", current);
            target.resize(static_cast<std::size_t>(n));
            if (target.empty() || target.front() != '/')
                target = directoryOf(current).append("/").append(target);
            current = std::move(target);
        }
        raise(ELOOP, "resolve", path);
    }

    bool takeOwnerAndMode(const std::string& path, const std::string& model) override
    {
        struct stat wanted {};
        if (::stat(model.c_str(), &wanted) != 0)
            raise(errno, "stat", model);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            raise(errno, "open", path);
        // The owner first: a change of owner clears the set-user-ID and set-group-ID bits.
        if (::fchown(fd, wanted.st_uid, wanted.st_gid) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EPERM)
                return false;
            raise(error, "change the owner of", path);
        }
        const int result = ::fchmod(fd, wanted.st_mode & 07777);
        const int error = errno;
        ::close(fd);
        if (result != 0)
            raise(error, "change the permissions of", path);
        return true;
    }

    bool canKeepOwner(const std::string& model) override
    {
        struct stat wanted {};
        if (::lstat(model.c_str(), &wanted) != 0 || !S_ISREG(wanted.st_mode))
            return false;
        const uid_t user = ::geteuid();
        if (user == 0)
            return true;
        if (wanted.st_uid != user)
            return false;
        if (wanted.st_gid == ::getegid())
            return true;
        const int count = ::getgroups(0, nullptr);
        if (count <= 0)
            return false;
        std::vector<gid_t> groups(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, groups.data());
        return got > 0 && std::find(groups.begin(), groups.begin() + got, wanted.st_gid) !=
                              groups.begin() + got;
    }

    void syncDirectory(const std::string& path) override
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            raise(errno, "open directory", path);
        const int result = ::fsync(fd);
        const int error = errno;
        ::close(fd);
        if (result != 0 && error != EINVAL) // some file systems cannot sync a directory
            raise(error, "sync directory", path);
    }

    std::size_t openFileLimit() override
    {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
            return 0;
        return static_cast<std::size_t>(limit.rlim_cur);
    }

    std::size_t openFileCount() override
    {
        DIR* dir = ::opendir("/proc/self/fd");
        if (dir == nullptr)
            return 0;
        std::size_t count = 0;
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.')
                ++count;
        ::closedir(dir);
        return count > 0 ? count - 1 : 0; // not the listing's own
    }

    void setCurrentDirectory(const std::string& path) override
    {
        if (::chdir(path.c_str()) != 0)
            raise(errno, "change directory to", path);
    }

    std::string programPath() override
    {
        char buffer[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer)
            raise(n < 0 ? errno : ENAMETOOLONG, "read link", "/proc/self/exe");
        return std::string(buffer, static_cast<std::size_t>(n));
    }

    bool isWritableDirectory(const std::string& path) override
    {
        return ::access(path.c_str(), W_OK | X_OK) == 0;
    }

    int renameRefusal(const std::string& directory) override
    {
        if (::access(directory.c_str(), W_OK | X_OK) != 0)
            return errno;
        // An immutable or append-only directory refuses every rename, root's too.
        return hasAttributes(directory, FS_IMMUTABLE_FL | FS_APPEND_FL, O_DIRECTORY) ? EPERM : 0;
    }

    bool namesWithoutCase(const std::string& directory) override
    {
        if (hasAttributes(directory, FS_CASEFOLD_FL, O_DIRECTORY))
            return true;
        struct statfs fs {};
        if (::statfs(directory.c_str(), &fs) != 0)
            return false;
        // exFAT, NTFS (ntfs3 and ntfs-3g's fuseblk aside), HFS+, SMB; missing from older headers.
        constexpr long kCaseless[] = {MSDOS_SUPER_MAGIC, 0x2011BAB0, 0x7366746e, 0x5346544e, 0x482b,
                                      0xfe534d42,        0xff534d42};
        const auto type = static_cast<long>(fs.f_type);
        return std::find(std::begin(kCaseless), std::end(kCaseless), type) != std::end(kCaseless);
    }

    bool isInstalledProgramDirectory(const std::string& path) override
    {
        for (const std::string system : {"/usr", "/bin", "/sbin", "/opt"}) {
            if (path == system || path.starts_with(system + '/'))
                return true;
        }
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 && status.st_uid != ::geteuid();
    }

    std::string userConfigDirectory() override
    {
        const char* config = std::getenv("XDG_CONFIG_HOME");
        if (config != nullptr && config[0] == '/')
            return std::string(config) + "/veltrano";
        const char* home = std::getenv("HOME");
        return std::string(home != nullptr ? home : "") + "/.config/veltrano";
    }

    void createDirectories(const std::string& path) override
    {
        for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
            const std::string prefix = path.substr(0, slash);
            if (!prefix.empty() && ::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
                raise(errno, "create directory", prefix);
            if (slash == std::string::npos)
                break;
        }
    }
};

} // namespace

FileSystem& platformFileSystem()
{
    static PosixFileSystem instance;
    return instance;
}

} // namespace veltrano
