/*
 * Answers the windows' questions about a POSIX desktop. The two file-system tests look the type up
 * in fixed tables, by exact and case-sensitive name, while splitting parameters, starting programs
 * and opening URLs is left to Qt. unreachableDisplay() judges by environment variables first and
 * looks for a socket only when DISPLAY names a local X display by number.
 */
#include "ui/platform/desktop.h"

#include <QDesktopServices>
#include <QProcess>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

namespace veltrano {

bool isPseudoFileSystem(const std::string& type)
{
    // A type that is not listed counts as holding user files. FUSE types are listed one by one, so
    // a mount such as fuse.sshfs is kept.
    static const std::set<std::string> pseudo = {
        "autofs",  "binfmt_misc", "bpf",        "cgroup",      "cgroup2",         "configfs",
        "debugfs", "devpts",      "devtmpfs",   "efivarfs",    "fusectl",         "hugetlbfs",
        "mqueue",  "nsfs",        "overlay",    "proc",        "pstore",          "ramfs",
        "rootfs",  "rpc_pipefs",  "securityfs", "selinuxfs",   "squashfs",        "sysfs",
        "tmpfs",   "tracefs",     "nfsd",       "fuse.portal", "fuse.gvfsd-fuse", "fuse.lxcfs",
        "aufs",
    };
    return pseudo.count(type) != 0;
}

bool isNetworkFileSystem(const std::string& type)
{
    static const std::set<std::string> network = {"nfs",        "nfs4", "cifs", "smb3", "smbfs",
                                                  "fuse.sshfs", "9p",   "afs",  "ceph"};
    return network.count(type) != 0;
}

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

namespace {

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    // A variable set to nothing counts as not set. unreachableDisplay() needs this: it reads the
    // first character of DISPLAY, which must not be empty.
    return value != nullptr && value[0] != '\0';
}

// An X server listens on its socket in /tmp/.X11-unix, and on Linux also on the abstract socket
// of that name, which a container sharing the host's network reaches without the directory.
bool hasXSocket(const std::string& number)
{
    const std::string path = "/tmp/.X11-unix/X" + number;
    // With an error_code a missing directory gives false instead of an exception, and the search
    // goes on.
    std::error_code error;
    if (std::filesystem::is_socket(path, error))
        return true;
    std::ifstream sockets("/proc/net/unix");
    // The kernel lists an abstract socket with "@" before its name, at the end of the line.
    // Matching the end keeps display 1 from being found in the line of X10. Where the list cannot
    // be opened, the loop does not run and the answer is false.
    const std::string abstractName = " @" + path;
    for (std::string line; std::getline(sockets, line);) {
        if (line.ends_with(abstractName))
            return true;
    }
    return false;
}

} // namespace

std::optional<std::string> unreachableDisplay()
{
    if (isSet("QT_QPA_PLATFORM") || isSet("WAYLAND_DISPLAY"))
        return std::nullopt;
    if (!isSet("DISPLAY"))
        return "no display is reachable (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    const std::string_view display = std::getenv("DISPLAY");
    if (display.front() != ':')
        return std::nullopt;
    // Takes the digits after the colon: in ":1.0" the search stops at index 2, so one character,
    // "1", is taken. In ":0" it finds no end, and substr cuts the huge length to what is there,
    // "0". A colon without digits gives an empty number, which is left to Qt.
    const std::string number(display.substr(1, display.find_first_not_of("0123456789", 1) - 1));
    if (number.empty() || hasXSocket(number))
        return std::nullopt;
    return "the X display " + std::string(display) + " is not reachable";
}

} // namespace veltrano
