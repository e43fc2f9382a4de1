#include "cli/platform/file_identity.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace veltrano::cli {

namespace {

constexpr std::size_t kEdge = 4096;

// FNV-1a taken a 64-bit word at a time (the rest byte by byte), with a shift folding the high
// bits back in after each multiply: a chain of dependent multiplies eight times shorter than
// byte-wise FNV over the 8 KiB of every file a journaled run renames.
void fingerprintBytes(std::uint64_t& hash, const char* bytes, std::size_t size)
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

// Reads exactly size bytes at offset; false when the file ended early or the read failed.
bool readFully(int fd, char* buffer, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, buffer, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

std::optional<FileIdentity> linkIdentity(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size())
        return std::nullopt; // changed meanwhile
    std::uint64_t hash = 0xcbf29ce484222325ull;
    fingerprintBytes(hash, target.data(), static_cast<std::size_t>(n));
    return FileIdentity{static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint64_t>(n), hash,
                        true};
}

} // namespace

std::optional<FileIdentity> fileIdentity(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ELOOP ? linkIdentity(path) : std::nullopt;
    std::optional<FileIdentity> identity;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const auto size = static_cast<std::uint64_t>(st.st_size);
        char buffer[2 * kEdge];
        const std::size_t head = size < 2 * kEdge ? static_cast<std::size_t>(size) : kEdge;
        const std::size_t tail = size < 2 * kEdge ? 0 : kEdge;
        if (readFully(fd, buffer, head, 0) &&
            readFully(fd, buffer + head, tail, static_cast<off_t>(size - tail))) {
            std::uint64_t hash = 0xcbf29ce484222325ull;
            fingerprintBytes(hash, buffer, head + tail);
            identity = FileIdentity{static_cast<std::uint64_t>(st.st_ino), size, hash, false};
        }
    }
    ::close(fd);
    return identity;
}

bool inodesSurviveRemount(const std::string& directory)
{
    struct statfs fs {};
    if (::statfs(directory.c_str(), &fs) != 0)
        return true;
    // FAT and exFAT number inodes by where an entry lies as mounted, so a remount renumbers.
    constexpr long kExfat = 0x2011BAB0; // EXFAT_SUPER_MAGIC, missing from older headers
    const auto type = static_cast<long>(fs.f_type);
    return type != MSDOS_SUPER_MAGIC && type != kExfat;
}

bool areNamesOfOneFile(const std::string& first, const std::string& second)
{
    struct stat a {};
    struct stat b {};
    return ::lstat(first.c_str(), &a) == 0 && ::lstat(second.c_str(), &b) == 0 &&
           S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino && a.st_nlink >= 2;
}

bool isEmptyRegularFile(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

} // namespace veltrano::cli
