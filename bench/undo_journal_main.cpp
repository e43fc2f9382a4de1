// Writes a valid journal of short records, as large as asked, for measuring what undo holds
// while it reads one (bench/run --undo-memory): renames of MP3 files of the root directory that
// are not there, so undo refuses each as gone and changes nothing.
//
//   veltrano-bench-undo-journal <journal> <megabytes>

#include "cli/journal.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace veltrano;
    using namespace veltrano::cli;
    if (argc != 3) {
        std::cerr << "usage: veltrano-bench-undo-journal <journal> <megabytes>\n";
        return 2;
    }
    const std::uint64_t size = std::strtoull(argv[2], nullptr, 10) << 20;
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    std::string text = journalHeader();
    std::uint64_t written = 0;
    const std::vector<JournalEntry> batch(1000,
                                          JournalRename{"/", "a.mp3", "b.mp3", FileIdentity{}});
    for (std::uint64_t sequence = 1; written + text.size() < size; ++sequence) {
        out << text;
        written += text.size();
        text = journalBatch(sequence, batch);
    }
    out.close();
    if (!out) {
        std::cerr << "veltrano-bench-undo-journal: cannot write " << argv[1] << "\n";
        return 1;
    }
    std::cout << written << "\n";
    return 0;
}
