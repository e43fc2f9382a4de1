/*
 * Draws up to two nested bevels over a frameless panel that fills its own background; setBevels()
 * stores the pair and schedules the repaint that reads it.
 */
#include "ui/controls/panel.h"

#include <QPainter>

namespace veltrano {

TPanel::TPanel(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
}

void TPanel::setBevels(Bevel inner, Bevel outer)
{
    m_inner = inner;
    m_outer = outer;
    update();
}

void TPanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    // Raised has light top and left edges and dark others; Lowered swaps them. The second pair,
    // drawn later, owns the corners both share.
    auto drawBevel = [&](QRect box, Bevel bevel) {
        if (bevel == Bevel::None)
            return;
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        painter.setPen(bevel == Bevel::Raised ? light : dark);
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(bevel == Bevel::Raised ? dark : light);
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
    };
    // QRect's right() and bottom() are the last column and row already: the lines end there.
    const QRect outer = rect();
    drawBevel(outer, m_outer);
    // With an outer bevel, the inner one of a 100 by 50 panel spans columns 1 to 98 and rows 1 to
    // 48.
    drawBevel(m_outer == Bevel::None ? outer : outer.adjusted(1, 1, -1, -1), m_inner);
}

} // namespace veltrano
