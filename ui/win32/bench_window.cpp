// veltrano-bench-window.exe DIRECTORY tag-to-name|name-to-tag: the main window's run over
// DIRECTORY, subdirectories included, timed from the click on Start until its handler returns
// (the run, its captions and repaints, the completion box answered at once), in seconds on
// standard output. Artist and title selected, separator "-", overwrite off, no settings file
// read. An indication beside veltrano-cli.exe's run over the same tree, under Wine or Windows.

#include "engine/platform/filesystem.h"
#include "engine/settings_record.h"
#include "ui/win32/desktop.h"
#include "ui/win32/forms.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

using namespace veltrano;

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[2], "tag-to-name") && std::strcmp(argv[2], "name-to-tag"))) {
        std::fprintf(stderr, "usage: veltrano-bench-window DIRECTORY tag-to-name|name-to-tag\n");
        return 2;
    }
    // No settings file beside a made-up program path: the run's options are set here.
    win32::ProgramElsewhere files("C:\\veltrano-bench\\veltrano.exe");
    ScopedFileSystem scope(files);
    int boxes = 0;
    win32::setBoxPresenter([&boxes](const win32::BoxShown&) { ++boxes; });
    win32::installWarningBox();
    const auto form = createMainWindow("veltrano-bench-window");
    if (!form)
        return 1;
    form->show();
    win32::processPendingMessages();
    win32::Controls& controls = form->win32Controls();
    const bool tagToName = std::strcmp(argv[2], "tag-to-name") == 0;
    if (controls.checked(form1::CheckBox1) != tagToName)
        SendMessageW(controls.handle(form1::CheckBox1), BM_CLICK, 0, 0);
    controls.setChecked(form1::JvCheckBox2, false);
    Settings.AddArtist = 1;
    Settings.AddTitle = 1;
    Settings.Separator = '-';
    controls.setDirectory(form1::JvDirectoryListBox1, argv[1]);
    win32::processPendingMessages();
    boxes = 0;
    const auto start = std::chrono::steady_clock::now();
    SendMessageW(controls.handle(form1::JvSpeedButton1), BM_CLICK, 0, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    return boxes == 1 ? 0 : 1; // the completion box alone: no error ended the run
}
