// The program's main block: the application, the main window, the message loop.

#include "app/application.h"
#include "unit1.h"

int main(int argc, char** argv)
{
    veltrano::Application application(argc, argv);
    application.setWindowIcon(programIcon());
    TForm1 form;
    form.show();
    return application.exec();
}
