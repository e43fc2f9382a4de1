/*
 * Turns a configured program and its parameters into a launch in two steps. planLaunch only
 * inspects the strings, the file system and PATH, and returns a request; launchProgram passes that
 * request to the launcher in force. That launcher is process-wide state which setLauncher swaps,
 * so a replacement receives the same requests the desktop would.
 */
#include "ui/app/program_launch.h"

#include "path_separator.h"
#include "ui/app/ansi_text.h"
#include "ui/platform/desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace veltrano {

namespace {

class DesktopLauncher : public Launcher {
public:
    void startDetached(const QString& program, const QStringList& arguments) override
    {
        startProgramDetached(program, arguments);
    }
    void openUrl(const QUrl& url) override { openWithDesktop(url); }
};

Launcher*& currentLauncher()
{
    // Held as a bare pointer and not owned: a replacement must outlive its time in force.
    static Launcher* launcher = nullptr;
    return launcher;
}

Launcher& launcher()
{
    static DesktopLauncher desktop;
    return currentLauncher() ? *currentLauncher() : desktop;
}

// Asking for "://" keeps a file name that merely has a colon, such as "notes:today", on the file
// path branch.
bool looksLikeUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // A scheme of one letter would be a drive, not a URL.
    return url.isValid() && url.scheme().size() > 1 && text.contains(QStringLiteral("://"));
}

} // namespace

LaunchRequest planLaunch(const std::string& program, const std::string& parameters)
{
    // The OS reads a path or an argument only up to a NUL byte: such a text would start
    // another program, or give it other arguments, than the one it says.
    if (program.find('\0') != std::string::npos || parameters.find('\0') != std::string::npos)
        return {};
    QString name = fromAnsi(program);
    // The length check keeps a lone quote from counting as both the opening and the closing one; a
    // bare pair of quotes becomes empty and starts nothing.
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    LaunchRequest request;
    if (name.isEmpty())
        return request;

    QString executable;
    if (name.contains(QLatin1Char(kPathSeparator))) {
        const QFileInfo file(name);
        // isFile is needed as well, since directories usually carry the execute permission too.
        if (file.isFile() && file.isExecutable())
            executable = file.absoluteFilePath();
    } else {
        executable = QStandardPaths::findExecutable(name);
    }

    if (!executable.isEmpty()) {
        request.kind = LaunchRequest::Kind::Start;
        request.program = executable;
        request.arguments = splitParameters(fromAnsi(parameters));
    } else {
        request.kind = LaunchRequest::Kind::Open;
        // A bare name not found in PATH also arrives here and is resolved against the current
        // directory, to be opened but not run.
        request.url = looksLikeUrl(name) ? QUrl(name)
                                         : QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath());
    }
    return request;
}

Launcher* setLauncher(Launcher* replacement)
{
    Launcher* previous = currentLauncher();
    currentLauncher() = replacement;
    return previous;
}

void launchProgram(const std::string& program, const std::string& parameters)
{
    const LaunchRequest request = planLaunch(program, parameters);
    switch (request.kind) {
    case LaunchRequest::Kind::None:
        break;
    case LaunchRequest::Kind::Start:
        launcher().startDetached(request.program, request.arguments);
        break;
    case LaunchRequest::Kind::Open:
        launcher().openUrl(request.url);
        break;
    }
}

} // namespace veltrano
