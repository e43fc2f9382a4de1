#pragma once

// The path rules of the windows, in the engine's separator (kPathSeparator): paths are the
// engine's byte strings, absolute, without a trailing separator except for the root.

#include <string>
#include <vector>

namespace veltrano {

// The root of the file system's tree.
std::string rootPath();
// path without the separators at its end; the root stays as it is.
std::string withoutTrailingSeparator(std::string path);
// True when path is root or lies below it.
bool isInside(const std::string& path, const std::string& root);
// The path of name in directory.
std::string childPath(const std::string& directory, const std::string& name);
// The names of the directories from below root down to path, in that order; none when path is
// not below root.
std::vector<std::string> namesBelow(const std::string& root, const std::string& path);
// directory with a separator appended, the form in which the file-system layer lists it.
std::string listingPath(const std::string& directory);
// What follows the last separator of path (all of path when it has none).
std::string lastName(const std::string& path);

} // namespace veltrano
