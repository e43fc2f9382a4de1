#include "ui/controls/group_box.h"

#include <QPainter>
#include <QStyle>

namespace veltrano {

TGroupBox::TGroupBox(QWidget* parent) : QGroupBox(parent) {}

int TGroupBox::frameTop() const
{
    return fontMetrics().height() / 2;
}

QRect TGroupBox::captionRect() const
{
    if (title().isEmpty())
        return {};
    const QFontMetrics metrics = fontMetrics();
    const int width = qMin(metrics.horizontalAdvance(title()), this->width() - 2 * kCaptionOffset);
    return {kCaptionOffset, 0, qMax(0, width), metrics.height()};
}

void TGroupBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Etched: a shadow line with a light one a pixel below and right of it.
    const int top = frameTop();
    const QRect shadow(0, top, width() - 2, height() - top - 2);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(shadow);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(shadow.translated(1, 1));

    const QRect caption = captionRect();
    if (caption.isEmpty())
        return;
    // The caption's box, spaces included, is cleared of the line.
    painter.fillRect(caption, palette().color(QPalette::Window));
    style()->drawItemText(&painter, caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          palette(), isEnabled(), title(), QPalette::WindowText);
}

} // namespace veltrano
