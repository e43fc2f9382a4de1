#include "ui/app/message_box.h"

#include "ui/app/application.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>

namespace veltrano {

namespace {

void presentWithQt(const MessageBoxShown& box)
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
    QMessageBox message(icon, box.caption, text, QMessageBox::Ok, QApplication::activeWindow());
    // Error texts carry file names; nothing in them is markup.
    message.setTextFormat(Qt::PlainText);
    message.setDefaultButton(QMessageBox::Ok);
    message.setEscapeButton(QMessageBox::Ok);
    message.exec();
}

MessageBoxPresenter& presenter()
{
    static MessageBoxPresenter current;
    return current;
}

} // namespace

MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter replacement)
{
    MessageBoxPresenter previous = std::move(presenter());
    presenter() = std::move(replacement);
    return previous;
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
