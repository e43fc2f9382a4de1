/*
 * Gives tests their files and a controlled global state. The byte helpers build blocks and MP3
 * files in memory, write them out and read them back for comparison. The guard classes save a
 * piece of global state when constructed and put it back in their destructors, so nested guards
 * must end in reverse order. The last functions turn the global Settings into the settings of a
 * run, so a test sets its options before it calls them.
 */
#include "fixture.h"

#include "platform/test_system.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace veltrano::test {

TempDir::TempDir()
{
    m_path = makeTemporaryDirectory();
}

TempDir::~TempDir()
{
    // Errors are collected here because an exception leaving a destructor would end the program. A
    // failed permissions call does not stop the walk, as increment sets the code afresh before it
    // is tested. Each directory gets its permissions back before increment steps into it.
    std::error_code ignored;
    // Give back write permission so that read-only fixtures can be removed too.
    const fs::path root = nativePath(m_path);
    // A name the standard library cannot reach (Windows: one ending in a dot) ends the walk,
    // which would otherwise stand at it for ever.
    for (auto it = fs::recursive_directory_iterator(root, ignored);
         !ignored && it != fs::recursive_directory_iterator(); it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root, ignored);
}

Bytes readBytes(const std::string& path)
{
    std::ifstream in(nativePath(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(nativePath(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // One check covers both steps: a failed open leaves the stream in a failed state, and the
    // write does not clear it.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes toBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

namespace {
// Copies at most width characters and leaves the rest of the field as it was. A title of 35
// characters fills its 30 bytes with no closing zero and does not run into the next field. The
// block must reach at least to offset plus the copied length, which is not checked.
void put(Bytes& block, std::size_t offset, std::size_t width, const std::string& text)
{
    std::copy_n(text.begin(), std::min(width, text.size()),
                block.begin() + static_cast<std::ptrdiff_t>(offset));
}
} // namespace

Bytes makeBlock(const std::string& title, const std::string& artist, const std::string& album,
                const std::string& year, const std::string& comment, std::uint8_t genre)
{
    Bytes block(id3v1::kBlockSize, 0);
    put(block, id3v1::kMarkerOffset, 3, "TAG");
    put(block, id3v1::kTitleOffset, 30, title);
    put(block, id3v1::kArtistOffset, 30, artist);
    put(block, id3v1::kAlbumOffset, 30, album);
    put(block, id3v1::kYearOffset, 4, year);
    put(block, id3v1::kCommentOffset, 30, comment);
    block[id3v1::kGenreOffset] = genre;
    return block;
}

Bytes makeMp3(std::size_t audioSize, const std::optional<Bytes>& block)
{
    Bytes bytes(audioSize);
    // The pattern runs from 0xA0 to 0xA6 and starts again at the eighth byte. It contains no
    // ASCII, so the audio cannot be mistaken for a "TAG" marker.
    for (std::size_t i = 0; i < audioSize; ++i)
        bytes[i] = static_cast<std::uint8_t>(0xA0 + i % 7);
    if (block)
        bytes.insert(bytes.end(), block->begin(), block->end());
    return bytes;
}

void writeMp3(const std::string& path, std::size_t audioSize, const std::optional<Bytes>& block)
{
    writeBytes(path, makeMp3(audioSize, block));
}

Bytes lastBlock(const std::string& path)
{
    const Bytes bytes = readBytes(path);
    // Without this check the iterator below would point before the start of the data. The marker
    // is not looked at, so a file without a block gives its last audio bytes.
    if (bytes.size() < id3v1::kBlockSize)
        throw std::runtime_error(path + " is shorter than a block");
    return Bytes(bytes.end() - id3v1::kBlockSize, bytes.end());
}

// The range is not checked: offset plus width must not exceed the size of bytes.
Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t width)
{
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(offset);
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>(width));
}

// "AB" with width 4 gives 41 42 00 00; text longer than width is cut and has no closing zero.
Bytes field(const std::string& text, std::size_t width)
{
    Bytes bytes(width, 0);
    std::copy_n(text.begin(), std::min(width, text.size()), bytes.begin());
    return bytes;
}

void makeReadOnly(const std::string& path)
{
    fs::permissions(nativePath(path),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

std::vector<std::string> namesIn(const std::string& directory)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(nativePath(directory)))
        names.push_back(pathText(entry.path().filename()));
    // The order of directory_iterator is unspecified, so the names are sorted to compare equal
    // from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// The initializer copies Settings before the body resets it; the other way round the old values
// would be lost. The handler captures this, so the guard must stay at its address while it is in
// force.
EngineStateGuard::EngineStateGuard() : m_savedSettings(Settings)
{
    Settings = TSettingsRecord{};
    m_savedHandler =
        setWarningHandler([this](const std::string& text) { warnings.push_back(text); });
}

EngineStateGuard::~EngineStateGuard()
{
    Settings = m_savedSettings;
    setWarningHandler(std::move(m_savedHandler));
}

std::vector<DirEntry> SortedListing::listDirectory(const std::string& path)
{
    std::vector<DirEntry> entries = ForwardingFileSystem::listDirectory(path);
    // Names compare byte by byte, so "B" comes before "a".
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : m_name(std::move(name))
{
    // Read before the variable is changed, and through m_name because name has been moved from.
    m_saved = environmentValue(m_name);
    setEnvironment(m_name, value);
}

ScopedEnvironment::~ScopedEnvironment()
{
    setEnvironment(m_name, m_saved);
}

RunSettings settingsFor(RunChoice choice)
{
    RunSettings settings = runSettingsFrom(Settings);
    settings.tagToName = choice.tagToName;
    settings.recurse = choice.recurse;
    settings.id3v2 = choice.id3v2;
    settings.tellId3v2 = choice.tellId3v2;
    const char* readAhead = std::getenv("VELTRANO_TEST_READ_AHEAD");
    // Only the exact text "0" turns read-ahead off; an unset variable or another value leaves it
    // on. Null is tested first because a std::string cannot be made from it.
    settings.readAhead = readAhead == nullptr || std::string(readAhead) != "0";
    return settings;
}

std::string nameFromTag(const std::string& path)
{
    return NameFromTag(path, runSettingsFrom(Settings), fileSystem());
}

void writeTagFromName(const std::string& name, const std::string& path)
{
    WriteTagFromName(name, path, runSettingsFrom(Settings), fileSystem());
}

} // namespace veltrano::test
