#include "ui/app/window_style.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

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

void centreOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace veltrano
