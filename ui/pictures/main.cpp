// veltrano-pictures DIR: renders the pictures of renderPictures() on the offscreen platform and
// writes each as DIR/<name>.png. Exit status 0 when every picture was written, 1 otherwise.

#include "ui/app/application.h"
#include "ui/pictures/pictures.h"
#include "ui/unit1.h"

#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: veltrano-pictures DIR\n");
        return 1;
    }
    // The pictures must not depend on the desktop the script happens to run on.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    veltrano::Application application(argc, argv);
    application.setWindowIcon(programIcon());
    const QDir directory(QString::fromLocal8Bit(argv[1]));
    int status = 0;
    for (const auto& picture : veltrano::renderPictures()) {
        const QString path = directory.filePath(picture.name + QStringLiteral(".png"));
        if (picture.image.isNull() || !picture.image.save(path, "PNG")) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            status = 1;
            continue;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return status;
}
