#pragma once

// Small fixtures for tests: a temporary directory that removes itself, files of a few bytes
// with or without an ID3v1 block, the global Settings and warning handler restored after each
// test, and a file system that places the program (and so the settings file) in a directory of
// the test's choosing.

#include "engine/directory_run.h"
#include "engine/id3v1_block.h"
#include "engine/platform/filesystem.h"
#include "engine/settings_record.h"
#include "engine/user_notice.h"
#include "path_separator.h"
#include "platform/test_system.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Skips the test where the OS or the test build cannot make symbolic links (Windows here).
#define VELTRANO_SKIP_WITHOUT_SYMBOLIC_LINKS()                                                     \
    if (const auto whyNoLinks = ::veltrano::test::noSymbolicLinks())                               \
    GTEST_SKIP() << *whyNoLinks
// Skips the test of a behaviour that is POSIX's alone (what says which) on other OSes.
#define VELTRANO_SKIP_UNLESS_POSIX(what)                                                           \
    if (const auto whyPosixOnly = ::veltrano::test::posixOnly(what))                               \
    GTEST_SKIP() << *whyPosixOnly

// Skips the test where Wine runs it and cannot do what it needs (what says which).
#define VELTRANO_SKIP_UNDER_WINE(what)                                                             \
    if (const auto whyNotWine = ::veltrano::test::wineCannot(what))                                \
    GTEST_SKIP() << *whyNotWine

namespace veltrano::test {

using Bytes = std::vector<std::uint8_t>;

// The audio size most fixture MP3 files are given, and the size of such a file once a run has
// appended a block to it.
inline constexpr std::size_t kAudioSize = 200;
inline constexpr std::size_t kAppendedSize = kAudioSize + id3v1::kBlockSize;

// path with each "/" made the OS's own separator (kPathSeparator).
inline std::string nativeSeparators(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = kPathSeparator;
    return path;
}

// And back: path with each of the OS's separators made "/", as snapshots name their entries.
inline std::string genericSeparators(std::string path)
{
    for (char& c : path)
        if (c == kPathSeparator)
            c = '/';
    return path;
}

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // relative's parts are given with "/" on every OS; the path comes back with the OS's own
    // separator, as the programs print it.
    std::string file(const std::string& relative) const
    {
        return m_path + kPathSeparator + nativeSeparators(relative);
    }

private:
    std::string m_path;
};

Bytes readBytes(const std::string& path);
void writeBytes(const std::string& path, const Bytes& bytes);
Bytes toBytes(const std::string& text);

// A block as another tag editor would write it: marker, the fields given, genre as given.
Bytes makeBlock(const std::string& title, const std::string& artist, const std::string& album = {},
                const std::string& year = {}, const std::string& comment = {},
                std::uint8_t genre = 12);
// "audio" of the given size (a recognisable byte pattern), then the block when given.
Bytes makeMp3(std::size_t audioSize, const std::optional<Bytes>& block = std::nullopt);
// Writes makeMp3(...) to path.
void writeMp3(const std::string& path, std::size_t audioSize,
              const std::optional<Bytes>& block = std::nullopt);

// The last block-sized bytes (id3v1::kBlockSize) of the file at path.
Bytes lastBlock(const std::string& path);
// bytes[offset, offset + width).
Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t width);
// A text field as written into a block or record: text, then zero bytes up to width.
Bytes field(const std::string& text, std::size_t width);

// Removes every write permission bit: the read-only attribute, which the file-system layer
// honours also for root.
void makeReadOnly(const std::string& path);

// The names in a directory, sorted.
std::vector<std::string> namesIn(const std::string& directory);

// Saves Settings and the warning handler and restores them when it goes; Settings starts
// all zero and warnings are recorded in warnings.
class EngineStateGuard {
public:
    EngineStateGuard();
    ~EngineStateGuard();
    std::vector<std::string> warnings;

private:
    TSettingsRecord m_savedSettings;
    WarningHandler m_savedHandler;
};

// The OS file system, except that the program file lies in a directory of the test's choosing.
class ProgramInDirectory : public ForwardingFileSystem {
public:
    explicit ProgramInDirectory(std::string directory)
        : ForwardingFileSystem(osFileSystem()), m_directory(std::move(directory))
    {
    }
    std::string programPath() override { return m_directory + kPathSeparator + "veltrano"; }

private:
    std::string m_directory;
};

// Lists every directory in name order, so that a test can rely on the order of a run.
class SortedListing : public ForwardingFileSystem {
public:
    explicit SortedListing(FileSystem& target = osFileSystem()) : ForwardingFileSystem(target) {}
    std::vector<DirEntry> listDirectory(const std::string& path) override;
};

// A run's direction and recursion as a test chooses them.
struct RunChoice {
    bool tagToName = false;
    bool recurse = false;
    bool id3v2 = false;     // the ID3v2 tag read and written too (the command line's --tags v2,v1)
    bool tellId3v2 = false; // as the command line: an ID3v2 tag not read is told
};

// The settings of a run as choice says, with the conversion options Settings holds now. The
// read-ahead is on, as in the programs, unless VELTRANO_TEST_READ_AHEAD is "0" (CTest runs the
// run tests both ways).
RunSettings settingsFor(RunChoice choice);

// NameFromTag and WriteTagFromName with the conversion options Settings holds now, through the
// file system in force.
std::string nameFromTag(const std::string& path);
void writeTagFromName(const std::string& name, const std::string& path);

// Records what a run tells its observer, in order, as the window's Start button takes it:
// "disable" where a level starts, "caption <path>" and "repaint" for each entry, "enable" and
// "caption Start" where a level ends.
class RecordingDisplay : public RunObserver {
public:
    void levelStarted() override { events.push_back("disable"); }
    void levelFinished() override
    {
        events.push_back("enable");
        caption("Start");
    }
    void entryVisited(const std::string& path, bool) override
    {
        caption(path);
        events.push_back("repaint");
    }

    std::vector<std::string> events;
    std::vector<std::string> captions; // the captions alone, in order

private:
    void caption(const std::string& text)
    {
        events.push_back("caption " + text);
        captions.push_back(text);
    }
};

// Puts the process's working directory back when it goes: every run moves it into the
// directories it walks. Declare it before the temporary directories it may point into.
class WorkingDirectoryGuard {
public:
    ~WorkingDirectoryGuard() { std::filesystem::current_path(m_saved); }

private:
    std::filesystem::path m_saved = std::filesystem::current_path();
};

// Sets (or, with nullopt, unsets) an environment variable and restores it when it goes.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_saved;
};

} // namespace veltrano::test
