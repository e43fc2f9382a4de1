#include "ui/app/volumes.h"

#include "ui/app/ansi_text.h"
#include "ui/app/paths.h"
#include "ui/platform/desktop.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace veltrano {

namespace {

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
    const std::string rootBytes = rootPath();
    result.push_back({rootBytes, displayNameOf(QStorageInfo::root(), fromAnsi(rootBytes)), false});
    std::vector<Volume> others;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        const QString root = storage.rootPath();
        const std::string type = storage.fileSystemType().toStdString();
        const std::string bytes = toAnsi(root);
        if (bytes == rootBytes || !storage.isValid() || !storage.isReady() ||
            isPseudoFileSystem(type) || !QFileInfo(root).isDir())
            continue;
        if (std::any_of(others.begin(), others.end(),
                        [&](const Volume& v) { return v.rootPath == bytes; }))
            continue;
        others.push_back({bytes, displayNameOf(storage, root), isNetworkFileSystem(type)});
    }
    std::sort(others.begin(), others.end(),
              [](const Volume& a, const Volume& b) { return a.rootPath < b.rootPath; });
    result.insert(result.end(), others.begin(), others.end());
    return result;
}

VolumeSource setVolumeSource(VolumeSource replacement)
{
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
    return static_cast<std::uint8_t>('A' + index);
}

int driveIndexOf(std::uint8_t letter, int count)
{
    const int index = letter - 'A';
    return (index >= 0 && index < count) ? index : -1;
}

} // namespace veltrano
