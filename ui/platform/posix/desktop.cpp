#include "ui/platform/desktop.h"

#include <QDesktopServices>
#include <QProcess>

#include <set>

namespace veltrano {

bool isPseudoFileSystem(const std::string& type)
{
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

} // namespace veltrano
