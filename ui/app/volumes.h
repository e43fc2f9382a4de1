#pragma once

// The volumes the drive selector offers: on this platform the mounted file systems that hold
// files (not those isPseudoFileSystem names), the root "/" first, then by mount path.
// A volume stands for a drive; its position in the list gives it a drive letter, "A" for the
// first.

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veltrano {

struct Volume {
    std::string rootPath; // mount path, bytes as the file system has them
    QString displayName;  // label and mount path, for the list
    bool network = false; // a network file system (its icon differs)
};

// The volumes mounted now.
std::vector<Volume> mountedVolumes();

using VolumeSource = std::function<std::vector<Volume>()>;
// Puts source in force for the drive selectors created after it (an empty one restores
// mountedVolumes) and returns the one it replaces; tests offer volumes of their own.
VolumeSource setVolumeSource(VolumeSource source);
std::vector<Volume> currentVolumes();

// The drive letter of the volume at index, and back; -1 for a letter outside count volumes.
std::uint8_t driveLetterAt(int index);
int driveIndexOf(std::uint8_t letter, int count);

} // namespace veltrano
