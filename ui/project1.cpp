// The program's main block: the application, the main window, the message loop.

#include "ui/app/application.h"
#include "ui/unit1.h"

int main(int argc, char** argv)
{
    veltrano::Application application(argc, argv);
    application.setWindowIcon(programIcon());
    TForm1 form;
    form.show();
    return application.exec();
}
