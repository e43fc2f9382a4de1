#pragma once

// The volumes the drive selector offers: on this platform the mounted file systems that hold
// files (not those isPseudoFileSystem names), the root "/" first, then by mount path.
// A volume stands for a drive, and its drive letter (the settings file stores one) stays the
// same while other volumes come and go: "C" for the root "/" (a Windows volume keeps its own
// letter), and for every other volume a letter from "D" to "Z" that its mount path gives
// (driveLetterOf); where two volumes are given one letter, the one first by mount path keeps it
// and the other takes the next letter that no volume is given, so only then can a letter change
// its volume. Beyond 23 volumes, the rest have none.

#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veltrano {

struct Volume {
    std::string rootPath;    // mount path, bytes as the file system has them
    QString displayName;     // label and mount path, for the list
    bool network = false;    // a network file system (its icon differs)
    std::uint8_t letter = 0; // its drive letter (giveDriveLetters), 0 for none
};

// The volumes mounted now.
std::vector<Volume> mountedVolumes();

using VolumeSource = std::function<std::vector<Volume>()>;
// Puts source in force for the drive selectors created after it (an empty one restores
// mountedVolumes) and returns the one it replaces; tests offer volumes of their own.
VolumeSource setVolumeSource(VolumeSource source);
std::vector<Volume> currentVolumes();

// The letter a volume mounted at volumeRoot is given while no other volume is given it: "C" for
// the root "/", the letter of a Windows drive ("E:/"), else one of "D" to "Z" from a hash of the
// path.
std::uint8_t driveLetterOf(const std::string& volumeRoot);
// Gives each volume its drive letter (see above); the order of volumes stays.
void giveDriveLetters(std::vector<Volume>& volumes);

} // namespace veltrano
