#include "ui/controls/filename_edit.h"

#include "ui/app/window_style.h"

#include <QFileDialog>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QToolButton>

namespace veltrano {

namespace {

QString askForFile(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(), QString());
}

// The browse button: a small square button with a raised edge of one pixel (sunken while
// pressed) and "..." on a plain face, as the desktop's buttons beside an edit are drawn.
class BrowseButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Button));
        const QColor light = palette().color(QPalette::Light);
        const QColor shadow = palette().color(QPalette::Shadow);
        const bool sunken = isDown();
        drawEdge(painter, rect(), sunken ? shadow : light, sunken ? light : shadow);
        const int shift = sunken ? 1 : 0;
        style()->drawItemText(&painter, rect().translated(shift, shift),
                              Qt::AlignCenter | Qt::TextSingleLine, palette(), isEnabled(), text(),
                              QPalette::ButtonText);
    }
};

TJvFilenameEdit::OpenFileDialog& openFileDialog()
{
    static TJvFilenameEdit::OpenFileDialog dialog = askForFile;
    return dialog;
}

} // namespace

TJvFilenameEdit::OpenFileDialog TJvFilenameEdit::setOpenFileDialog(OpenFileDialog dialog)
{
    OpenFileDialog previous = std::move(openFileDialog());
    openFileDialog() = dialog ? std::move(dialog) : OpenFileDialog(askForFile);
    return previous;
}

TJvFilenameEdit::TJvFilenameEdit(QWidget* parent) : TEdit(parent), m_button(new BrowseButton(this))
{
    m_button->setObjectName(QStringLiteral("BrowseButton"));
    m_button->setText(QStringLiteral("..."));
    m_button->setAutoRaise(false);
    m_button->setFocusPolicy(Qt::NoFocus); // the edit is the tab stop, not its button
    m_button->setCursor(Qt::ArrowCursor);
    setTextMargins(kLeftPadding, 0, kButtonWidth, 0);
    connect(m_button, &QToolButton::clicked, this, &TJvFilenameEdit::browse);
}

void TJvFilenameEdit::browse()
{
    QString path = openFileDialog()(this);
    if (path.isEmpty())
        return;
    if (path.contains(QLatin1Char(' ')))
        path = QLatin1Char('"') + path + QLatin1Char('"');
    setText(path);
}

void TJvFilenameEdit::resizeEvent(QResizeEvent* event)
{
    TEdit::resizeEvent(event);
    // The button fills the edit's height at its right edge, inside the frame when there is one.
    const int inset =
        hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) : 0;
    m_button->setGeometry(width() - inset - kButtonWidth, inset, kButtonWidth,
                          height() - 2 * inset);
}

} // namespace veltrano
