#pragma once

// The look shared by the windows: their font, colours, fixed client size and placement.

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRect>
#include <QWidget>

namespace veltrano {

// "MS Sans Serif" at 11 pixels, or where that family is not installed the nearest sans-serif
// font the system has (Liberation Sans, of Arial's widths, from fonts-liberation, first), at
// the same height with full hinting. Every caption of the windows is laid out to fit in it; a
// wider substitute clips them (the window tests measure each one).
QFont windowFont();

// Background and text colour of widget and, unless they set their own, its children; disabled,
// their text is the desktop's grey (128, 128, 128).
void setColours(QWidget* widget, const QColor& background, const QColor& text);

// Gives a check box or radio button the desktop's white well and black tick, whatever the
// window's colours; its caption keeps the window's text colour. A disabled one takes the
// window's background for its well.
void setWellColours(QWidget* control);

// Makes window a fixed-size dialog-style window with this client size (not resizable).
void setFixedClientSize(QWidget* window, int width, int height);

// Move window so that its frame, title bar and borders included, is centred as the desktop
// centres a window: on the screen it is on, or on owner's frame. Before a window is first shown
// the desktop has not framed it yet: its frame is taken to be that of another window shown (the
// desktop frames its windows alike), and once its own is known, a window still where it was put
// is centred again by that.
void centreOnScreen(QWidget* window);
void centreOnWindow(QWidget* window, const QWidget* owner);

// Where a window's frame goes so that its centre is area's: its top-left corner, for a client
// area of size in a frame of these margins.
QPoint centredFramePosition(const QSize& size, const QMargins& frame, const QRect& area);

// A button's one-pixel edge on rect's outermost rows and columns: its top and left lines in
// topLeft, its bottom and right lines in bottomRight (swapped, the button looks pressed).
void drawEdge(QPainter& painter, const QRect& rect, const QColor& topLeft,
              const QColor& bottomRight);

} // namespace veltrano
