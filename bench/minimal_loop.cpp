#include "minimal_loop.h"

#include "engine/tag_codec.h"
#include "support/corpus.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace veltrano::bench {

namespace {

constexpr std::size_t kBlockSize = 128;
constexpr std::size_t kTextWidth = 30;
constexpr std::string_view kSignature = "vltr https://veltrano.org/tag";

[[noreturn]] void fail(const char* what, const char* name)
{
    throw std::runtime_error(std::string(what) + " '" + name + "': " + std::strerror(errno));
}

struct Entry {
    std::string name;
    bool directory;
};

bool isMp3(const std::string& name)
{
    const auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string_view extension = std::string_view(name).substr(dot);
    return extension == ".mp3" || extension == ".MP3";
}

std::string fieldText(const unsigned char* field)
{
    std::string text;
    for (std::size_t i = 0; i < kTextWidth; ++i)
        if (field[i] != 0)
            text += static_cast<char>(field[i]);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

void putField(unsigned char* at, std::string_view text)
{
    std::memcpy(at, text.data(), std::min(text.size(), kTextWidth));
}

// Opens the file and reads its last block; returns the fd (to be closed) or raises.
int readLastBlock(int dirFd, const std::string& name, unsigned char* block, off_t* size)
{
    const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fail("open", name.c_str());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kBlockSize) ||
        ::pread(fd, block, kBlockSize, st.st_size - static_cast<off_t>(kBlockSize)) !=
            static_cast<ssize_t>(kBlockSize)) {
        ::close(fd);
        fail("read", name.c_str());
    }
    *size = st.st_size;
    return fd;
}

// Set when the file system refused renameat2's flag (EINVAL, as many network file systems do);
// from then on each rename of the run is a link to the new name and an unlink of the old, which
// keeps a file that holds the new name as the flag does.
std::atomic<bool> g_renameFlagsRefused{false};

void renameNoReplace(int dirFd, const std::string& name, const std::string& target)
{
    if (!g_renameFlagsRefused.load(std::memory_order_relaxed)) {
        if (::renameat2(dirFd, name.c_str(), dirFd, target.c_str(), RENAME_NOREPLACE) == 0 ||
            errno != EINVAL)
            return;
        g_renameFlagsRefused.store(true, std::memory_order_relaxed);
    }
    if (::linkat(dirFd, name.c_str(), dirFd, target.c_str(), 0) == 0)
        ::unlinkat(dirFd, name.c_str(), 0);
}

void tagToName(int dirFd, const std::string& name)
{
    unsigned char block[kBlockSize];
    off_t size = 0;
    ::close(readLastBlock(dirFd, name, block, &size));
    if (std::memcmp(block, "TAG", 3) != 0)
        return;
    // The one conversion the job asks for: tag text in the code page to UTF-8 names.
    static thread_local const CodePageCodec codec(kBenchTagEncoding, TagTextMode::UserCodePage);
    const auto title = codec.decode(fieldText(block + 3));
    const auto artist = codec.decode(fieldText(block + 33));
    if (!title || !artist || (artist->empty() && title->empty()))
        return;
    const std::string target = (artist->empty() ? "" : *artist + "-") + *title + ".mp3";
    renameNoReplace(dirFd, name, target);
}

void nameToTag(int dirFd, const std::string& name)
{
    unsigned char block[kBlockSize];
    off_t size = 0;
    const int fd = readLastBlock(dirFd, name, block, &size);
    if (std::memcmp(block, "TAG", 3) != 0) {
        const auto dash = name.find('-');
        const std::size_t titleStart = dash == std::string::npos ? 0 : dash + 1;
        const std::size_t titleEnd = name.size() - 4;
        std::memset(block, 0, kBlockSize);
        std::memcpy(block, "TAG", 3);
        if (titleEnd > titleStart)
            putField(block + 3, std::string_view(name).substr(titleStart, titleEnd - titleStart));
        if (dash != std::string::npos)
            putField(block + 33, std::string_view(name).substr(0, dash));
        putField(block + 97, kSignature);
        block[127] = 255;
        if (::pwrite(fd, block, kBlockSize, size) != static_cast<ssize_t>(kBlockSize)) {
            ::close(fd);
            fail("write", name.c_str());
        }
    }
    if (::close(fd) != 0)
        fail("close", name.c_str());
}

// Lists the directory open as fd in full (renaming while reading could show an entry twice).
std::vector<Entry> listing(int fd, DIR* dir)
{
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(dir)) {
        bool directory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            directory = ::fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back({entry->d_name, directory});
    }
    return entries;
}

// Converts the music files of the directory at path (relative to parentFd) and hands the name
// of each subdirectory to enter, with the directory's descriptor, while it is still open.
template <typename Enter>
void convertDirectory(int parentFd, const char* path, bool toName, Enter enter)
{
    const int fd = ::openat(parentFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail("open directory", path);
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        fail("list", path);
    }
    for (const Entry& entry : listing(fd, dir)) {
        if (isMp3(entry.name) && !entry.directory) {
            if (toName)
                tagToName(fd, entry.name);
            else
                nameToTag(fd, entry.name);
        }
        if (entry.directory && entry.name.front() != '.')
            enter(fd, entry.name);
    }
    ::closedir(dir);
}

// The same work with the directories handed to threads: each takes the next directory found,
// converts its files and hands on its subdirectories.
void walkParallel(const std::string& root, bool toName, std::size_t threads)
{
    std::mutex mutex;
    std::condition_variable due;
    std::vector<std::string> pending{root};
    std::size_t busy = 0;
    std::string failure;
    const auto work = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        while (true) {
            due.wait(lock, [&] { return !pending.empty() || busy == 0; });
            if (pending.empty())
                return;
            const std::string path = pending.back();
            pending.pop_back();
            ++busy;
            lock.unlock();
            std::vector<std::string> found;
            try {
                convertDirectory(AT_FDCWD, path.c_str(), toName, [&](int, const std::string& name) {
                    found.push_back(path + "/" + name);
                });
            } catch (const std::exception& error) {
                lock.lock();
                failure = error.what();
                --busy;
                due.notify_all();
                return;
            }
            lock.lock();
            pending.insert(pending.end(), found.begin(), found.end());
            --busy;
            due.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t i = 0; i < threads; ++i)
        pool.emplace_back(work);
    for (std::thread& thread : pool)
        thread.join();
    if (!failure.empty())
        throw std::runtime_error(failure);
}

void walk(int parentFd, const char* path, bool toName)
{
    convertDirectory(parentFd, path, toName,
                     [toName](int fd, const std::string& name) { walk(fd, name.c_str(), toName); });
}

} // namespace

void minimalTagToName(const std::string& root)
{
    g_renameFlagsRefused = false;
    walk(AT_FDCWD, root.c_str(), true);
}

void minimalNameToTag(const std::string& root)
{
    walk(AT_FDCWD, root.c_str(), false);
}

Contender parallelMinimalContender(Direction direction)
{
    Contender contender;
    contender.name = "minimal-parallel";
    contender.direction = direction;
    contender.run = [direction](const std::string& root) {
        g_renameFlagsRefused = false;
        walkParallel(root, direction == Direction::TagToName, kParallelThreads);
    };
    contender.compareTo.clear();
    return contender;
}

Contender minimalContender(Direction direction)
{
    Contender contender;
    contender.name = "minimal";
    contender.direction = direction;
    contender.run = direction == Direction::TagToName ? minimalTagToName : minimalNameToTag;
    contender.compareTo.clear();
    return contender;
}

} // namespace veltrano::bench
