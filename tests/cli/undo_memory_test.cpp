// What undo holds while it reads a journal: its text, and little beyond it, however short the
// records are. An executable of its own, as it counts every allocation of the process.

#include "cli/journal.h"
#include "cli/output.h"
#include "cli/undo.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <ostream>
#include <streambuf>

namespace {

// Bytes the program has allocated with new and not yet given back, and the most at any time.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

// Each block carries its size before it, so that every delete knows what it gives back.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* counted(std::size_t size)
{
    void* block = std::malloc(size + kHeader);
    if (block == nullptr)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::size_t live = g_live += size;
    std::size_t peak = g_peak.load();
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void uncounted(void* pointer) noexcept
{
    if (pointer == nullptr)
        return;
    void* block = static_cast<char*>(pointer) - kHeader;
    g_live -= *static_cast<std::size_t*>(block);
    std::free(block);
}

} // namespace

void* operator new(std::size_t size)
{
    return counted(size);
}
void* operator new[](std::size_t size)
{
    return counted(size);
}
void operator delete(void* pointer) noexcept
{
    uncounted(pointer);
}
void operator delete[](void* pointer) noexcept
{
    uncounted(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    uncounted(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    uncounted(pointer);
}

namespace veltrano::test {
namespace {

// Takes every byte and keeps none.
class Discard final : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// A journal of the shortest records, each refused before any file is looked at (no run renames
// a file without an MP3 name), took some 20 times its size as entries and as the table of
// renames; undo must hold its text and not much more.
TEST(UndoMemory, HoldsLittleMoreThanTheTextOfAJournalOfShortRecords)
{
    const TempDir dir;
    const std::string journal = dir.file("short.journal");
    std::size_t size = 0;
    {
        std::string text = cli::journalHeader();
        const std::vector<cli::JournalEntry> batch(1000, cli::JournalRename{"/", "a", "b", {}});
        for (std::uint64_t sequence = 1; text.size() < (std::size_t{16} << 20); ++sequence)
            text += cli::journalBatch(sequence, batch);
        writeBytes(journal, toBytes(text));
        size = text.size();
    }

    Discard discard;
    std::ostream out(&discard);
    std::ostream err(&discard);
    cli::Output output(out, err, false);
    const std::size_t before = g_live.load();
    g_peak = before;
    cli::UndoCounts counts;
    cli::undoJournal(journal, osFileSystem(), false, output, counts);
    const std::size_t held = g_peak.load() - before;

    EXPECT_GT(counts.refused, 300'000u);
    EXPECT_LT(held, 2 * size) << held << " bytes held for a journal of " << size;
}

} // namespace
} // namespace veltrano::test
