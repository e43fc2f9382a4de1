#pragma once

// The pictures of the program that docs/ holds and the README shows: both windows, the About
// box and a run in progress, rendered on whatever platform the application runs on (the
// offscreen one for scripts/screenshots). The windows see a small made-up music tree and two
// made-up volumes, not this machine's, so the pictures differ between machines only where
// fonts and icons do.

#include <QImage>
#include <QString>

#include <vector>

namespace veltrano {

struct Picture {
    QString name; // file name without ".png"
    QImage image;
};

// Renders every picture, in the order the README shows them. Needs Application as the
// application object; shows each window for a moment and closes it. Engine state (Settings)
// and the file system in force are as before when it returns. On failure (a window that
// cannot be shown) the picture is a null image.
std::vector<Picture> renderPictures();

} // namespace veltrano
