#pragma once

// The application object: the application title, the general error handler that every event
// handler runs through, and key preview for the windows that ask for it.

#include <QApplication>

#include <exception>
#include <functional>
#include <string>

namespace veltrano {

// The title rule: the program file's name without directory, cut at its first ".", every
// character after the first in lower case ("/opt/Veltrano.bin" -> "Veltrano").
QString applicationTitleFor(const std::string& programPath);
// The title of this process, from the file system's programPath().
QString applicationTitle();

// The general error handler: shows error's text in the error box (see showErrorBox).
void showException(const std::exception& error);

// Runs handler. An exception it raises (the engine's IoError or any other std::exception) ends
// the handler there, is shown by showException, and runGuarded returns false; nothing the
// handler had done is undone. Returns true when the handler finished.
bool runGuarded(const std::function<void()>& handler);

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
    // Sets the style the windows are designed for and routes the engine's warnings to the
    // warning box.
    Application(int& argc, char** argv);

    // Delivers key releases to a KeyPreview window first. An exception that escapes an event
    // handler anyway is shown by the general error handler and the event counts as handled.
    bool notify(QObject* receiver, QEvent* event) override;
};

// Routes the engine's warnings (user_notice.h) to the warning box.
void installWarningBox();

} // namespace veltrano
