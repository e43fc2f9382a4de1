// veltrano-bench-window: the main window's run (Start on the real window, Qt's offscreen
// platform unless QT_QPA_PLATFORM says otherwise) against the engine's run with a display that
// does nothing, in both directions, over a generated corpus. Arguments and exit status as
// veltrano-bench.

#include "engine_contender.h"
#include "support/bench_setup.h"
#include "support/corpus.h"
#include "ui/app/application.h"
#include "ui/app/message_box.h"
#include "ui/unit1.h"
#include "window_contender.h"

#include <QTest>

#include <exception>
#include <iostream>
#include <string>

using namespace veltrano::bench;

int main(int argc, char** argv)
{
    BenchArguments arguments;
    if (const auto status = parseBenchArguments(argc, argv, "veltrano-bench-window", &arguments))
        return *status;
    // Both the engine and the command line read tags in the same code page, whatever the
    // machine's locale.
    useBenchTagEncoding();

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    veltrano::Application application(qtArgc, argv);

    int status = 0;
    std::string scratch;
    try {
        scratch = makeScratchDirectory("veltrano-bench-window");
        arguments.harness.scratch = scratch;
        // The window as the user sees it; the warning about defaults is recorded, not shown.
        veltrano::MessageBoxRecorder startup;
        TForm1 form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            throw std::runtime_error("the window was not shown");
        std::cout << "window on the " << application.platformName().toStdString() << " platform"
                  << std::endl;
        const Corpora corpora = makeCorpora(scratch, arguments.corpus, std::cout);

        Harness harness(arguments.harness, corpora.tagged, corpora.untagged);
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
    if (!scratch.empty())
        finishScratch(scratch, arguments.keep, std::cout);
    return status;
}
