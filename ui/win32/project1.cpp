// The program's main block on Windows: the main window and the message loop. Without a display
// no window can be made: the program says so and ends.

#include "ui/forms/guard.h"
#include "ui/win32/forms.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

int main()
{
    veltrano::win32::installWarningBox();
    std::unique_ptr<TForm1> form;
    try {
        form = std::make_unique<TForm1>();
    } catch (const std::runtime_error& error) {
        std::fprintf(stderr, "veltrano: %s\n", error.what());
        return 1;
    }
    form->show();
    return veltrano::win32::runMessageLoop();
}
