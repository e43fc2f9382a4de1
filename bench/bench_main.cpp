// veltrano-bench: the engine's run and the command line's (plain and journaled) against the
// minimal system-call loop, in both directions, over a generated corpus, then the peer programs
// that are installed on fresh copies of the same corpus; then veltrano-cli --tags v2,v1 beside
// the minimal loop of the same reads: tag to name over a corpus of files with ID3v2 tags, name
// to tag over the untagged corpus.
// Prints every time and the ratios: engine/minimal and cli/minimal (target 1.3), cli-journal/cli
// (target 1.5), peer/cli (ours must be faster), cli --tags v2,v1/minimal-id3v2 (no target yet).
// Exit status 0 when every run did its job (whether the ratios meet their targets is printed), 1
// when a result was wrong or the bench failed, 2 on bad arguments.

#include "cli_contender.h"
#include "engine_contender.h"
#include "minimal_loop.h"
#include "peers.h"
#include "support/bench_setup.h"
#include "support/corpus.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>

#ifndef VELTRANO_CLI_PATH
#error "VELTRANO_CLI_PATH must name the veltrano-cli program"
#endif

using namespace veltrano::bench;

namespace {

double medianOf(const std::vector<Timing>& timings, const std::string& name, Direction direction)
{
    for (const Timing& timing : timings)
        if (timing.contender->name == name && timing.contender->direction == direction)
            return timing.median();
    return 0;
}

void printPeers(const std::vector<PeerTiming>& peerTimings, const std::vector<Timing>& timings,
                const std::vector<std::string>& missing, std::size_t repeats, std::ostream& out)
{
    out << "peers (median of " << repeats << "; ratio to cli):\n";
    for (const PeerTiming& timing : peerTimings) {
        const double ours = medianOf(timings, "cli", timing.peer->direction);
        const double ratio = ours > 0 ? timing.median() / ours : 0;
        char text[160];
        std::snprintf(text, sizeof text, "  %-10s %-12s %8.3f s  %.1f x cli (%s)\n",
                      timing.peer->name.c_str(), directionName(timing.peer->direction),
                      timing.median(), ratio, ratio > 1 ? "cli faster" : "PEER FASTER");
        out << text;
        if (timing.converted != timing.corpusFiles)
            out << "    did " << timing.converted << " of " << timing.corpusFiles
                << " files (its time is a lower bound); first left undone:\n"
                << timing.shortfall;
    }
    for (const std::string& name : missing)
        out << "  " << name << ": not installed, left out\n";
}

} // namespace

int main(int argc, char** argv)
{
    BenchArguments arguments;
    if (const auto status = parseBenchArguments(argc, argv, "veltrano-bench", &arguments))
        return *status;
    // Both the engine and the command line read tags in the same code page, whatever the
    // machine's locale.
    useBenchTagEncoding();

    int status = 0;
    std::string scratch;
    try {
        scratch = makeScratchDirectory("veltrano-bench");
        arguments.harness.scratch = scratch;
        const Corpora corpora = makeCorpora(scratch, arguments.corpus, std::cout);
        const std::string settings = writeBenchSettings(scratch);

        std::string why;
        if (arguments.harness.cold && !dropCaches(&why)) {
            std::cout << "cannot drop the page cache (" << why << "): running warm only\n";
            arguments.harness.cold = false;
        }
        Harness harness(arguments.harness, corpora.tagged, corpora.untagged);
        for (const Direction direction : {Direction::TagToName, Direction::NameToTag}) {
            harness.add(minimalContender(direction));
            Contender engine = engineContender(direction);
            Contender cli = cliContender(direction, VELTRANO_CLI_PATH, settings, scratch, false);
            const bool share = !arguments.harness.share.empty();
            if (arguments.harness.cold || share) {
                // Cold, or where every call waits a round trip, the run is to keep calls in
                // flight as the parallel loop does.
                harness.add(parallelMinimalContender(direction));
                for (Contender* contender : {&engine, &cli}) {
                    if (!share)
                        contender->target = 0.4;
                    contender->alsoCompareTo = {{"minimal-parallel", 1.3}};
                }
            }
            harness.add(engine);
            harness.add(cli);
            if (!arguments.harness.cold && !share)
                harness.add(cliContender(direction, VELTRANO_CLI_PATH, settings, scratch, true));
        }
        const auto timings = harness.run(std::cout);

        // --tags v2,v1: tag to name over files that start with an ID3v2 tag, name to tag over
        // the untagged corpus, each beside the minimal loop of the same reads (no target for
        // their ratios yet).
        std::cout << "making a corpus of " << arguments.corpus.files << " files with ID3v2 tags in "
                  << scratch << std::endl;
        const Corpus id3v2 =
            makeCorpus(scratch + "/id3v2", CorpusKind::Id3v2Tagged, arguments.corpus);
        Harness id3v2Harness(arguments.harness, id3v2, corpora.untagged);
        for (const Direction direction : {Direction::TagToName, Direction::NameToTag}) {
            id3v2Harness.add(minimalId3v2Contender(direction));
            Contender cli =
                cliContender(direction, VELTRANO_CLI_PATH, settings, scratch, false, "v2,v1");
            cli.compareTo = "minimal-id3v2";
            cli.target = 0;
            id3v2Harness.add(cli);
        }
        const auto id3v2Timings = id3v2Harness.run(std::cout);

        std::vector<PeerTiming> peerTimings;
        std::vector<std::string> missing;
        std::vector<Peer> installed;
        if (arguments.peers) {
            const std::string home = scratch + "/home";
            std::filesystem::create_directories(home);
            installed = installedPeers(scratch, home, &missing);
            peerTimings = timePeers(installed, corpora.tagged, corpora.untagged, scratch,
                                    arguments.peerRepeats, std::cout);
        }

        std::cout << "\n";
        harness.print(timings, std::cout);
        std::cout << "with --tags v2,v1 (tag to name over the corpus with ID3v2 tags, name to tag "
                     "over the untagged one):\n";
        id3v2Harness.print(id3v2Timings, std::cout);
        if (arguments.peers)
            printPeers(peerTimings, timings, missing, arguments.peerRepeats, std::cout);
    } catch (const std::exception& error) {
        std::cerr << "veltrano-bench: " << error.what() << "\n";
        status = 1;
    }
    if (!scratch.empty())
        finishScratch(scratch, arguments.keep, std::cout);
    return status;
}
