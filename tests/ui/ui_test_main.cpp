// The window tests run on Qt's offscreen platform, with the program's own application object
// (key preview and the general error handler live there).

#include "ui/app/application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    veltrano::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
