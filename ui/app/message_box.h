#pragma once

// Every message the windows show to the user goes through one seam: a modal box with the single
// button "OK" (default and cancel button at once). The real presenter is a QMessageBox; tests
// put a MessageBoxRecorder in front of it, which records each box and returns at once.

#include "ui/forms/desktop.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QMessageBox;
class QWidget;

namespace veltrano {

struct MessageBoxShown {
    MessageBoxType type;
    QString caption;
    QString text; // as given; line breaks are CR LF where the caller uses them
};

using MessageBoxPresenter = std::function<void(const MessageBoxShown& box)>;

// Puts presenter in force (an empty one restores the QMessageBox) and returns the one it
// replaces.
MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter);

// The box the real presenter shows for box, on parent (may be null), built but not shown; the
// presenter runs it modally.
std::unique_ptr<QMessageBox> makeMessageBox(const MessageBoxShown& box, QWidget* parent);

// The caption a box of this type carries.
QString messageBoxCaption(MessageBoxType type);

// Shows text in a box of the given type and returns when it is closed. An open drop-down list
// is closed first, and a close requested during a command is taken before the box blocks its
// window (see CloseAfterCommand).
void showMessageBox(MessageBoxType type, const QString& text);
inline void showWarningBox(const QString& text)
{
    showMessageBox(MessageBoxType::Warning, text);
}
inline void showInformationBox(const QString& text)
{
    showMessageBox(MessageBoxType::Information, text);
}
inline void showPlainBox(const QString& text)
{
    showMessageBox(MessageBoxType::Plain, text);
}
// The error box: a "." is appended when the text does not already end in one.
void showErrorBox(const QString& text);

// Records every box shown while it lives instead of showing it, then restores the presenter it
// replaced. onShow, when set, runs for each box (a test may act "while the box is open").
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<MessageBoxShown> shown;
    std::function<void(const MessageBoxShown& box)> onShow;

    std::vector<QString> texts() const;

private:
    MessageBoxPresenter m_previous;
};

} // namespace veltrano
