#pragma once

// The application object: the application title, the general error handler that every event
// handler runs through, and key preview for the windows that ask for it.

#include "ui/forms/guard.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <map>
#include <string>

namespace veltrano {

// The title rule: the program file's name without directory, cut at its first ".", every
// character after the first in lower case ("/opt/Veltrano.bin" -> "Veltrano").
QString applicationTitleFor(const std::string& programPath);
// The title of this process, from the file system's programPath().
QString applicationTitle();

// Holds back the close requests of a window while a command of it runs (the program takes no
// input then): a request that comes meanwhile, from the desktop's close button or from code, is
// refused then and carried out when the guard goes, after the command.
class CloseAfterCommand : public QObject {
public:
    explicit CloseAfterCommand(QWidget& window);
    ~CloseAfterCommand() override;
    CloseAfterCommand(const CloseAfterCommand&) = delete;
    CloseAfterCommand& operator=(const CloseAfterCommand&) = delete;

    // While a guard lives: takes the close requests the desktop has sent so far, for the guard
    // to carry out. The desktop's requests wait in the program's queue until it reads its events,
    // and a box that blocks the window then (the run's completion message) would have them
    // dropped. The input that waits with them is dropped here, as the box would drop it; other
    // waiting events are delivered. Without a guard it does nothing.
    static void takeWaitingRequests();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    bool m_requested = false;
    CloseAfterCommand* m_outer;
};

// A window that sees every key release of its own controls before they do (key preview).
// Needs Application as the application object.
class KeyPreview {
public:
    virtual ~KeyPreview() = default;
    // A key was released in the window, whichever control has the focus. Auto-repeated
    // releases are not reported. Runs through runGuarded.
    virtual void FormKeyUp(int key, Qt::KeyboardModifiers shift) = 0;
};

class Application : public QApplication {
public:
    // Sets the style the windows are designed for, routes the engine's warnings to the warning
    // box and puts Qt's own texts into Russian.
    Application(int& argc, char** argv);

    // Delivers key releases to a KeyPreview window first: the window of the control that has
    // the focus, or of the control whose drop-down list is open. A release is not previewed
    // when its key was pressed in another window (a box that closed on the press). An
    // exception that escapes an event handler anyway is shown by the general error handler and
    // the event counts as handled.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    // Whether the release of key in window is previewed; forgets the key's press.
    bool releaseBelongsTo(int key, QWidget* window);

    // The window each key held down was pressed in; null once that window is gone.
    std::map<int, QPointer<QWidget>> m_pressedIn;
};

// Routes the engine's warnings (user_notice.h) to the warning box.
void installWarningBox();

} // namespace veltrano
