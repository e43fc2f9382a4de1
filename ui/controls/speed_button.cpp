/*
 * Paints a flat button by hand on top of QAbstractButton, which supplies pressing, checking and
 * the clicked signal. The setters and the enter and leave events store state and call update();
 * paintEvent later reads caption, glyph and hover flag together, so several changes in a row can
 * end in one repaint. A click travels from the clicked signal to the stored handler through
 * runGuarded.
 */
#include "ui/controls/speed_button.h"

#include "ui/app/application.h"
#include "ui/app/window_style.h"

#include <QPainter>
#include <QStyle>

namespace veltrano {

namespace {
constexpr int kGlyphSpacing = 4;
constexpr int kMargin = 2;
} // namespace

TSpeedButton::TSpeedButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw std::bad_function_call, which runGuarded
        // would show as an error box.
        if (m_onClick)
            runGuarded(m_onClick);
    });
}

void TSpeedButton::setCaption(const QString& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    update();
}

void TSpeedButton::setGlyph(const QPixmap& glyph)
{
    m_glyph = glyph;
    update();
}

QSize TSpeedButton::sizeHint() const
{
    // The gap is counted even without a glyph: a caption of 50 by 13 pixels alone asks for 50 + 0
    // + 4 + 4 = 58 by 17.
    const QSize text = fontMetrics().size(Qt::TextSingleLine, m_caption);
    return {text.width() + m_glyph.width() + 2 * kMargin + kGlyphSpacing,
            qMax(text.height(), m_glyph.height()) + 2 * kMargin};
}

void TSpeedButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TSpeedButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TSpeedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool sunken = isDown() || isChecked();
    if (isEnabled() && (sunken || m_hovered)) {
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        drawEdge(painter, rect(), sunken ? dark : light, sunken ? light : dark);
    }

    const QRect inner = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const int glyphWidth = m_glyph.isNull() ? 0 : m_glyph.width();
    const int spacing = (glyphWidth > 0 && !m_caption.isEmpty()) ? kGlyphSpacing : 0;
    const QFontMetrics metrics = fontMetrics();
    const QString text = metrics.elidedText(m_caption, Qt::ElideMiddle,
                                            qMax(0, inner.width() - glyphWidth - spacing));
    const int textWidth = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    // Centres glyph, gap and text as one block: in a button 60 wide inner is 56, so a 16-pixel
    // glyph and a 20-pixel text start at 2 + (56 - 16 - 4 - 20) / 2 = 10.
    int x = inner.left() + (inner.width() - glyphWidth - spacing - textWidth) / 2;
    const int shift = sunken ? 1 : 0;

    if (glyphWidth > 0) {
        const QPixmap picture =
            isEnabled() ? m_glyph
                        : QPixmap(style()->generatedIconPixmap(QIcon::Disabled, m_glyph, nullptr));
        painter.drawPixmap(x + shift, inner.top() + (inner.height() - m_glyph.height()) / 2 + shift,
                           picture);
        x += glyphWidth + spacing;
    }
    if (!text.isEmpty()) {
        const QRect textRect(x + shift, inner.top() + shift, textWidth, inner.height());
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
        if (isEnabled()) {
            painter.setPen(palette().color(QPalette::ButtonText));
            painter.drawText(textRect, flags, text);
        } else {
            // Disabled captions are engraved, as flat buttons of this kind draw them.
            painter.setPen(palette().color(QPalette::Light));
            // The light copy goes first, one pixel right and down, so that the dark text drawn
            // next lies on top of it.
            painter.drawText(textRect.translated(1, 1), flags, text);
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawText(textRect, flags, text);
        }
    }
}

} // namespace veltrano
