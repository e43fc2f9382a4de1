#pragma once

// The look shared by the windows: their font, colours, fixed client size and placement.

#include <QColor>
#include <QFont>
#include <QWidget>

namespace veltrano {

// "MS Sans Serif" at 11 pixels, or where that family is not installed the nearest sans-serif
// font the system has (Liberation Sans, of Arial's widths, from fonts-liberation, first), at
// the same height with full hinting. Every caption of the windows is laid out to fit in it; a
// wider substitute clips them (the window tests measure each one).
QFont windowFont();

// Background and text colour of widget and, unless they set their own, its children.
void setColours(QWidget* widget, const QColor& background, const QColor& text);

// Makes window a fixed-size dialog-style window with this client size (not resizable).
void setFixedClientSize(QWidget* window, int width, int height);

// Moves window so that it is centred on the screen it is on.
void centreOnScreen(QWidget* window);

} // namespace veltrano
