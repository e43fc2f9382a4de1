// veltrano-cli-bench: the command line's runs, plain and journaled, beside the minimal
// system-call loop and the engine's own run, and the peer programs that are installed, over
// the generated corpus. Prints every time and the ratios: cli/minimal (target 1.3),
// cli-journal/cli (target 1.5), peer/cli (ours must be faster). Exit status 0 when every run
// did its job, 1 when a result was wrong or the bench failed, 2 on bad arguments.

#include "cli_contender.h"
#include "engine_contender.h"
#include "minimal_loop.h"
#include "peers.h"
#include "support/corpus.h"
#include "support/harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

#ifndef VELTRANO_CLI_PATH
#error "VELTRANO_CLI_PATH must name the veltrano-cli program"
#endif

using namespace veltrano::bench;

namespace {

const char* kUsage =
    "usage: veltrano-cli-bench [--files N] [--repeats N] [--peer-repeats N] [--per-directory N]\n"
    "                          [--no-peers] [--keep]\n"
    "  --files N          MP3 files in each corpus (default 20000; 100000 for the big run)\n"
    "  --repeats N        timed runs of ours and the minimal loop (default 5; median reported)\n"
    "  --peer-repeats N   timed runs of each peer program (default 3)\n"
    "  --per-directory N  files per directory (default 50)\n"
    "  --no-peers         leave the peer programs out\n"
    "  --keep             leave the corpus directory in place and print its path\n"
    "The corpus is made under $TMPDIR (default /tmp).\n";

// Accepts text only when strtoull consumes all of it and the result is not zero. "20000" gives
// 20000, "20k" fails on the character left at end, an empty string fails because no digit was
// read, and "0" is refused. *value is written only on success, so a caller's default survives a
// failure.
bool parseCount(const char* text, std::size_t* value)
{
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || parsed == 0)
        return false;
    *value = static_cast<std::size_t>(parsed);
    return true;
}

// Searches for the first timing that matches both name and direction. 0 stands for no match, so a
// caller must check the result before dividing by it.
double medianOf(const std::vector<Timing>& timings, const std::string& name, Direction direction)
{
    for (const Timing& timing : timings)
        if (timing.contender->name == name && timing.contender->direction == direction)
            return timing.median();
    return 0;
}

} // namespace

// Argument errors return before anything is made on disk. After that, the corpora, the timing and
// the printing share one try block, so the cleanup at the end is reached after success and after a
// caught failure alike.
int main(int argc, char** argv)
{
    CorpusOptions corpusOptions;
    HarnessOptions harnessOptions;
    std::size_t peerRepeats = 3;
    bool keep = false;
    bool peers = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Options that take a number only choose where it goes; the shared code after the chain
        // parses it. Flags continue and unknown arguments return, so target is not null when that
        // code is reached.
        std::size_t* target = nullptr;
        if (arg == "--files")
            target = &corpusOptions.files;
        else if (arg == "--repeats")
            target = &harnessOptions.repeats;
        else if (arg == "--peer-repeats")
            target = &peerRepeats;
        else if (arg == "--per-directory")
            target = &corpusOptions.filesPerDirectory;
        else if (arg == "--keep") {
            keep = true;
            continue;
        } else if (arg == "--no-peers") {
            peers = false;
            continue;
        } else {
            const bool help = arg == "--help" || arg == "-h";
            std::cerr << (help ? "" : "unknown argument: " + arg + "\n") << kUsage;
            return help ? 0 : 2;
        }
        // The bounds test comes first, so argv[++i] is not read when the option is the last
        // argument. arg is a copy of the option's text, so the message still names the option
        // after i has moved to its value.
        if (i + 1 >= argc || !parseCount(argv[++i], target)) {
            std::cerr << arg << " needs a positive number\n" << kUsage;
            return 2;
        }
    }

    // An empty TMPDIR counts as unset; otherwise the directory would be made directly under the
    // root.
    const char* tmp = std::getenv("TMPDIR");
    std::string scratch =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/veltrano-cli-bench-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so scratch must be writable and holds the real path
    // only after this call.
    if (::mkdtemp(scratch.data()) == nullptr) {
        std::perror("make the bench directory");
        return 1;
    }
    harnessOptions.scratch = scratch;

    int status = 0;
    try {
        std::cout << "making two corpora of " << corpusOptions.files << " files in " << scratch
                  << std::endl;
        const Corpus tagged = makeCorpus(scratch + "/tagged", CorpusKind::Tagged, corpusOptions);
        const Corpus untagged =
            makeCorpus(scratch + "/untagged", CorpusKind::Untagged, corpusOptions);
        // Written before the harness runs, because each cli contender passes this path to the
        // program with --settings.
        const std::string settings = writeBenchSettings(scratch);

        Harness harness(harnessOptions, tagged, untagged);
        // Both directions get the same four contenders. The journaled run takes its ratio to the
        // contender named "cli", so the plain run has to be there too.
        for (const Direction direction : {Direction::TagToName, Direction::NameToTag}) {
            harness.add(minimalContender(direction));
            harness.add(engineContender(direction));
            harness.add(cliContender(direction, VELTRANO_CLI_PATH, settings, scratch, false));
            harness.add(cliContender(direction, VELTRANO_CLI_PATH, settings, scratch, true));
        }
        // Kept for two uses: the harness's own table, and the cli medians that the peer ratios are
        // taken to.
        const auto timings = harness.run(std::cout);

        std::vector<PeerTiming> peerTimings;
        std::vector<std::string> missing;
        // Declared outside the if block because the printing further down still reaches each peer
        // through timing.peer, after timePeers has returned.
        std::vector<Peer> installed;
        if (peers) {
            const std::string home = scratch + "/home";
            std::filesystem::create_directories(home);
            installed = installedPeers(scratch, home, &missing);
            peerTimings = timePeers(installed, tagged, untagged, scratch, peerRepeats, std::cout);
        }

        std::cout << "\n";
        harness.print(timings, std::cout);
        if (peers) {
            std::cout << "peers (median of " << peerRepeats << "; ratio to cli):\n";
            for (const PeerTiming& timing : peerTimings) {
                const double ours = medianOf(timings, "cli", timing.peer->direction);
                // Above 1 the peer took longer: a peer median of 6 s against 2 s for the cli gives
                // 3.0 and "cli faster". The test keeps a missing or zero cli median out of the
                // division.
                const double ratio = ours > 0 ? timing.median() / ours : 0;
                char text[160];
                // The size limit makes an overlong peer name cut the line short instead of
                // overrunning text.
                std::snprintf(text, sizeof text, "  %-10s %-12s %8.3f s  %.1f x cli (%s)\n",
                              timing.peer->name.c_str(), directionName(timing.peer->direction),
                              timing.median(), ratio, ratio > 1 ? "cli faster" : "PEER FASTER");
                std::cout << text;
                // A peer that left files undone did less work than the cli, so its ratio flatters
                // it and the line needs this note.
                if (timing.converted != timing.corpusFiles)
                    std::cout << "    did " << timing.converted << " of " << timing.corpusFiles
                              << " files (its time is a lower bound); first left undone:\n"
                              << timing.shortfall;
            }
            for (const std::string& name : missing)
                std::cout << "  " << name << ": not installed, left out\n";
        }
    } catch (const std::exception& error) {
        // Records the failure instead of returning, so the scratch directory is still kept or
        // removed as asked.
        std::cerr << "veltrano-cli-bench: " << error.what() << "\n";
        status = 1;
    }

    if (keep)
        std::cout << "corpus kept in " << scratch << "\n";
    else
        removeTree(scratch);
    return status;
}
