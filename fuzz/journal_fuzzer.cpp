// Reading an undo journal: any text.
//
// Properties: a text either reads or is refused as malformed, nothing else; what it reads,
// written again as two batches, reads back the same; and that journal cut at any byte, as a
// run killed while writing it leaves it, reads without complaint and gives whole batches only.

#include "cli/journal.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace veltrano::cli;
using veltrano::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JournalContents read;
    try {
        read = parseJournal(text, "fuzzed.journal");
    } catch (const MalformedJournal&) {
        return 0;
    }

    const std::vector<JournalEntry>& entries = read.entries;
    const std::string first = journalHeader() + journalBatch(1, entries);
    const std::string written = first + journalBatch(2, entries);
    const JournalContents again = parseJournal(written, "written.journal");
    require(!again.tornTail, "a journal written whole has no torn end");
    require(again.entries.size() == 2 * entries.size(), "both batches read back");
    require(std::equal(entries.begin(), entries.end(), again.entries.begin()) &&
                std::equal(entries.begin(), entries.end(), again.entries.begin() + entries.size()),
            "the entries read back as they were written");

    // Where to cut: taken from the input, so that every cut is reached.
    std::size_t cut = 0;
    for (std::size_t i = 0; i < size; ++i)
        cut = cut * 31 + data[i];
    cut %= written.size() + 1;
    JournalContents torn;
    try {
        torn = parseJournal(std::string_view(written).substr(0, cut), "cut.journal");
    } catch (const MalformedJournal&) {
        require(false, "a journal cut anywhere is not malformed");
    }
    const std::size_t batches = entries.empty() ? 0 : torn.entries.size() / entries.size();
    require(torn.entries.size() == batches * entries.size() && batches <= 2,
            "a cut journal gives whole batches only");
    require(std::equal(torn.entries.begin(), torn.entries.end(), again.entries.begin()),
            "a cut journal gives the batches before the cut");
    require(cut >= first.size() - 1 || torn.entries.empty(),
            "nothing of a batch cut before its commit line is read");
    return 0;
}
