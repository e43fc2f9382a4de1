#pragma once

// Starting the program the user configured, the way a desktop shell opens a file: an
// executable is started detached with the given parameters, anything else is opened with the
// desktop's default application. No shell ever runs: the parameters are split into words as
// the system's command line does (splitParameters, platform/desktop.h) and handed over as
// separate arguments, so no character in them has a meaning to a shell.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <string>

namespace veltrano {

struct LaunchRequest {
    enum class Kind {
        None,  // nothing to start
        Start, // start program with arguments, detached, in the current directory
        Open,  // open url with the desktop's default application
    };
    Kind kind = Kind::None;
    QString program;
    QStringList arguments;
    QUrl url;
};

// Decides what launchProgram does, without doing it. program: surrounding double quotes are
// removed; empty means nothing. A program given with a "/" is taken as a path (relative ones
// from the current directory); a bare name is looked up in PATH only, never in the current
// directory. A regular file that may be executed is started; anything else (a document, a
// directory, a URL) is opened. A program or parameters holding a NUL byte (the OS would read
// them only up to it) start nothing.
LaunchRequest planLaunch(const std::string& program, const std::string& parameters);

// Carries out requests; the real one hands them to the platform (platform/desktop.h).
// Neither waits for the program, and a failure is not reported.
class Launcher {
public:
    virtual ~Launcher() = default;
    virtual void startDetached(const QString& program, const QStringList& arguments) = 0;
    virtual void openUrl(const QUrl& url) = 0;
};

// Puts launcher in force (null restores the real one) and returns the one it replaces.
Launcher* setLauncher(Launcher* launcher);

// planLaunch, then the request through the launcher in force. Never raises, never blocks.
void launchProgram(const std::string& program, const std::string& parameters);

} // namespace veltrano
