/*
 * Walks a directory tree into a sorted map of entries, and compares two such maps for a test's
 * failure message.
 */
#include "tree_snapshot.h"

#include <filesystem>
#include <ostream>

namespace fs = std::filesystem;

namespace veltrano::test {

Tree snapshot(const std::string& root)
{
    Tree tree;
    // With the default options a directory that cannot be opened raises filesystem_error, so a
    // snapshot is never silently partial.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string relative = fs::relative(it->path(), root).generic_string();
        // The kind starts as File, which is why the regular-file branch below sets only the bytes.
        TreeEntry entry;
        // The status of the entry itself: a link to a directory must count as a Link, not a
        // Directory.
        const auto status = it->symlink_status();
        if (fs::is_symlink(status)) {
            entry.kind = TreeEntry::Kind::Link;
            entry.bytes = toBytes(fs::read_symlink(it->path()).string());
        } else if (fs::is_directory(status))
            entry.kind = TreeEntry::Kind::Directory;
        else if (fs::is_regular_file(status))
            entry.bytes = readBytes(it->path().string());
        else
            entry.kind = TreeEntry::Kind::Other;
        tree.emplace(relative, std::move(entry));
    }
    return tree;
}

// GoogleTest finds this by its name and argument type when it prints an entry.
void PrintTo(const TreeEntry& entry, std::ostream* out)
{
    switch (entry.kind) {
    case TreeEntry::Kind::File:
        *out << "file of " << entry.bytes.size() << " bytes";
        return;
    case TreeEntry::Kind::Directory:
        *out << "directory";
        return;
    case TreeEntry::Kind::Link:
        *out << "link to '" << std::string(entry.bytes.begin(), entry.bytes.end()) << "'";
        return;
    case TreeEntry::Kind::Other:
        *out << "other";
        return;
    }
}

// The first pass finds missing and changed paths, the second only added ones, so no path appears
// twice. Expected {a, b} against actual {b with other bytes, c} gives missing a, changed b, added
// c; equal trees give an empty string.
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
    for (const auto& [path, entry] : actual)
        if (expected.count(path) == 0)
            text += "  added:   " + path + "\n";
    return text;
}

} // namespace veltrano::test
