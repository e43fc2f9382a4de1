#include "ui/app/message_box.h"

#include "ui/app/application.h"
#include "ui/app/window_style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <utility>

namespace veltrano {

namespace {

// QMessageBox keeps a spacer where the icon would be even when there is none, which pushes the
// text right; a box without icon starts its text at the margin.
void dropIconRoom(QMessageBox& message)
{
    auto* grid = qobject_cast<QGridLayout*>(message.layout());
    if (!grid)
        return;
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        if (row == 0 && column == 0 && grid->itemAt(i)->spacerItem()) {
            delete grid->takeAt(i);
            break;
        }
    }
    // The emptied column would still be followed by the layout's spacing: the text takes it.
    if (auto* label = message.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        grid->removeWidget(label);
        grid->addWidget(label, 0, 0, 1, grid->columnCount());
    }
}

// QMessageBox breaks a text wider than half the screen (at most 500 pixels) into lines of its
// own choosing; the texts here break where their lines end. The text is given the width of its
// longest line, up to three quarters of the screen, beyond which a line is still broken.
void keepLinesWhole(QMessageBox& message, const QString& text)
{
    auto* label = message.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    const QFontMetrics metrics(label->font());
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    // The label lays its text out with fractional advances; a pixel of slack keeps a line that
    // just fits from being broken.
    widest += 2;
    if (const QScreen* screen = message.screen())
        widest = qMin(widest, screen->availableGeometry().width() * 3 / 4);
    label->setMinimumWidth(widest);
}

} // namespace

std::unique_ptr<QMessageBox> makeMessageBox(const MessageBoxShown& box, QWidget* parent)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (box.type) {
    case MessageBoxType::Warning:
        icon = QMessageBox::Warning;
        break;
    case MessageBoxType::Information:
        icon = QMessageBox::Information;
        break;
    case MessageBoxType::Plain:
        break;
    case MessageBoxType::Error:
        icon = QMessageBox::Critical;
        break;
    }
    QString text = box.text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    auto message = std::make_unique<QMessageBox>(icon, box.caption, text, QMessageBox::Ok, parent);
    // Error texts carry file names; nothing in them is markup.
    message->setTextFormat(Qt::PlainText);
    message->setFont(windowFont());
    message->setDefaultButton(QMessageBox::Ok);
    message->setEscapeButton(QMessageBox::Ok);
    // The desktop's OK buttons carry no picture, whatever the style puts on dialog buttons.
    message->button(QMessageBox::Ok)->setIcon(QIcon());
    if (icon == QMessageBox::NoIcon)
        dropIconRoom(*message);
    keepLinesWhole(*message, text);
    return message;
}

namespace {

void presentWithQt(const MessageBoxShown& box)
{
    makeMessageBox(box, QApplication::activeWindow())->exec();
}

MessageBoxPresenter& presenter()
{
    static MessageBoxPresenter current;
    return current;
}

} // namespace

MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter replacement)
{
    return std::exchange(presenter(), std::move(replacement));
}

QString messageBoxCaption(MessageBoxType type)
{
    switch (type) {
    case MessageBoxType::Warning:
        return QStringLiteral("Warning");
    case MessageBoxType::Information:
        return QStringLiteral("Information");
    case MessageBoxType::Plain:
    case MessageBoxType::Error:
        break;
    }
    return applicationTitle();
}

void showMessageBox(MessageBoxType type, const QString& text)
{
    // An open drop-down list would keep the keys and the mouse from the box.
    for (QWidget* popup = QApplication::activePopupWidget(); popup;) {
        // A combo box's list is closed by the combo box, which then shows its closed state.
        if (auto* combo = qobject_cast<QComboBox*>(popup->parentWidget()))
            combo->hidePopup();
        else
            popup->close();
        QWidget* next = QApplication::activePopupWidget();
        popup = next == popup ? nullptr : next;
    }
    CloseAfterCommand::takeWaitingRequests();
    const MessageBoxShown box{type, messageBoxCaption(type), text};
    if (presenter())
        presenter()(box);
    else
        presentWithQt(box);
}

void showErrorBox(const QString& text)
{
    showMessageBox(MessageBoxType::Error,
                   text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.'));
}

MessageBoxRecorder::MessageBoxRecorder()
{
    m_previous = setMessageBoxPresenter([this](const MessageBoxShown& box) {
        shown.push_back(box);
        if (onShow)
            onShow(box);
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    setMessageBoxPresenter(std::move(m_previous));
}

std::vector<QString> MessageBoxRecorder::texts() const
{
    std::vector<QString> result;
    for (const auto& box : shown)
        result.push_back(box.text);
    return result;
}

} // namespace veltrano
