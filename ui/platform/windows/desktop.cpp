#include "ui/platform/desktop.h"

#include <QDesktopServices>
#include <QProcess>

#include <algorithm>
#include <cctype>
#include <set>

namespace veltrano {

namespace {

std::string uppercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

// Every volume Windows gives a drive letter holds user files (NTFS, FAT32, exFAT, ReFS, UDF,
// CDFS); it mounts no kernel interfaces among them.
bool isPseudoFileSystem(const std::string&)
{
    return false;
}

// The names the redirectors of network drives give as their file system's (most shares of a
// Windows server answer "NTFS", and are counted as local, as Explorer's icon does not tell
// either).
bool isNetworkFileSystem(const std::string& type)
{
    static const std::set<std::string> network = {"SMB", "CIFS", "NFS", "WEBDAV", "9P", "DAVFS"};
    return network.count(uppercase(type)) != 0;
}

// QProcess splits as the C runtime does closely enough for a program's parameters: at spaces,
// with double quotes grouping words.
QStringList splitParameters(const QString& parameters)
{
    return QProcess::splitCommand(parameters);
}

void startProgramDetached(const QString& program, const QStringList& arguments)
{
    QProcess::startDetached(program, arguments);
}

void openWithDesktop(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

std::optional<std::string> unreachableDisplay()
{
    return std::nullopt;
}

} // namespace veltrano
