/*
 * Implements the engine's file system on a map from path to shared byte vectors and a set of
 * directory paths. Opening a file hands out an object that shares the vector, so writes show at
 * once under every name of it and in every other open file on it. Linking adds a name for the same
 * vector, while creating or putting a file gives the path a new one. Directory objects only join
 * names to their path and pass the call on. A file can be created only once its parent is in the
 * set, though put does not ask for that.
 */
#include "memory_filesystem.h"

#include "engine/io_error.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace veltrano::fuzz {

namespace {

std::string quoted(const std::string& path)
{
    return "'" + path + "'";
}

// A file is known by its content's place in memory, which every name of it shares.
FileIdentity identityOf(const Bytes& bytes)
{
    // Volume 2 keeps files apart from directories, which directoryIdentity places on volume 1. The
    // address is that of the vector object, not of its buffer, so it stays the same when a write
    // resizes the content.
    return {.volume = 2, .node = reinterpret_cast<std::uintptr_t>(&bytes), .size = bytes.size()};
}

// Shares ownership of the bytes, so an open file keeps working after its name is removed or given
// other content. The file system is held by reference and must outlive it.
class MemoryFile final : public File {
public:
    MemoryFile(std::shared_ptr<Bytes> bytes, MemoryFileSystem& owner, std::string path)
        : m_bytes(std::move(bytes)), m_size(m_bytes->size()), m_owner(owner),
          m_path(std::move(path))
    {
    }

    // The length at opening, which identity() reports too; sizeNow() follows later writes and
    // truncations.
    std::uint64_t size() const override { return m_size; }
    std::uint64_t sizeNow() override { return m_bytes->size(); }
    FileIdentity identity() const override
    {
        FileIdentity identity = identityOf(*m_bytes);
        identity.size = m_size;
        return identity;
    }

    void readAt(std::uint64_t offset, void* buffer, std::size_t n) override
    {
        // Subtracting after the offset test avoids the overflow that offset + n could have. With
        // 10 bytes, offset 8 and n 4, only 2 remain, so the read throws and the buffer stays
        // untouched.
        if (offset > m_bytes->size() || m_bytes->size() - offset < n)
            throw IoError(EIO, "read " + quoted(m_path), "the file ended early");
        std::memcpy(buffer, m_bytes->data() + offset, n);
    }

    std::size_t readUpTo(std::uint64_t offset, void* buffer, std::size_t n) override
    {
        if (offset >= m_bytes->size())
            return 0;
        // With 10 bytes, offset 8 and n 4, this gives 2. The test above keeps the subtraction from
        // wrapping round.
        const std::size_t got = std::min(n, static_cast<std::size_t>(m_bytes->size() - offset));
        std::memcpy(buffer, m_bytes->data() + offset, got);
        return got;
    }

    void writeAt(std::uint64_t offset, const void* buffer, std::size_t n) override
    {
        m_owner.countChange();
        // A write past the end fills the gap with zeros: 2 bytes written at offset 6 of a 4-byte
        // file make it 8 long, with bytes 4 and 5 zero.
        if (m_bytes->size() < offset + n)
            m_bytes->resize(offset + n);
        std::memcpy(m_bytes->data() + offset, buffer, n);
    }

    void truncate(std::uint64_t size) override
    {
        m_owner.countChange();
        // Also lengthens the file, with zeros, when size is past the end.
        m_bytes->resize(size);
    }

    // Writes reach the shared bytes directly, so there is nothing to flush, and closing releases
    // nothing: the bytes go with their last owner.
    void sync() override {}
    void syncData() override {}
    void close() override {}

private:
    std::shared_ptr<Bytes> m_bytes;
    std::uint64_t m_size;
    MemoryFileSystem& m_owner;
    std::string m_path;
};

// "/a/b" gives "/a", while "/a" and a path without a slash both give "/", so repeated calls end at
// the root.
std::string parentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

} // namespace

void MemoryFileSystem::put(const std::string& path, Bytes content)
{
    // Points the path at a new vector instead of overwriting the old one, so files already open
    // and other names of the old content keep it.
    m_files[path] = std::make_shared<Bytes>(std::move(content));
}

const Bytes* MemoryFileSystem::content(const std::string& path) const
{
    const auto found = m_files.find(path);
    return found == m_files.end() ? nullptr : found->second.get();
}

std::vector<std::string> MemoryFileSystem::files() const
{
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : m_files)
        paths.push_back(path);
    return paths;
}

bool MemoryFileSystem::fileExists(const std::string& path)
{
    return m_files.count(path) != 0;
}

bool MemoryFileSystem::pathExists(const std::string& path)
{
    return m_files.count(path) != 0 || m_directories.count(path) != 0;
}

std::unique_ptr<File> MemoryFileSystem::openReadWrite(const std::string& path)
{
    OpenFailure failure;
    auto file = tryOpen(path, {}, &failure);
    if (!file)
        throw IoError(failure.error, "open " + quoted(path));
    return file;
}

std::unique_ptr<File> MemoryFileSystem::tryOpen(const std::string& path, const OpenOptions&,
                                                OpenFailure* failure)
{
    // Only regular files are looked up here; a directory gets its own kind of failure, so that
    // callers can tell it from a missing path. On failure the pointer is written without a test,
    // so it must not be null.
    const auto found = m_files.find(path);
    if (found == m_files.end()) {
        *failure = m_directories.count(path) != 0
                       ? OpenFailure{EISDIR, OpenFailure::Kind::NotRegular}
                       : OpenFailure{ENOENT, OpenFailure::Kind::Other};
        return nullptr;
    }
    return std::make_unique<MemoryFile>(found->second, *this, path);
}

std::unique_ptr<File> MemoryFileSystem::createTruncate(const std::string& path)
{
    if (m_directories.count(parentOf(path)) == 0)
        throw IoError(ENOENT, "create " + quoted(path));
    auto& bytes = m_files[path];
    // The path gets an empty vector of its own, and with it a new identity. Another name linked to
    // the old content still has that content.
    bytes = std::make_shared<Bytes>();
    return std::make_unique<MemoryFile>(bytes, *this, path);
}

std::unique_ptr<File> MemoryFileSystem::createNew(const std::string& path)
{
    // createExclusive has already put the empty file in the map when it returns 0, so the lookup
    // below finds it.
    if (const int error = createExclusive(path))
        throw IoError(error, "create " + quoted(path));
    return std::make_unique<MemoryFile>(m_files[path], *this, path);
}

std::vector<DirEntry> MemoryFileSystem::listDirectory(const std::string&)
{
    return {};
}

namespace {

// Holds a path and no entries of its own, so each call sees the file system as it is at that
// moment.
class MemoryDirectory final : public Directory {
public:
    MemoryDirectory(MemoryFileSystem& owner, std::string path)
        : m_owner(owner), m_path(std::move(path))
    {
    }
    std::optional<FileIdentity> identityAt(const std::string& name) override
    {
        // Asks for no fingerprint, which spares reading the content.
        return m_owner.identityAt(at(name), false);
    }
    int renameAtomicNoReplace(const std::string& from, const std::string& to) override
    {
        return m_owner.renameAtomicNoReplace(at(from), at(to));
    }
    int linkFile(const std::string& existing, const std::string& newName) override
    {
        return m_owner.linkFile(at(existing), at(newName));
    }
    int createExclusive(const std::string& name) override
    {
        return m_owner.createExclusive(at(name));
    }
    void replaceFile(const std::string& from, const std::string& to) override
    {
        m_owner.replaceFile(at(from), at(to));
    }
    void removeFile(const std::string& name) override { m_owner.removeFile(at(name)); }

private:
    std::string at(const std::string& name) const { return m_path + "/" + name; }

    MemoryFileSystem& m_owner;
    std::string m_path;
};

} // namespace

std::unique_ptr<Directory> MemoryFileSystem::openDirectory(const std::string& path)
{
    if (m_directories.count(path) == 0)
        throw IoError(ENOENT, "open directory " + quoted(path));
    return std::make_unique<MemoryDirectory>(*this, path);
}

FileIdentity MemoryFileSystem::directoryIdentity(const std::string& path)
{
    if (m_directories.count(path) == 0)
        throw IoError(ENOENT, "stat " + quoted(path));
    // Directories have no object whose address could serve, so the node comes from the path: the
    // same path gives the same identity each time.
    return {.volume = 1, .node = std::hash<std::string>()(path)};
}

std::optional<FileIdentity> MemoryFileSystem::identityAt(const std::string& path, bool fingerprint)
{
    const auto found = m_files.find(path);
    if (found == m_files.end())
        return std::nullopt;
    FileIdentity identity = identityOf(*found->second);
    if (fingerprint) {
        // contentFingerprint takes a File, so the bytes are wrapped in a temporary one. Without
        // the flag the fingerprint keeps its default.
        MemoryFile file(found->second, *this, path);
        identity.fingerprint = contentFingerprint(file);
    }
    return identity;
}

std::string MemoryFileSystem::resolvedDirectory(const std::string& path)
{
    // A path that names a file is told apart from one that names nothing.
    if (m_directories.count(path) == 0)
        throw IoError(m_files.count(path) != 0 ? ENOTDIR : ENOENT, "resolve " + quoted(path));
    return path;
}

int MemoryFileSystem::renameAtomicNoReplace(const std::string& from, const std::string& to)
{
    // linkFile makes both checks, for a missing source and a taken target, and a failure leaves
    // the map as it was. The new name exists before the old one goes, so the bytes always have an
    // owner. Renaming a file to its own name gives EEXIST.
    if (const int error = linkFile(from, to); error != 0)
        return error;
    m_files.erase(from);
    return 0;
}

// Two names of one file share its bytes.
int MemoryFileSystem::linkFile(const std::string& existing, const std::string& newName)
{
    if (m_files.count(existing) == 0)
        return ENOENT;
    if (pathExists(newName))
        return EEXIST;
    // Copies the pointer, not the content, so both names report the same node.
    m_files[newName] = m_files[existing];
    return 0;
}

int MemoryFileSystem::createExclusive(const std::string& path)
{
    // A taken path is reported before a missing parent is looked for, and a directory counts as
    // taken too.
    if (pathExists(path))
        return EEXIST;
    if (m_directories.count(parentOf(path)) == 0)
        return ENOENT;
    m_files[path] = std::make_shared<Bytes>();
    return 0;
}

void MemoryFileSystem::replaceFile(const std::string& from, const std::string& to)
{
    if (m_files.count(from) == 0)
        throw IoError(ENOENT, "rename " + quoted(from) + " to " + quoted(to));
    // The target takes over the source's vector and so its identity. What the target held before
    // lives on only in its other names and open files.
    m_files[to] = m_files[from];
    m_files.erase(from);
}

void MemoryFileSystem::removeFile(const std::string& path)
{
    if (m_files.erase(path) == 0)
        throw IoError(ENOENT, "remove " + quoted(path));
}

void MemoryFileSystem::syncDirectory(const std::string& path)
{
    if (m_directories.count(path) == 0)
        throw IoError(ENOENT, "sync directory " + quoted(path));
}

void MemoryFileSystem::setCurrentDirectory(const std::string& path)
{
    // Checks the path and changes nothing: paths are looked up as given, whatever directory was
    // set.
    if (m_directories.count(path) == 0)
        throw IoError(ENOENT, "change directory to " + quoted(path));
}

bool MemoryFileSystem::isWritableDirectory(const std::string& path)
{
    return m_directories.count(path) != 0;
}

void MemoryFileSystem::createDirectories(const std::string& path)
{
    // For "/a/b" this adds "/a/b" and then "/a", and stops at "/", which is in the set from the
    // start. Directories already present are left as they are.
    for (std::string prefix = path; prefix != "/" && !prefix.empty(); prefix = parentOf(prefix))
        m_directories.insert(prefix);
}

} // namespace veltrano::fuzz
