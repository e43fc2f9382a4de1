#include "ui/app/application.h"

#include "engine/platform/filesystem.h"
#include "engine/user_notice.h"
#include "ui/app/ansi_text.h"
#include "ui/app/message_box.h"
#include "ui/app/paths.h"

#include <QKeyEvent>
#include <QPointer>
#include <QStyleFactory>
#include <QWidget>

namespace veltrano {

QString applicationTitleFor(const std::string& programPath)
{
    std::string name = lastName(programPath);
    name = name.substr(0, name.find('.'));
    const QString text = fromAnsi(name);
    if (text.isEmpty())
        return text;
    return text.left(1) + text.mid(1).toLower();
}

QString applicationTitle()
{
    return applicationTitleFor(fileSystem().programPath());
}

void showException(const std::exception& error)
{
    showErrorBox(fromAnsi(error.what()));
}

bool runGuarded(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        showException(error);
    }
    return false;
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // The windows are laid out pixel by pixel; one style everywhere keeps them as designed.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        setStyle(fusion);
    installWarningBox();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    const bool delivered = runGuarded([&] {
        if (event->type() == QEvent::KeyRelease && receiver->isWidgetType()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat()) {
                if (auto* window =
                        dynamic_cast<KeyPreview*>(static_cast<QWidget*>(receiver)->window())) {
                    const int code = key->key();
                    const Qt::KeyboardModifiers shift = key->modifiers();
                    // The window may close itself here; the event still goes to the control
                    // only if that control still exists.
                    QPointer<QObject> target(receiver);
                    runGuarded([&] { window->FormKeyUp(code, shift); });
                    if (!target)
                        return;
                }
            }
        }
        handled = QApplication::notify(receiver, event);
    });
    return delivered ? handled : true;
}

void installWarningBox()
{
    setWarningHandler([](const std::string& text) { showWarningBox(fromAnsi(text)); });
}

} // namespace veltrano
