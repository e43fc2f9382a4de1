/*
 * Lists the mounted volumes and assigns them drive letters, as two separate steps. currentVolumes
 * takes the list from the replaceable source, or from mountedVolumes when none is set, and
 * mountedVolumes leaves the letters at 0. giveDriveLetters then fills them in, starting from the
 * letter driveLetterOf derives from each path alone and resolving clashes by the order of the
 * list.
 */
#include "ui/app/volumes.h"

#include "path_separator.h"
#include "ui/app/ansi_text.h"
#include "ui/app/paths.h"
#include "ui/platform/desktop.h"

#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <utility>

namespace veltrano {

namespace {

// A volume labelled "Data" at "/mnt/data" shows as "Data (/mnt/data)"; without a label the path
// stands alone.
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
    // The root goes in unconditionally, so the list is never empty; the loop below skips it to
    // avoid a second entry.
    result.push_back({rootBytes, displayNameOf(QStorageInfo::root(), fromAnsi(rootBytes)), false});
    std::vector<Volume> others;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        const QString root = storage.rootPath();
        const std::string type = storage.fileSystemType().toStdString();
        const std::string bytes = toAnsi(root);
        if (bytes == rootBytes || !storage.isValid() || !storage.isReady() ||
            isPseudoFileSystem(type) || !QFileInfo(root).isDir())
            continue;
        // One path can be listed more than once when file systems are mounted over each other; the
        // first usable entry stays.
        if (std::any_of(others.begin(), others.end(),
                        [&](const Volume& v) { return v.rootPath == bytes; }))
            continue;
        others.push_back({bytes, displayNameOf(storage, root), isNetworkFileSystem(type)});
    }
    // The system's order may differ between calls. Sorting by path makes the winner of a letter
    // clash in giveDriveLetters predictable.
    std::sort(others.begin(), others.end(),
              [](const Volume& a, const Volume& b) { return a.rootPath < b.rootPath; });
    result.insert(result.end(), others.begin(), others.end());
    return result;
}

VolumeSource setVolumeSource(VolumeSource replacement)
{
    return std::exchange(source(), std::move(replacement));
}

std::vector<Volume> currentVolumes()
{
    return source() ? source()() : mountedVolumes();
}

namespace {

constexpr std::uint8_t kRootLetter = 'C';
constexpr std::uint8_t kFirstLetter = 'D';
constexpr int kLetters = 'Z' - kFirstLetter + 1;

// FNV-1a over the path's bytes: the same letter for a path in every version of the program.
std::uint32_t pathHash(const std::string& path)
{
    // Each byte is taken as unsigned, so non-ASCII paths hash alike whether char is signed or not;
    // the product wraps at 32 bits.
    std::uint32_t hash = 2166136261u;
    for (const char c : path) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

std::uint8_t driveLetterOf(const std::string& volumeRoot)
{
    if (volumeRoot == rootPath())
        return kRootLetter;
    // A drive of its own ("E:", with its separator or without).
    const auto first = static_cast<unsigned char>(volumeRoot.empty() ? 0 : volumeRoot[0]);
    if ((volumeRoot.size() == 2 || volumeRoot.size() == 3) && std::isalpha(first) &&
        volumeRoot[1] == ':' &&
        (volumeRoot.size() == 2 || std::strchr(kPathSeparators, volumeRoot[2]) != nullptr))
        return static_cast<std::uint8_t>(std::toupper(first));
    // The remainder runs from 0 to 22, so the result stays within 'D' to 'Z': a remainder of 5
    // gives 'I'.
    return static_cast<std::uint8_t>(kFirstLetter + pathHash(volumeRoot) % kLetters);
}

void giveDriveLetters(std::vector<Volume>& volumes)
{
    // Every volume whose own letter no volume before it has keeps that letter, so that a volume
    // pushed on to another letter never takes the letter a later volume owns.
    std::array<bool, 256> taken{};
    // These point into volumes, which must not be resized until the second loop is done.
    std::vector<Volume*> pushed;
    for (Volume& volume : volumes) {
        const std::uint8_t own = driveLetterOf(volume.rootPath);
        volume.letter = taken[own] ? 0 : own;
        if (volume.letter != 0)
            taken[own] = true;
        else
            pushed.push_back(&volume);
    }
    for (Volume* volume : pushed) {
        const std::uint8_t own = driveLetterOf(volume->rootPath);
        // A letter before 'D', such as a second 'C', has no place in the range and searches from
        // 0, trying 'E' first and 'D' last.
        const int start = own >= kFirstLetter && own <= 'Z' ? own - kFirstLetter : 0;
        for (int step = 1; step <= kLetters; ++step) {
            // The search wraps past 'Z': a second volume with 'Y' starts at 21, tries 22 ('Z'),
            // then 23 % 23 = 0 ('D'). If all 23 are taken, the letter stays 0.
            const auto letter = static_cast<std::uint8_t>(kFirstLetter + (start + step) % kLetters);
            if (!taken[letter]) {
                taken[letter] = true;
                volume->letter = letter;
                break;
            }
        }
    }
}

} // namespace veltrano
