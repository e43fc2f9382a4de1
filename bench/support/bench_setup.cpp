/*
 * Does the work around a benchmark run: reads the command line, makes a scratch directory, builds
 * the two corpora in it and clears up at the end. parseBenchArguments comes first, because its
 * result tells the caller whether to go on or to exit, and the options it fills in set the size of
 * the corpora. The path from makeScratchDirectory is then handed to makeCorpora and last to
 * finishScratch.
 */
#include "bench_setup.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <stdexcept>

namespace veltrano::bench {

namespace {

// Starts with a space because it is printed straight after the program name. The defaults are
// plain text here, so a default changed in the option structs must be changed in this text too.
constexpr const char* kOptions =
    " [--files N] [--repeats N] [--peer-repeats N] [--per-directory N] [--no-peers] [--keep]\n"
    " [--cold] [--share DIR]\n"
    "  --files N          MP3 files in each corpus (default 20000; 100000 for the big run)\n"
    "  --repeats N        timed runs per contender (default 5; the median is reported)\n"
    "  --peer-repeats N   timed runs of each peer program (default 3)\n"
    "  --per-directory N  files per directory (default 50)\n"
    "  --no-peers         leave the peer programs out\n"
    "  --cold             drop the page cache before every run (root only; else warm)\n"
    "  --share DIR        run the contenders through DIR, a mount of $TMPDIR on a network share\n"
    "                     (bench/run --share makes one), and count the share's calls\n"
    "  --keep             leave the corpus directory in place and print its path\n"
    "The corpus is made under $TMPDIR (default /tmp).\n";

// Takes the text only when strtoull has used all of it: "12x" stops at the x and an empty text
// leaves end at its start, so both are refused, as is 0. *value is untouched on failure.
bool parseCount(const char* text, std::size_t* value)
{
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || parsed == 0)
        return false;
    *value = static_cast<std::size_t>(parsed);
    return true;
}

} // namespace

// An empty result means go on; a number is the exit code to end with, the message being printed
// already. Options read before a bad one stay set in *arguments.
std::optional<int> parseBenchArguments(int argc, char** argv, const char* program,
                                       BenchArguments* arguments)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Set by the options that take a number and left null by the others, so that one check
        // below reads the value for all of them. With "--files 100", target is corpus.files and
        // the check moves i on to the 100.
        std::size_t* target = nullptr;
        if (arg == "--files")
            target = &arguments->corpus.files;
        else if (arg == "--repeats")
            target = &arguments->harness.repeats;
        else if (arg == "--peer-repeats")
            target = &arguments->peerRepeats;
        else if (arg == "--per-directory")
            target = &arguments->corpus.filesPerDirectory;
        else if (arg == "--no-peers")
            arguments->peers = false;
        else if (arg == "--keep")
            arguments->keep = true;
        else if (arg == "--cold")
            arguments->harness.cold = true;
        else if (arg == "--share" && i + 1 < argc)
            arguments->harness.share = argv[++i];
        else {
            const bool help = arg == "--help" || arg == "-h";
            std::cerr << (help ? "" : "unknown argument: " + arg + "\n") << "usage: " << program
                      << kOptions;
            return help ? 0 : 2;
        }
        // The test for a further argument comes before ++i, so argv is not read past its end.
        if (target != nullptr && (i + 1 >= argc || !parseCount(argv[++i], target))) {
            std::cerr << arg << " needs a positive number\nusage: " << program << kOptions;
            return 2;
        }
    }
    return std::nullopt;
}

std::string makeScratchDirectory(const std::string& program)
{
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::filesystem::path base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = base / (program + "-" + std::to_string(random() % 1000000));
        // create_directory returns true only when it made the directory itself, so one that
        // already exists is not taken over and another number is tried. Other errors, such as a
        // missing base, throw at once.
        if (std::filesystem::create_directory(path))
            return path.string();
    }
    throw std::runtime_error("cannot make a bench directory in " + base.string());
}

Corpora makeCorpora(const std::string& scratch, const CorpusOptions& options, std::ostream& out)
{
    out << "making two corpora of " << options.files << " files in " << scratch << std::endl;
    const auto start = std::chrono::steady_clock::now();
    // Braces evaluate left to right, so the tagged corpus is made first. Both lie under scratch
    // and go with it in finishScratch.
    Corpora corpora{makeCorpus(scratch + "/tagged", CorpusKind::Tagged, options),
                    makeCorpus(scratch + "/untagged", CorpusKind::Untagged, options)};
    out << "  made in "
        << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s, "
        << corpora.tagged.directories.size() << " directories each" << std::endl;
    return corpora;
}

// Without keep the whole tree is removed, so this must come after the last use of anything under
// scratch.
void finishScratch(const std::string& scratch, bool keep, std::ostream& out)
{
    if (keep)
        out << "corpus kept in " << scratch << "\n";
    else
        removeTree(scratch);
}

} // namespace veltrano::bench
