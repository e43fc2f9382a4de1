/*
 * Works on path strings alone and never asks the file system, so existence and links play no part.
 * isInside and childPath expect paths without a trailing separator, the form
 * withoutTrailingSeparator yields, and treat the root apart because it already ends in one.
 */
#include "ui/app/paths.h"

#include "path_separator.h"

#include <algorithm>

namespace veltrano {

std::string rootPath()
{
    return std::string(1, kPathSeparator);
}

std::string withoutTrailingSeparator(std::string path)
{
    while (path.size() > 1 && path.back() == kPathSeparator)
        path.pop_back();
    return path;
}

bool isInside(const std::string& path, const std::string& root)
{
    if (root == rootPath())
        return !path.empty() && path.front() == kPathSeparator;
    // The byte after the prefix must be a separator: with root "/a/b", the path "/a/bc" shares all
    // four bytes but is a sibling.
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == kPathSeparator);
}

std::string childPath(const std::string& directory, const std::string& name)
{
    std::string path = directory == rootPath() ? std::string() : directory;
    path += kPathSeparator;
    path += name;
    return path;
}

std::vector<std::string> namesBelow(const std::string& root, const std::string& path)
{
    std::vector<std::string> names;
    std::size_t from = root.size();
    while (from < path.size()) {
        while (from < path.size() && path[from] == kPathSeparator)
            ++from;
        const std::size_t end = std::min(path.find(kPathSeparator, from), path.size());
        if (end > from)
            names.push_back(path.substr(from, end - from));
        from = end;
    }
    return names;
}

std::string listingPath(const std::string& directory)
{
    return directory + kPathSeparator;
}

std::string lastName(const std::string& path)
{
    // Without a separator, npos + 1 wraps to 0 and the whole path is returned.
    return path.substr(path.find_last_of(kPathSeparator) + 1);
}

} // namespace veltrano
