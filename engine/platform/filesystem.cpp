#include "engine/platform/filesystem.h"

#include "engine/io_error.h"
#include "path_separator.h"

#include <cerrno>
#include <cstring>

namespace veltrano {

namespace {
FileSystem* g_current = nullptr;

bool cannotRenameAtomically(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// Where a second name is refused as such, not for a reason that a placeholder would meet too.
bool refusesLinks(int error)
{
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
           error == EXDEV || error == EMLINK;
}

// Removes a name this rename made itself, on the way back from a failed step. Its own failure
// is not reported: the step's error is, and it already says that the rename did not happen.
void removeOwnName(FileSystem& fs, const std::string& path)
{
    try {
        fs.removeFile(path);
    } catch (const IoError&) {
    }
}

} // namespace

int FileSystem::renameNoReplace(const std::string& from, const std::string& to,
                                RenameObserver* observer)
{
    const int atomic = renameAtomicNoReplace(from, to);
    if (!cannotRenameAtomically(atomic))
        return atomic;

    const int linked = linkFile(from, to);
    if (linked == 0) {
        try {
            removeFile(from);
            return 0;
        } catch (const IoError& error) {
            removeOwnName(*this, to); // the file keeps its one old name
            return error.code();
        }
    }
    if (!refusesLinks(linked))
        return linked;

    if (!pathExists(from))
        return ENOENT;
    if (observer)
        observer->beforePlaceholder(to);
    if (const int created = createExclusive(to); created != 0)
        return created;
    try {
        replaceFile(from, to); // over our own placeholder only
        return 0;
    } catch (const IoError& error) {
        removeOwnName(*this, to);
        return error.code();
    }
}

namespace {

constexpr std::uint64_t kFingerprintBasis = 0xcbf29ce484222325ull;
constexpr std::size_t kFingerprintEdge = 4096;

// FNV-1a taken a 64-bit word at a time (the rest byte by byte), with a shift folding the high
// bits back in after each multiply: a chain of dependent multiplies eight times shorter than
// byte-wise FNV over the 8 KiB of every file a journaled run renames.
void addToFingerprint(std::uint64_t& hash, const char* bytes, std::size_t size)
{
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        hash = (hash ^ word) * kPrime;
        hash ^= hash >> 32;
    }
    for (; i < size; ++i)
        hash = (hash ^ static_cast<unsigned char>(bytes[i])) * kPrime;
}

} // namespace

std::string directoryOf(const std::string& path)
{
    const auto slash = path.find_last_of(kPathSeparators);
    if (slash == std::string::npos)
        return ".";
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string nameOf(const std::string& path)
{
    const auto slash = path.find_last_of(kPathSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::uint64_t bytesFingerprint(const char* bytes, std::size_t size)
{
    std::uint64_t hash = kFingerprintBasis;
    addToFingerprint(hash, bytes, size);
    return hash;
}

std::uint64_t contentFingerprint(File& file)
{
    const std::uint64_t size = file.size();
    char buffer[2 * kFingerprintEdge];
    const bool whole = size < 2 * kFingerprintEdge;
    const std::size_t head = whole ? static_cast<std::size_t>(size) : kFingerprintEdge;
    const std::size_t tail = whole ? 0 : kFingerprintEdge;
    file.readAt(0, buffer, head);
    file.readAt(size - tail, buffer + head, tail);
    return bytesFingerprint(buffer, head + tail);
}

FileSystem& fileSystem()
{
    return g_current ? *g_current : osFileSystem();
}

ScopedFileSystem::ScopedFileSystem(FileSystem& replacement) : m_previous(g_current)
{
    g_current = &replacement;
}

ScopedFileSystem::~ScopedFileSystem()
{
    g_current = m_previous;
}

} // namespace veltrano
