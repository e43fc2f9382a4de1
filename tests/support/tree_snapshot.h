#pragma once

// The whole content of a directory tree, to compare what a run left behind with what was there:
// every file with its bytes, every directory, every symbolic link with its target, by path
// relative to the root, so that two snapshots compare names and contents at once.

#include "fixture.h"

#include <iosfwd>
#include <map>
#include <string>

namespace veltrano::test {

struct TreeEntry {
    enum class Kind { File, Directory, Link, Other };
    Kind kind = Kind::File;
    Bytes bytes; // a file's content, or a link's target
    bool operator==(const TreeEntry&) const = default;
};
// "file of N bytes", "directory", ... for failure messages.
void PrintTo(const TreeEntry& entry, std::ostream* out);

// Relative path (with "/") -> entry, for everything under root; links are not followed.
using Tree = std::map<std::string, TreeEntry>;

Tree snapshot(const std::string& root);

// A file entry holding bytes, for building the tree a test expects.
inline TreeEntry fileEntry(Bytes bytes)
{
    return {TreeEntry::Kind::File, std::move(bytes)};
}

// The paths whose entries differ between two trees, one a line, for failure messages.
std::string differences(const Tree& expected, const Tree& actual);

} // namespace veltrano::test
