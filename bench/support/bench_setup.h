#pragma once

// What every bench program does before its contenders run and after: the command line (one
// set of options for all of them, so bench/run can hand the same arguments to each), the
// scratch directory, and the two corpora.

#include "corpus.h"
#include "harness.h"

#include <optional>
#include <string>

namespace veltrano::bench {

struct BenchArguments {
    CorpusOptions corpus;
    HarnessOptions harness;
    std::size_t peerRepeats = 3; // timed runs of each peer program
    bool peers = true;           // time the peer programs that are installed
    bool keep = false;           // leave the scratch directory in place
};

// Parses argv into *arguments. Returns the exit status when the program should stop at once
// (0 after --help, 2 on bad arguments, with the usage on stderr), else nothing.
std::optional<int> parseBenchArguments(int argc, char** argv, const char* program,
                                       BenchArguments* arguments);

// A new directory under $TMPDIR (default /tmp), named after the program. Raises on failure.
std::string makeScratchDirectory(const std::string& program);

struct Corpora {
    Corpus tagged;   // every file ends in an ID3v1 block
    Corpus untagged; // "Artist-Title.mp3" names, no block
};

// Makes both corpora in scratch, saying so on out.
Corpora makeCorpora(const std::string& scratch, const CorpusOptions& options, std::ostream& out);

// Removes scratch, or names it on out when it is to be kept.
void finishScratch(const std::string& scratch, bool keep, std::ostream& out);

} // namespace veltrano::bench
