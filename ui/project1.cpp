// The program's main block: the application, the main window, the message loop.

#include "ui/app/application.h"
#include "ui/platform/desktop.h"
#include "ui/unit1.h"

#include <iostream>

int main(int argc, char** argv)
{
    // Qt would abort with a page about platform plugins; a terminal gets one line instead.
    if (const auto why = veltrano::unreachableDisplay()) {
        std::cerr << "veltrano: " << *why << "; start it from a desktop session\n";
        return 1;
    }
    veltrano::Application application(argc, argv);
    application.setWindowIcon(programIcon());
    TForm1 form;
    form.show();
    return application.exec();
}
