// The program's main block on Windows: the main window and the message loop. Without a display
// no window can be made: the program says so and ends.

#include "ui/forms/guard.h"
#include "ui/win32/forms.h"

int main()
{
    veltrano::win32::installWarningBox();
    const auto form = createMainWindow("veltrano");
    if (!form)
        return 1;
    form->show();
    return veltrano::win32::runMessageLoop();
}
