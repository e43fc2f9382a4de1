// Changes on a real file system that is full: a small size-limited tmpfs, filled to the last
// byte. Mounting needs root; elsewhere these cases are skipped.

#include "engine/conversions.h"
#include "engine/io_error.h"
#include "engine/settings_file.h"
#include "fixture.h"
#include "platform/test_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace veltrano {
namespace {

using namespace test;

// The file sizes below are built around this unit: tmpfs hands out space in whole pages, so the
// unused tail of a file's last page can still be written when no page is free.
constexpr std::size_t kPage = 4096;

class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string whyNot;
        if (!mountSmallDisk(m_mountPoint.path(), &whyNot))
            GTEST_SKIP() << whyNot << "; full-disk cases not run";
        m_mounted = true;
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp has skipped, so the flag keeps it from
        // unmounting a disk that was not mounted.
        if (m_mounted) {
            const std::string failure = unmountSmallDisk(m_mountPoint.path());
            EXPECT_EQ(failure, "");
        }
    }

    const std::string& root() const { return m_mountPoint.path(); }
    std::string path(const std::string& name) const { return m_mountPoint.file(name); }

    // Writes a filler file until the file system has not one byte left.
    void fill()
    {
        std::FILE* filler = std::fopen(path("filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr) << std::strerror(errno);
        std::setvbuf(filler, nullptr, _IONBF, 0); // each write reaches the file system
        const std::vector<char> chunk(kPage, 'f');
        // The sizes go 4096, 2048 and so on down to 1, each repeated until a write comes back
        // short, so the loop ends only once a single byte has been refused.
        for (std::size_t size = kPage; size > 0; size /= 2)
            while (std::fwrite(chunk.data(), 1, size, filler) == size) {
            }
        // Saved before fclose, which may change errno.
        const int error = errno;
        std::fclose(filler);
        ASSERT_EQ(error, ENOSPC) << "the file system did not fill up";
    }

    EngineStateGuard m_state;

private:
    TempDir m_mountPoint;
    bool m_mounted = false;
};

TEST_F(FullDisk, FailedAppendLeavesTheFileAtItsOldSize)
{
    static const struct {
        const char* name;
        // Size before the append. From 8128 bytes, a 128-byte block would end at 8256, past the
        // boundary at 8192, so 64 bytes land before space runs out and the old size has to be
        // restored.
        std::size_t audioSize;
    } cases[] = {
        // No byte of the block fits: the write fails at once.
        {"ends on a page boundary", 2 * kPage},
        // The first 64 bytes of the block fit in the last page: the write comes back short.
        {"ends 64 bytes before a page boundary", 2 * kPage - 64},
    };
    Settings.Separator = '-';
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path("Band-Song.mp3");
        writeMp3(file, c.audioSize);
        const Bytes before = readBytes(file);
        // Filled only now, because writing the music file needs space itself.
        fill();
        try {
            writeTagFromName("Band-Song.mp3", file);
            ADD_FAILURE() << "an append to a full disk did not raise";
        } catch (const IoError& error) {
            EXPECT_EQ(error.code(), ENOSPC) << error.what();
        }
        EXPECT_EQ(readBytes(file), before);
        // Gives the space back, so the next case can write its file before filling the disk again.
        std::remove(path("filler").c_str());
        std::remove(file.c_str());
    }
}

TEST_F(FullDisk, RewriteNeedsNoSpaceAndSucceeds)
{
    Settings.Separator = '-';
    Settings.OverwriteTag = 1;
    const std::string file = path("Band-Song.mp3");
    // The file already ends in a block, so the new title and artist replace bytes in space it
    // already holds. The name supplies no album, so "Album" must survive, and the size stays 4096
    // + 128.
    writeMp3(file, kPage, makeBlock("Old", "Tag", "Album", "1999"));
    fill();
    writeTagFromName("Band-Song.mp3", file);
    const Bytes block = lastBlock(file);
    EXPECT_EQ(slice(block, id3v1::kTitleOffset, id3v1::kTextWidth),
              field("Song", id3v1::kTextWidth));
    EXPECT_EQ(slice(block, id3v1::kArtistOffset, id3v1::kTextWidth),
              field("Band", id3v1::kTextWidth));
    EXPECT_EQ(slice(block, id3v1::kAlbumOffset, id3v1::kTextWidth),
              field("Album", id3v1::kTextWidth));
    EXPECT_EQ(readBytes(file).size(), kPage + id3v1::kBlockSize);
}

TEST_F(FullDisk, FailedSaveKeepsTheOldSettingsFile)
{
    ProgramInDirectory program(root());
    ScopedFileSystem scope(program);
    Settings.RunProgram.assign("old");
    SaveSettings();
    const Bytes before = readBytes(SettingsPath());
    fill();
    // Differs from the saved value, so a save that damaged or replaced the old file would show in
    // the byte comparison.
    Settings.RunProgram.assign("new");
    try {
        SaveSettings();
        ADD_FAILURE() << "a save to a full disk did not raise";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), ENOSPC) << error.what();
    }
    EXPECT_EQ(readBytes(SettingsPath()), before);
    // The exact list also shows that the failed save left no partial file behind.
    EXPECT_EQ(namesIn(root()), (std::vector<std::string>{"filler", kSettingsFileName}));
}

} // namespace
} // namespace veltrano
