#include "ui/app/window_style.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace veltrano {

QFont windowFont()
{
    // The designed family, then families of about its width: the captions are laid out for
    // it, and a wider font cuts them off.
    static const char* const families[] = {"MS Sans Serif", "Microsoft Sans Serif",
                                           "Liberation Sans", "Arimo", "DejaVu Sans Condensed"};
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(font.defaultFamily());
    for (const char* family : families) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(family))) {
            font.setFamily(QString::fromLatin1(family));
            break;
        }
    }
    font.setPixelSize(11);
    // Advances rounded to whole pixels, as the designed bitmap font had them: the tabled boxes
    // leave no pixel to spare for the fractions that lighter hinting adds up over a caption.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

void setColours(QWidget* widget, const QColor& background, const QColor& text)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Button, background);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    // Disabled text in the desktop's grey: the style's own would blend it into the background.
    const QColor disabled(128, 128, 128);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabled);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    widget->setPalette(palette);
}

void setWellColours(QWidget* control)
{
    QPalette palette = control->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Base, Qt::white);
        palette.setColor(group, QPalette::Text, Qt::black);
    }
    control->setPalette(palette);
}

void setFixedClientSize(QWidget* window, int width, int height)
{
    window->setFixedSize(width, height);
    window->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
}

QPoint centredFramePosition(const QSize& size, const QMargins& frame, const QRect& area)
{
    const int width = size.width() + frame.left() + frame.right();
    const int height = size.height() + frame.top() + frame.bottom();
    return {area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2};
}

namespace {

// The frame the desktop has given window; none before it is shown, or when it has none.
QMargins frameOf(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return handle && window->isVisible() ? handle->frameMargins() : QMargins();
}

// The frame window has, or is likely to get: that of a framed window shown.
QMargins expectedFrameOf(const QWidget* window)
{
    if (window->isVisible())
        return frameOf(window);
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || other->windowType() == Qt::Popup)
            continue;
        if (const QMargins frame = frameOf(other); !frame.isNull())
            return frame;
    }
    return {};
}

// Centres a window again once the desktop has framed it otherwise than expected, unless it has
// been moved meanwhile; then goes.
class Recentring : public QObject {
public:
    Recentring(QWidget* window, const QRect& area, const QMargins& expected)
        : QObject(window), m_window(window), m_area(area), m_expected(expected),
          m_placed(window->pos())
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::Move)
            return false;
        const QMargins frame = frameOf(m_window);
        if (frame.isNull())
            return false; // not framed yet
        if (frame != m_expected && m_window->pos() == m_placed)
            m_window->move(centredFramePosition(m_window->size(), frame, m_area));
        m_window->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    QWidget* m_window;
    QRect m_area;
    QMargins m_expected;
    QPoint m_placed;
};

void centreOn(QWidget* window, const QRect& area)
{
    const QMargins frame = expectedFrameOf(window);
    // A top-level window's position is its frame's.
    window->move(centredFramePosition(window->size(), frame, area));
    if (!window->isVisible())
        new Recentring(window, area, frame);
}

} // namespace

void centreOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        centreOn(window, screen->availableGeometry());
}

void centreOnWindow(QWidget* window, const QWidget* owner)
{
    centreOn(window, owner->frameGeometry());
}

void drawEdge(QPainter& painter, const QRect& rect, const QColor& topLeft,
              const QColor& bottomRight)
{
    // QRect's right() and bottom() are the last column and row already: the lines end there.
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
}

} // namespace veltrano
