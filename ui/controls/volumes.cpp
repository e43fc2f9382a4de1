/*
 * Lists the mounted volumes without the pseudo file systems, and converts between list positions
 * and drive letters. currentVolumes() asks the process-wide source on each call and falls back to
 * the real mounts while none is set; setVolumeSource() swaps that source. The source has no lock,
 * so a swap must not overlap with a read on another thread.
 */
#include "controls/volumes.h"

#include "controls/ansi_text.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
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

namespace {

bool isNetworkFileSystem(const std::string& type)
{
    static const std::set<std::string> network = {"nfs",        "nfs4", "cifs", "smb3", "smbfs",
                                                  "fuse.sshfs", "9p",   "afs",  "ceph"};
    return network.count(type) != 0;
}

QString displayNameOf(const QStorageInfo& storage, const QString& root)
{
    const QString label = storage.name();
    return label.isEmpty() ? root : label + QStringLiteral(" (") + root + QLatin1Char(')');
}

VolumeSource& source()
{
    static VolumeSource current;
    return current;
}

} // namespace

std::vector<Volume> mountedVolumes()
{
    std::vector<Volume> result;
    // The root goes in unchecked and the loop skips it, so the result is never empty and "/" stays
    // first even when its type is in the pseudo list, as "overlay" is.
    result.push_back({"/", displayNameOf(QStorageInfo::root(), QStringLiteral("/")), false});
    std::vector<Volume> others;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        const QString root = storage.rootPath();
        const std::string type = storage.fileSystemType().toStdString();
        if (root == QLatin1String("/") || !storage.isValid() || !storage.isReady() ||
            isPseudoFileSystem(type) || !QFileInfo(root).isDir())
            continue;
        const std::string rootBytes = toAnsi(root);
        // A path with several mounts on it is listed once, with the data of the first one
        // reported.
        if (std::any_of(others.begin(), others.end(),
                        [&](const Volume& v) { return v.rootPath == rootBytes; }))
            continue;
        others.push_back({rootBytes, displayNameOf(storage, root), isNetworkFileSystem(type)});
    }
    std::sort(others.begin(), others.end(),
              [](const Volume& a, const Volume& b) { return a.rootPath < b.rootPath; });
    result.insert(result.end(), others.begin(), others.end());
    return result;
}

VolumeSource setVolumeSource(VolumeSource replacement)
{
    // The old source is handed back so that the caller can restore it with a second call.
    VolumeSource previous = std::move(source());
    source() = std::move(replacement);
    return previous;
}

std::vector<Volume> currentVolumes()
{
    return source() ? source()() : mountedVolumes();
}

std::uint8_t driveLetterAt(int index)
{
    // Index 0 gives 'A' and 2 gives 'C'; the range is the caller's concern, as 26 would give '['.
    return static_cast<std::uint8_t>('A' + index);
}

int driveIndexOf(std::uint8_t letter, int count)
{
    // 'C' is 2 with a count of 3 but -1 with a count of 2; case is not folded, so 'c' counts as
    // 34.
    const int index = letter - 'A';
    return (index >= 0 && index < count) ? index : -1;
}

} // namespace veltrano
