// veltrano-bench-window: the main window's run (Start on the real window, Qt's offscreen
// platform unless QT_QPA_PLATFORM says otherwise) against the engine's run with a display that
// does nothing, in both directions, over a generated corpus. Arguments and exit status as
// veltrano-bench.

#include "controls/application.h"
#include "controls/message_box.h"
#include "engine_contender.h"
#include "support/corpus.h"
#include "support/harness.h"
#include "unit1.h"
#include "window_contender.h"

#include <QTest>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <unistd.h>

using namespace veltrano::bench;

namespace {

const char* kUsage =
    "usage: veltrano-bench-window [--files N] [--repeats N] [--per-directory N]\n"
    "  --files N          MP3 files in each corpus (default 20000)\n"
    "  --repeats N        timed runs per contender (default 5; the median is reported)\n"
    "  --per-directory N  files per directory (default 50)\n"
    "The corpus is made under $TMPDIR (default /tmp). QT_QPA_PLATFORM=xcb measures on an X\n"
    "server instead of the offscreen platform.\n";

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
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::size_t* target = nullptr;
        if (arg == "--files")
            target = &corpusOptions.files;
        else if (arg == "--repeats")
            target = &harnessOptions.repeats;
        else if (arg == "--per-directory")
            target = &corpusOptions.filesPerDirectory;
        else if (arg == "--keep")
            continue; // veltrano-bench's option; this bench always removes its corpus
        else {
            std::cerr << (arg == "--help" || arg == "-h" ? "" : "unknown argument: " + arg + "\n")
                      << kUsage;
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
        if (i + 1 >= argc || !parseCount(argv[++i], target)) {
            std::cerr << arg << " needs a positive number\n" << kUsage;
            return 2;
        }
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    veltrano::TApplication application(qtArgc, argv);

    const char* tmp = std::getenv("TMPDIR");
    std::string scratch = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/veltrano-bench-window-XXXXXX";
    if (::mkdtemp(scratch.data()) == nullptr) {
        std::perror("make the bench directory");
        return 1;
    }
    harnessOptions.scratch = scratch;

    int status = 0;
    try {
        // The window as the user sees it; the warning about defaults is recorded, not shown.
        veltrano::MessageBoxRecorder startup;
        TForm1 form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            throw std::runtime_error("the window was not shown");
        std::cout << "window on the " << application.platformName().toStdString()
                  << " platform; making two corpora of " << corpusOptions.files << " files in "
                  << scratch << std::endl;
        const Corpus tagged = makeCorpus(scratch + "/tagged", CorpusKind::Tagged, corpusOptions);
        const Corpus untagged =
            makeCorpus(scratch + "/untagged", CorpusKind::Untagged, corpusOptions);

        Harness harness(harnessOptions, tagged, untagged);
        for (const Direction direction : {Direction::TagToName, Direction::NameToTag}) {
            Contender engine = engineContender(direction);
            engine.compareTo.clear();
            harness.add(std::move(engine));
            harness.add(windowContender(direction, form));
        }
        const auto timings = harness.run(std::cout);
        std::cout << "\n";
        harness.print(timings, std::cout);
    } catch (const std::exception& error) {
        std::cerr << "veltrano-bench-window: " << error.what() << "\n";
        status = 1;
    }
    removeTree(scratch);
    return status;
}
