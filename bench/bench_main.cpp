// veltrano-bench: the engine's run against the minimal system-call loop, in both directions,
// over a generated corpus. Exit status 0 when every run converted every file (whether the
// ratios meet their targets is printed), 1 when a result was wrong or the bench failed, 2 on
// bad arguments.

#include "engine_contender.h"
#include "minimal_loop.h"
#include "support/corpus.h"
#include "support/harness.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace veltrano::bench;

namespace {

const char* kUsage =
    "usage: veltrano-bench [--files N] [--repeats N] [--per-directory N] [--keep]\n"
    "  --files N          MP3 files in each corpus (default 20000)\n"
    "  --repeats N        timed runs per contender (default 5; the median is reported)\n"
    "  --per-directory N  files per directory (default 50)\n"
    "  --keep             leave the corpus directory in place and print its path\n"
    "The corpus is made under $TMPDIR (default /tmp).\n";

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

int main(int argc, char** argv)
{
    CorpusOptions corpusOptions;
    HarnessOptions harnessOptions;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::size_t* target = nullptr;
        if (arg == "--files")
            target = &corpusOptions.files;
        else if (arg == "--repeats")
            target = &harnessOptions.repeats;
        else if (arg == "--per-directory")
            target = &corpusOptions.filesPerDirectory;
        else if (arg == "--keep") {
            keep = true;
            continue;
        } else {
            std::cerr << (arg == "--help" || arg == "-h" ? "" : "unknown argument: " + arg + "\n")
                      << kUsage;
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
        if (i + 1 >= argc || !parseCount(argv[++i], target)) {
            std::cerr << arg << " needs a positive number\n" << kUsage;
            return 2;
        }
    }

    const char* tmp = std::getenv("TMPDIR");
    std::string scratch = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/veltrano-bench-XXXXXX";
    if (::mkdtemp(scratch.data()) == nullptr) {
        std::perror("make the bench directory");
        return 1;
    }
    harnessOptions.scratch = scratch;

    int status = 0;
    try {
        std::cout << "making two corpora of " << corpusOptions.files << " files in " << scratch
                  << std::endl;
        const auto start = std::chrono::steady_clock::now();
        const Corpus tagged = makeCorpus(scratch + "/tagged", CorpusKind::Tagged, corpusOptions);
        const Corpus untagged =
            makeCorpus(scratch + "/untagged", CorpusKind::Untagged, corpusOptions);
        std::cout << "  made in "
                  << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
                  << " s, " << tagged.directories.size() << " directories each" << std::endl;

        Harness harness(harnessOptions, tagged, untagged);
        for (const Direction direction : {Direction::TagToName, Direction::NameToTag}) {
            harness.add(minimalContender(direction));
            harness.add(engineContender(direction));
        }
        const auto timings = harness.run(std::cout);
        std::cout << "\n";
        harness.print(timings, std::cout);
    } catch (const std::exception& error) {
        std::cerr << "veltrano-bench: " << error.what() << "\n";
        status = 1;
    }

    if (keep)
        std::cout << "corpus kept in " << scratch << "\n";
    else
        removeTree(scratch);
    return status;
}
