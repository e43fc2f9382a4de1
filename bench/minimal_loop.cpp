#include "minimal_loop.h"

#include "engine/tag_codec.h"
#include "support/corpus.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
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

int openFile(int dirFd, const std::string& name)
{
    const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        fail("open", name.c_str());
    return fd;
}

// Reads the last block of the file open as fd; closes it and raises on failure.
void readLastBlockOf(int fd, const std::string& name, unsigned char* block, off_t* size)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kBlockSize) ||
        ::pread(fd, block, kBlockSize, st.st_size - static_cast<off_t>(kBlockSize)) !=
            static_cast<ssize_t>(kBlockSize)) {
        ::close(fd);
        fail("read", name.c_str());
    }
    *size = st.st_size;
}

// Opens the file and reads its last block; returns the fd (to be closed) or raises.
int readLastBlock(int dirFd, const std::string& name, unsigned char* block, off_t* size)
{
    const int fd = openFile(dirFd, name);
    readLastBlockOf(fd, name, block, size);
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

// The one conversion the job asks for: tag text in the code page to UTF-8 names.
std::optional<std::string> fromCodePage(const std::string& text)
{
    static thread_local const CodePageCodec codec(kBenchTagEncoding, TagTextMode::UserCodePage);
    return codec.decode(text);
}

void renameAfter(int dirFd, const std::string& name, const std::optional<std::string>& artist,
                 const std::optional<std::string>& title)
{
    if (!title || !artist || (artist->empty() && title->empty()))
        return;
    const std::string target = (artist->empty() ? "" : *artist + "-") + *title + ".mp3";
    renameNoReplace(dirFd, name, target);
}

void tagToName(int dirFd, const std::string& name)
{
    unsigned char block[kBlockSize];
    off_t size = 0;
    ::close(readLastBlock(dirFd, name, block, &size));
    if (std::memcmp(block, "TAG", 3) != 0)
        return;
    renameAfter(dirFd, name, fromCodePage(fieldText(block + 33)),
                fromCodePage(fieldText(block + 3)));
}

void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 up to its first zero unit, after a byte order mark where bigEndian is not given.
std::string fromUtf16(const unsigned char* text, std::size_t size, std::optional<bool> bigEndian)
{
    std::size_t i = 0;
    if (!bigEndian && size >= 2) {
        bigEndian = text[0] == 0xFE && text[1] == 0xFF;
        i = 2;
    }
    const auto unitAt = [&](std::size_t at) {
        return static_cast<std::uint32_t>(*bigEndian ? text[at] << 8 | text[at + 1]
                                                     : text[at + 1] << 8 | text[at]);
    };
    std::string out;
    for (; i + 1 < size; i += 2) {
        std::uint32_t code = unitAt(i);
        if (code == 0)
            break;
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < size) {
            code = 0x10000 + ((code - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
            i += 2;
        }
        appendUtf8(out, code);
    }
    return out;
}

// The first string of a text frame's body, in UTF-8.
std::optional<std::string> frameText(const unsigned char* body, std::size_t size)
{
    if (size == 0)
        return std::nullopt;
    const unsigned char* text = body + 1;
    const std::size_t length = size - 1;
    const auto eightBit = [&] {
        return std::string(reinterpret_cast<const char*>(text),
                           std::find(text, text + length, 0) - text);
    };
    switch (body[0]) {
    case 0: // ISO-8859-1, which in practice holds the code page's bytes
        return fromCodePage(eightBit());
    case 1:
        return fromUtf16(text, length, std::nullopt);
    case 2:
        return fromUtf16(text, length, true);
    case 3:
        return eightBit();
    default:
        return std::nullopt;
    }
}

std::uint32_t bigEndian32(const unsigned char* at, bool synchsafe)
{
    const unsigned shift = synchsafe ? 7 : 8;
    std::uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value = (value << shift) | at[k];
    return value;
}

// The artist and title of the ID3v2.3 or 2.4 tag at the start of the file open as fd (no
// extended header, no unsynchronisation), as far as it holds them.
void readId3v2(int fd, const std::string& name, std::optional<std::string>* artist,
               std::optional<std::string>* title)
{
    constexpr std::size_t kHeaderSize = 10;
    std::vector<unsigned char> tag(4096);
    const ssize_t got = ::pread(fd, tag.data(), tag.size(), 0);
    if (got < 0) {
        ::close(fd);
        fail("read", name.c_str());
    }
    if (static_cast<std::size_t>(got) < kHeaderSize || std::memcmp(tag.data(), "ID3", 3) != 0 ||
        (tag[3] != 3 && tag[3] != 4))
        return;
    const bool version4 = tag[3] == 4;
    const std::size_t size = kHeaderSize + bigEndian32(tag.data() + 6, true);
    if (size > static_cast<std::size_t>(got)) {
        tag.resize(size);
        const auto rest = static_cast<ssize_t>(size) - got;
        if (::pread(fd, tag.data() + got, static_cast<std::size_t>(rest), got) != rest) {
            ::close(fd);
            fail("read", name.c_str());
        }
    }
    for (std::size_t at = kHeaderSize; at + kHeaderSize <= size && tag[at] != 0;) {
        const std::size_t frameSize = bigEndian32(tag.data() + at + 4, version4);
        const unsigned char* body = tag.data() + at + kHeaderSize;
        if (at + kHeaderSize + frameSize > size)
            break;
        if (std::memcmp(tag.data() + at, "TPE1", 4) == 0)
            *artist = frameText(body, frameSize);
        else if (std::memcmp(tag.data() + at, "TIT2", 4) == 0)
            *title = frameText(body, frameSize);
        at += kHeaderSize + frameSize;
    }
}

// Artist and title from the ID3v2 tag where it holds either, else from the ID3v1 block.
void tagToNameId3v2(int dirFd, const std::string& name)
{
    const int fd = openFile(dirFd, name);
    std::optional<std::string> artist;
    std::optional<std::string> title;
    readId3v2(fd, name, &artist, &title);
    unsigned char block[kBlockSize];
    off_t size = 0;
    readLastBlockOf(fd, name, block, &size);
    ::close(fd);
    if (artist || title) {
        renameAfter(dirFd, name, artist.value_or(""), title.value_or(""));
    } else if (std::memcmp(block, "TAG", 3) == 0) {
        renameAfter(dirFd, name, fromCodePage(fieldText(block + 33)),
                    fromCodePage(fieldText(block + 3)));
    }
}

// Appends a block of the artist and title cut out of the name to the file open as fd where it
// ends in none, and closes it.
void appendBlockFromName(int fd, const std::string& name)
{
    unsigned char block[kBlockSize];
    off_t size = 0;
    readLastBlockOf(fd, name, block, &size);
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

void nameToTag(int dirFd, const std::string& name)
{
    appendBlockFromName(openFile(dirFd, name), name);
}

// Name to tag over files without an ID3v2 tag, as a run that writes the ID3v2 tag where a file
// has one must first look for it: its start read, then as nameToTag.
void nameToTagId3v2(int dirFd, const std::string& name)
{
    const int fd = openFile(dirFd, name);
    std::optional<std::string> artist;
    std::optional<std::string> title;
    readId3v2(fd, name, &artist, &title);
    appendBlockFromName(fd, name);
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
using Convert = void (*)(int dirFd, const std::string& name);

template <typename Enter>
void convertDirectory(int parentFd, const char* path, Convert convert, Enter enter)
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
        if (isMp3(entry.name) && !entry.directory)
            convert(fd, entry.name);
        if (entry.directory && entry.name.front() != '.')
            enter(fd, entry.name);
    }
    ::closedir(dir);
}

// The same work with the directories handed to threads: each takes the next directory found,
// converts its files and hands on its subdirectories.
void walkParallel(const std::string& root, Convert convert, std::size_t threads)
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
                convertDirectory(
                    AT_FDCWD, path.c_str(), convert,
                    [&](int, const std::string& name) { found.push_back(path + "/" + name); });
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

void walk(int parentFd, const char* path, Convert convert)
{
    convertDirectory(parentFd, path, convert, [convert](int fd, const std::string& name) {
        walk(fd, name.c_str(), convert);
    });
}

} // namespace

void minimalTagToName(const std::string& root)
{
    g_renameFlagsRefused = false;
    walk(AT_FDCWD, root.c_str(), tagToName);
}

void minimalNameToTag(const std::string& root)
{
    walk(AT_FDCWD, root.c_str(), nameToTag);
}

Contender parallelMinimalContender(Direction direction)
{
    Contender contender;
    contender.name = "minimal-parallel";
    contender.direction = direction;
    contender.run = [direction](const std::string& root) {
        g_renameFlagsRefused = false;
        walkParallel(root, direction == Direction::TagToName ? tagToName : nameToTag,
                     kParallelThreads);
    };
    contender.compareTo.clear();
    return contender;
}

Contender minimalId3v2Contender(Direction direction)
{
    Contender contender;
    contender.name = "minimal-id3v2";
    contender.direction = direction;
    contender.run = [direction](const std::string& root) {
        g_renameFlagsRefused = false;
        walk(AT_FDCWD, root.c_str(),
             direction == Direction::TagToName ? tagToNameId3v2 : nameToTagId3v2);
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
