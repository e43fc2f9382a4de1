#include "ui/app/application.h"

#include "engine/platform/filesystem.h"
#include "engine/user_notice.h"
#include "ui/app/ansi_text.h"
#include "ui/app/message_box.h"
#include "ui/app/paths.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QStyleFactory>
#include <QTranslator>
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

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // The windows are laid out pixel by pixel; one style everywhere keeps them as designed.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        setStyle(fusion);
    installWarningBox();
    // Qt's own texts (the Open dialog, the edits' menu) in Russian, as the windows' own are,
    // whatever the desktop's language; from Debian's qt6-translations-l10n.
    auto* russian = new QTranslator(this);
    if (russian->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                      QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(russian);
}

namespace {

CloseAfterCommand* innermostGuard = nullptr;

// Drops the user's input to every object while it lives.
class InputSwallower : public QObject {
public:
    InputSwallower() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputSwallower() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!event->spontaneous())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }
};

} // namespace

CloseAfterCommand::CloseAfterCommand(QWidget& window) : m_window(&window), m_outer(innermostGuard)
{
    window.installEventFilter(this);
    innermostGuard = this;
}

CloseAfterCommand::~CloseAfterCommand()
{
    innermostGuard = m_outer;
    if (!m_window)
        return;
    m_window->removeEventFilter(this);
    if (m_requested)
        m_window->close();
}

void CloseAfterCommand::takeWaitingRequests()
{
    if (!innermostGuard)
        return;
    const InputSwallower swallower;
    QCoreApplication::processEvents();
}

bool CloseAfterCommand::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_window || event->type() != QEvent::Close)
        return false;
    m_requested = true;
    event->ignore();
    return true;
}

namespace {

// The window whose key preview a key event to receiver belongs to: its own window, or for a
// drop-down list (a popup of a control) the window of that control.
QWidget* keyWindowOf(QObject* receiver)
{
    if (!receiver->isWidgetType())
        return nullptr;
    QWidget* window = static_cast<QWidget*>(receiver)->window();
    while (window->windowType() == Qt::Popup && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

} // namespace

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    const bool delivered = runGuarded([&] {
        const auto type = event->type();
        if (type == QEvent::KeyPress || type == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            QWidget* window = keyWindowOf(receiver);
            if (window && !key->isAutoRepeat()) {
                if (type == QEvent::KeyPress) {
                    m_pressedIn[key->key()] = window;
                } else if (releaseBelongsTo(key->key(), window)) {
                    if (auto* preview = dynamic_cast<KeyPreview*>(window)) {
                        const int code = key->key();
                        const Qt::KeyboardModifiers shift = key->modifiers();
                        // The window may close itself here; the event still goes to the
                        // control only if that control still exists.
                        QPointer<QObject> target(receiver);
                        runGuarded([&] { preview->FormKeyUp(code, shift); });
                        if (!target)
                            return;
                    }
                }
            }
        }
        handled = QApplication::notify(receiver, event);
    });
    return delivered ? handled : true;
}

bool Application::releaseBelongsTo(int key, QWidget* window)
{
    // A key pressed in a message box that closes on it is released in the window below; that
    // release is the box's, not the window's.
    const auto pressed = m_pressedIn.find(key);
    if (pressed == m_pressedIn.end())
        return true;
    const bool same = pressed->second == window;
    m_pressedIn.erase(pressed);
    return same;
}

void installWarningBox()
{
    setWarningHandler([](const std::string& text) { showWarningBox(fromAnsi(text)); });
}

} // namespace veltrano
