/*
 * Records a directory tree as a map from relative path to entry and describes where two such maps
 * differ, so that a test can compare the tree before and after a run.
 */
#include "tree_snapshot.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace veltrano::test {

Tree snapshot(const std::string& root)
{
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        TreeEntry entry;
        // Does not follow links, so a link is recorded as Other whatever it points to, and a
        // changed target goes unnoticed.
        const auto status = it->symlink_status();
        if (fs::is_directory(status))
            entry.kind = TreeEntry::Kind::Directory;
        else if (fs::is_regular_file(status))
            entry.bytes = readBytes(it->path().string());
        else
            entry.kind = TreeEntry::Kind::Other;
        tree.emplace(relative, std::move(entry));
    }
    return tree;
}

std::string differences(const Tree& expected, const Tree& actual)
{
    std::string text;
    for (const auto& [path, entry] : expected) {
        const auto found = actual.find(path);
        if (found == actual.end())
            text += "  missing: " + path + "\n";
        else if (!(found->second == entry))
            text += "  changed: " + path + "\n";
    }
    // The first pass cannot see paths that exist only in actual. Equal trees give an empty text.
    for (const auto& [path, entry] : actual)
        if (expected.count(path) == 0)
            text += "  added:   " + path + "\n";
    return text;
}

} // namespace veltrano::test
